/*
 * Brings stats from outside into range, one field after another, through two ClampField overloads.
 * All calls in ClampInfo share one text, so its being empty is what marks a change as the first.
 */
#include "game/records/Bounds.h"

#include <fmt/format.h>

#include <cmath>

namespace COM::HALVORIN::QV {

float ClampField(float v, float lo, float hi, const char* name, std::string& changed) {
    // NaN is tested first because it compares false with both limits and would otherwise pass
    // through unchanged.
    const float r = std::isnan(v) ? lo : v < lo ? lo : v > hi ? hi : v;
    // NaN equals nothing, itself included, so the negated comparison also reports a replaced NaN,
    // which r < v or r > v would miss.
    if (!(r == v) && changed.empty()) changed = fmt::format("{} {} -> {}", name, v, r);
    return r;
}

std::int32_t ClampField(std::int32_t v, std::int32_t lo, std::int32_t hi, const char* name,
                        std::string& changed) {
    const std::int32_t r = v < lo ? lo : v > hi ? hi : v;
    if (r != v && changed.empty()) changed = fmt::format("{} {} -> {}", name, v, r);
    return r;
}

std::string ClampInfo(INFO& info) {
    using B = InfoBounds;
    std::string changed;
    // A negative damage would heal the base, a negative walk time or range has no meaning.
    info.HP = ClampField(info.HP, 0.f, B::kMaxHP, "HP", changed);
    info.baseGold = ClampField(info.baseGold, 0, B::kMaxBaseGold, "baseGold", changed);
    info.baseScore = ClampField(info.baseScore, 0, B::kMaxBaseScore, "baseScore", changed);
    info.damage = ClampField(info.damage, 0.f, B::kMaxDamage, "damage", changed);
    info.speed = ClampField(info.speed, 0.f, B::kMaxSpeed, "speed", changed);
    info.attackRange = ClampField(info.attackRange, 0.f, B::kMaxAttackRange, "attackRange", changed);
    return changed;
}

} // namespace COM::HALVORIN::QV
