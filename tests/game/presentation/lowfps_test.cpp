// The frame-rate watchdog, the log and the two debug overlays.
#include "app/Host.h"
#include "engine/core/Engine.h"
#include "engine/render/Components.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Widgets.h"
#include "game/flow/GameController.h"
#include "game/presentation/FPS_COUNTER.h"
#include "game/presentation/LOGS.h"
#include "game/presentation/LOGS_DISPLAY.h"
#include "game/presentation/LOW_FPS_INDICATOR.h"

#include <gtest/gtest.h>

namespace {

using COM::HALVORIN::QV::GAME_STATES;
using COM::HALVORIN::QV::GameController;
using COM::HALVORIN::QV::LOGS;
using COM::HALVORIN::QV::LOW_FPS_INDICATOR;
using engine::render::ShadowQuality;

// The few objects the watchdog acts on, without the game's scene: a camera with a glow, a
// post-processing volume and a hidden label that also carries the watchdog.
struct Watchdog : ::testing::Test {
    engine::Engine e;
    // The engine must be declared above the host, and the host above the two references taken from
    // it, because members are initialised in that order.
    app::Host host{e};
    engine::render::RenderSystem& rs = host.renderSystem();
    engine::ui::UiSystem& ui = host.ui();
    engine::GameObject* camera = nullptr;
    engine::render::PostVolume* volume = nullptr;
    engine::ui::Text* label = nullptr;
    LOW_FPS_INDICATOR* dog = nullptr;

    Watchdog() {
        // Starts high so that the last step of the escalation, shadows off, shows as a change.
        rs.settings().shadowQuality = ShadowQuality::High;
        camera = e.create("Main Camera");
        camera->addComponent<engine::render::Camera>();
        camera->addComponent<engine::render::GlowEffect>();
        volume = e.create("PostProcessVolume")->addComponent<engine::render::PostVolume>();
        engine::GameObject* canvas = e.create("CANVAS");
        canvas->addComponent<engine::ui::Canvas>();
        engine::GameObject* o = e.create("LOW_FPS_INDICATOR", canvas);
        o->addComponent<engine::ui::RectTransform>();
        label = o->addComponent<engine::ui::Text>();
        label->text = "LOW FPS";
        LOW_FPS_INDICATOR::SetLabelEnabled(*label, false);
        dog = o->addComponent<LOW_FPS_INDICATOR>();
        dog->_ppvol = volume;
        // Start-up leaves this flag as it finds it, so the fixture sets it; one test below raises
        // it before the first frame and relies on it staying up.
        LOW_FPS_INDICATOR::isTurnedOffTargetLine = false;
        LOW_FPS_INDICATOR::isTurnedOffExplode = true; // start-up must clear it
        // Samples are taken in this state, so a test that wants none has to change it.
        GameController::_gameState = GAME_STATES::STARTED;
    }
    ~Watchdog() override {
        e.unloadScene();
        // The state and the switches are static and would carry over into the next test in the
        // process.
        GameController::_gameState = GAME_STATES::INTRO;
        LOW_FPS_INDICATOR::isTurnedOffTargetLine = false;
        LOW_FPS_INDICATOR::isTurnedOffExplode = false;
    }
    void frames(int n, float fps) {
        for (int i = 0; i < n; ++i)
            e.runFrame(1.f / fps);
    }
    // Reads the component's own switch. The object stays active, since the watchdog sits on it and
    // has to keep running.
    bool shown() const { return label->enabled; }
    bool glow() const { return camera->getComponent<engine::render::GlowEffect>() != nullptr; }
    // The switches the escalation acts on, in its order.
    std::vector<bool> switches() {
        // True means switched off, so an untouched game reads as four times false.
        return {LOW_FPS_INDICATOR::isTurnedOffTargetLine, !glow(), LOW_FPS_INDICATOR::isTurnedOffExplode,
                rs.settings().shadowQuality == ShadowQuality::Off};
    }
};

TEST_F(Watchdog, NothingIsSampledOutsideAGame) {
    for (GAME_STATES s :
         {GAME_STATES::INTRO, GAME_STATES::STARTING, GAME_STATES::PAUSED, GAME_STATES::GAME_OVER}) {
        GameController::_gameState = s;
        // 400 frames at 10 fps are 40 s, far more than ten half-second samples need. One watchdog
        // goes through the four states, so a sample taken in one would still show in the next.
        frames(400, 10.f);
        EXPECT_EQ(dog->deltaTime, 0.f);
        EXPECT_EQ(dog->counter, 0);
        EXPECT_EQ(dog->totalFPS, 0.f);
        EXPECT_EQ(dog->timeToTakeSample, 0.5f);
        EXPECT_FALSE(shown());
        EXPECT_EQ(switches(), (std::vector<bool>{false, false, false, false}));
    }
}

TEST_F(Watchdog, SteadyTwentyFiveNeverTriggers) {
    // One minute of play. The 0.5 s countdown ends after 13 frames of 0.04 s and the 14th samples,
    // which gives 107 samples and ten evaluations.
    frames(25 * 60, 25.f);
    EXPECT_FALSE(shown());
    EXPECT_EQ(switches(), (std::vector<bool>{false, false, false, false}));
    EXPECT_TRUE(dog->isTurnedOffAO && dog->isTurnedOffBloom && dog->isTurnedOffColorCorrection);
}

TEST_F(Watchdog, SteadyFifteenEscalatesEveryTenSamplesThenOnlyKeepsTheLabel) {
    // At 15 fps a countdown of 0.5 s ends after 8 frames, so a sample is taken every 9th frame and an
    // evaluation every 90.
    frames(89, 15.f);
    EXPECT_FALSE(shown());
    // Samples fall on frames 9, 18 and so on up to 81; the tenth is due on frame 90.
    EXPECT_EQ(dog->counter, 9);
    EXPECT_FALSE(LOW_FPS_INDICATOR::isTurnedOffExplode);
    const std::vector<std::vector<bool>> after{{true, false, false, false},
                                               {true, true, false, false},
                                               {true, true, true, false},
                                               {true, true, true, true}};
    for (const auto& expected : after) {
        // This one frame takes the tenth sample and evaluates. The 89 that follow stop just short
        // of the next evaluation, so each expected row is checked at both ends of its span.
        frames(1, 15.f);
        EXPECT_TRUE(shown());
        EXPECT_EQ(switches(), expected);
        EXPECT_EQ(dog->counter, 0);
        frames(89, 15.f);
        EXPECT_EQ(switches(), expected);
    }
    // The loop ended on frame 449, so these 270 frames hold three more evaluations, on frames 450,
    // 540 and 630, with nothing left to switch off.
    frames(90 * 3, 15.f);
    EXPECT_TRUE(shown());
    EXPECT_EQ(switches(), (std::vector<bool>{true, true, true, true}));
    // The post-processing settings start as off and are never touched.
    EXPECT_TRUE(volume->ambientOcclusion.enabled && volume->bloom.enabled && volume->colorGrading.enabled);
}

TEST_F(Watchdog, ATargetLineSwitchedOffEarlierMakesTheGlowGoFirst) {
    // A switch that is already off does not use up an evaluation: the first one, on frame 90,
    // moves on to the glow.
    LOW_FPS_INDICATOR::isTurnedOffTargetLine = true;
    frames(90, 15.f);
    EXPECT_EQ(switches(), (std::vector<bool>{true, true, false, false}));
}

TEST_F(Watchdog, ComingBackFromAnotherAppDelaysTheNextSampleByFiveSeconds) {
    frames(30, 15.f); // three samples taken
    ASSERT_EQ(dog->counter, 3);
    const float total = dog->totalFPS;
    e.notifyApplicationFocus(false);
    // These end on frame 35, one short of frame 36 where the fourth sample would have been due, so
    // the count of three holds either way.
    frames(5, 15.f);
    e.notifyApplicationFocus(true);
    EXPECT_FALSE(dog->focusResume);
    EXPECT_EQ(dog->timeToTakeSample, 5.f);
    EXPECT_EQ(dog->counter, 3);
    EXPECT_EQ(dog->totalFPS, total);
    frames(75, 15.f); // exactly 5 s: the countdown has just run out
    EXPECT_EQ(dog->counter, 3);
    // The first of these frames can find the countdown at zero and sample. The second allows for
    // rounding, since 75 subtractions of 1/15 from 5 may leave a tiny rest.
    frames(2, 15.f);
    EXPECT_EQ(dog->counter, 4);
}

TEST(Logs, KeepsTheLastTenLinesEachEndedByCrLf) {
    // The log is shared by the whole process, so lines from elsewhere are dropped before and
    // after.
    LOGS::Clear();
    EXPECT_EQ(LOGS::GetLog(), "");
    for (int i = 1; i <= 11; ++i)
        LOGS::AddLog("line " + std::to_string(i));
    std::string expected;
    for (int i = 2; i <= 11; ++i)
        expected += "line " + std::to_string(i) + "\r\n";
    EXPECT_EQ(LOGS::GetLog(), expected);
    LOGS::Clear();
}

TEST_F(Watchdog, OverlaysDrawWhereAndWhatTheyShould) {
    // The odd width tells whole-number halving from exact halving: 1281 / 2 is 640, which puts the
    // counter at 590 and not at 590.5.
    ui.setScreenSize({1281.f, 721.f});
    auto* fps = e.create("FPS")->addComponent<COM::HALVORIN::QV::FPS_COUNTER>();
    e.create("LOG")->addComponent<COM::HALVORIN::QV::LOGS_DISPLAY>();
    LOGS::Clear();
    LOGS::AddLog("hello");
    GameController::_gameState = GAME_STATES::INTRO; // the counter runs in every state
    frames(200, 30.f);
    EXPECT_NEAR(fps->deltaTime, 1.f / 30.f, 1e-4f);
    // Emptied so that the list holds what a single frame draws.
    ui.immediate().clear();
    frames(1, 30.f);
    const auto& labels = ui.immediate().labels();
    ASSERT_EQ(labels.size(), 2u);
    // The order of drawing is left open; the font size tells the two labels apart.
    const auto& counter = labels[0].fontSize == 35.f ? labels[0] : labels[1];
    const auto& log = labels[0].fontSize == 35.f ? labels[1] : labels[0];
    EXPECT_EQ(counter.text, "33.3 ms (30 fps)");
    EXPECT_EQ(counter.rect.min, glm::vec2(590.f, 621.f)); // 1281 / 2 - 50, 721 - 100
    EXPECT_EQ(counter.rect.size(), glm::vec2(100.f, 50.f));
    EXPECT_EQ(log.text, "hello\r\n");
    EXPECT_EQ(log.fontSize, 20.f);
    EXPECT_EQ(log.color, glm::vec4(0.f, 0.f, 0.f, 0.5f));
    // The log ends at the right edge of the screen: 1281 - 700 = 581.
    EXPECT_EQ(log.rect.min, glm::vec2(581.f, 5.f));
    EXPECT_EQ(log.rect.size(), glm::vec2(700.f, 1000.f));
    LOGS::Clear();
}

} // namespace
