// Wires the screens: names the alpha screen.
#include "Alpha.hpp"
