#include "scene/GameScene.h"

#include "engine/core/Display.h"
#include "engine/core/Engine.h"
#include "engine/input/TerrainGestures.h"
#include "engine/physics/Components.h"
#include "engine/platform/DataFolder.h"
#include "engine/platform/KeyValueStore.h"
#include "engine/platform/ResourceTexts.h"
#include "engine/platform/SettingKeys.h"
#include "engine/platform/Settings.h"
#include "engine/platform/WebLink.h"
#include "engine/services/AdNetwork.h"
#include "engine/services/Analytics.h"
#include "engine/services/GameService.h"
#include "game/combat/CannonController.h"
#include "game/flow/GameController.h"
#include "game/services/AdsController.h"
#include "game/waves/MonsterController.h"
#include "scene/Layout.h"
#include "scene/SceneBuild.h"

namespace scene {

using namespace engine;
using namespace COM::HALVORIN::QV;

namespace {

void buildCameraViews(SceneBuild& b) {
    GameController* c = b.controller;
    struct View {
        const char* name;
        glm::vec3 position;
        glm::vec3 lookAt;
    };
    // Entry 0 stands for the home placement and is never used for placing.
    const View views[] = {
        {"CAMERA_VIEW_0", layout::kCameraHome, layout::kCameraLookAt},
        {"CAMERA_VIEW_1", {-30.f, 42.f, 0.f}, {6.f, 0.f, 0.f}},
        {"CAMERA_VIEW_2", {-44.f, 22.f, 0.f}, {6.f, 0.f, 0.f}},
        {"CAMERA_VIEW_3", {-40.f, 32.f, -34.f}, {6.f, 0.f, 6.f}},
    };
    for (const View& v : views) {
        GameObject* o = b.engine.create(v.name);
        o->setPosition(v.position);
        o->lookAt(v.lookAt);
        c->_allCameras.emplace_back(o);
    }
}

void wireServices(SceneBuild& b) {
    Engine& e = b.engine;
    GameController* c = b.controller;
    c->services.prefs = e.service<platform::KeyValueStore>();
    c->services.resources = e.service<platform::ResourceTexts>();
    c->services.analytics = e.service<services::Analytics>();
    c->services.gameService = e.service<services::GameService>();
    c->services.settings = e.service<platform::Settings>();
    c->services.webLink = e.service<platform::WebLink>();
    if (auto* data = e.service<platform::DataFolder>()) {
        c->services.dataFolder = data->path();
        c->services.dataFolderKeepsNothing = !data->writable();
    }
    if (auto* d = e.service<DisplayInfo>()) {
        c->screenDpi = d->dpi;
        c->fixedDpiFactor = d->fixedDensityFactor;
    }
}

void buildAds(SceneBuild& b) {
    Engine& e = b.engine;
    GameObject* o = e.create("ADS_CONTROLLER");
    auto* ads = o->addComponent<AdsController>();
    namespace keys = platform::setting_keys;
    if (auto* s = e.service<platform::Settings>()) {
        ads->APP_ID = s->text(keys::kAdsAppId);
        ads->BANNER_AD_ID = s->text(keys::kAdsBannerUnitId);
        ads->INTERSTITIAL_AD_ID = s->text(keys::kAdsInterstitialUnitId);
        ads->REWARDED_AD_ID = s->text(keys::kAdsRewardedUnitId);
        ads->testDeviceId = s->text(keys::kAdsTestDeviceId);
    }
    ads->network = e.service<services::AdNetwork>();
    ads->engagement = e.service<services::EngagementAnalytics>();
    ads->prefs = e.service<platform::KeyValueStore>();
    b.controller->_adsController = ads;
}

// A monster's body touches less as its walk goes on: the ground only until its raise begins (its first
// contact), the base until it stops, then only shots and the chest. Rows are copied from MONSTERS so that
// later changes to that layer carry over; called once every other layer pair is set.
void monsterWalkLayers(SceneBuild& b) {
    auto* physics = b.engine.service<physics::PhysicsSystem>();
    if (!physics) return;
    physics::World& w = physics->world();
    Layers& layers = b.engine.layers();
    const int rising = layers.define("MONSTERS_RISING");
    const int stopped = layers.define("MONSTERS_STOPPED");
    const int chest = layers.define("CHEST");
    const int monsters = b.monsterLayer;
    const bool crowd = w.layersCollide(monsters, monsters);
    for (int i = 0; i < physics::kMaxLayers; ++i) {
        const bool monsterLayer = i == monsters || i == rising || i == stopped;
        w.setLayersCollide(rising, i,
                           monsterLayer ? crowd : w.layersCollide(monsters, i) && i != b.terrainLayer);
        w.setLayersCollide(stopped, i, monsterLayer ? crowd : i == b.projectileLayer || i == chest);
    }
    for (const auto& t : b.controller->_monsterPrefabs)
        if (GameObject* o = t.get())
            if (auto* mc = o->getComponent<MonsterController>()) {
                mc->_risingLayer = rising;
                mc->_stoppedLayer = stopped;
            }
}

void build(Engine& e) {
    SceneBuild b{e};
    b.terrainLayer = e.layers().define("TERRAIN");
    b.fragmentsLayer = e.layers().define("FRAGMENTS");
    b.monsterLayer = e.layers().define("MONSTERS");
    b.projectileLayer = e.layers().define("PROJECTILES");
    if (auto* physics = e.service<physics::PhysicsSystem>()) {
        // Nothing needs monsters touching each other or shots touching shots; the crowd at the base is
        // cheaper.
        physics->setLayersCollide("MONSTERS", "MONSTERS", false);
        physics->setLayersCollide("PROJECTILES", "PROJECTILES", false);
    }

    GameObject* controllerObject = e.create("GameController");
    b.controllerObject = controllerObject;
    b.controller = controllerObject->addComponent<GameController>();
    // A narrow band: a shot lands in 1.3 to 2.5 s from 10 to 40 units out (under 3 s at the far spawn lines),
    // so leading a walker is a matter of feel, not of luck with the draw; steep enough that a shot aimed at a
    // monster's body as seen from the camera still comes down on it.
    b.controller->_initialProjectileAngleMin = 28;
    b.controller->_initialProjectileAngleMax = 36;

    buildEnvironment(b);
    b.controller->_mainCamera = b.mainCamera;
    buildBase(b);
    GameObject* pivot = e.create("ROTATION_PIVOT");
    pivot->setPosition(layout::kRotationPivot);
    b.controller->_rotationPivot = pivot;
    buildCameraViews(b);
    buildAds(b);
    buildInterface(b);
    buildSettingsUi(b);
    buildTemplates(b);
    buildHudExtras(b);
    buildMonsters(b);
    buildChest(b);
    buildServicesUi(b);
    buildPresentation(b);

    // The terrain's three gestures.
    GameObject* gestures = e.create("TERRAIN_GESTURES");
    b.controller->_pressGestureOnTerrain = gestures->addComponent<input::PressGesture>();
    b.controller->_releaseGestureOnTerrain = gestures->addComponent<input::ReleaseGesture>();
    b.controller->_transformGestureOnTerrain = gestures->addComponent<input::TransformGesture>();

    wireServices(b);
    attachDestruction(b);
    monsterWalkLayers(b);
}

} // namespace

void registerScenes(Engine& engine) {
    engine.registerScene(kGameSceneName, build);
}

} // namespace scene
