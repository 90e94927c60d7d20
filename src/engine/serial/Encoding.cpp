/*
 * Appends the basic pieces of a stream to the end of a byte vector; putLps, the one that can fail,
 * makes its checks before the first byte, so a refusal leaves the vector as it was.
 */
#include "engine/serial/Encoding.h"

#include "engine/serial/Format.h"

#include <limits>

namespace engine::serial {

void putU8(std::vector<std::uint8_t>& out, std::uint8_t b) {
    out.push_back(b);
}

// `size` is at most 8: a shift by 64 or more would be undefined.
void putRaw(std::vector<std::uint8_t>& out, std::uint64_t bits, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
        out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

void putI32(std::vector<std::uint8_t>& out, std::int32_t v) {
    putRaw(out, static_cast<std::uint32_t>(v), 4);
}

Status putLps(std::vector<std::uint8_t>& out, std::string_view s, const char* what) {
    if (s.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        return Error{std::string(what) + " is too long", Error::kNoOffset};
    if (!validUtf8(s)) return Error{std::string(what) + " is not valid UTF-8", Error::kNoOffset};
    auto n = static_cast<std::uint32_t>(s.size());
    // The low group goes first, a set high bit announcing another: 300 becomes 0xAC 0x02. Testing
    // at the end gives an empty string its one zero byte.
    do {
        auto b = static_cast<std::uint8_t>(n & 0x7F);
        n >>= 7;
        if (n) b |= 0x80;
        out.push_back(b);
    } while (n);
    out.insert(out.end(), s.begin(), s.end());
    return {};
}

void putHeader(std::vector<std::uint8_t>& out, std::int32_t rootId) {
    putU8(out, static_cast<std::uint8_t>(RecordType::SerializedStreamHeader));
    putI32(out, rootId);
    putI32(out, -1); // no remoting headers
    putI32(out, 1);
    putI32(out, 0);
}

} // namespace engine::serial
