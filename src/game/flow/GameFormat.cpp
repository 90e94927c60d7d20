/*
 * Turns numbers into text without using the locale: one function keeps up to seven significant
 * digits, the other a fixed number of decimals with thousands commas.
 */
#include "game/flow/GameFormat.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>

namespace COM::HALVORIN::QV {

std::string FormatGeneral(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    std::string s = fmt::format("{:.7g}", static_cast<double>(value));
    // Negative zero would otherwise print with its sign.
    if (s == "-0") s = "0";
    return s;
}

std::string FormatN(double value, int decimals) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    if (decimals < 0) decimals = 0;
    if (decimals > 6) decimals = 6;
    double scale = 1.0;
    for (int i = 0; i < decimals; ++i)
        scale *= 10.0;
    const double scaled = std::fabs(value) * scale;
    // llround needs a result that fits a signed 64-bit integer, whose limit is about 9.22e18.
    if (scaled >= 9.0e18)
        return fmt::format("{:.{}f}", value, decimals); // beyond exact integers: no grouping
    // Rounding before the split lets a carry reach the whole part: 1.999 at two decimals gives
    // 200, hence 2 and 00.
    const auto r = static_cast<std::uint64_t>(std::llround(scaled));
    const std::uint64_t whole = r / static_cast<std::uint64_t>(scale);
    const std::uint64_t frac = r % static_cast<std::uint64_t>(scale);
    std::string digits = std::to_string(whole);
    std::string grouped;
    grouped.reserve(digits.size() + digits.size() / 3 + 8);
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        grouped += digits[i];
        const std::size_t left = n - 1 - i;
        if (left > 0 && left % 3 == 0) grouped += ',';
    }
    // Zero padding keeps 5 hundredths as .05.
    if (decimals > 0) grouped += fmt::format(".{:0{}}", frac, decimals);
    // Testing r drops the sign when rounding reaches zero: -0.001 at two decimals gives 0.00.
    const bool negative = value < 0 && r != 0;
    return negative ? "-" + grouped : grouped;
}

} // namespace COM::HALVORIN::QV
