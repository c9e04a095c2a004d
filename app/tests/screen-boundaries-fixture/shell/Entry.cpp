#include "Shared.hpp"
#include "Alpha.hpp"
