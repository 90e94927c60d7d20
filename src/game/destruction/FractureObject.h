#pragma once
// Lets a static-mesh object break when struck: the object and a copy of it each flatten one side of a random
// plane, the split repeats on the new piece while the impact allows, and bodies and joints are shared out.
#include "engine/core/Engine.h"

#include <glm/vec3.hpp>

#include <vector>

namespace engine::physics {
class Joint;
}

namespace COM::HALVORIN::QV {

class FractureObject : public engine::Cloneable<FractureObject, engine::Behaviour> {
public:
    bool fractureToPoint = false;
    float totalMaxFractures = 3.f;
    float forcePerDivision = 10.f;
    float minBreakingForce = 0.f;
    float maxFracturesPerCall = 5.f;
    float randomOffset = 0.f;
    glm::vec3 minFractureSize{0.f};
    glm::vec3 grain{0.f};
    float useCollisionDirection = 0.f;
    bool fractureAtCenter = false;
    bool smartJoints = false;
    float destroyAllAfterTime = 0.f;
    float destroySmallAfterTime = 0.f;
    engine::Ref<engine::GameObject> instantiateOnBreak;
    float totalMassIfStatic = 20.f;
    std::vector<engine::Ref<engine::physics::Joint>> joints;

    // Entry: `hit` is a world point, `force` the impact (its length is the strength).
    void FractureAtPoint(glm::vec3 hit, glm::vec3 force);
    // The fracture routine; `point` is in the object's own coordinates.
    engine::Routine Fracture(glm::vec3 point, glm::vec3 force, float iterations);
    // The mass an impact should be weighed with: the lighter of the two bodies, or this one's (1 without
    // one).
    float UsedMass(const engine::Contact& collision) const;

    // Splits asked for by an impact of `forceLength`: rounded to the nearest integer (halves to even), capped
    // by the per-call limit and the budget left.
    static float IterationsFor(float forceLength, float forcePerDivision, float maxFracturesPerCall,
                               float totalMaxFractures);

    void start() override;
    void remap(const engine::Remap& r) override {
        r(instantiateOnBreak);
        r(joints);
    }

private:
    // Splits once; the new piece carries on with what is left.
    void SplitOnce(glm::vec3 point, glm::vec3 force, float iterations);
    void ScheduleSmallDestruction();
    void DestroyMeshCollider();
};

} // namespace COM::HALVORIN::QV
