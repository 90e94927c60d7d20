#pragma once
// Skeletal-style animation on transforms: a clip moves named child objects (the "bones") by keyframes.
// Two players: Animation plays clips by name with a wrap mode; Animator switches clips by named triggers.
#include "engine/core/GameObject.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <memory>
#include <string>
#include <vector>

namespace engine {

enum class WrapMode : std::uint8_t { Once, Loop, ClampForever };

struct AnimationKey {
    float time = 0.f;
    glm::vec3 position{0.f};
    glm::quat rotation{1.f, 0.f, 0.f, 0.f};
    glm::vec3 scale{1.f};
};

struct AnimationTrack {
    std::string bone; // name of a descendant of the animated object; empty = the object itself
    bool animatePosition = false;
    bool animateRotation = true;
    bool animateScale = false;
    std::vector<AnimationKey> keys; // sorted by time
};

struct AnimationClip {
    std::string name;
    float length = 1.f;
    WrapMode wrapMode = WrapMode::Loop;
    std::vector<AnimationTrack> tracks;
};

// Samples a track at time t (clamped to its keys).
AnimationKey sampleTrack(const AnimationTrack& track, float t);

// Clip player: named clips, each with its own wrap mode, one playing at a time.
class Animation : public Cloneable<Animation, Behaviour> {
public:
    void addClip(std::shared_ptr<const AnimationClip> clip);
    bool hasClip(std::string_view name) const;
    void setWrapMode(std::string_view clip, WrapMode mode);
    // Plays the clip from its start; an unknown name is ignored (returns false).
    bool play(std::string_view clip);
    void stop();
    bool isPlaying() const { return current_ >= 0 && playing_; }
    const std::string& currentClip() const;
    float speed = 1.f;

    void awake() override;
    void update() override;

private:
    struct State {
        std::shared_ptr<const AnimationClip> clip;
        WrapMode wrap;
        std::vector<Ref<GameObject>> bones; // resolved once per track
    };
    void resolve(State& s);
    void apply(const State& s, float t);
    std::vector<State> states_;
    int current_ = -1;
    float time_ = 0.f;
    bool playing_ = false;
};

// Trigger-driven player: each trigger names the clip it switches to and whether that clip loops.
class Animator : public Cloneable<Animator, Behaviour> {
public:
    struct Transition {
        std::string trigger;
        std::string clip;
        bool loop = true;
    };
    void addClip(std::shared_ptr<const AnimationClip> clip);
    void addTransition(Transition t);
    // Switches to the trigger's clip; an unknown trigger is ignored.
    void setTrigger(std::string_view trigger);
    const std::string& lastTrigger() const { return lastTrigger_; }
    Animation* player() const;

    void awake() override;

private:
    std::vector<std::shared_ptr<const AnimationClip>> pendingClips_;
    std::vector<Transition> transitions_;
    std::string lastTrigger_;
    Ref<Animation> player_;
};

} // namespace engine
