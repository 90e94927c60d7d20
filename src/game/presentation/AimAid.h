#pragma once
// The aim aid: while the player aims, a dotted arc from the muzzle to the marker along the path the shot will
// fly (at the launch angle it will use), and on the marker a ring at the blast's real reach, or a pin when
// the shot has no blast yet. A player setting switches it off.
#include "engine/core/Engine.h"

#include <string_view>
#include <vector>

namespace COM::HALVORIN::QV {

class GameController;

class AimAid : public engine::Cloneable<AimAid, engine::Behaviour> {
public:
    // The player setting (settings.json / the settings screen): true or false, on when absent.
    static constexpr std::string_view kSettingKey = "aim_aid";
    // Whether the aid is drawn; read from the setting when the scene starts, and switchable at any time.
    static bool enabled;
    static void SetEnabled(bool on) { enabled = on; }

    engine::Ref<GameController> controller;
    std::vector<engine::Ref<engine::GameObject>> dots; // the arc, muzzle to marker
    engine::Ref<engine::GameObject> ring;              // flat, outer edge one unit out at scale 1
    engine::Ref<engine::GameObject> pin;               // radius 0: a short post on the marker

    // Where the arc's dots stand for a shot from `muzzle` to `target` at `angleDegrees` (the angle the shot
    // will really use, raised when the drawn one cannot reach): `count` points strictly between the two,
    // evenly spaced in flight time. Empty when no angle reaches.
    static std::vector<glm::vec3> ArcPoints(glm::vec3 muzzle, glm::vec3 target, int angleDegrees,
                                            float gravity, int count);
    // The same into `out` (cleared first), so a frame of aiming allocates nothing once warm.
    static void ArcPoints(glm::vec3 muzzle, glm::vec3 target, int angleDegrees, float gravity, int count,
                          std::vector<glm::vec3>& out);

    void start() override;
    void update() override;
    void remap(const engine::Remap& r) override;

private:
    void hide();
    std::vector<glm::vec3> points_;
};

} // namespace COM::HALVORIN::QV
