#pragma once
// The built-in player. It plays a real game through the same input a person gives: pointer events into the
// input system (press, drag and release on the field; a press and release on a control), read off what is on
// the field and the screen. Each frame, from the input phase, step() decides one thing to do:
//   - home screen: tap NEW GAME; pause screen: tap RESUME;
//   - tutorial: tap through the panels; at the kill step aim at the frozen monster (every press loads then);
//   - during play: buy the cheapest upgrade it can afford (tapping its control), and whenever the cannon is
//     loaded aim at the densest group of monsters in range (leading them by the shot's flight time), or at a
//     chest when nothing is close to the base.
// Aiming uses mouse pointer events: a mouse aims exactly where it points (no finger offset), so the point the
// player projects from the world is the point the shot lands on.
#include "engine/core/Object.h"
#include "engine/input/Pointer.h"
#include "engine/physics/Components.h"
#include "game/records/Records.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {
class Engine;
class GameObject;
namespace input {
class InputSystem;
}
namespace ui {
class UiSystem;
}
} // namespace engine

namespace COM::HALVORIN::QV {
class GameController;
}

namespace app {

struct AutoplaySettings {
    // Stop once this wave has begun (the game's wave counter reaches it).
    std::optional<int> maxWaves;
    // Give up when nothing happens (no new wave, no kill) for this many simulated seconds.
    double stallSeconds = 600.0;
    // How well it plays, from 0 (a newcomer) to 1 (the exact player above). Below 1 it aims with an error,
    // waits a while after each reload before it reacts, and leads its targets less (not at all near 0).
    float skill = 1.f;
    // Seeds the player's own mistakes (kept apart from the game's random source).
    std::uint64_t seed = 1;
};

// What happened during one wave of the game, for the report: from the frame the wave began to the frame the
// next one began (or the game ended). Two waves that begin in the same frame both get the same span.
struct WaveFigures {
    int wave = 0;
    int monsters = 0;
    int dscore = 0; // sum of the spawned monsters' difficulty scores
    bool generated = false;
    float hpStart = 0.f; // base hit points when the wave began
    float hpEnd = 0.f;   // ... and when the next began
    int goldEarned = 0;
    int goldSpent = 0;
    double startSeconds = 0.0; // game time
};

class Autoplay {
public:
    Autoplay(engine::Engine& engine, engine::input::InputSystem& input, engine::ui::UiSystem& ui,
             AutoplaySettings settings = {});

    // Call once per frame from the input phase.
    void step();
    // Watching a replay of its own game: it decides and counts as it did, but each pointer or cancel it
    // would send is the replay's next one instead (the same one, as the game goes the same way).
    std::function<void()> watching;
    bool finished() const { return !result_.empty(); }
    // "game_over", "max_waves" or "stalled"; empty while playing.
    const std::string& result() const { return result_; }
    int shots() const { return shots_; }
    int upgradesBought() const { return upgradesBought_; }
    // Game time of the last upgrade bought (0 when none was).
    double lastUpgradeSeconds() const { return lastUpgradeSeconds_; }
    const std::vector<WaveFigures>& waveFigures() const { return waveFigures_; }

    // Where the projectile from `muzzle` at `angleDegrees` meets a target walking at `velocity` from
    // `position` (two rounds of leading by the flight time; no lead when no launch reaches).
    static glm::vec3 Lead(glm::vec3 muzzle, glm::vec3 position, glm::vec3 velocity, int angleDegrees,
                          float gravity);
    // The same with `share` of the flight time instead of the exact player's.
    static glm::vec3 Lead(glm::vec3 muzzle, glm::vec3 position, glm::vec3 velocity, int angleDegrees,
                          float gravity, float share);
    ~Autoplay();
    Autoplay(const Autoplay&) = delete;
    Autoplay& operator=(const Autoplay&) = delete;

private:
    enum class Gesture { Idle, Pressed, Dragged };
    struct Seen {
        glm::vec3 position;
        double time;
    };
    struct Aim {
        glm::vec3 ground;
        glm::vec2 screen;
    };

    COM::HALVORIN::QV::GameController* controller();
    void finish(std::string result);
    void observe(COM::HALVORIN::QV::GameController& c);
    bool tap(std::string_view operation);
    bool buyCheapestUpgrade(COM::HALVORIN::QV::GameController& c);
    void startShot(COM::HALVORIN::QV::GameController& c, bool tutorialKill);
    void continueShot(COM::HALVORIN::QV::GameController& c);
    std::optional<Aim> chooseAim(COM::HALVORIN::QV::GameController& c, int angleDegrees, bool tutorialKill);
    // `body`: `world` is a monster's position; the point pointed at is its body, not the ground under it.
    std::optional<Aim> aimAt(COM::HALVORIN::QV::GameController& c, glm::vec3 world, bool body = false);
    std::optional<float> groundHeight(float x, float z);
    engine::GameObject* liveChest();
    glm::vec3 velocityOf(engine::ObjectId id, glm::vec3 position) const;

    engine::Engine& engine_;
    void send(const engine::input::PointerEvent& e); // to the input system, unless only watching
    engine::input::InputSystem& input_;
    engine::ui::UiSystem& ui_;
    AutoplaySettings settings_;
    engine::Ref<COM::HALVORIN::QV::GameController> controller_;

    std::string result_;
    int shots_ = 0;
    int upgradesBought_ = 0;
    double lastUpgradeSeconds_ = 0.0;
    int cooldown_ = 0;     // frames to wait before the next action
    bool playing_ = false; // a game has been seen under way
    Gesture gesture_ = Gesture::Idle;
    bool shotIsTutorialKill_ = false;
    glm::vec2 pressPoint_{0.f};
    int lastWaves_ = -1;
    int lastKilled_ = -1;
    double lastProgress_ = 0.0;
    std::unordered_map<std::uint64_t, Seen> previous_, current_;
    void stepInner();
    std::vector<engine::physics::Hit> hits_;
    struct Candidate {
        engine::ObjectId id;
        glm::vec3 predicted;
        float toCannon;
        bool threat; // close to the base, or attacking it: shot first
    };
    std::vector<Candidate> candidates_;
    glm::vec2 releasePoint_{0.f};
    double ownSeconds_ = 0.0;

    // Per-wave figures.
    void onWaveStarted(int wave, const COM::HALVORIN::QV::WAVE_INFO& info);
    void trackWaveFigures(COM::HALVORIN::QV::GameController& c);
    std::vector<WaveFigures> waveFigures_;
    int waveToken_ = 0;
    int lastGold_ = 0;
    std::size_t lastTableSizes_[3] = {0, 0, 0};
    float lastTableCosts_[3] = {0.f, 0.f, 0.f};
    std::size_t openFrom_ = 0; // first wave whose span has not ended

    // A less than perfect player's mistakes.
    std::uint64_t noise_ = 0;
    float uniform();
    int reactionFrames();
    glm::vec3 aimError(float distance);
    bool wasLoaded_ = true;
    float leadShare_ = 0.f;
    float threat_ = 23.f; // distance from the cannon below which a monster is shot first
    glm::vec3 shotError_{0.f};
    std::size_t authoredLeft_ = 0;

public:
    // CPU seconds the player itself spent in its last step (left out of the frame cost in the report).
    double lastStepSeconds() const { return ownSeconds_; }
};

} // namespace app
