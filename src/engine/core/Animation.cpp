/*
 * Plays keyframe clips on a tree of objects. Animation keeps one state per clip name; play()
 * selects a state and poses its start, and update() then advances the clock, samples the tracks
 * with sampleTrack() and writes the enabled channels to the bones. Animator sits on top: its
 * awake() finds or adds an Animation on the same object, and setTrigger() turns a trigger into a
 * wrap mode and a play() call.
 */
#include "engine/core/Animation.h"

#include "engine/core/Engine.h"

#include <algorithm>
#include <cmath>

namespace engine {

// Relies on the keys being sorted by time. After the two clamps t lies strictly inside the track,
// so upper_bound finds a key that has a predecessor. With keys at 0, 1 and 3 and t = 1.5, hi is
// the key at 3, lo the one at 1 and f is 0.25.
AnimationKey sampleTrack(const AnimationTrack& track, float t) {
    const auto& k = track.keys;
    if (k.empty()) return {};
    if (t <= k.front().time) return k.front();
    if (t >= k.back().time) return k.back();
    auto hi = std::upper_bound(k.begin(), k.end(), t,
                               [](float v, const AnimationKey& key) { return v < key.time; });
    auto lo = hi - 1;
    const float span = hi->time - lo->time;
    const float f = span > 0.f ? (t - lo->time) / span : 0.f;
    AnimationKey out;
    out.time = t;
    out.position = glm::mix(lo->position, hi->position, f);
    out.rotation = glm::slerp(lo->rotation, hi->rotation, f);
    out.scale = glm::mix(lo->scale, hi->scale, f);
    return out;
}

void Animation::addClip(std::shared_ptr<const AnimationClip> clip) {
    if (!clip) return;
    for (auto& s : states_)
        if (s.clip->name == clip->name) {
            // Replaced in place so that current_ still indexes the right state. The bones are
            // cleared because the new clip's tracks may name other objects.
            s.clip = clip;
            s.wrap = clip->wrapMode;
            s.bones.clear();
            return;
        }
    states_.push_back({clip, clip->wrapMode, {}});
}

bool Animation::hasClip(std::string_view name) const {
    return std::any_of(states_.begin(), states_.end(), [&](const State& s) { return s.clip->name == name; });
}

void Animation::setWrapMode(std::string_view clip, WrapMode mode) {
    for (auto& s : states_)
        if (s.clip->name == clip) s.wrap = mode;
}

const std::string& Animation::currentClip() const {
    static const std::string none;
    return current_ >= 0 ? states_[static_cast<std::size_t>(current_)].clip->name : none;
}

// Makes one entry per track, in track order, so apply() can pair bones and tracks by index.
// apply() skips null entries.
void Animation::resolve(State& s) {
    if (!s.bones.empty() || !gameObject()) return;
    for (const auto& tr : s.clip->tracks)
        s.bones.emplace_back(tr.bone.empty() ? gameObject() : gameObject()->findInChildren(tr.bone));
}

bool Animation::play(std::string_view clip) {
    for (std::size_t i = 0; i < states_.size(); ++i)
        if (states_[i].clip->name == clip) {
            current_ = static_cast<int>(i);
            time_ = 0.f;
            playing_ = true;
            resolve(states_[i]);
            apply(states_[i], 0.f);
            return true;
        }
    return false;
}

void Animation::stop() {
    playing_ = false;
}

void Animation::awake() {
    for (auto& s : states_)
        s.bones.clear(); // copies must bind to their own bones
}

void Animation::apply(const State& s, float t) {
    for (std::size_t i = 0; i < s.clip->tracks.size() && i < s.bones.size(); ++i) {
        GameObject* bone = s.bones[i].get();
        if (!bone) continue;
        const auto& tr = s.clip->tracks[i];
        const AnimationKey k = sampleTrack(tr, t);
        if (tr.animatePosition) bone->setLocalPosition(k.position);
        if (tr.animateRotation) bone->setLocalRotation(k.rotation);
        if (tr.animateScale) bone->setLocalScale(k.scale);
    }
}

void Animation::update() {
    if (current_ < 0 || !playing_) return;
    State& s = states_[static_cast<std::size_t>(current_)];
    resolve(s);
    time_ += engine().time().deltaTime * speed;
    // The lower bound keeps fmod from dividing by zero for an empty clip.
    const float len = std::max(s.clip->length, 1e-4f);
    float t = time_;
    if (s.wrap == WrapMode::Loop) {
        // time_ itself keeps growing: with a length of 2, a time_ of 5 samples at 1.
        t = std::fmod(time_, len);
    } else if (time_ >= len) {
        t = len;
        if (s.wrap == WrapMode::Once) playing_ = false; // holds the last pose
    }
    apply(s, t);
}

void Animator::addClip(std::shared_ptr<const AnimationClip> clip) {
    // Until awake() has set the player, clips wait in pendingClips_.
    if (Animation* p = player())
        p->addClip(std::move(clip));
    else
        pendingClips_.push_back(std::move(clip));
}

void Animator::addTransition(Transition t) {
    transitions_.push_back(std::move(t));
}

Animation* Animator::player() const {
    return player_.get();
}

void Animator::awake() {
    Animation* p = gameObject()->getComponent<Animation>();
    if (!p) p = gameObject()->addComponent<Animation>();
    player_ = p;
    for (auto& c : pendingClips_)
        p->addClip(c);
    pendingClips_.clear();
}

void Animator::setTrigger(std::string_view trigger) {
    lastTrigger_ = trigger;
    Animation* p = player();
    if (!p) return;
    for (const auto& t : transitions_)
        if (t.trigger == trigger) {
            // Set before play() and kept in the clip's state, so a later direct play() uses it
            // too.
            p->setWrapMode(t.clip, t.loop ? WrapMode::Loop : WrapMode::Once);
            p->play(t.clip);
            return;
        }
}

} // namespace engine
