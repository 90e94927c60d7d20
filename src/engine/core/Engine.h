#pragma once
// The engine: owns every scene object, runs the one frame step, keeps game time, timed routines, delayed
// calls, tweens and scene loading. The windowed loop, the headless loop and tests all drive runFrame().
//
// Frame order (runFrame):
//   1. input and gestures           (frame hooks, Phase::Input)
//   2. physics at a fixed 0.02 s of game time, contacts delivered after each step (Phase::FixedStep hooks)
//   3. first-enabled calls (start)
//   4. frame steps (update)
//   5. timed routines and delayed calls that are due
//   6. tweens
//   7. late frame steps (lateUpdate)
//   8. immediate-mode drawing (onGui queues), then render (Phase::Render hooks)
//   9. end-of-frame destruction, then a pending scene load
#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/Routine.h"

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace engine {

struct Time {
    float timeScale = 1.f;
    float deltaTime = 0.f;         // game time of this frame
    float unscaledDeltaTime = 0.f; // real (or fixed) frame time
    double time = 0.0;             // game time since start
    double unscaledTime = 0.0;
    float fixedDeltaTime = 0.02f;
    std::uint64_t frameCount = 0;
    std::uint64_t fixedStepCount = 0; // physics steps run so far
    int targetFrameRate = -1;         // read by the loops; -1 = as fast as possible
    // Fast-forward: the loops run this many frame steps, each with the same frame time, per presented frame,
    // so a game plays exactly as at normal speed, only sooner.
    int stepsPerFrame = 1;
};

enum class Phase { Input, FixedStep, Render, EndOfFrame };

// Physical layers by name (at most 32). Shared by physics and ray queries.
class Layers {
public:
    Layers();
    int index(std::string_view name) const; // -1 when unknown
    int define(std::string_view name);      // returns the index (existing or new)
    const std::string& name(int index) const;
    std::uint32_t mask(std::initializer_list<std::string_view> names) const;

private:
    std::vector<std::string> names_;
};

// A background scene load: progress climbs to 0.9 and waits there until activation is allowed.
class SceneLoad {
public:
    float progress() const { return progress_; }
    bool isDone() const { return done_; }
    bool allowActivation = true;

private:
    friend class Engine;
    std::string name_;
    float progress_ = 0.f;
    bool done_ = false;
};

class Engine {
public:
    using SceneBuilder = std::function<void(Engine&)>;

    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // --- the frame
    void runFrame(float unscaledDelta);
    Time& time() { return time_; }
    const Time& time() const { return time_; }
    Random& random() { return processRandom(); }
    Random& effectsRandom() { return engine::effectsRandom(); } // draws that never change a game
    Layers& layers() { return layers_; }

    // --- objects
    GameObject* create(std::string name, GameObject* parent = nullptr);
    // A template: an object tree outside the live scene that never runs; copied with instantiate().
    GameObject* createTemplate(std::string name);
    // Deep copy named <name>(Clone) with references inside the copied tree remapped to the copy.
    GameObject* instantiate(const GameObject* original, GameObject* parent = nullptr);
    GameObject* instantiate(const GameObject* original, const glm::vec3& pos, const glm::quat& rot,
                            GameObject* parent = nullptr);
    // Destruction takes effect at the end of the frame (or after `delay` seconds of game time).
    void destroy(GameObject* o, float delay = 0.f);
    void destroy(Component* c);
    // The first scene object (not a template, not being destroyed) with this exact name; also while building.
    GameObject* find(std::string_view name) const;
    std::size_t objectCount() const { return objects_.size(); }
    template <class F> void forEachObject(F&& f) const {
        for (auto& o : objects_)
            f(*o);
    }
    // While building a scene the created/enabled moments are held back and run at the end of the build, so
    // builders can set every field first.
    void beginBuild() { building_ = true; }
    void endBuild();

    // --- frame hooks for engine systems (physics, input, rendering)
    using Hook = std::function<void(Engine&, float)>;
    int addHook(Phase phase, Hook hook);
    void removeHook(int id);
    // Behaviour moments for the application being paused or losing focus.
    void notifyApplicationPause(bool paused);
    void notifyApplicationFocus(bool focused);
    // Delivers a contact to every active behaviour on the object.
    void deliverContact(GameObject* self, const Contact& c);

    // --- routines and delayed calls (used through Behaviour)
    RoutineId startRoutine(Behaviour* owner, Routine r, const char* name);
    bool adoptChild(Routine::Handle parent, Routine::Handle child);
    void stopRoutine(RoutineId id);
    void stopRoutinesOf(const Behaviour* owner);
    std::size_t routineCount() const { return routines_.size(); }
    void scheduleCall(Behaviour* owner, void (*thunk)(Behaviour*, void*), const void* method,
                      std::size_t size, float seconds);
    std::size_t pendingCallCount() const { return calls_.size(); }

    // --- tweens (linear)
    void tweenMove(GameObject* o, const glm::vec3& target, float seconds,
                   std::function<void()> onComplete = {}, Behaviour* completionOwner = nullptr);
    void tweenRotate(GameObject* o, const glm::vec3& targetEuler, float seconds,
                     std::function<void()> onComplete = {}, Behaviour* completionOwner = nullptr);
    std::size_t tweenCount() const { return tweens_.size(); }

    // --- scenes
    void registerScene(std::string name, SceneBuilder builder);
    // Replaces the scene at the end of this frame (or at once when called outside a frame).
    void loadScene(const std::string& name);
    std::shared_ptr<SceneLoad> loadSceneAsync(const std::string& name);
    // Destroys every object, routine, delayed call and tween (the end of the program).
    void unloadScene() { clearScene(); }
    std::uint64_t sceneLoads() const { return sceneLoads_; }

    // --- services handed to the scene (renderer, physics world, stores...), looked up by type
    template <class T> void provide(T* service) { services_[std::type_index(typeid(T))] = service; }
    template <class T> T* service() const {
        auto it = services_.find(std::type_index(typeid(T)));
        return it == services_.end() ? nullptr : static_cast<T*>(it->second);
    }

    bool inFrame() const { return inFrame_; }
    // Called by GameObject when a tree becomes live/active/inactive.
    void onTreeActivated(GameObject* root);
    void onTreeDeactivated(GameObject* root);
    void registerComponent(Component* c);
    // A kept freed component of exactly `type`, reset to fresh settings, with a new identity; null when none
    // is kept. Used for added components; copies of live objects take theirs from the same lists.
    std::unique_ptr<Component> takeSpare(const std::type_info& type);
    std::size_t spareObjectCount() const { return spareObjects_.size(); }
    // Destroyed template copies held for reuse (bounded: kMaxParkedPerTemplate each, kMaxParked in all).
    std::size_t parkedCount() const { return parkedCount_; }
    static constexpr std::size_t kMaxParkedPerTemplate = 256, kMaxParked = 4096;

private:
    struct RoutineEntry {
        std::uint64_t id;
        Routine::Handle handle;
        Ref<Behaviour> owner;
        const char* name;
    };
    struct Call {
        double due;
        std::uint64_t order;
        Ref<Behaviour> owner;
        void (*thunk)(Behaviour*, void*);
        alignas(void*) unsigned char method[2 * sizeof(void*)];
    };
    struct Tween {
        Ref<GameObject> target;
        bool rotate;
        glm::vec3 fromPos, toPos;
        glm::quat fromRot, toRot;
        float duration, elapsed;
        std::function<void()> onComplete;
        Ref<Behaviour> completionOwner;
        bool hasOwner;
    };
    struct PendingDestroy {
        Ref<GameObject> object;
        double due;
    };

    void runHooks(Phase p, float dt);
    void runStarts();
    void runRoutines();
    void resumeRoutine(std::size_t index);
    void runCalls();
    void runTweens();
    void flushDestroyed();
    void destroyNow(GameObject* o);
    void clearScene();
    void buildScene(const std::string& name);
    void makeLive(GameObject* root);
    void enableTree(GameObject* o);
    void disableTree(GameObject* o);
    void copyTree(const GameObject* src, GameObject* dstParent, GameObject*& outRoot, Remap& remap,
                  std::vector<Component*>& newComponents);
    // Destroyed copies of template objects are parked with their memory and reset from the same template
    // object when it is copied again: a strike or a blast copied every few seconds then allocates nothing.
    bool canPark(const GameObject* copy) const;
    GameObject* takeParked(const GameObject* original);
    // Freed objects and components that are not parked with a template copy are kept (bounded) with their
    // storage, reset to fresh settings, and reused by copies and added components: a copy of a live object
    // (a slice of a monster) then allocates nothing either. Identities are given up and taken again in the
    // order freeing and creating would. Kept ones still hold what they referred to until reused or the scene
    // goes.
    GameObject* newObject(const GameObject& like); // named and sized like `like`
    std::unique_ptr<Component> copyOf(const Component& original);
    std::unique_ptr<Component> takeKept(const std::type_info& type, const Component* like);
    void keepSpare(std::unique_ptr<Component> c);
    void keepSpare(std::unique_ptr<GameObject> o);
    void resetLifecycle(Component& c); // a new identity and the moments of a new component
    void unregisterBehaviour(Behaviour* b);

    // First, so it outlives everything else here that has an identity.
    std::unique_ptr<detail::IdTable> ids_;
    detail::IdTable* outerIds_;
    Time time_;
    Layers layers_;
    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<Behaviour*> behaviours_;
    std::vector<Behaviour*> startQueue_;
    bool behavioursHaveGaps_ = false; // a behaviour was unregistered since the last compaction
    std::vector<RoutineEntry> routines_;
    std::uint64_t nextRoutineId_ = 1;
    std::vector<Call> calls_;
    std::uint64_t nextCallOrder_ = 1;
    std::vector<Tween> tweens_;
    std::vector<PendingDestroy> delayedDestroy_;
    std::vector<PendingDestroy> dueDestroy_; // reused each frame
    std::vector<GameObject*> destroyQueue_;
    std::vector<Component*> componentDestroyQueue_;
    // Working lists kept between frames so the per-frame paths do not allocate once grown.
    Remap remap_;
    std::vector<Component*> newComponents_;
    std::vector<GameObject*> walk_;
    std::vector<GameObject*> destroyOrder_;
    std::vector<Component*> flushComponents_;
    std::vector<GameObject*> flushObjects_;
    std::vector<Ref<GameObject>> flushRefs_;
    std::unordered_map<std::uint64_t, std::vector<std::unique_ptr<GameObject>>> parked_; // by template object
    std::size_t parkedCount_ = 0;
    struct SpareList {
        const std::type_info* type;
        std::vector<std::unique_ptr<Component>> items;
    };
    std::vector<std::unique_ptr<GameObject>> spareObjects_;
    std::vector<SpareList> spareComponents_; // one list per component type, in the order first kept
    bool clearing_ = false;                  // a scene being torn down parks nothing
    struct HookEntry {
        int id;
        Phase phase;
        Hook fn;
    };
    std::vector<HookEntry> hooks_;
    int nextHookId_ = 1;
    float fixedAccumulator_ = 0.f;
    bool building_ = false;
    bool inFrame_ = false;
    std::unordered_map<std::string, SceneBuilder> scenes_;
    std::string pendingScene_;
    std::shared_ptr<SceneLoad> asyncLoad_;
    std::uint64_t sceneLoads_ = 0;
    std::unordered_map<std::type_index, void*> services_;
};

} // namespace engine
