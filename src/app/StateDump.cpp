/*
 * Builds a JSON snapshot of the running game and writes it to a file. stateDumpJson collects the
 * controller's numbers, the stored counters and the settings, and calls monstersJson and
 * interfaceJson for the parts that depend on the camera and the interface. Both project world
 * points through worldToScreen, so their positions share one pixel space with the interface
 * rectangles. Where the controller is absent its fields fall back to zero, false or empty, which
 * keeps the top-level keys the same in every dump. writeStateDump checks the target path first,
 * and only then builds the text and replaces the file.
 */
#include "app/StateDump.h"
#include "app/Version.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/physics/Components.h"
#include "engine/platform/Files.h"
#include "engine/platform/KeyValueStore.h"
#include "engine/render/Components.h"
#include "engine/render/View.h"
#include "engine/ui/UiSystem.h"
#include "game/flow/GameController.h"
#include "game/records/EnumNames.h"
#include "game/waves/MonsterController.h"
#include "scene/Layout.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace app {

using namespace COM::HALVORIN::QV;

namespace {

// A graphic that shows something: an image or a text with colour.
const engine::ui::Graphic* shownGraphic(const engine::GameObject& o) {
    // Returns the first component that passes, so an object with several graphics is judged by
    // whichever visible one comes first. An alpha of 0.02 or less counts as invisible.
    for (const auto& c : o.components())
        if (auto* g = dynamic_cast<const engine::ui::Graphic*>(c.get());
            g && g->enabled && g->color.a > 0.02f) {
            // An empty text draws nothing, but a later component of the same object may still be
            // visible, so the search goes on.
            if (auto* t = dynamic_cast<const engine::ui::Text*>(g); t && t->text.empty()) continue;
            return g;
        }
    return nullptr;
}

// Whether a shown interface element lies over a screen point. A tint over (nearly) the whole screen, like
// the damage flash, hides nothing.
bool underInterface(engine::ui::UiSystem* ui, glm::vec2 p) {
    // Without an interface nothing can hide the point.
    if (!ui) return false;
    const glm::vec2 screen = ui->screenSize();
    bool covered = false;
    // The callback returns nothing and so cannot end the walk; once `covered` is set, the
    // remaining elements are dismissed by the first test.
    ui->forEachShown([&](const engine::GameObject& o, const engine::ui::RectTransform& rt) {
        const engine::ui::Rect& r = rt.screenRect();
        if (covered || !r.contains(p) || !shownGraphic(o)) return;
        const glm::vec2 sz = r.size();
        // Compares areas, not sides. On a 1280 x 720 screen the limit is 737280 square pixels: a
        // 1280 x 600 element (768000) is passed over, while a 1280 x 500 one (640000) counts as
        // cover.
        if (sz.x * sz.y >= 0.8f * screen.x * screen.y) return;
        covered = true;
    });
    return covered;
}

// The screen length of a world segment standing at `at` (pixels).
float screenSpan(const glm::vec3& a, const glm::vec3& b, glm::vec2 viewport, const glm::mat4& view,
                 const glm::mat4& proj) {
    const glm::vec3 sa = engine::render::worldToScreen(a, viewport, view, proj);
    const glm::vec3 sb = engine::render::worldToScreen(b, viewport, view, proj);
    // A point behind the camera has no meaningful place on screen, so the span is 0 unless both
    // ends lie in front. Written as a negated test, it rejects a NaN depth too.
    if (!(sa.z > 0.f && sb.z > 0.f)) return 0.f;
    // The conversions to vec2 drop the depth, leaving a plain pixel distance.
    return glm::length(glm::vec2(sb) - glm::vec2(sa));
}

// The live monsters with where their feet are on screen (pixels, origin bottom-left, as control scripts
// use): the ground point under a monster is where a shot lands on it.
nlohmann::ordered_json monstersJson(engine::Engine& engine, GameController& c) {
    // Created as an array explicitly, because a default-constructed JSON value would be written as
    // null when there are no monsters.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    auto* rs = engine.service<engine::render::RenderSystem>();
    auto* physics = engine.service<engine::physics::PhysicsSystem>();
    engine::render::Camera* cam = c.mainCameraComponent();
    // Becomes a shift count in the ray's layer mask, so a negative index must never get past the
    // `terrain >= 0` test below.
    const int terrain = engine.layers().index("TERRAIN");
    std::vector<engine::physics::Hit> hits;
    // The fallback size keeps the projection arithmetic defined when there is no render system.
    const glm::vec2 viewport = rs ? glm::vec2(rs->viewport()) : glm::vec2(1280.f, 720.f);
    for (const auto& ref : c._allMonsters) {
        engine::GameObject* m = ref.get();
        // The list can hold references whose object is gone; they get no entry.
        if (!m) continue;
        const glm::vec3 p = m->position();
        glm::vec3 feet = p;
        if (physics && terrain >= 0) {
            // Starts 50 above the monster and runs 200 down, so ground from 50 above to 150 below
            // its position is found. With no hit, the feet stay at the monster's own position.
            physics->raycastAll({p.x, p.y + 50.f, p.z}, {0.f, -1.f, 0.f}, 200.f, 1u << terrain, hits);
            // Needed because feet.y starts at the monster's own height: the first hit must replace
            // it even when it is lower. From there the highest hit wins in whatever order they
            // come; for a monster at 2 with hits at 0 and 0.5, feet.y goes 2, 0, 0.5.
            bool found = false;
            for (const auto& h : hits)
                if (!found || h.point.y > feet.y) {
                    feet.y = h.point.y;
                    found = true;
                }
        }
        nlohmann::ordered_json o;
        auto* mc = m->getComponent<MonsterController>();
        // The class is an empty string when the object has no MonsterController or that has no
        // info yet.
        o["class"] = mc && mc->_info ? toString(mc->_info->type) : std::string();
        o["position"] = {p.x, p.y, p.z};
        // Without a camera, `screen` stays at 0, 0. That is also a legal pixel, so readers have to
        // look at on_screen before using it.
        bool onScreen = false;
        glm::vec2 screen(0.f);
        if (cam) {
            const glm::vec3 s = engine::render::worldToScreen(feet, viewport, cam->viewMatrix(),
                                                              cam->projectionMatrix(viewport));
            screen = {s.x, s.y};
            // The borders count as on screen. The depth test matters because a point behind the
            // camera can still project to coordinates inside the viewport.
            onScreen = s.z > 0.f && s.x >= 0.f && s.y >= 0.f && s.x <= viewport.x && s.y <= viewport.y;
        }
        o["screen"] = {screen.x, screen.y};
        o["on_screen"] = onScreen;
        // The body as the player sees it: the collider's capsule from end to end, and whether a panel or
        // control hides its middle.
        float heightPx = 0.f, hpPx = 0.f;
        bool covered = false;
        auto* col = m->getComponent<engine::physics::Collider>();
        // Without a camera or a collider the sizes stay 0 and `covered` stays false.
        if (cam && col) {
            const glm::mat4 view = cam->viewMatrix(), proj = cam->projectionMatrix(viewport);
            const glm::mat4& w = m->localToWorld();
            // A capsule stores its full height and the other shapes are read through half extents,
            // so only the capsule is halved: a height of 1.8 gives 0.9.
            const float half = col->shape.type == engine::physics::ShapeType::Capsule
                                   ? col->shape.height * 0.5f
                                   : col->shape.halfExtents.y;
            // The ends are built in the collider's local space and then taken through the object's
            // matrix, so scale and tilt shape the measured height. The 1 in the fourth component
            // makes the translation apply.
            const glm::vec3 lo(w * glm::vec4(col->shape.offset - glm::vec3(0.f, half, 0.f), 1.f));
            const glm::vec3 hi(w * glm::vec4(col->shape.offset + glm::vec3(0.f, half, 0.f), 1.f));
            heightPx = screenSpan(lo, hi, viewport, view, proj);
            const glm::vec3 mid = engine::render::worldToScreen((lo + hi) * 0.5f, viewport, view, proj);
            // `onScreen` was decided at the feet, while the cover test uses the body's middle. A
            // monster whose feet are off screen therefore reports false even if a panel lies over
            // its middle.
            covered = onScreen && mid.z > 0.f && underInterface(engine.service<engine::ui::UiSystem>(), mid);
            if (engine::GameObject* hp = m->findInChildren("HP_TEXT"))
                if (auto* t = hp->getComponent<engine::render::TextMesh>()) {
                    const glm::vec3 at = hp->position();
                    // World height of one line: the local character size times the vertical world
                    // scale of the text's object.
                    const float line = t->characterSize * hp->lossyScale().y;
                    // A billboard: its lines stand along the camera's up.
                    const glm::vec3 up = cam->gameObject()->rotation() * glm::vec3(0.f, 1.f, 0.f);
                    // Measures one line's height upwards from the text's position, so the result
                    // does not depend on how long the text is.
                    hpPx = screenSpan(at, at + up * line, viewport, view, proj);
                }
        }
        o["height_px"] = heightPx;
        o["covered"] = covered;
        o["hp_text_px"] = hpPx;
        list.push_back(std::move(o));
    }
    return list;
}

// Relative luminance and contrast ratio, as the accessibility guidelines define them.
float luminance(glm::vec3 c) {
    // Undoes the sRGB transfer curve, because luminance has to be summed from linear light.
    // Clamping first keeps the power away from negative bases.
    auto lin = [](float v) {
        v = std::clamp(v, 0.f, 1.f);
        return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
    };
    // The weights add up to 1, so black gives 0 and white gives 1.
    return 0.2126f * lin(c.r) + 0.7152f * lin(c.g) + 0.0722f * lin(c.b);
}
// The order of the arguments does not matter. Equal colours give 1, and black against white gives
// 1.05 / 0.05 = 21; the added 0.05 also keeps the divisor above zero.
float contrast(glm::vec3 a, glm::vec3 b) {
    const float la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

// Two corners: left, bottom, right, top. The entries under "controls" use position and size
// instead, so the two forms must not be mixed up.
nlohmann::ordered_json rectJson(const engine::ui::Rect& r) {
    return {r.min.x, r.min.y, r.max.x, r.max.y};
}

// What the interface shows: each canvas's top-level rectangles that draw something (panels, controls, lines
// over the field), and every text with the contrast it has against what is drawn behind its middle (the
// panels under it over the field's grass, as lit by day).
void interfaceJson(engine::Engine& engine, nlohmann::ordered_json& j) {
    nlohmann::ordered_json rects = nlohmann::ordered_json::array(), texts = nlohmann::ordered_json::array();
    auto* ui = engine.service<engine::ui::UiSystem>();
    if (ui) {
        struct Shown {
            const engine::GameObject* object;
            engine::ui::Rect rect;
        };
        // Collected before anything is judged, because a text's backdrop depends on the elements
        // visited ahead of it. The order of the walk is taken as the drawing order, and the object
        // pointers are used only within this call.
        std::vector<Shown> order;
        ui->forEachShown([&](const engine::GameObject& o, const engine::ui::RectTransform& rt) {
            order.push_back({&o, rt.screenRect()});
        });
        // True when the object or an active descendant has a visible graphic, so a bare container
        // with a visible child still counts. A lambda cannot name itself, hence the `self`
        // parameter for the recursion.
        auto hasShown = [](const engine::GameObject* o, auto& self) -> bool {
            if (shownGraphic(*o)) return true;
            for (const engine::GameObject* c : o->children())
                if (c->activeInHierarchy() && self(c, self)) return true;
            return false;
        };
        constexpr glm::vec3 kField{0.36f, 0.55f, 0.28f};
        for (std::size_t i = 0; i < order.size(); ++i) {
            const engine::GameObject* o = order[i].object;
            const engine::GameObject* parent = o->parent();
            // Only direct children of a canvas are listed; anything nested deeper is represented
            // by its top-level ancestor's rectangle.
            const bool topLevel = parent && parent->getComponent<engine::ui::Canvas>();
            const glm::vec2 area = order[i].rect.size();
            const bool screenWide = area.x * area.y >= 0.8f * ui->screenSize().x * ui->screenSize().y;
            if (topLevel && !screenWide && hasShown(o, hasShown)) {
                nlohmann::ordered_json r;
                r["name"] = o->name();
                r["canvas"] = parent->name();
                r["rect"] = rectJson(order[i].rect);
                r["control"] = o->getComponent<engine::ui::Button>() != nullptr;
                rects.push_back(std::move(r));
            }
            auto* t = o->getComponent<engine::ui::Text>();
            // Uses the same alpha limit as shownGraphic. The rectangle above has already been
            // recorded, so this skips just the text entry.
            if (!t || !t->enabled || t->text.empty() || t->color.a <= 0.02f) continue;
            const glm::vec2 p = order[i].rect.centre();
            glm::vec3 back = kField;
            // Layers the backdrop from back to front, using only elements visited before the text
            // and containing its centre. Starting from the grass (0.36, 0.55, 0.28), a black image
            // at alpha 0.5 gives (0.18, 0.275, 0.14), and the next image mixes over that.
            for (std::size_t k = 0; k < i; ++k) {
                if (!order[k].rect.contains(p)) continue;
                if (auto* img = order[k].object->getComponent<engine::ui::Image>();
                    img && img->enabled && img->color.a > 0.f) {
                    if (img->sprite) continue; // icons and rings are not backdrops
                    back = glm::mix(back, glm::vec3(img->color), img->color.a);
                }
            }
            // The text's own alpha is mixed in before measuring, so the contrast sinks towards 1
            // as the text fades out.
            const glm::vec3 fore = glm::mix(back, glm::vec3(t->color), t->color.a);
            nlohmann::ordered_json x;
            x["name"] = o->name();
            x["text"] = t->text;
            x["rect"] = rectJson(order[i].rect);
            x["px"] = t->fontSize * o->getComponent<engine::ui::RectTransform>()->scale();
            x["contrast"] = contrast(fore, back);
            x["alpha"] = t->color.a; // below 1 while it fades in or out
            texts.push_back(std::move(x));
        }
    }
    j["ui"] = std::move(rects);
    j["texts"] = std::move(texts);
    // Where the field's landmarks are on screen (pixels, origin bottom-left): the base and the stretch of
    // each approach where its monsters come into view.
    nlohmann::ordered_json marks = nlohmann::ordered_json::object();
    GameController* c = nullptr;
    if (engine::GameObject* o = engine.find("GameController")) c = o->getComponent<GameController>();
    auto* rs = engine.service<engine::render::RenderSystem>();
    engine::render::Camera* cam = c ? c->mainCameraComponent() : nullptr;
    // There is no fallback viewport here: without a camera or a render system `field` is an empty
    // object.
    if (cam && rs) {
        const glm::vec2 viewport(rs->viewport());
        const glm::mat4 view = cam->viewMatrix(), proj = cam->projectionMatrix(viewport);
        // Bounds a world box on screen by projecting all eight corners, since under perspective
        // any of them can be the outermost. The three bits of k pick the low or high side per
        // axis: k = 5 takes hi.x, lo.y, hi.z. The opposite starting extremes let the first corner
        // replace both.
        auto box = [&](glm::vec3 lo, glm::vec3 hi) {
            glm::vec2 a(1e9f), b(-1e9f);
            for (int k = 0; k < 8; ++k) {
                const glm::vec3 p((k & 1) ? hi.x : lo.x, (k & 2) ? hi.y : lo.y, (k & 4) ? hi.z : lo.z);
                const glm::vec3 s = engine::render::worldToScreen(p, viewport, view, proj);
                a = glm::min(a, glm::vec2(s));
                b = glm::max(b, glm::vec2(s));
            }
            return nlohmann::ordered_json{a.x, a.y, b.x, b.y};
        };
        namespace layout = scene::layout;
        marks["base"] = box(layout::kBaseBox.lo, layout::kBaseBox.hi);
        marks["lane_up"] = box(layout::kEntryUp.lo, layout::kEntryUp.hi);
        marks["lane_left"] = box(layout::kEntryLeft.lo, layout::kEntryLeft.hi);
        marks["lane_right"] = box(layout::kEntryRight.lo, layout::kEntryRight.hi);
        marks["viewport"] = {0.f, 0.f, viewport.x, viewport.y};
    }
    j["field"] = std::move(marks);
}

} // namespace

// ordered_json keeps keys in the order they are inserted, so the order of the statements here is
// the order in the output, and moving one moves its key.
std::string stateDumpJson(engine::Engine& engine) {
    nlohmann::ordered_json j;
    GameController* c = nullptr;
    if (engine::GameObject* o = engine.find("GameController")) c = o->getComponent<GameController>();
    j["version"] = std::string(projectVersion());
    j["commit"] = std::string(sourceCommit());
    j["state"] = std::string(toString(GameController::_gameState));
    j["waves"] = GameController::waves;
    j["score"] = GameController::_score;
    j["gold"] = c ? c->_initialGold : 0;
    j["hp"] = c ? c->_initialHP : 0.f;
    j["max_hp"] = c ? c->_maxHP : 0.f;
    j["killed"] = c ? c->_killed : 0;
    j["damage"] = c ? c->_currentDamage : 0.f;
    j["fire_rate"] = c ? c->_firingRate : 0.f;
    j["radius"] = c ? c->_currentExplosionRadius : 0.f;
    int live = 0;
    if (c)
        for (auto& m : c->_allMonsters)
            live += m ? 1 : 0;
    j["live_monsters"] = live;
    j["monsters"] = c ? monstersJson(engine, *c) : nlohmann::ordered_json::array();
    // Every control a touch can press now: its operation (as scripts tap it) and screen rectangle [x, y, w,
    // h].
    nlohmann::ordered_json controls = nlohmann::ordered_json::array();
    if (auto* ui = engine.service<engine::ui::UiSystem>())
        for (engine::ui::Button* b : ui->visibleButtons()) {
            auto* rt = b->gameObject()->getComponent<engine::ui::RectTransform>();
            if (!rt) continue;
            const engine::ui::Rect r = rt->screenRect();
            // Position and size rather than two corners: a button from (10, 20) to (110, 60) is
            // written as 10, 20, 100, 40.
            controls.push_back(
                {{"operation", b->operation}, {"screen", {r.min.x, r.min.y, r.size().x, r.size().y}}});
        }
    j["controls"] = controls;
    // A finger aims this many pixels above where it touches (the mouse aims where it points).
    j["finger_offset"] = c ? c->_offsetFingerTarget : 0.f;
    // As the player sees it: fast-forward's extra frame steps count.
    j["time_scale"] = engine.time().timeScale * static_cast<float>(std::max(1, engine.time().stepsPerFrame));
    j["camera_view"] = c ? c->_currentCameraIndex : 0;
    j["can_fire"] = c ? c->_canFire : false;
    interfaceJson(engine, j);
    nlohmann::ordered_json prefs = nlohmann::ordered_json::object();
    auto* store = engine.service<engine::platform::KeyValueStore>();
    // Walks the enum by number from 0 to TOTAL_KILLED_COUNT inclusive, so the values must have no
    // gaps, and a key added after that one is left out until the bound is moved.
    for (int k = 0; k <= static_cast<int>(PLAYER_PREFS_KEYS::TOTAL_KILLED_COUNT); ++k) {
        const std::string key(PrefsKey(static_cast<PLAYER_PREFS_KEYS>(k)));
        prefs[key] = store ? store->get(key) : 0;
    }
    // This key is not reached by the enum loop, so it is added by name.
    prefs[std::string(SEMI_UI_KEY)] = store ? store->get(SEMI_UI_KEY) : 0;
    j["prefs"] = prefs;
    j["difficulty"] = std::string(DifficultyName(GameController::_difficulty));
    const PLAYER_SETTINGS s = PLAYER_SETTINGS::Load(store);
    nlohmann::ordered_json settings;
    settings[std::string(player_keys::kMusicVolume)] = s.musicVolume;
    settings[std::string(player_keys::kEffectsVolume)] = s.effectsVolume;
    settings[std::string(player_keys::kGraphicsQuality)] = static_cast<int>(s.quality);
    settings[std::string(player_keys::kFrameCap)] = s.frameCap;
    settings[std::string(player_keys::kInterfaceScale)] = s.interfaceScale;
    // Switches are written as 1 or 0 and enums as their integer value, so the numbers in the dump
    // change if the enums are reordered.
    settings[std::string(player_keys::kAimAid)] = s.aimAid ? 1 : 0;
    settings[std::string(player_keys::kFingerOffset)] = s.fingerOffset ? 1 : 0;
    settings[std::string(player_keys::kDifficulty)] = static_cast<int>(s.difficulty);
    j["settings"] = settings;
    // The library throws on strings that are not valid UTF-8, so names and texts put into the
    // object must be UTF-8.
    return j.dump(2);
}

std::string stateDumpTargetProblem(const std::string& path) {
    std::error_code ec;
    // symlink_status looks at the link itself, so a symlink is refused even when it points to a
    // regular file.
    const auto st = std::filesystem::symlink_status(path, ec);
    // A failed status query also returns an empty text; the write that follows then reports its
    // own error.
    if (ec || st.type() == std::filesystem::file_type::not_found ||
        st.type() == std::filesystem::file_type::regular)
        return {};
    return "'" + path + "' exists and is not a regular file; the state dump replaces only a regular file";
}

bool writeStateDump(engine::Engine& engine, const std::string& path) {
    // Checked before the JSON is built, so a refused path costs no work and leaves the target
    // untouched.
    if (const std::string problem = stateDumpTargetProblem(path); !problem.empty()) {
        engine::log::error("cannot write the state dump: {}", problem);
        return false;
    }
    const auto st = engine::platform::replaceFileAtomically(path, stateDumpJson(engine) + "\n");
    if (!st) engine::log::error("cannot write the state dump: {}", st.error());
    return st.ok();
}

} // namespace app
