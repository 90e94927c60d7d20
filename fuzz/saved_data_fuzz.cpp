// Fuzz target for the saved game's quick path. Besides "no crash, no leak, no undefined behaviour" it checks
// that whatever the quick path returns, the general reader with the content rules returns too, equal bit for
// bit in every value (so -0 and +0, or two NaNs, differ) and in which monsters share their INFO.
#include "game/save/SavedData.h"

#include "engine/core/Log.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace COM::HALVORIN::QV;

[[noreturn]] static void broken(const char* what) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

static bool same(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

static bool same(const INFO& a, const INFO& b) {
    return a.type == b.type && same(a.HP, b.HP) && a.baseGold == b.baseGold && a.baseScore == b.baseScore &&
           same(a.damage, b.damage) && same(a.speed, b.speed) && same(a.attackRange, b.attackRange) &&
           a.KING_SIZE == b.KING_SIZE;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static engine::log::Capture quiet; // the general path warns about monsters it leaves out
    quiet.clear();
    const std::span<const std::uint8_t> bytes(data, size);
    auto quick = DecodeSavedDataQuickly(bytes);
    if (!quick) return 0;
    auto full = DecodeSavedDataInFull(bytes);
    if (!full) broken("the quick path accepts a file the general one refuses");
    const SAVED_DATA &a = *quick, &b = *full;
    if (!same(a.HP, b.HP) || !same(a.MAX_HP, b.MAX_HP) || a.GOLD != b.GOLD || a.WAVES != b.WAVES ||
        !same(a.DAMAGE, b.DAMAGE) || !same(a.RADIUS, b.RADIUS) || !same(a.FIRE_RATE, b.FIRE_RATE) ||
        a.SCORE != b.SCORE || a.KILLED != b.KILLED || a.ALL_MONSTERS.size() != b.ALL_MONSTERS.size())
        broken("the record differs");
    for (std::size_t i = 0; i < a.ALL_MONSTERS.size(); ++i) {
        const SAVED_MONSTER &x = *a.ALL_MONSTERS[i], &y = *b.ALL_MONSTERS[i];
        if (x.PREFAB_NAME != y.PREFAB_NAME || !same(x.POSITION_X, y.POSITION_X) ||
            !same(x.POSITION_Y, y.POSITION_Y) || !same(x.POSITION_Z, y.POSITION_Z) ||
            !same(x.CURRENT_MOVE_DURATION, y.CURRENT_MOVE_DURATION) || !x.INFO || !y.INFO ||
            !same(*x.INFO, *y.INFO))
            broken("a monster differs");
        for (std::size_t k = 0; k < i; ++k)
            if ((x.INFO == a.ALL_MONSTERS[k]->INFO) != (y.INFO == b.ALL_MONSTERS[k]->INFO))
                broken("INFO sharing differs");
    }
    return 0;
}
