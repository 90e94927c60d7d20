/*
 * Turns a replay into a compact byte string and back. The bytes are a magic, a format number, the
 * version, the run's start and outcome, then the steps with their events inline, closed by a
 * digest of all before it. encode() and decode() walk the same fields in the same order, so a
 * change to one needs its match in the other. The reader remembers a fault instead of throwing,
 * and decode() checks ranges on the way, returning either a complete replay or a message.
 */
#include "app/ReplayFile.h"

#include <cmath>
#include <cstring>

namespace app {

namespace {

// Holds no terminating null, so sizeof is exactly the 8 bytes written and compared.
constexpr char kMagic[8] = {'C', 'H', 'R', 'E', 'P', 'L', 'A', 'Y'};
constexpr std::uint8_t kFormat = 1;
constexpr std::size_t kDigestSize = 8;

// 64-bit FNV-1a. The loop variable is unsigned because a signed char of 0x80 or more would be
// sign-extended and flip the upper bits of the hash as well.
std::uint64_t fnv1a(std::string_view s) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

class Writer {
public:
    void u8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
    // Seven bits per byte, lowest first, with the high bit set while more follow: 300 becomes 0xAC
    // 0x02.
    void varint(std::uint64_t v) {
        while (v >= 0x80) {
            u8(static_cast<std::uint8_t>(v | 0x80));
            v >>= 7;
        }
        u8(static_cast<std::uint8_t>(v));
    }
    // Zigzag: 0, -1, 1, -2 become 0, 1, 2, 3, so small negative numbers stay short instead of
    // taking ten bytes.
    void svarint(std::int64_t v) {
        varint((static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63));
    }
    // Written lowest byte first by shifting, so the file does not depend on the machine's byte
    // order.
    void u64(std::uint64_t v) {
        for (int i = 0; i < 8; ++i)
            u8(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    // Keeps the exact bits, so a frame time comes back without rounding.
    void f32(float f) {
        std::uint32_t b;
        std::memcpy(&b, &f, 4);
        for (int i = 0; i < 4; ++i)
            u8(static_cast<std::uint8_t>(b >> (8 * i)));
    }
    void str(std::string_view s) {
        varint(s.size());
        out_.append(s);
    }
    std::string& out() { return out_; }

private:
    std::string out_;
};

// Reads from the bytes; the first fault sticks and every later read gives zeros.
class Reader {
public:
    // Only views the bytes, which must outlive the reader.
    explicit Reader(std::string_view in) : in_(in) {}
    bool ok() const { return ok_; }
    std::size_t left() const { return in_.size() - at_; }
    void fail() { ok_ = false; }
    std::uint8_t u8() {
        if (!ok_ || at_ >= in_.size()) return fail(), 0;
        return static_cast<std::uint8_t>(in_[at_++]);
    }
    std::uint64_t varint() {
        std::uint64_t v = 0;
        // At most ten bytes; a tenth that still has its high bit set is a fault. At the end of the
        // input u8() gives 0, which has no high bit, so the loop stops there too.
        for (int shift = 0; shift < 64; shift += 7) {
            const std::uint8_t b = u8();
            v |= std::uint64_t{b & 0x7fu} << shift;
            if (!(b & 0x80)) return v;
        }
        return fail(), 0;
    }
    std::int64_t svarint() {
        const std::uint64_t v = varint();
        // Undoes the zigzag: 3 gives 1 ^ -1, which is -2.
        return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
    }
    std::uint64_t u64() {
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i)
            v |= std::uint64_t{u8()} << (8 * i);
        return v;
    }
    float f32() {
        std::uint32_t b = 0;
        for (int i = 0; i < 4; ++i)
            b |= std::uint32_t{u8()} << (8 * i);
        float f;
        std::memcpy(&f, &b, 4);
        return f;
    }
    // A count of things of at least `minSize` bytes each: never more than what is left could hold.
    std::uint64_t count(std::size_t minSize) {
        const std::uint64_t n = varint();
        // Dividing avoids the overflow that n * minSize could have. With 100 bytes left and a
        // minimum of 2, up to 50 are accepted, which also bounds what callers reserve.
        if (n > left() / minSize) return fail(), 0;
        return n;
    }
    std::string str() {
        // The count cannot exceed the bytes left, so the substring is whole and at_ stays within
        // the input.
        const std::uint64_t n = count(1);
        if (!ok_) return {};
        std::string s(in_.substr(at_, n));
        at_ += n;
        return s;
    }

private:
    std::string_view in_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

// The two kinds share one layout; encode() and decode() both ask here, which keeps them in step.
bool pointerEvent(ReplayEvent::Kind k) {
    return k == ReplayEvent::Kind::Pointer || k == ReplayEvent::Kind::AdPointer;
}

} // namespace

std::string Replay::encode() const {
    Writer w;
    w.out().append(kMagic, sizeof kMagic);
    w.u8(kFormat);
    w.str(version);
    w.u64(seed);
    w.varint(static_cast<std::uint64_t>(width));
    w.varint(static_cast<std::uint64_t>(height));
    // Bits 4 and 8 say whether the optional wave limit and saved game follow at all. Fast forward
    // with a saved game gives 9.
    w.u8(static_cast<std::uint8_t>((fastForward ? 1 : 0) | (autoplay ? 2 : 0) | (maxWaves ? 4 : 0) |
                                   (savedGame ? 8 : 0)));
    if (maxWaves) w.svarint(*maxWaves);
    w.f32(autoplaySkill);
    w.str(dailyDate);
    w.str(settingsJson);
    w.varint(prefs.size());
    for (const auto& [k, v] : prefs) {
        w.str(k);
        w.svarint(v);
    }
    if (savedGame) w.str(*savedGame);
    w.str(board);
    w.svarint(difficulty);
    w.svarint(score);
    w.svarint(waves);
    w.varint(steps.size());
    // Starts at zero, so a first step with a real frame time writes it out.
    float last = 0.f;
    for (const ReplayStep& s : steps) {
        // Compares bits rather than values, so a repeated frame time is left out only when
        // decoding gives back the identical float.
        const bool newDt = std::memcmp(&s.dt, &last, sizeof last) != 0;
        // The lowest bit tells whether a frame time follows: 3 events with a new time give 7, and
        // a step with neither events nor a new time is the single byte 0.
        w.varint((std::uint64_t{s.eventCount} << 1) | (newDt ? 1 : 0));
        if (newDt) w.f32(s.dt);
        last = s.dt;
        for (std::uint32_t i = 0; i < s.eventCount; ++i) {
            const ReplayEvent& e = events[s.firstEvent + i];
            w.u8(static_cast<std::uint8_t>(e.kind));
            if (pointerEvent(e.kind)) {
                w.svarint(e.pointerId);
                // Phase in the low seven bits, touch in the top one: phase 2 by touch is 0x82.
                w.u8(static_cast<std::uint8_t>(e.phase | (e.touch ? 0x80 : 0)));
                w.f32(e.x);
                w.f32(e.y);
            } else if (e.kind == ReplayEvent::Kind::Resize) {
                w.varint(static_cast<std::uint64_t>(e.x));
                w.varint(static_cast<std::uint64_t>(e.y));
            } else if (e.kind == ReplayEvent::Kind::AdControl) {
                w.str(e.text);
            }
        }
    }
    // The digest is computed before its own bytes are appended, so it covers the magic up to the
    // last step.
    w.u64(fnv1a(w.out()));
    // out() returns a reference to a member, so without the move the whole buffer would be copied.
    return std::move(w.out());
}

std::variant<Replay, std::string> Replay::decode(std::string_view bytes, std::string_view thisVersion) {
    // The smallest accepted size is 8 + 1 + 8 = 17 bytes, which also keeps the subtractions below
    // from wrapping.
    if (bytes.size() < sizeof kMagic + 1 + kDigestSize ||
        std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return std::string("not a replay file");
    Reader tail(bytes.substr(bytes.size() - kDigestSize));
    const std::string_view body = bytes.substr(0, bytes.size() - kDigestSize);
    // The version is read before the digest is checked: a replay of another build is named as such.
    Reader r(body.substr(sizeof kMagic));
    const std::uint8_t format = r.u8();
    Replay p;
    p.version = r.str();
    if (!r.ok() || format != kFormat) {
        // The digest tells two cases apart: a mismatch means damage, a match means an intact file
        // in another format.
        if (fnv1a(body) != tail.u64()) return std::string("the replay file is damaged");
        return std::string("the replay is of a format this build does not read");
    }
    if (p.version != thisVersion)
        return "the replay was recorded by cannonhold " + p.version + "; this is cannonhold " +
               std::string(thisVersion) + " (a replay plays only on the version that recorded it)";
    if (fnv1a(body) != tail.u64()) return std::string("the replay file is damaged");

    auto bad = [](const char* what) { return std::string("the replay file is damaged (") + what + ")"; };
    p.seed = r.u64();
    const std::uint64_t w = r.varint(), h = r.varint();
    // Checked in 64 bits, before the narrowing to int could turn a huge value into a plausible
    // one.
    if (w < 16 || h < 16 || w > 16384 || h > 16384) return bad("screen size");
    p.width = static_cast<int>(w);
    p.height = static_cast<int>(h);
    const std::uint8_t flags = r.u8();
    // An unknown bit could mean a field this reader would not skip, shifting what follows, so it
    // is refused.
    if (flags & ~0x0fu) return bad("flags");
    p.fastForward = flags & 1;
    p.autoplay = flags & 2;
    if (flags & 4) {
        const std::int64_t mw = r.svarint();
        if (mw < 0 || mw > 1'000'000) return bad("waves");
        p.maxWaves = static_cast<int>(mw);
    }
    p.autoplaySkill = r.f32();
    // Phrased as a negation so that NaN, which fails both comparisons, is refused too.
    if (!(p.autoplaySkill >= 0.f && p.autoplaySkill <= 1.f)) return bad("skill");
    p.dailyDate = r.str();
    if (p.dailyDate.size() > 32) return bad("date");
    p.settingsJson = r.str();
    // A record takes at least two bytes: the key's length and the value.
    const std::uint64_t prefs = r.count(2);
    p.prefs.reserve(prefs);
    for (std::uint64_t i = 0; i < prefs && r.ok(); ++i) {
        std::string k = r.str();
        const std::int64_t v = r.svarint();
        if (v < INT32_MIN || v > INT32_MAX) return bad("record value");
        p.prefs.emplace_back(std::move(k), static_cast<std::int32_t>(v));
    }
    if (flags & 8) p.savedGame = r.str();
    p.board = r.str();
    if (p.board.size() > 64) return bad("board");
    const std::int64_t difficulty = r.svarint(), score = r.svarint(), waves = r.svarint();
    if (difficulty < INT32_MIN || difficulty > INT32_MAX || waves < INT32_MIN || waves > INT32_MAX)
        return bad("outcome");
    p.difficulty = static_cast<std::int32_t>(difficulty);
    p.score = score;
    p.waves = static_cast<std::int32_t>(waves);
    const std::uint64_t steps = r.count(1);
    p.steps.reserve(steps);
    // Carried from step to step like last in encode(). A first step that brings no frame time
    // leaves it at zero and is refused below.
    float dt = 0.f;
    for (std::uint64_t i = 0; i < steps && r.ok(); ++i) {
        const std::uint64_t head = r.varint();
        const std::uint64_t n = head >> 1;
        // Each event takes at least its kind byte, so a larger count cannot be true.
        if (n > r.left()) return bad("events");
        if (head & 1) dt = r.f32();
        if (!(dt > 0.f && dt <= 1.f)) return bad("frame time");
        // The start index is not in the file; it is rebuilt from the number of events read so far.
        ReplayStep s{dt, static_cast<std::uint32_t>(p.events.size()), static_cast<std::uint32_t>(n)};
        for (std::uint64_t k = 0; k < n && r.ok(); ++k) {
            ReplayEvent e;
            const std::uint8_t kind = r.u8();
            // Valid kinds start at 1, so the zero a failed read gives is refused as well. Cancel
            // must stay the highest kind for this check to hold.
            if (kind < 1 || kind > static_cast<std::uint8_t>(ReplayEvent::Kind::Cancel)) return bad("event");
            e.kind = static_cast<ReplayEvent::Kind>(kind);
            if (pointerEvent(e.kind)) {
                e.pointerId = r.svarint();
                const std::uint8_t ph = r.u8();
                e.touch = ph & 0x80;
                e.phase = ph & 0x7f;
                if (e.phase > 3) return bad("pointer phase");
                e.x = r.f32();
                e.y = r.f32();
                // An infinite or NaN position is refused before it can reach whoever plays the
                // event.
                if (!std::isfinite(e.x) || !std::isfinite(e.y)) return bad("pointer position");
            } else if (e.kind == ReplayEvent::Kind::Resize) {
                const std::uint64_t x = r.varint(), y = r.varint();
                if (x < 1 || y < 1 || x > 16384 || y > 16384) return bad("screen size");
                e.x = static_cast<float>(x);
                e.y = static_cast<float>(y);
            } else if (e.kind == ReplayEvent::Kind::AdControl) {
                e.text = r.str();
            }
            p.events.push_back(std::move(e));
        }
        p.steps.push_back(s);
    }
    // The loops stop at the first fault, so input that ran out without failing a range check is
    // turned away here, before the partly filled replay is returned.
    if (!r.ok()) return bad("cut short");
    // Left-over bytes mean that the fields read do not account for the whole body.
    if (r.left() != 0) return bad("bytes past the end");
    return p;
}

} // namespace app
