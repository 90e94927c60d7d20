// Fuzz target for the settings reader (Settings::mergeText). Besides "no crash, no leak, no undefined
// behaviour" it checks the reader against a plain JSON parse of the same text:
//  - the merge succeeds exactly when the text is a JSON object;
//  - then every top-level text, number and true/false value is found under its key with its kind and
//    value (the last one wins when a key repeats, as in the parse);
//  - the typed getters answer for every key without failing, whatever the value is.
#include "engine/platform/Settings.h"

#include "engine/core/Log.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

using engine::platform::Settings;
using nlohmann::json;

namespace {

[[noreturn]] void broken(const char* what, std::string_view key = {}) {
    std::fprintf(stderr, "property broken: %s%s%.*s\n", what, key.empty() ? "" : ": key ",
                 static_cast<int>(key.size()), key.data());
    std::abort();
}

// The getter gives what the JSON parser gives (an underflowing real is 0 to both).
bool sameNumber(const Settings& settings, const std::string& key, double expected) {
    return settings.number(key, std::nan("")) == expected;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        engine::log::setSink([](engine::log::Level, std::string_view) {});
        return true;
    }();
    (void)quiet;

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Settings settings;
    const bool merged = settings.mergeText(text, "fuzz");

    const json parsed = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (merged != parsed.is_object())
        broken(merged ? "accepted a text that is not a JSON object" : "refused a JSON object");
    if (!merged) return 0;

    for (const auto& [key, value] : parsed.items()) {
        if (value.is_null() || value.is_structured()) continue; // skipped by design
        const Settings::Value* got = settings.find(key);
        if (!got) broken("a scalar entry is missing", key);
        if (value.is_string()) {
            if (got->kind != Settings::Kind::Text || got->text != value.get<std::string>())
                broken("a text entry differs", key);
        } else if (value.is_boolean()) {
            if (got->kind != Settings::Kind::Flag || got->text != (value.get<bool>() ? "true" : "false"))
                broken("a true/false entry differs", key);
        } else if (value.is_number_unsigned()) {
            if (got->kind != Settings::Kind::Number ||
                got->text != std::to_string(value.get<std::uint64_t>()))
                broken("an integer entry differs", key);
        } else if (value.is_number_integer()) {
            if (got->kind != Settings::Kind::Number || got->text != std::to_string(value.get<std::int64_t>()))
                broken("an integer entry differs", key);
        } else if (got->kind != Settings::Kind::Number || !sameNumber(settings, key, value.get<double>())) {
            broken("a real entry differs", key);
        }
        // The getters never fail, only fall back.
        (void)settings.text(key);
        (void)settings.number(key, 0.0);
        (void)settings.flag(key, false);
    }
    return 0;
}
