#pragma once
// The settings an explodable object carries: which mesh is cut, how far halves keep being cut, their mass and
// the impulse range, whether they remove themselves, and what to hide when the explosion starts.
#include "engine/core/Engine.h"

#include <glm/vec3.hpp>

#include <memory>
#include <vector>

namespace engine::render {
class Mesh;
class MeshFilter;
class SkinnedMeshRenderer;
} // namespace engine::render

namespace COM::HALVORIN::QV {

class MyExplodableV2 : public engine::Cloneable<MyExplodableV2, engine::Behaviour> {
public:
    int intendedFragments = 3;
    engine::Ref<engine::render::MeshFilter> explodableMeshFilter;
    engine::Ref<engine::render::SkinnedMeshRenderer> explodableSkinMeshRenderer;
    glm::vec3 minSizeToContinueToSlice{0.2f, 0.2f, 0.2f};
    float fragmentMass = 5.f;
    glm::vec3 explodeForceMin{0.f};
    glm::vec3 explodeForceMax{0.f};
    bool autoDestroy = true;
    bool combineSkinnedMeshes = false;
    std::vector<engine::Ref<engine::GameObject>> hideWhenExplode;

    // The mesh to cut: the filter's own mesh, else a copy of the skinned renderer's rest-pose mesh, else
    // none.
    std::shared_ptr<engine::render::Mesh> explodableMesh() const;

    void awake() override;
    void remap(const engine::Remap& r) override {
        r(explodableMeshFilter);
        r(explodableSkinMeshRenderer);
        r(hideWhenExplode);
    }
};

} // namespace COM::HALVORIN::QV
