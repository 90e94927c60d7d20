#pragma once
// The game's settings: a flat JSON object of text, number and true/false values. The file shipped in the
// asset folder gives every key; a file of the same name in the data folder overrides it key by key.
#include "engine/platform/DataFolder.h"

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace engine::platform {

inline constexpr std::string_view kSettingsFileName = "settings.json";

class Settings {
public:
    enum class Kind { Text, Number, Flag };
    // `text` is the value as written: the string itself, the number's token, or "true"/"false".
    struct Value {
        Kind kind = Kind::Text;
        std::string text;
    };

    // <assetDir>/settings.json, then <data folder>/settings.json on top. A missing shipped file is logged;
    // a missing override is normal and silent.
    static Settings load(const std::filesystem::path& assetDir, const DataFolder& data);

    // Merges one file over the current values. A malformed file gives one log line with the file, the
    // parser's position and message; the complete entries read before the fault are kept. Keys whose
    // value is null, an array or an object are skipped (one log line per file). Returns false when the
    // file is missing, unreadable or malformed.
    bool mergeFile(const std::filesystem::path& file, bool logIfMissing);
    // The same for a text already in memory; `source` names it in log lines.
    bool mergeText(std::string_view json, std::string_view source);

    const Value* find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    std::size_t size() const { return values_.size(); }

    // `fallback` when the key is absent; any value kind otherwise, as written.
    std::string text(std::string_view key, std::string_view fallback = {}) const;
    // A number value; `fallback` when absent or not a number (logged).
    double number(std::string_view key, double fallback) const;
    // true/false, a number (non-zero is true) or the text "true"/"false"; `fallback` when absent or
    // anything else (logged).
    bool flag(std::string_view key, bool fallback) const;

    void set(std::string key, Value value);

private:
    std::map<std::string, Value, std::less<>> values_;
};

} // namespace engine::platform
