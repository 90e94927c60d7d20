/*
 * Synthesises the game's sounds into one library, each stored under a name constant from the
 * header. A sound is tuned by changing its settings here; the names are what the rest of the game
 * can look clips up by.
 */
#include "scene/GameClips.h"

#include <string>
#include <utility>

namespace scene {

engine::audio::ClipLibrary buildGameClips() {
    using namespace engine::audio::synth;
    engine::audio::ClipLibrary lib;
    lib.add(thump(std::string(clips::kCannonFire),
                  Thump{0.7f, 170, 50, 0.05f, 0.14f, 0.7f, 0.07f, 3000, 2.2f, 0.9f, 11}));
    lib.add(thump(std::string(clips::kExplosion),
                  Thump{1.4f, 95, 32, 0.2f, 0.45f, 1.0f, 0.35f, 900, 2.0f, 0.95f, 12}));
    lib.add(noiseBurst(std::string(clips::kDebris), NoiseBurst{0.45f, 0.003f, 0.12f, 1800, 0.6f, 13}));
    lib.add(thump(std::string(clips::kBaseHit),
                  Thump{0.4f, 80, 45, 0.05f, 0.12f, 0.4f, 0.05f, 1200, 1.8f, 0.85f, 14}));
    lib.add(chime(std::string(clips::kCoin), Chime{}));
    lib.add(chime(std::string(clips::kChest), Chime{0.8f, {784.0f, 1046.5f}, 0.1f, 0.25f, 0.75f}));
    lib.add(warble(std::string(clips::kLaugh), Warble{}));
    lib.add(click(std::string(clips::kUiClick), Click{}));
    lib.add(pad(std::string(clips::kMusic), Pad{}));
    // One call yields several grunts, named from the prefix and a number, so each is moved into
    // the library as a clip of its own.
    for (engine::audio::Clip& c :
         gruntVariants(clips::kMonsterHitPrefix, clips::kMonsterHitVariants, Grunt{}))
        lib.add(std::move(c));
    return lib;
}

} // namespace scene
