/*
 * Picks the mesh to cut and, when asked, merges an object's skinned parts at awake. The merge
 * leaves a different renderer, so the reference is moved to it before a later cut reads it.
 */
#include "game/destruction/MyExplodableV2.h"

#include "engine/render/Components.h"

namespace COM::HALVORIN::QV {

std::shared_ptr<engine::render::Mesh> MyExplodableV2::explodableMesh() const {
    if (const auto* filter = explodableMeshFilter.get()) return filter->mesh;
    // Copied, so edits to the result leave the shared mesh alone; the filter's mesh above is
    // handed out uncopied.
    if (const auto* skin = explodableSkinMeshRenderer.get(); skin && skin->sharedMesh)
        return std::make_shared<engine::render::Mesh>(*skin->sharedMesh);
    return nullptr;
}

void MyExplodableV2::awake() {
    if (!combineSkinnedMeshes) return;
    engine::GameObject* self = gameObject();
    std::shared_ptr<engine::render::Material> material;
    // Read before the merge, while the reference still leads to the configured renderer.
    if (const auto* skin = explodableSkinMeshRenderer.get()) material = skin->material;
    engine::render::combineSkinnedMeshes(self, std::move(material));
    // The merged parts go at the end of the frame; take the renderer that stays.
    explodableSkinMeshRenderer.reset();
    for (const auto& c : self->components())
        if (auto* skin = dynamic_cast<engine::render::SkinnedMeshRenderer*>(c.get());
            skin && !skin->isPendingDestroy()) {
            explodableSkinMeshRenderer = skin;
            break;
        }
}

} // namespace COM::HALVORIN::QV
