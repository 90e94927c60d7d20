// Fuzz target for the replay reader (Replay::decode). Besides "no crash, no leak, no undefined behaviour":
//  - the input is read twice: as it is, and as the body of a file of this build (the fuzzer's bytes after a
//    header naming the version, with the digest a sound file ends with), so the reader's checks past the
//    version and digest are reached too;
//  - an accepted replay holds what it says: frame times in (0, 1], every step's events inside the event list;
//  - written again and read again, it is the same replay (same bytes the second time round).
#include "app/ReplayFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

using app::Replay;

namespace {

constexpr std::string_view kVersion = "fuzz";

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

std::uint64_t fnv1a(std::string_view s) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

void check(std::string_view bytes) {
    auto r = Replay::decode(bytes, kVersion);
    if (std::holds_alternative<std::string>(r)) {
        if (std::get<std::string>(r).empty()) broken("a refusal without a reason");
        return;
    }
    const Replay& p = std::get<Replay>(r);
    for (const app::ReplayStep& s : p.steps) {
        if (!(s.dt > 0.f && s.dt <= 1.f)) broken("frame time out of range");
        if (std::uint64_t{s.firstEvent} + s.eventCount > p.events.size()) broken("events past the list");
    }
    const std::string again = p.encode();
    auto r2 = Replay::decode(again, kVersion);
    if (!std::holds_alternative<Replay>(r2)) broken("a written replay is refused");
    if (std::get<Replay>(r2).encode() != again) broken("written twice, the bytes differ");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    check(in);
    std::string file = "CHREPLAY";
    file.push_back('\x01');
    file.push_back(static_cast<char>(kVersion.size()));
    file.append(kVersion);
    file.append(in);
    const std::uint64_t d = fnv1a(file);
    for (int i = 0; i < 8; ++i)
        file.push_back(static_cast<char>(d >> (8 * i)));
    check(file);
    return 0;
}
