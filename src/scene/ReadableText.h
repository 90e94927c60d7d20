#pragma once
// Numbers over the field that stay readable: a monster's hit points never shrink below a size the eye can
// read, and the hit and gold numbers of one blast spread out instead of printing over each other. Both only
// move or size what is drawn; nothing of the game reads them.
#include "engine/core/Engine.h"

#include <glm/vec3.hpp>

namespace scene {

// Grows its object (a billboard text) so a line of it stands at least `minPixels` tall on screen; never
// smaller than it was made.
class MinScreenSize : public engine::Cloneable<MinScreenSize, engine::Behaviour> {
public:
    float minPixels = 13.f;
    void start() override;
    void lateUpdate() override;

private:
    glm::vec3 made_{0.f};
    bool known_ = false;
};

// A floating number that, when it appears where another one already shows, moves up a line at a time (a
// few at most) until it has a place of its own. The offset rides on whatever else moves it.
class FanOut : public engine::Cloneable<FanOut, engine::Behaviour> {
public:
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;
    void lateUpdate() override;

private:
    void findPlace();
    bool placed_ = false;
    glm::vec3 offset_{0.f}, lastSet_{0.f};
    bool set_ = false;
};

} // namespace scene
