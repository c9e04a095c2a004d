#include "Alpha.hpp"
