// The content rules of a saved game that go beyond the file's structure: what a decoder refuses, then every
// field into its range and the monster list down to what the game can field.
#include "engine/core/Log.h"
#include "game/records/Arithmetic.h"
#include "game/records/Bounds.h"
#include "game/save/SaveRules.h"

#include <cmath>
#include <initializer_list>
#include <string>
#include <unordered_set>
#include <utility>

namespace COM::HALVORIN::QV {

namespace {

// The first of `values` (member, value) that is not a finite number.
std::optional<SaveRefusal> firstNotFinite(std::initializer_list<std::pair<const char*, float>> values) {
    for (const auto& [member, v] : values)
        if (!std::isfinite(v)) return SaveRefusal{member, "is not a finite number"};
    return std::nullopt;
}

} // namespace

std::optional<SaveRefusal> CheckSavedNumbers(SAVED_DATA& d) {
    // NaN or infinity would spread into positions, timers and labels; a negative count has no meaning.
    if (auto r = firstNotFinite({{"HP", d.HP}, {"MAX_HP", d.MAX_HP}})) return r;
    const auto count = [](const char* member, std::int32_t v) -> std::optional<SaveRefusal> {
        if (v < 0) return SaveRefusal{member, std::to_string(v) + " is negative"};
        return std::nullopt;
    };
    if (auto r = count("GOLD", d.GOLD)) return r;
    if (auto r = count("WAVES", d.WAVES)) return r;
    if (auto r = firstNotFinite({{"DAMAGE", d.DAMAGE}, {"RADIUS", d.RADIUS}, {"FIRE_RATE", d.FIRE_RATE}}))
        return r;
    if (auto r = count("SCORE", d.SCORE)) return r;
    if (auto r = count("KILLED", d.KILLED)) return r;
    // The bar shows HP / MAX_HP: a maximum of 0 or less has no meaning.
    if (!(d.MAX_HP > 0.f)) return SaveRefusal{"MAX_HP", "is not above 0"};
    d.HP = d.HP > 0.f ? std::fmin(d.HP, d.MAX_HP) : 0.f;
    return std::nullopt;
}

std::optional<SaveRefusal> CheckSavedMonster(const SAVED_MONSTER& m) {
    return firstNotFinite({{"POSITION_X", m.POSITION_X},
                           {"POSITION_Y", m.POSITION_Y},
                           {"POSITION_Z", m.POSITION_Z},
                           {"CURRENT_MOVE_DURATION", m.CURRENT_MOVE_DURATION}});
}

std::optional<SaveRefusal> CheckSavedInfo(const INFO& i) {
    return firstNotFinite(
        {{"HP", i.HP}, {"damage", i.damage}, {"speed", i.speed}, {"attackRange", i.attackRange}});
}

// Works in place and passes one string through the clamps, so that a single warning at the end
// covers the whole record.
void BoundSavedData(SAVED_DATA& d) {
    using B = SavedDataBounds;
    std::string changed;
    d.MAX_HP = ClampField(d.MAX_HP, B::kMinMaxHP, B::kMaxMaxHP, "MAX_HP", changed);
    // MAX_HP has to be clamped first, because its new value is the limit here: MAX_HP 5e6 with HP
    // 2e6 ends as 1e6 and 1e6.
    d.HP = ClampField(d.HP, 0.f, d.MAX_HP, "HP", changed);
    d.GOLD = ClampField(d.GOLD, 0, kIntMax, "GOLD", changed);
    d.WAVES = ClampField(d.WAVES, 0, B::kMaxWaves, "WAVES", changed);
    d.DAMAGE = ClampField(d.DAMAGE, B::kMinDamage, B::kMaxDamage, "DAMAGE", changed);
    d.RADIUS = ClampField(d.RADIUS, 0.f, B::kMaxRadius, "RADIUS", changed);
    d.FIRE_RATE = ClampField(d.FIRE_RATE, B::kMinFireRate, B::kMaxFireRate, "FIRE_RATE", changed);
    d.SCORE = ClampField(d.SCORE, 0, kIntMax, "SCORE", changed);
    d.KILLED = ClampField(d.KILLED, 0, kIntMax, "KILLED", changed);

    // Cutting comes before the loop, so dropped monsters are not clamped or named in the later
    // warning. Of 2003 monsters the last 3 go.
    if (d.ALL_MONSTERS.size() > B::kMaxMonsters) {
        engine::log::warn("saved game: {} monsters, more than the game fields ({}); the last {} left out",
                          d.ALL_MONSTERS.size(), B::kMaxMonsters, d.ALL_MONSTERS.size() - B::kMaxMonsters);
        d.ALL_MONSTERS.resize(B::kMaxMonsters);
    }
    // Records may be shared between monsters: each is clamped once.
    std::unordered_set<const INFO*> seen;
    for (const Shared<SAVED_MONSTER>& m : d.ALL_MONSTERS) {
        if (!m) continue;
        m->POSITION_X =
            ClampField(m->POSITION_X, -B::kMaxHorizontal, B::kMaxHorizontal, "POSITION_X", changed);
        m->POSITION_Y = ClampField(m->POSITION_Y, -B::kMaxHeight, B::kMaxHeight, "POSITION_Y", changed);
        m->POSITION_Z =
            ClampField(m->POSITION_Z, -B::kMaxHorizontal, B::kMaxHorizontal, "POSITION_Z", changed);
        // The upper limit is the one for INFO's speed, which is also a duration in seconds.
        m->CURRENT_MOVE_DURATION = ClampField(m->CURRENT_MOVE_DURATION, 0.f, InfoBounds::kMaxSpeed,
                                              "CURRENT_MOVE_DURATION", changed);
        // insert().second is true only the first time a record is met. ClampInfo changes the
        // shared record itself, so other monsters holding it see the result.
        if (m->INFO && seen.insert(m->INFO.get()).second) {
            const std::string info = ClampInfo(*m->INFO);
            // An INFO change is named only when nothing earlier was noted; the clamping has
            // happened either way.
            if (changed.empty() && !info.empty()) changed = "INFO " + info;
        }
    }
    if (!changed.empty())
        engine::log::warn("saved game: values outside their ranges were clamped ({})", changed);
}

} // namespace COM::HALVORIN::QV
