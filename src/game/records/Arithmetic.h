#pragma once
// Counters, sums and float-to-int conversions that cannot overflow. Values read from the key-value store or a
// save file may sit at the 32-bit limits, so every counter and sum of the game goes through these: they
// saturate at the int range instead of wrapping, and NaN converts to 0.
#include <cmath>
#include <cstdint>
#include <limits>

namespace COM::HALVORIN::QV {

inline constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();
inline constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();

// Towards zero, as a plain cast does for values in range; beyond the range the nearest limit, NaN 0.
inline std::int32_t TruncToInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return kIntMax;
    if (v <= -2147483648.0) return kIntMin;
    return static_cast<std::int32_t>(v);
}
inline std::int32_t TruncToInt(float v) {
    return TruncToInt(static_cast<double>(v));
}

inline std::int32_t ClampToInt(std::int64_t v) {
    return v > kIntMax ? kIntMax : v < kIntMin ? kIntMin : static_cast<std::int32_t>(v);
}

inline std::int32_t SaturatingAdd(std::int32_t a, std::int32_t b) {
    return ClampToInt(static_cast<std::int64_t>(a) + b);
}

} // namespace COM::HALVORIN::QV
