#pragma once

#include <string>

namespace BaseKit {

/// `value` with exactly `decimals` digits after the point, as printf's "%.Nf" writes
/// it (rounded half to even on the binary value; "inf", "-inf", "nan" for those), but
/// always with "." as the separator: printf follows LC_NUMERIC, which the application
/// sets from the user's locale, and a figure written to a file or compared in a test
/// must not turn into "1,5". Pure; any thread.
std::string fixedDecimal(double value, int decimals);

}  // namespace BaseKit
