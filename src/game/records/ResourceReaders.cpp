/*
 * Turns two kinds of JSON text, waves and upgrades, into shared records, and falls back to zeros
 * or empty tables where the text is unusable. A Reader parses the text first; the free read
 * functions then descend the document, each passing a Path down so that a bad value can be
 * located. Wrong types become zero and are only counted until finish() reports them in one line,
 * so it has to come last. Range corrections and refused upgrade steps log lines of their own. The
 * functions pass pointers into the parsed document, so the root must stay alive and unchanged
 * while they read.
 */
#include "game/records/ResourceReaders.h"

#include "engine/core/Log.h"
#include "game/records/Bounds.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <string>

namespace COM::HALVORIN::QV {
namespace {

using nlohmann::json;

// Where a value sits in the text, kept as a chain on the stack and rendered only when something is wrong.
struct Path {
    // Points at a Path in a caller's stack frame, so a Path must not be stored beyond the call
    // that received it; null marks the top level.
    const Path* parent = nullptr;
    std::string_view key;  // a member name, or empty for a list element
    std::size_t index = 0; // the element's index when key is empty

    // Renders the parents first, then this link. A dot goes only between a member and what
    // precedes it, which gives texts such as "waves[0].units[2].direction".
    std::string text() const {
        std::string out = parent ? parent->text() : std::string();
        if (!key.empty()) {
            if (!out.empty()) out += '.';
            out += key;
        } else {
            out += '[' + std::to_string(index) + ']';
        }
        return out;
    }
};

// Finds the position and message of a syntax error (the DOM parser without exceptions reports neither).
class ErrorCapture final : public nlohmann::json_sax<json> {
public:
    std::size_t byte = 0;
    std::string message = "unknown error";

    // The value callbacks accept everything and keep nothing; returning true lets the parse run on
    // to the error.
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    // Returning false ends the parse, so the first error is the one kept.
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& ex) override {
        byte = position;
        message = ex.what();
        return false;
    }
};

// Holds the state of reading one text: its name for the log lines, and the count and first example
// of wrong values. Use a new Reader for each text, or the counts would mix.
class Reader {
public:
    explicit Reader(std::string_view name) : name_(name) {}

    // Parses the text; on failure logs one line and returns a null json.
    bool parseRoot(std::string_view text, json& out) {
        // The parser takes a NUL byte for the end of the text and would accept whatever follows it.
        if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
            // The position is counted from 1, so a NUL at the very start is reported as byte 1.
            engine::log::error("{}: malformed JSON at byte {}: NUL byte in the text", name_, nul + 1);
            return false;
        }
        // With exceptions off, a syntax error yields a discarded value. Only then is the text
        // parsed a second time to find the place, so well-formed texts pay for one parse.
        out = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
        if (out.is_discarded()) {
            ErrorCapture cap;
            json::sax_parse(text.begin(), text.end(), &cap);
            engine::log::error("{}: malformed JSON at byte {}: {}", name_, cap.byte, cap.message);
            return false;
        }
        if (!out.is_object()) {
            engine::log::error("{}: the root is {}, not a JSON object; nothing read", name_, describe(out));
            return false;
        }
        return true;
    }

    // Absent and null both mean "not given".
    static const json* member(const json& obj, std::string_view key) {
        // The returned pointer refers into the document itself and is valid only as long as that
        // document is.
        const auto it = obj.find(key);
        if (it == obj.end() || it->is_null()) return nullptr;
        return &*it;
    }

    // Out-of-range numbers become 0 rather than the nearest limit: 3000000000 is counted as wrong
    // and read as 0. A real number such as 3.0 is refused too, even though its value is whole.
    std::int32_t toInt(const json* v, const Path& at) {
        if (!v) return 0;
        if (v->is_number_integer()) {
            // The library also reports unsigned numbers as integers, so they are told apart here.
            // Read as signed, a value above the 64-bit signed maximum could turn negative and slip
            // past the upper limit.
            if (v->is_number_unsigned()) {
                const auto u = v->get<std::uint64_t>();
                if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
                    return static_cast<std::int32_t>(u);
            } else {
                const auto i = v->get<std::int64_t>();
                if (i >= std::numeric_limits<std::int32_t>::min() &&
                    i <= std::numeric_limits<std::int32_t>::max())
                    return static_cast<std::int32_t>(i);
            }
            wrong(at, "a 32-bit integer", "an integer out of range");
            return 0;
        }
        wrong(at, "an integer", describe(*v));
        return 0;
    }

    float toFloat(const json* v, const Path& at) {
        if (!v) return 0;
        if (v->is_number()) {
            const double d = v->get<double>();
            // The range is tested on the double, because converting one beyond the float range is
            // undefined behaviour. 1e39 is therefore counted as wrong and read as 0. Integers are
            // accepted as well, so 5 reads as 5.0.
            if (std::isfinite(d) && std::fabs(d) <= static_cast<double>(FLT_MAX))
                return static_cast<float>(d);
            wrong(at, "a 32-bit real", "a number out of range");
            return 0;
        }
        wrong(at, "a number", describe(*v));
        return 0;
    }

    // Only the JSON literals count; 1 or "true" is reported and read as false.
    bool toBool(const json* v, const Path& at) {
        if (!v) return false;
        if (v->is_boolean()) return v->get<bool>();
        wrong(at, "true or false", describe(*v));
        return false;
    }

    // The object to read a record from, or null for a record of zeros.
    const json* asObject(const json* v, const Path& at) {
        if (!v) return nullptr;
        if (v->is_object()) return v;
        wrong(at, "an object", describe(*v));
        return nullptr;
    }

    // Null stands for an empty list: a missing list gives it silently, a value of another type is
    // counted as wrong.
    const json* asArray(const json* v, const Path& at) {
        if (!v) return nullptr;
        if (v->is_array()) return v;
        wrong(at, "a list", describe(*v));
        return nullptr;
    }

    std::int32_t intField(const json& obj, std::string_view key, const Path& parent) {
        // The temporary Path lives until the end of this full expression, which covers the whole
        // toInt call.
        return toInt(member(obj, key), Path{&parent, key});
    }
    float floatField(const json& obj, std::string_view key, const Path& parent) {
        return toFloat(member(obj, key), Path{&parent, key});
    }
    bool boolField(const json& obj, std::string_view key, const Path& parent) {
        return toBool(member(obj, key), Path{&parent, key});
    }
    template <class E> E enumField(const json& obj, std::string_view key, const Path& parent) {
        // The number is not checked against the enumeration's table, so an unknown one such as 99
        // is passed on as it is.
        return static_cast<E>(intField(obj, key, parent));
    }

    std::vector<float> floatList(const json& obj, std::string_view key, const Path* parent) {
        const Path at{parent, key};
        std::vector<float> out;
        if (const json* arr = asArray(member(obj, key), at)) {
            out.reserve(arr->size());
            for (std::size_t i = 0; i < arr->size(); ++i) {
                const json& e = (*arr)[i];
                // Every element keeps its place, since values and costs are matched by index:
                // [1.5, null, "x"] gives 1.5, 0, 0. The null counts as not given, so only "x" is
                // reported.
                out.push_back(toFloat(e.is_null() ? nullptr : &e, Path{&at, {}, i}));
            }
        }
        return out;
    }

    // Reads a list of records; every element becomes one record (a zero record when it is not an object).
    template <class T, class ReadOne>
    std::vector<Shared<T>> recordList(const json& obj, std::string_view key, const Path* parent,
                                      ReadOne readOne) {
        const Path at{parent, key};
        std::vector<Shared<T>> out;
        if (const json* arr = asArray(member(obj, key), at)) {
            out.reserve(arr->size());
            for (std::size_t i = 0; i < arr->size(); ++i) {
                const json& e = (*arr)[i];
                // Lives on the stack through the readOne call, so the paths built for nested
                // records can safely point to it.
                const Path elem{&at, {}, i};
                out.push_back(readOne(asObject(e.is_null() ? nullptr : &e, elem), elem));
            }
        }
        return out;
    }

    // One warning for the whole text, naming the first bad value.
    void finish() const {
        if (wrongCount_ == 0) return;
        engine::log::warn(
            "{}: {} value(s) of the wrong type read as zero; first at {}: expected {}, found {}", name_,
            wrongCount_, firstPath_, firstExpected_, firstFound_);
    }

    std::string_view name() const { return name_; }

private:
    // Only the root can reach the null case, because null members and elements are treated as not
    // given before their type is described.
    static std::string describe(const json& v) {
        switch (v.type()) {
        case json::value_t::object:
            return "an object";
        case json::value_t::array:
            return "a list";
        case json::value_t::string:
            return "a string";
        case json::value_t::boolean:
            return "a boolean";
        case json::value_t::number_float:
            return "a real number";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
            return "an integer";
        default:
            return "null";
        }
    }

    void wrong(const Path& at, std::string_view expected, std::string_view found) {
        // Later wrong values only raise the count, so the path text is built at most once per
        // Reader. It must be built here, while the chain of Paths still exists.
        if (wrongCount_++ == 0) {
            firstPath_ = at.text();
            firstExpected_ = expected;
            firstFound_ = found;
        }
    }

    // A view, not a copy: the caller's name must outlive the Reader.
    std::string_view name_;
    int wrongCount_ = 0;
    std::string firstPath_, firstExpected_, firstFound_;
};

// Fields of the wrong type have already become 0 by the time the ranges are applied. Zero lies
// within each of those ranges, so such a field does not cause a second warning. The range warning
// names only the first field changed, although the others are clamped too.
Shared<INFO> readInfo(Reader& r, const json* obj, const Path& at) {
    auto info = std::make_shared<INFO>();
    if (!obj) return info;
    info->type = r.enumField<CLASSES>(*obj, "type", at);
    info->HP = r.floatField(*obj, "HP", at);
    info->baseGold = r.intField(*obj, "baseGold", at);
    info->baseScore = r.intField(*obj, "baseScore", at);
    info->damage = r.floatField(*obj, "damage", at);
    info->speed = r.floatField(*obj, "speed", at);
    info->attackRange = r.floatField(*obj, "attackRange", at);
    info->KING_SIZE = r.boolField(*obj, "KING_SIZE", at);
    // The same ranges as a saved monster's stats: no content value may heal the base or flood the field.
    if (const std::string changed = ClampInfo(*info); !changed.empty())
        engine::log::warn("{}: {}: {} (outside its range)", r.name(), at.text(), changed);
    return info;
}

Shared<UNIT_GROUP> readGroup(Reader& r, const json* obj, const Path& at) {
    auto g = std::make_shared<UNIT_GROUP>();
    if (!obj) return g;
    g->position = r.intField(*obj, "position", at);
    // Named rather than temporary because it serves both the object check and, as the parent of
    // the field paths, the whole readInfo call.
    const Path infoAt{&at, "info"};
    // A missing or wrong info still yields a record of zeros, so the pointer is never null. Each
    // group gets an INFO of its own; no sharing arises while reading.
    g->info = readInfo(r, r.asObject(Reader::member(*obj, "info"), infoAt), infoAt);
    return g;
}

// Rows, columns and the enumerations are passed on without a range check, so formationCols may be
// zero or negative, and code that divides by it must test it first.
Shared<WAVE_UNIT> readUnit(Reader& r, const json* obj, const Path& at) {
    auto u = std::make_shared<WAVE_UNIT>();
    if (!obj) return u;
    u->formationRows = r.intField(*obj, "formationRows", at);
    u->formationCols = r.intField(*obj, "formationCols", at);
    u->direction = r.enumField<DIRECTION>(*obj, "direction", at);
    u->groups = r.recordList<UNIT_GROUP>(*obj, "groups", &at,
                                         [&](const json* o, const Path& p) { return readGroup(r, o, p); });
    u->formation = r.enumField<FORMATION_TYPES>(*obj, "formation", at);
    return u;
}

Shared<WAVE_INFO> readWave(Reader& r, const json* obj, const Path& at) {
    auto w = std::make_shared<WAVE_INFO>();
    if (!obj) return w;
    // Taken from the text, not from the wave's place in the list; the two need not agree.
    w->index = r.intField(*obj, "index", at);
    w->units = r.recordList<WAVE_UNIT>(*obj, "units", &at,
                                       [&](const json* o, const Path& p) { return readUnit(r, o, p); });
    return w;
}

// Reads one table in three passes: the raw lists, then equal lengths, then the refusal of unusable
// steps. The lengths must be equal before the last pass, which indexes both lists with one
// counter.
Shared<UPGRADE_INFO> readUpgradeTable(Reader& r, const json& root, std::string_view key) {
    const Path at{nullptr, key};
    auto t = std::make_shared<UPGRADE_INFO>();
    const json* obj = r.asObject(Reader::member(root, key), at);
    if (!obj) return t;
    t->type = r.enumField<UPGRADE_TYPES>(*obj, "type", at);
    t->values = r.floatList(*obj, "values", &at);
    t->costs = r.floatList(*obj, "costs", &at);
    if (t->values.size() != t->costs.size()) {
        // Buying removes the first entry of both lists together: they must stay parallel.
        const std::size_t n = std::min(t->values.size(), t->costs.size());
        // With 5 values and 3 costs, both lists keep their first 3 entries and the last 2 values
        // are dropped.
        engine::log::warn("{}: {} has {} values and {} costs; both cut to {}", r.name(), key,
                          t->values.size(), t->costs.size(), n);
        t->values.resize(n);
        t->costs.resize(n);
    }
    // A step must have a price the gold can pay (a negative or huge one would push the gold past the int
    // range) and a value the game can use.
    for (std::size_t i = t->costs.size(); i-- > 0;) {
        // Walking from the back means an erase shifts only steps already checked. The logged step
        // number is therefore still the one in the list as it stood before this pass.
        const float cost = t->costs[i], value = t->values[i];
        // 2147483520 is the largest float below 2^31: floats of that size lie 128 apart, and the
        // next one, 2147483648, no longer fits an int. A cost of 0 is allowed.
        if (std::isfinite(value) && std::isfinite(cost) && cost >= 0.f && cost <= 2147483520.f) continue;
        engine::log::warn("{}: {} step {} (value {}, cost {}) is refused", r.name(), key, i, value, cost);
        // The same index leaves both lists, so pairs stay matched: costs 10, -1, 30 with values 1,
        // 2, 3 become 10, 30 with 1, 3.
        t->costs.erase(t->costs.begin() + static_cast<std::ptrdiff_t>(i));
        t->values.erase(t->values.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return t;
}

} // namespace

// Text that cannot be parsed, or whose root is no object, gives a table without waves rather than
// null. A single bad value inside costs only that value.
Shared<WAVES> ReadWaves(std::string_view text, std::string_view name) {
    auto result = std::make_shared<WAVES>();
    try {
        Reader r(name);
        json root;
        if (!r.parseRoot(text, root)) return result;
        result->waves = r.recordList<WAVE_INFO>(
            root, "waves", nullptr, [&](const json* o, const Path& p) { return readWave(r, o, p); });
        // Reached only after the whole text has been read, so the count is complete; a failed
        // parse has already logged its own line.
        r.finish();
    } catch (const std::exception& e) {
        // Only resource exhaustion can get here; the text still yields a usable (empty) table.
        engine::log::error("{}: could not be read: {}", name, e.what());
        result = std::make_shared<WAVES>();
    }
    return result;
}

// A table missing from the text comes back with empty lists, which means no steps to buy, and does
// not affect the other two.
Shared<GAME_UPGRADE> ReadGameUpgrade(std::string_view text, std::string_view name) {
    auto result = std::make_shared<GAME_UPGRADE>();
    try {
        Reader r(name);
        json root;
        if (!r.parseRoot(text, root)) return result;
        result->upgrade_damage = readUpgradeTable(r, root, "upgrade_damage");
        result->upgrade_firerate = readUpgradeTable(r, root, "upgrade_firerate");
        result->upgrade_radius = readUpgradeTable(r, root, "upgrade_radius");
        r.finish();
    } catch (const std::exception& e) {
        engine::log::error("{}: could not be read: {}", name, e.what());
        // An exception may strike after one or two tables are filled. Starting afresh drops them,
        // so the caller sees all the upgrades or none.
        result = std::make_shared<GAME_UPGRADE>();
    }
    return result;
}

} // namespace COM::HALVORIN::QV
