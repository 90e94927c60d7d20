#pragma once
// Hands out the mesh an object draws: its mesh filter's, else its skinned renderer's rest-pose mesh.
#include "engine/core/Engine.h"

#include <memory>

namespace engine::render {
class Mesh;
class MeshFilter;
class SkinnedMeshRenderer;
} // namespace engine::render

namespace COM::HALVORIN::QV {

class MeshRetriever : public engine::Cloneable<MeshRetriever, engine::Behaviour> {
public:
    engine::Ref<engine::render::MeshFilter> _meshFilter;
    engine::Ref<engine::render::SkinnedMeshRenderer> _skinMesh;

    std::shared_ptr<engine::render::Mesh> Retrieve() const;
    void remap(const engine::Remap& r) override {
        r(_meshFilter);
        r(_skinMesh);
    }
};

} // namespace COM::HALVORIN::QV
