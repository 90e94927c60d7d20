/*
 * Reads flat JSON settings into one key-ordered map and answers typed lookups from it. A file
 * passes through mergeFile to mergeText, where a SAX reader gathers the top-level scalars, and
 * these then replace entries of the same key. Values stay as text with a kind, so conversion
 * happens at each lookup and a wrong kind costs one warning and the caller's fallback. Merge order
 * matters, because a later source wins key by key.
 */
#include "engine/platform/Settings.h"

#include "engine/core/Log.h"
#include "engine/core/WebCompat.h" // std::from_chars for double
#include "engine/platform/Files.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <vector>

namespace engine::platform {
namespace {

using json = nlohmann::json;

// Collects the top-level scalar entries of one object. Entries are taken only once their value has been
// read completely, so a fault in the text keeps everything before it and nothing half-read.
class FlatObjectReader {
public:
    // In document order, repeats included: for {"a":1,"a":2} both are listed, and the merge in
    // mergeText lets the last one win.
    std::vector<std::pair<std::string, Settings::Value>> entries;
    std::vector<std::string> skippedKeys;
    bool rootNotObject = false;
    bool syntaxError = false;
    std::size_t errorPosition = 0;
    std::string errorMessage;

    bool null() { return skip(); }
    bool boolean(bool v) { return scalar(Settings::Kind::Flag, v ? "true" : "false"); }
    bool number_integer(json::number_integer_t v) {
        return scalar(Settings::Kind::Number, std::to_string(v));
    }
    bool number_unsigned(json::number_unsigned_t v) {
        return scalar(Settings::Kind::Number, std::to_string(v));
    }
    // The token is kept instead of the parsed double, so text() returns the number exactly as the
    // file spells it, for example 1.50.
    bool number_float(json::number_float_t, const json::string_t& token) {
        return scalar(Settings::Kind::Number, token);
    }
    bool string(json::string_t& v) { return scalar(Settings::Kind::Text, std::move(v)); }
    bool binary(json::binary_t&) { return skip(); }
    // Only keys of the root object are remembered. In {"a":{"b":1},"c":2}, a is recorded as
    // skipped when its object opens, b arrives at depth 2 and is ignored, and c is kept.
    bool key(json::string_t& k) {
        if (depth_ == 1) key_ = std::move(k);
        return true;
    }
    bool start_object(std::size_t) { return open(); }
    bool end_object() { return close(); }
    // An array as the root is refused here because open() would raise the depth to 1 and its
    // elements would then pass for settings without a key.
    bool start_array(std::size_t) {
        if (depth_ == 0) return notObject();
        return open();
    }
    bool end_array() { return close(); }
    // Returning false ends the parse; the entries gathered so far stay in the reader for
    // mergeText.
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) {
        syntaxError = true;
        errorPosition = position;
        errorMessage = ex.what();
        return false;
    }

private:
    bool notObject() {
        rootNotObject = true;
        return false;
    }
    // Depth 0 means the scalar is the whole document, which is refused; below depth 1 it belongs
    // to a skipped container and is dropped without stopping the parse.
    bool scalar(Settings::Kind kind, std::string text) {
        if (depth_ == 0) return notObject();
        if (depth_ == 1) entries.emplace_back(std::move(key_), Settings::Value{kind, std::move(text)});
        return true;
    }
    bool skip() {
        if (depth_ == 0) return notObject();
        if (depth_ == 1) skippedKeys.push_back(std::move(key_));
        return true;
    }
    // The root object itself opens at depth 0 and so is not listed as skipped; a container at
    // depth 1 is listed once, whatever it holds.
    bool open() {
        if (depth_ == 1) skippedKeys.push_back(std::move(key_));
        ++depth_;
        return true;
    }
    bool close() {
        --depth_;
        return true;
    }

    int depth_ = 0;
    std::string key_;
};

} // namespace

Settings Settings::load(const std::filesystem::path& assetDir, const DataFolder& data) {
    Settings s;
    // The shipped file goes first so that the data folder's entries overwrite it. Neither result
    // is checked: a failed merge leaves the values that are already there.
    s.mergeFile(assetDir / kSettingsFileName, true);
    s.mergeFile(data.file(kSettingsFileName), false);
    return s;
}

bool Settings::mergeFile(const std::filesystem::path& file, bool logIfMissing) {
    if (!fileExists(file)) {
        if (logIfMissing) log::warn("settings file '{}' is missing; using defaults", file.string());
        return false;
    }
    auto text = readTextFile(file);
    if (!text) {
        log::error("settings file unreadable: {}", text.error());
        return false;
    }
    return mergeText(text.value(), file.string());
}

bool Settings::mergeText(std::string_view jsonText, std::string_view source) {
    FlatObjectReader reader;
    const bool parsed = json::sax_parse(jsonText.begin(), jsonText.end(), &reader);
    // This runs before the error checks so that a syntax error still keeps the complete entries.
    // With a root that is not an object the list is empty, so nothing changes.
    for (auto& [key, value] : reader.entries)
        values_.insert_or_assign(std::move(key), std::move(value));

    if (reader.rootNotObject) {
        log::error("settings file '{}' is malformed: the top level is not an object; ignored", source);
        return false;
    }
    if (reader.syntaxError) {
        log::error("settings file '{}' is malformed at byte {}: {}; kept {} entries read before it", source,
                   reader.errorPosition, reader.errorMessage, reader.entries.size());
        return false;
    }
    if (!reader.skippedKeys.empty())
        log::warn("settings file '{}': ignored keys whose value is not a text, number or true/false: {}",
                  source, fmt::join(reader.skippedKeys, ", "));
    return parsed;
}

const Settings::Value* Settings::find(std::string_view key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

std::string Settings::text(std::string_view key, std::string_view fallback) const {
    const Value* v = find(key);
    return v ? v->text : std::string(fallback);
}

double Settings::number(std::string_view key, double fallback) const {
    const Value* v = find(key);
    if (!v) return fallback;
    double d = 0;
    if (v->kind == Kind::Number) {
        const char* end = v->text.data() + v->text.size();
        const auto r = std::from_chars(v->text.data(), end, d);
        // The whole token must be consumed: a Number whose text is "12px", which set() would
        // accept, stops at the p and gets the fallback.
        if (r.ec == std::errc() && r.ptr == end) return d;
        // A real too small for a double (1e-400) is 0 to the JSON parser that read the file: agree with it.
        // A too large one never gets here, the parser refuses the file.
        if (r.ec == std::errc::result_out_of_range && r.ptr == end)
            return std::strtod(v->text.c_str(), nullptr);
    }
    // Text is not converted, so a setting written as "5" in quotes also ends here.
    log::warn("setting '{}' is not a number ('{}'); using {}", key, v->text, fallback);
    return fallback;
}

bool Settings::flag(std::string_view key, bool fallback) const {
    const Value* v = find(key);
    if (!v) return fallback;
    switch (v->kind) {
    case Kind::Flag:
        return v->text == "true";
    case Kind::Number:
        // Goes through number() so that 0, 0.0 and 0e5 are all false, which comparing the text
        // would miss.
        return number(key, 0.0) != 0.0;
    case Kind::Text:
        if (v->text == "true") return true;
        if (v->text == "false") return false;
        break;
    }
    log::warn("setting '{}' is not true or false ('{}'); using {}", key, v->text, fallback);
    return fallback;
}

void Settings::set(std::string key, Value value) {
    values_.insert_or_assign(std::move(key), std::move(value));
}

} // namespace engine::platform
