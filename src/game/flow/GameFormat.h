#pragma once
// Number texts of the interface, in the invariant culture: "," groups thousands, "." separates decimals.
#include <string>

namespace COM::HALVORIN::QV {

// The general format of a single-precision number: up to 7 significant digits, no trailing zeros (10 -> "10",
// 7.5 -> "7.5").
std::string FormatGeneral(float value);
// "N0", "N1", "N2": grouped, with 0, 1 or 2 decimals, halves rounded away from zero.
std::string FormatN(double value, int decimals);

} // namespace COM::HALVORIN::QV
