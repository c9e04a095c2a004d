#include "Alpha.hpp"
#include "Shared.hpp"
