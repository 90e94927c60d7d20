/*
 * Covers what scene objects show: it copies shared meshes and materials on demand, merges skinned
 * meshes, steps trails and particles, derives camera matrices and submits the scene to the
 * Renderer. Trails and bursts keep their own state, advanced by their update calls, and
 * RenderSystem only reads the result. Drawing walks the objects twice: first to gather camera,
 * light and post effects for beginFrame, then to issue the draws, since the frame parameters must
 * be complete before the first draw. The components are told apart through kindOf, which remembers
 * the answer for each dynamic type.
 */
#include "engine/render/Components.h"

#include "engine/core/Engine.h"
#include "engine/render/View.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>

namespace engine::render {

// Copies only when someone else also holds the mesh; a sole owner gets its own mesh back, so
// repeated calls are cheap. With no mesh an empty one is made, so the result is never null.
Mesh* MeshFilter::uniqueMesh() {
    if (!mesh)
        mesh = std::make_shared<Mesh>();
    else if (mesh.use_count() > 1)
        mesh = std::make_shared<Mesh>(*mesh);
    return mesh.get();
}

// The first call replaces the material with a copy, or with a default one if there was none, and
// sets the flag; later calls return that same copy, so colour changes add up instead of starting
// afresh.
Material* MeshRenderer::instanceMaterial() {
    if (!ownsMaterial_) {
        material = material ? std::make_shared<Material>(*material) : std::make_shared<Material>();
        ownsMaterial_ = true;
    }
    return material.get();
}

Material* SkinnedMeshRenderer::instanceMaterial() {
    if (!ownsMaterial_) {
        material = material ? std::make_shared<Material>(*material) : std::make_shared<Material>();
        ownsMaterial_ = true;
    }
    return material.get();
}

// Reads the source meshes without changing them, appends their data to one new mesh, then destroys
// the parts and adds a fresh renderer to the root. Returns null for a null root or when no skinned
// renderer is found.
SkinnedMeshRenderer* combineSkinnedMeshes(GameObject* root, std::shared_ptr<Material> material) {
    if (!root) return nullptr;
    std::vector<SkinnedMeshRenderer*> parts;
    root->getComponentsInChildren<SkinnedMeshRenderer>(parts, true);
    if (parts.empty()) return nullptr;
    // A lone renderer already on the root needs no merging; only its material may change. A lone
    // one on a child still goes through the merge, so that the result sits on the root.
    if (parts.size() == 1 && parts[0]->gameObject() == root) {
        if (material) parts[0]->material = std::move(material);
        return parts[0];
    }
    auto merged = std::make_shared<Mesh>();
    merged->name = root->name() + "_combined";
    std::vector<glm::vec3> pos, nrm;
    std::vector<glm::vec2> uv;
    std::vector<glm::vec4> col;
    std::vector<std::uint16_t> bone;
    std::vector<std::uint32_t> idx;
    std::vector<Ref<GameObject>> bones;
    std::vector<glm::mat4> binds;
    for (SkinnedMeshRenderer* p : parts) {
        // A part without a mesh adds nothing to the merged data, but is destroyed below with the
        // others.
        if (!p->sharedMesh) continue;
        const Mesh& m = *p->sharedMesh;
        // Both offsets are taken before this part appends anything. If earlier parts brought 100
        // vertices and 3 bones, this part's index 0 becomes 100 and its bone 1 becomes 4.
        const auto base = static_cast<std::uint32_t>(pos.size());
        const auto boneBase = static_cast<std::uint16_t>(bones.size());
        for (std::size_t i = 0; i < m.vertexCount(); ++i) {
            pos.push_back(m.positions()[i]);
            // Missing attributes get a neutral value (normal up, uv zero, white), so that each
            // array stays as long as the positions and later parts' data still lines up.
            nrm.push_back(i < m.normals().size() ? m.normals()[i] : glm::vec3(0, 1, 0));
            uv.push_back(i < m.uvs().size() ? m.uvs()[i] : glm::vec2(0));
            col.push_back(i < m.colours().size() ? m.colours()[i] : glm::vec4(1));
            const std::uint16_t b = i < m.boneIndices().size() ? m.boneIndices()[i] : 0;
            bone.push_back(static_cast<std::uint16_t>(boneBase + b));
        }
        for (auto i : m.indices())
            idx.push_back(base + i);
        for (std::size_t b = 0; b < p->bones.size(); ++b) {
            bones.push_back(p->bones[b]);
            binds.push_back(b < p->bindPoses.size() ? p->bindPoses[b] : glm::mat4(1.f));
        }
        if (p->bones.empty()) { // a part without bones follows its own object
            bones.emplace_back(p->gameObject());
            binds.push_back(glm::inverse(root->worldToLocal() * p->gameObject()->localToWorld()) *
                            glm::mat4(1.f));
        }
    }
    merged->setPositions(std::move(pos));
    merged->setNormals(std::move(nrm));
    merged->setUvs(std::move(uv));
    merged->setColours(std::move(col));
    merged->setBoneIndices(std::move(bone));
    merged->setIndices(std::move(idx));
    merged->recalculateBounds();
    for (SkinnedMeshRenderer* p : parts)
        root->engine().destroy(p);
    auto* out = root->addComponent<SkinnedMeshRenderer>();
    out->sharedMesh = std::move(merged);
    out->material = material ? std::move(material) : parts.front()->material;
    out->bones = std::move(bones);
    out->bindPoses = std::move(binds);
    return out;
}

// ---------------------------------------------------------------- trail and particles

void TrailRenderer::Clear() {
    // The two arrays are parallel and must be emptied together. The next lateUpdate then starts at
    // the current position, so an object that was moved elsewhere draws no strip from its old
    // place.
    points_.clear();
    ages_.clear();
}

void TrailRenderer::onEnable() {
    // Grown once when the object appears, not point by point in flight.
    points_.reserve(kMaxPoints);
    ages_.reserve(kMaxPoints);
}

// Ages the points, drops the expired ones, then adds the current position if it is far enough from
// the last. At 10 units a second and 60 frames a second a step is about 0.17, so with the default
// distance of 0.2 a point is added every second frame.
void TrailRenderer::lateUpdate() {
    const float dt = engine().time().deltaTime;
    for (auto& a : ages_)
        a += dt;
    // Points are stored oldest first, so checking the front is enough.
    while (!ages_.empty() && ages_.front() > time) {
        ages_.erase(ages_.begin());
        points_.erase(points_.begin());
    }
    const glm::vec3 p = gameObject()->position();
    if (points_.empty() || glm::length(points_.back() - p) >= minVertexDistance) {
        // At the cap the oldest point makes room, which keeps the arrays within the capacity
        // reserved in onEnable.
        if (points_.size() >= kMaxPoints) {
            points_.erase(points_.begin());
            ages_.erase(ages_.begin());
        }
        points_.push_back(p);
        ages_.push_back(0.f);
    }
}

void ParticleBurst::onEnable() {
    // Each particle takes its direction, speed and age from this generator in that order;
    // reordering the calls changes the bursts that a given generator state produces.
    Random& r = engine().effectsRandom();
    live_.clear();
    // A negative count would turn into a huge size in the cast; here it reserves nothing and the
    // loop does not run.
    live_.reserve(static_cast<std::size_t>(std::max(count, 0)));
    const glm::vec3 origin = gameObject()->position();
    const float s = gameObject()->lossyScale().x;
    for (int i = 0; i < count; ++i) {
        glm::vec3 d = r.insideUnitSphere();
        if (glm::length(d) < 1e-3f) d = {0, 1, 0};
        // Leans the burst upwards: a sideways (1, 0, 0) becomes about (0.86, 0.51, 0).
        d = glm::normalize(d + glm::vec3(0, 0.6f, 0));
        const float speed = r.range(speedMin, speedMax);
        // A head start of up to 0.2 seconds spreads out the ends: with the default lifetime of 0.8
        // particles last between 0.6 and 0.8 seconds.
        const float age = r.range(0.f, 0.2f);
        live_.push_back({origin, d * speed * std::max(s, 0.1f), age});
    }
}

// Moves the particles and rebuilds the drawn list from those still alive. Expired ones stay in
// live_ and are skipped, so a finished burst has an empty drawn list until onEnable fills live_
// again.
void ParticleBurst::update() {
    const float dt = engine().time().deltaTime;
    drawn_.clear();
    const float s = std::max(gameObject()->lossyScale().x, 0.1f);
    for (auto& p : live_) {
        p.age += dt;
        // Comes before the division below, so k stays under 1 and a lifetime of zero never
        // divides.
        if (p.age >= lifetime) continue;
        p.vel.y += gravity * dt;
        // Drag takes about 2.5% of the speed in a frame of 1/60 second. Velocity is updated before
        // position, so the move already includes this frame's gravity and drag.
        p.vel *= (1.f - 1.5f * dt);
        p.pos += p.vel * dt;
        const float k = p.age / lifetime;
        // With the default sizes, k = 0.5 gives 0.8 + 1.2 * 0.5 = 1.4, times the object's scale.
        drawn_.push_back(
            {p.pos, (sizeStart + (sizeEnd - sizeStart) * k) * s, glm::mix(colorStart, colorEnd, k)});
    }
}

// ---------------------------------------------------------------- camera

glm::quat Camera::eyeRotation() const {
    const glm::quat r = gameObject()->rotation();
    if (tilt == 0.f) return r;
    // Multiplying on the right turns about the object's own right axis, not the world's.
    return glm::normalize(r * glm::angleAxis(glm::radians(tilt), glm::vec3(1.f, 0.f, 0.f)));
}

// Steps back along the direction the eye looks in, tilt included, so the object's position stays
// in the middle of the view. A negative pullBack counts as zero.
glm::vec3 Camera::eyePosition() const {
    const GameObject* o = gameObject();
    if (tilt == 0.f) return o->position() - o->forward() * std::max(pullBack, 0.f);
    return o->position() - (eyeRotation() * glm::vec3(0.f, 0.f, 1.f)) * std::max(pullBack, 0.f);
}

glm::mat4 Camera::viewMatrix() const {
    return render::viewMatrix(eyePosition(), eyeRotation());
}

glm::mat4 Camera::projectionMatrix(glm::vec2 viewport) const {
    // A viewport without height, such as a minimised window, would divide by zero; a fixed aspect
    // stands in.
    const float aspect = viewport.y > 0.f ? viewport.x / viewport.y : 16.f / 9.f;
    return perspective(fieldOfView, aspect, nearClip, farClip + std::max(pullBack, 0.f));
}

Ray Camera::screenPointToRay(glm::vec2 screen, glm::vec2 viewport) const {
    // Uses the same matrices as drawScene, so the ray matches the picture as long as the viewport
    // is the one drawn with.
    return render::screenPointToRay(screen, viewport, viewMatrix(), projectionMatrix(viewport));
}

// ---------------------------------------------------------------- the system

RenderSystem::RenderSystem(Engine& engine, Renderer& renderer) : engine_(engine), renderer_(renderer) {}

Camera* RenderSystem::mainCamera() {
    if (Camera* c = camera_.get(); c && c->isActiveAndEnabled()) return c;
    // Must be empty before the search: the walk cannot be stopped early, so the callback uses
    // camera_ to tell that the first match has been taken.
    camera_.reset();
    engine_.forEachObject([&](const GameObject& o) {
        if (camera_ || !o.activeInHierarchy() || o.isTemplate()) return;
        if (auto* c = o.getComponent<Camera>(); c && c->isActiveAndEnabled()) camera_ = c;
    });
    return camera_.get();
}

// Without a camera the frame is still begun, with no scene draws, because the caller goes on to
// add 2D and end it.
void RenderSystem::drawScene() {
    FrameParams fp;
    fp.viewport = viewport_;
    fp.fog = settings_.fog;
    fp.sky = settings_.sky;
    fp.shadows.quality = settings_.shadowQuality;
    fp.shadows.groundHeight = settings_.groundHeight;
    const glm::vec2 vp(viewport_);
    Camera* cam = mainCamera();
    glm::mat4 view(1.f);
    if (cam) {
        view = cam->viewMatrix();
        fp.view = view;
        fp.projection = cam->projectionMatrix(vp);
        fp.cameraPosition = cam->eyePosition();
        fp.depthTexture = cam->depthTextureMode;
        // Fog is measured from the camera's placement: an eye pulled back sees the same haze.
        const float back = std::max(cam->pullBack, 0.f);
        fp.fog.start += back;
        // Fog is complete no later than the far plane, which pullBack also moves. With farClip
        // 200, fog end 300 and pullBack 5 both end up at 205.
        fp.fog.end = std::min(fp.fog.end, cam->farClip) + back;
        GameObject* co = cam->gameObject();
        if (auto* blur = co->getComponent<ScreenBlur>();
            settings_.blur && blur && blur->isActiveAndEnabled()) {
            fp.post.blur = blur->blurAmount > 0.f;
            fp.post.blurAmount = std::clamp(blur->blurAmount, 0.f, 1.f);
        }
        if (auto* glow = co->getComponent<GlowEffect>();
            settings_.glow && glow && glow->isActiveAndEnabled()) {
            fp.post.glow = true;
            fp.post.glowIntensity = glow->intensity;
        }
    }
    bool lightFound = false;
    engine_.forEachObject([&](const GameObject& o) {
        if (!o.activeInHierarchy() || o.isTemplate()) return;
        for (const auto& c : o.components()) {
            Component* comp = c.get();
            const Kind kind = kindOf(*comp);
            // The first light in walking order wins, whereas each PostVolume overwrites the
            // switches of the one before it, so there the last wins.
            if (kind == Kind::Light && !lightFound) {
                const auto* l = static_cast<const Light*>(comp);
                lightFound = true;
                fp.light.direction = o.forward();
                fp.light.colour = l->color * l->intensity;
                fp.light.ambient = l->ambient;
            } else if (kind == Kind::PostVolume) {
                const auto* pv = static_cast<const PostVolume*>(comp);
                fp.post.ambientOcclusion = pv->ambientOcclusion.present && pv->ambientOcclusion.enabled;
                fp.post.bloom = pv->bloom.present && pv->bloom.enabled;
                fp.post.colourGrading = pv->colorGrading.present && pv->colorGrading.enabled;
            }
        }
    });
    // The volume only switches grading on or off; the amounts are fixed here.
    if (fp.post.colourGrading) {
        fp.post.saturation = 1.1f;
        fp.post.gain = {1.03f, 1.01f, 0.98f};
    }
    blurred_ = fp.post.blur;
    renderer_.beginFrame(fp);
    if (!cam) return;
    engine_.forEachObject([&](const GameObject& o) {
        if (!o.activeInHierarchy() || o.isTemplate()) return;
        // Found in a pass of its own, since the filter may come after the renderer in the
        // component list.
        const MeshFilter* filter = nullptr;
        for (const auto& c : o.components())
            if (kindOf(*c) == Kind::MeshFilter) filter = static_cast<const MeshFilter*>(c.get());
        for (const auto& c : o.components()) {
            Component* comp = c.get();
            const Kind kind = kindOf(*comp);
            if (kind == Kind::MeshRenderer) {
                auto* mr = static_cast<MeshRenderer*>(comp);
                if (mr->isActiveAndEnabled() && filter && filter->mesh && mr->material &&
                    !filter->mesh->empty())
                    renderer_.drawMesh(*filter->mesh, *mr->material, o.localToWorld(), mr->castShadows);
            } else if (kind == Kind::Skinned) {
                auto* sk = static_cast<SkinnedMeshRenderer*>(comp);
                if (!sk->isActiveAndEnabled() || !sk->sharedMesh || !sk->material || sk->sharedMesh->empty())
                    continue;
                // Each matrix takes a vertex from the rest pose to the world. With the root at the
                // origin, a bone resting at height 2 and now at 3 lifts a vertex from 2.5 to 3.5.
                // A missing bone uses the object's own matrix, and the scratch list keeps its
                // capacity between draws.
                boneScratch_.clear();
                for (std::size_t i = 0; i < sk->bones.size(); ++i) {
                    const GameObject* b = sk->bones[i].get();
                    const glm::mat4 w = b ? b->localToWorld() : o.localToWorld();
                    boneScratch_.push_back(w *
                                           (i < sk->bindPoses.size() ? sk->bindPoses[i] : glm::mat4(1.f)));
                }
                if (boneScratch_.empty()) boneScratch_.push_back(o.localToWorld());
                renderer_.drawSkinned(*sk->sharedMesh, *sk->material, boneScratch_, sk->castShadows);
            } else if (kind == Kind::Text) {
                auto* t = static_cast<TextMesh*>(comp);
                if (!t->isActiveAndEnabled() || t->text.empty()) continue;
                const glm::vec3 s = o.lossyScale();
                if (t->faceCamera)
                    renderer_.drawText3D(t->text, billboard(o.position(), view, s.y), t->color,
                                         t->characterSize, t->align);
                else
                    renderer_.drawText3D(t->text, o.localToWorld(), t->color, t->characterSize, t->align);
            } else if (kind == Kind::Trail) {
                auto* tr = static_cast<TrailRenderer*>(comp);
                // Points run from oldest to newest, so the end width and colour go first. A strip
                // needs at least two points.
                if (tr->isActiveAndEnabled() && tr->points().size() >= 2)
                    renderer_.drawTrail(tr->points(), tr->endWidth, tr->startWidth, tr->endColor,
                                        tr->startColor);
            } else if (kind == Kind::Particles) {
                auto* pb = static_cast<ParticleBurst*>(comp);
                if (pb->isActiveAndEnabled() && !pb->particles().empty())
                    renderer_.drawParticles(pb->particles(), ParticleStyle{nullptr, pb->additive});
            }
        }
    });
}

// Applies the same conditions as drawScene to meshes and skinned meshes, so a change to one must
// be made in the other. Text, trails and particles are not counted. Unlike drawScene it ends the
// frame itself.
void RenderSystem::countScene() {
    renderer_.beginCount();
    if (mainCamera())
        engine_.forEachObject([&](const GameObject& o) {
            if (!o.activeInHierarchy() || o.isTemplate()) return;
            const MeshFilter* filter = nullptr;
            for (const auto& c : o.components())
                if (kindOf(*c) == Kind::MeshFilter) filter = static_cast<const MeshFilter*>(c.get());
            for (const auto& c : o.components()) {
                const Kind kind = kindOf(*c);
                if (kind == Kind::MeshRenderer) {
                    const auto* mr = static_cast<const MeshRenderer*>(c.get());
                    if (mr->isActiveAndEnabled() && filter && filter->mesh && mr->material &&
                        !filter->mesh->empty())
                        renderer_.count(*filter->mesh, false);
                } else if (kind == Kind::Skinned) {
                    const auto* sk = static_cast<const SkinnedMeshRenderer*>(c.get());
                    if (sk->isActiveAndEnabled() && sk->sharedMesh && sk->material &&
                        !sk->sharedMesh->empty())
                        renderer_.count(*sk->sharedMesh, true);
                }
            }
        });
    renderer_.endFrame();
}

namespace {
// The first matching cast decides, and a derived class matches its base, so the static_casts made
// on the strength of the kind hold for subclasses too.
RenderSystem::Kind castKind(const Component& c) {
    using Kind = RenderSystem::Kind;
    if (dynamic_cast<const MeshFilter*>(&c)) return Kind::MeshFilter;
    if (dynamic_cast<const MeshRenderer*>(&c)) return Kind::MeshRenderer;
    if (dynamic_cast<const SkinnedMeshRenderer*>(&c)) return Kind::Skinned;
    if (dynamic_cast<const TextMesh*>(&c)) return Kind::Text;
    if (dynamic_cast<const TrailRenderer*>(&c)) return Kind::Trail;
    if (dynamic_cast<const ParticleBurst*>(&c)) return Kind::Particles;
    if (dynamic_cast<const Light*>(&c)) return Kind::Light;
    if (dynamic_cast<const PostVolume*>(&c)) return Kind::PostVolume;
    return Kind::Other;
}
} // namespace

// Entries are never removed, so reaching an empty slot proves the type is new. A type with two
// type_info addresses merely takes two slots with the same answer.
RenderSystem::Kind RenderSystem::kindOf(const Component& c) {
    const std::type_info* type = &typeid(c);
    // The low four bits vary little between aligned addresses; without them 0x1000 and 0x1010 land
    // in neighbouring slots 0 and 1.
    const std::size_t hash = reinterpret_cast<std::uintptr_t>(type) >> 4;
    for (std::size_t probe = 0; probe < kKindSlots; ++probe) {
        KindSlot& slot = kinds_[(hash + probe) % kKindSlots];
        if (slot.type == type) return slot.kind;
        if (slot.type) continue;
        slot = {type, castKind(c)}; // first sight of this type: the casts, once
        return slot.kind;
    }
    return castKind(c); // full: answered without remembering
}

} // namespace engine::render
