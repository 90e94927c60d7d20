/*
 * Resolves the mesh on each call; a live filter wins even when its own mesh is null.
 */
#include "game/destruction/MeshRetriever.h"

#include "engine/render/Components.h"

namespace COM::HALVORIN::QV {

std::shared_ptr<engine::render::Mesh> MeshRetriever::Retrieve() const {
    if (const auto* filter = _meshFilter.get()) return filter->mesh;
    if (const auto* skin = _skinMesh.get()) return skin->sharedMesh;
    return nullptr;
}

} // namespace COM::HALVORIN::QV
