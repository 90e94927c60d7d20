// The game's sound catalogue: every name it plays resolves to a clip that can be played.
#include "scene/GameClips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace engine::audio;

// Builds the list of names from the catalogue's constants, looks each one up and then measures its
// samples. The closing size comparison turns this into a two-way match: no name without a clip,
// and no clip without a name.
TEST(GameClips, EveryClipTheGamePlaysIsThereAndPlayable) {
    const ClipLibrary lib = scene::buildGameClips();
    namespace c = scene::clips;
    std::vector<std::string> names{
        std::string(c::kCannonFire), std::string(c::kExplosion), std::string(c::kDebris),
        std::string(c::kBaseHit),    std::string(c::kCoin),      std::string(c::kChest),
        std::string(c::kLaugh),      std::string(c::kUiClick),   std::string(c::kMusic)};
    // Variants are numbered from zero and joined with an underscore, so a count of 3 would give
    // the prefix followed by _0, _1 and _2.
    for (int i = 0; i < c::kMonsterHitVariants; ++i)
        names.push_back(std::string(c::kMonsterHitPrefix) + "_" + std::to_string(i));
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const auto clip = lib.find(name);
        ASSERT_TRUE(clip);
        EXPECT_EQ(clip->name, name);
        ASSERT_FALSE(clip->samples.empty());
        float peak = 0.f;
        for (float s : clip->samples) {
            ASSERT_TRUE(std::isfinite(s));
            peak = std::max(peak, std::abs(s));
        }
        EXPECT_LE(peak, 1.f);
        EXPECT_GT(peak, 0.1f) << "audible";
    }
    // Holds only while the names in the list are distinct.
    EXPECT_EQ(lib.size(), names.size()) << "no clip the game never asks for";
}
