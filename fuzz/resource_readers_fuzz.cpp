// Fuzz target for the two resource-text readers: every input goes through ReadWaves and ReadGameUpgrade.
// Besides "no crash, no leak, no undefined behaviour" it checks what the game relies on:
//  - the results, and every record and list element in them, are never null;
//  - an upgrade table's values and costs always have the same length, that of the text's parallel part
//    without the steps whose price cannot be paid;
//  - lists keep the length they have in the text (elements of the wrong type read as zero records), and
//    a text that is not a JSON object (or holds a NUL byte) reads as empty tables.
#include "game/records/ResourceReaders.h"

#include "engine/core/Log.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

using namespace COM::HALVORIN::QV;
using nlohmann::json;

namespace {

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

void check(bool ok, const char* what) {
    if (!ok) broken(what);
}

// The list the reader takes for `key`, or null when the member is absent, null or not a list.
const json* listAt(const json* obj, const char* key) {
    if (!obj || !obj->is_object()) return nullptr;
    const auto it = obj->find(key);
    return it != obj->end() && it->is_array() ? &*it : nullptr;
}

std::size_t lengthOf(const json* list) {
    return list ? list->size() : 0;
}

const json* element(const json* list, std::size_t i) {
    return list && i < list->size() ? &(*list)[i] : nullptr;
}

void checkWaves(const WAVES& waves, const json* root) {
    const json* waveList = listAt(root, "waves");
    check(waves.waves.size() == lengthOf(waveList), "waves list length differs from the text");
    for (std::size_t w = 0; w < waves.waves.size(); ++w) {
        const auto& wave = waves.waves[w];
        check(wave != nullptr, "null wave");
        const json* unitList = listAt(element(waveList, w), "units");
        check(wave->units.size() == lengthOf(unitList), "units list length differs from the text");
        for (std::size_t u = 0; u < wave->units.size(); ++u) {
            const auto& unit = wave->units[u];
            check(unit != nullptr, "null unit");
            const json* groupList = listAt(element(unitList, u), "groups");
            check(unit->groups.size() == lengthOf(groupList), "groups list length differs from the text");
            for (const auto& group : unit->groups) {
                check(group != nullptr, "null group");
                check(group->info != nullptr, "null info");
            }
        }
    }
}

void checkTable(const UPGRADE_INFO* table, const json* root, const char* key) {
    check(table != nullptr, "null upgrade table");
    check(table->values.size() == table->costs.size(), "values and costs differ in length");
    const json* obj = nullptr;
    if (root && root->is_object()) {
        const auto it = root->find(key);
        if (it != root->end() && it->is_object()) obj = &*it;
    }
    // The parallel part of the two lists, less the steps whose price the gold cannot pay (negative, or past
    // the int range); an element that is not a 32-bit real reads as 0, a price that can be paid.
    const json* costs = listAt(obj, "costs");
    const std::size_t parallel = std::min(lengthOf(listAt(obj, "values")), lengthOf(costs));
    std::size_t expected = 0;
    for (std::size_t i = 0; i < parallel; ++i) {
        const json* c = element(costs, i);
        float cost = 0;
        if (c && c->is_number()) {
            const double d = c->get<double>();
            if (std::isfinite(d) && std::fabs(d) <= static_cast<double>(FLT_MAX))
                cost = static_cast<float>(d);
        }
        expected += cost >= 0.f && cost <= 2147483520.f;
    }
    check(table->values.size() == expected, "upgrade table length differs from the text");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Malformed input is the normal case here; its log lines would only slow the fuzzer down.
    static const bool quiet = [] {
        engine::log::setSink([](engine::log::Level, std::string_view) {});
        return true;
    }();
    (void)quiet;

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto waves = ReadWaves(text, "fuzz");
    const auto upgrades = ReadGameUpgrade(text, "fuzz");
    check(waves != nullptr && upgrades != nullptr, "null result");

    // What the readers should have seen: the same parse, with NUL bytes refused outright.
    json parsed;
    const json* root = nullptr;
    if (text.find('\0') == std::string_view::npos) {
        parsed = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
        if (parsed.is_object()) root = &parsed;
    }

    checkWaves(*waves, root);
    checkTable(upgrades->upgrade_damage.get(), root, "upgrade_damage");
    checkTable(upgrades->upgrade_firerate.get(), root, "upgrade_firerate");
    checkTable(upgrades->upgrade_radius.get(), root, "upgrade_radius");
    return 0;
}
