// Start-up, the game states, the main loop, new game / continue / pause / resume / quit, the interface-action
// flag, the pools and the semi-transparent interface mode.
#include "game/flow/GameController.h"

#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/input/TerrainGestures.h"
#include "engine/platform/KeyValueStore.h"
#include "engine/render/Components.h"
#include "engine/services/Analytics.h"
#include "engine/services/GameService.h"
#include "engine/ui/Widgets.h"
#include "game/combat/CannonController.h"
#include "game/flow/GameFormat.h"
#include "game/flow/GameServiceIds.h"
#include "game/presentation/AutoBlinkingColorText.h"
#include "game/presentation/LOGS.h"
#include "game/records/Arithmetic.h"
#include "game/records/EnumNames.h"
#include "game/services/AdsController.h"

#include <fmt/format.h>

#include <ctime>
#include <utility>

namespace COM::HALVORIN::QV {

// [SECTION] statics
int GameController::waves = 0;
// Static members live as long as the process, so loading the scene again does not reset them.
// Setup zeroes the score and waves, and start reads the records and the difficulty anew.
int GameController::_score = 0;
GAME_STATES GameController::_gameState = GAME_STATES::INTRO;
bool GameController::_MY_LOG = false;
int GameController::_gameWithouthHighScore = 0;
int GameController::_highScore = 0;
bool GameController::_AnalyticsInitialized = false;
GAME_DIFFICULTY GameController::_difficulty = GAME_DIFFICULTY::NORMAL;
// Empty means that Daily takes today's UTC date; any other value is used as the day itself.
std::string GameController::_dailyDate;

namespace {
const glm::vec4 kActiveRed{226.f / 255.f, 25.f / 255.f, 25.f / 255.f, 1.f};
constexpr const char* kSemiUiKey = "SEMI_UI";
// As long as the flag stays up after a switch (UpdateSemiTransparentUI releases it after 0.1 s).
constexpr double kModeSwitchGuardSeconds = 0.1;
} // namespace

// ---------------------------------------------------------------- helpers

std::int32_t GameController::pref(PLAYER_PREFS_KEYS key) const {
    // The key is built from the current _difficulty, so whoever changes that must read _highScore
    // and _gameWithouthHighScore again. Without a store each read gives 0 and the writes below do
    // nothing.
    return services.prefs ? services.prefs->get(RecordKey(key, _difficulty)) : 0;
}
void GameController::setPref(PLAYER_PREFS_KEYS key, std::int32_t value) {
    if (services.prefs) services.prefs->set(RecordKey(key, _difficulty), value);
}
void GameController::addPref(PLAYER_PREFS_KEYS key, std::int32_t delta) {
    if (services.prefs) services.prefs->add(RecordKey(key, _difficulty), delta);
}
void GameController::raisePref(PLAYER_PREFS_KEYS key, std::int32_t value) {
    if (services.prefs) services.prefs->raise(RecordKey(key, _difficulty), value);
}
// The key goes to the store as it stands, with no difficulty mixed in; the interface mode is kept
// this way.
std::int32_t GameController::prefLiteral(const char* key) const {
    return services.prefs ? services.prefs->get(key) : 0;
}
void GameController::setPrefLiteral(const char* key, std::int32_t value) {
    if (services.prefs) services.prefs->set(key, value);
}

engine::render::Camera* GameController::mainCameraComponent() const {
    engine::GameObject* cam = _mainCamera.get();
    return cam ? cam->getComponent<engine::render::Camera>() : nullptr;
}

// The amount is stored even when the effect is being switched off, so callers that only want to
// disable it pass screenBlurAmount() back in.
void GameController::setScreenBlur(bool enabled, float amount) {
    engine::GameObject* cam = _mainCamera.get();
    if (!cam) return;
    if (auto* blur = cam->getComponent<engine::render::ScreenBlur>()) {
        blur->blurAmount = amount;
        blur->setEnabled(enabled);
    }
}

float GameController::screenBlurAmount() const {
    engine::GameObject* cam = _mainCamera.get();
    auto* blur = cam ? cam->getComponent<engine::render::ScreenBlur>() : nullptr;
    return blur ? blur->blurAmount : 0.f;
}

void GameController::setMenuArrowBlink(int index, bool on) {
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // one.
    if (index < 0 || static_cast<std::size_t>(index) >= _menuArrows.size()) return;
    if (engine::GameObject* arrow = _menuArrows[static_cast<std::size_t>(index)].get())
        if (auto* blink = arrow->getComponent<AutoBlinkingColorText>()) blink->setEnabled(on);
}

// One pass shows the chosen arrow and hides the others; an index outside the list hides them all,
// and the blink call then ignores it.
void GameController::selectMenuArrow(int index) {
    for (std::size_t i = 0; i < _menuArrows.size(); ++i)
        if (engine::GameObject* arrow = _menuArrows[i].get()) arrow->setActive(static_cast<int>(i) == index);
    setMenuArrowBlink(index, true);
}

void GameController::SubmitAchievement(AchievementNames name) {
    if (!services.gameService) return;
    // The answer may come after this controller is gone, for instance after a scene load. The
    // callback therefore holds a Ref and checks it instead of capturing the raw pointer.
    engine::Ref<GameController> self(this);
    services.gameService->unlockAchievement(AchievementId(services.settings, name),
                                            [self](bool ok, const std::string& message) {
                                                if (GameController* c = self.get())
                                                    c->SubmitAchievementComplete(ok, message);
                                            });
}

void GameController::SubmitScore(LeaderboardNames board, std::int64_t score) {
    if (!services.gameService) return;
    engine::Ref<GameController> self(this);
    // An owned string, because the callback keeps the name beyond this call.
    const std::string name(nameOf(board));
    services.gameService->submitScore(LeaderboardId(services.settings, board, _difficulty), score,
                                      [self, name](bool ok) {
                                          if (GameController* c = self.get())
                                              c->GameServiceSubmitScoreComplete(ok, name);
                                      });
}

bool GameController::NewHiScore() {
    // An equal score is not a new record, but from wave 31 on the game counts as one whatever its
    // score.
    return _score > _highScore || waves > 30;
}

bool GameController::ShouldRequestStartupInterstitial(int games, int ads) {
    // The first test also keeps the division away from zero games. With 10 games, 2 ads (0.2)
    // allow a request and 4 ads (0.4) do not.
    return games > 2 && static_cast<float>(ads) / static_cast<float>(games) <= 0.3f;
}

// For a known density the actual value cancels out, leaving offset * targetDpi / testedDpi: 100
// tuned at 400 becomes 50 for a target of 200. Both steps divide, so actual and testedDpi must not
// be zero.
float GameController::RescaledFingerOffset(float offset, float dpi, float factor, float testedDpi,
                                           float targetDpi) {
    float actual = dpi * factor;
    // An unknown density (reported as 0) would divide by zero; use the density the offset was tuned on.
    if (!(actual > 0.f)) actual = testedDpi;
    offset = offset * actual / testedDpi;
    offset = offset * (targetDpi / actual);
    return offset;
}

// ---------------------------------------------------------------- start-up

void GameController::start() {
    engine::Engine& e = engine();
    // Every game begins as an ordinary one; DAILY makes it the day's.
    DailyChallengeDate().clear();
    // 1. frame-rate target
    e.time().targetFrameRate = 30;
    // 2. analytics, once per process
    if (!_AnalyticsInitialized) {
        if (services.analytics) services.analytics->initialise();
        _AnalyticsInitialized = true;
    }
    // 3. depth texture off
    if (auto* cam = mainCameraComponent()) cam->depthTextureMode = false;
    // 4. finger offset
    const float actual = screenDpi * fixedDpiFactor;
    if (_MY_LOG)
        LOGS::AddLog(fmt::format("dpi: {}, fixedDPIFactor: {}, actualDPI: {}, targetDPI: {}",
                                 FormatGeneral(screenDpi), FormatGeneral(fixedDpiFactor),
                                 FormatGeneral(actual), FormatGeneral(_targetDPI_SetInPlayerSettings)));
    // The result replaces the value it was computed from, so this may run only once per instance;
    // a second pass would scale the offset again.
    _offsetFingerTarget = RescaledFingerOffset(_offsetFingerTarget, screenDpi, fixedDpiFactor,
                                               _offsetFingerTargetTestedDPI, _targetDPI_SetInPlayerSettings);
    if (_MY_LOG) LOGS::AddLog(fmt::format("Offset Finger Target: {}", FormatGeneral(_offsetFingerTarget)));
    // 5. terrain gestures, all three or none
    auto* drag = _transformGestureOnTerrain.get();
    auto* press = _pressGestureOnTerrain.get();
    auto* release = _releaseGestureOnTerrain.get();
    // Checked together before the first subscription, so a scene lacking one gesture never ends up
    // with a drag that has no press or release.
    if (drag && press && release) {
        drag->StateChanged.subscribe(this, &GameController::_transformGestureOnTerrain_StateChanged);
        press->Pressed.subscribe(this, &GameController::_pressGestureOnTerrain_Pressed);
        release->Released.subscribe(this, &GameController::_releaseGestureOnTerrain_Released);
    }
    // 6. starting values, and the pool of gold coins
    Setup();
    Preload();
    // 7. the wave and upgrade tables, the upgrade buttons, the interface mode, the spawn areas
    LoadWaves(0);
    LoadUpgrades();
    UpdateUpgradeUI();
    // On the first run this takes the stored mode over into the switch sprite and, if the mode is
    // on, hides the listed objects.
    UpdateSemiTransparentUI(true);
    CanUpgrade();
    InitializeIncomingDirectionsData();
    // 8. no monsters yet
    _allMonsters.clear();
    // 9. the home screen
    _gameState = GAME_STATES::INTRO;
    // 10. the pose a view change starts from
    if (engine::GameObject* cam = mainCamera()) {
        _changeCamOriginalPosition = cam->position();
        _changeCamOriginalRotation = cam->rotation();
    }
    // 11. the chosen difficulty and its records
    _difficulty = PLAYER_SETTINGS::Load(services.prefs).difficulty;
    _prefsGeneration = services.prefs ? services.prefs->generation() : 0;
    // Read only after _difficulty has been loaded, because pref builds its key from it; earlier,
    // these would be the records of whatever difficulty was set before.
    _gameWithouthHighScore = pref(PLAYER_PREFS_KEYS::GAMES_NO_HIGH_SCORE);
    _highScore = pref(PLAYER_PREFS_KEYS::HI_SCORE);
    // 12. a saved game to continue, and what the storage has to report
    CheckSavedGame();
    ShowStorageNotices();
    // 13. the intro: the camera's home pose
    Intro();
    // 14. a quiet sign-in to the game service
    if (services.gameService && !services.gameService->isSignedIn()) {
        _showLeaderboardsAfterLogin = false;
        engine::Ref<GameController> self(this);
        services.gameService->signIn([self](bool ok) {
            if (GameController* c = self.get()) c->GameServiceLoginComplete(ok);
        });
    }
    // 15. the reward of a watched video (the ads controller initialises its SDK before anyone can request:
    // see AdsController::awake)
    if (AdsController* ads = _adsController.get()) {
        ads->rewarded.subscribe(this, &GameController::_adsController_rewarded);
        // 16. start-up interstitial rule
        if (ShouldRequestStartupInterstitial(pref(PLAYER_PREFS_KEYS::GAMES_COUNT),
                                             pref(PLAYER_PREFS_KEYS::ADS_COUNT)))
            ads->RequestInterstitialAd();
    }
}

// Brings the fields and the labels to the same starting values. Score and waves are static and
// would otherwise still show the last game after a scene load.
void GameController::Setup() {
    _initialHP = 10.f;
    _maxHP = 10.f;
    _initialGold = 0;
    _score = 0;
    _killed = 0;
    waves = 0;
    if (auto* t = _hpText.get()) t->setText(FormatGeneral(_initialHP));
    if (auto* t = _goldText.get()) t->setText(std::to_string(_initialGold));
    if (auto* t = _scoreText.get()) t->setText(std::to_string(_score));
    if (auto* t = _waveText.get()) t->setText(std::to_string(waves));
    if (auto* i = _hpProgress.get()) i->fillAmount = 1.f;
    _uiAction = false;
}

void GameController::Preload() {
    engine::Engine& e = engine();
    _goldCoinPoolRoot = e.create("PRELOAD_GOLD_COINS_ROOT");
    _goldIndicatorPoolRoot = e.create("POOL_GOLD_INDICATOR_ROOT");
    _hitIndicatorPoolRoot = e.create("POOL_HIT_INDICATOR_ROOT");
    _goldCoinsPool.clear();
    _goldIndicatorsPool.clear();
    _hitIndicatorsPool.clear();
    engine::GameObject* coinTemplate = _goldCoinPrefab.get();
    // Without a coin template the three roots still exist, but the coin pool stays empty.
    if (!coinTemplate) return;
    // Room for all the coins at once, so the vector does not grow while they are added.
    _goldCoinsPool.reserve(100);
    for (int i = 0; i < 100; ++i) {
        engine::GameObject* coin = e.instantiate(coinTemplate);
        coin->setParent(_goldCoinPoolRoot.get());
        // Pooled coins wait inactive under their root until something takes them.
        coin->setActive(false);
        _goldCoinsPool.emplace_back(coin);
    }
}

// Records the home pose that PreparingToStart later moves back to. It has to be taken before
// update starts turning the camera around the pivot, or the game would begin from a pose somewhere
// on that circle.
void GameController::Intro() {
    if (engine::GameObject* cam = mainCamera()) {
        _originalMainCamPosition = cam->position();
        _originalMainCamRotation = cam->rotation();
    }
    _gameState = GAME_STATES::INTRO;
}

// ---------------------------------------------------------------- the frame step

void GameController::update() {
    // Runs ahead of the guide check and the state switch, so the storage is watched in every
    // state.
    WatchStorage();
    if (_waitingForGuideTap) {
        // While the guide waits for a tap, the return below holds back everything else here: no
        // wave advance, no reloading, no camera turn. Step 4 is the exception that moves on
        // without a tap, once the last monster is gone.
        if (_guideStep == 4 && _allMonsters.empty()) GuideNextStep();
        return;
    }
    const float dt = engine().time().deltaTime;
    switch (_gameState) {
    case GAME_STATES::GAME_OVER:
        // Holds the camera still after the base has fallen. In the frame where the delay runs out,
        // control falls through and the turn begins at once.
        if (_gameOverRotationCameraDelay > 0.f) {
            _gameOverRotationCameraDelay -= dt;
            if (_gameOverRotationCameraDelay > 0.f) break;
        }
        [[fallthrough]];
    case GAME_STATES::INTRO:
        // One full turn takes _introCamRotationDuration seconds: at 60 seconds and a frame of 1/30
        // second, the step is 0.2 degrees.
        if (engine::GameObject* cam = mainCamera(); cam && _rotationPivot)
            cam->rotateAround(_rotationPivot->position(), {0.f, 1.f, 0.f},
                              dt * 360.f / _introCamRotationDuration);
        break;
    case GAME_STATES::STARTED:
        WaveAdvance();
        // _firingRate is the time between two shots, not shots per second. With a rate of 2, half
        // a second of loading fills the bar to 0.25. On completion the counter returns to 0 and
        // the excess of that frame is dropped.
        if (!_canFire) {
            _currentFiringRate += dt;
            if (_currentFiringRate >= _firingRate) {
                _currentFiringRate = 0.f;
                _canFire = true;
                // The texture is swapped only while the marker is visible in the scene.
                if (engine::GameObject* marker = _targetObject.get(); marker && marker->activeInHierarchy())
                    if (auto* mr = marker->getComponent<engine::render::MeshRenderer>())
                        if (mr->material) mr->material->mainTexture = _canFireTargetTexture;
                if (auto* bar = _reloadProgress.get()) bar->fillAmount = 1.f;
            } else if (auto* bar = _reloadProgress.get()) {
                bar->fillAmount = _currentFiringRate / _firingRate;
            }
        }
        // NewGame decides whether the guide is due, but it opens only here, once the state is
        // STARTED and the opening camera move and fade are over.
        if (_showingGuide && _guideStep == 0) OpenGuide();
        break;
    case GAME_STATES::STARTING:
    case GAME_STATES::PAUSED:
        break;
    }
}

// ---------------------------------------------------------------- new game, continue

std::string GameController::TodayUtc() {
    // UTC gives players in every time zone the same day. The text takes 10 characters and a
    // terminator, which fit the buffer; strftime leaves its contents undefined if they do not.
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char day[16];
    std::strftime(day, sizeof day, "%Y-%m-%d", &utc);
    return day;
}

std::uint64_t GameController::DailySeed(std::string_view date) {
    // A 64-bit FNV-1a hash over a fixed prefix and the date: xor a byte in, then multiply, with
    // overflow wrapping as unsigned arithmetic defines. The same date gives the same seed on every
    // device, so changing the prefix or the constants changes every day's challenge.
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char ch : std::string("cannonhold daily ") + std::string(date)) {
        h ^= ch;
        h *= 0x100000001b3ull;
    }
    return h;
}

namespace {
// One generator for the whole process, apart from the engine's own, so that other random draws
// during play cannot shift the sequence of the waves. It outlives scene loads, which is why Daily
// seeds it each time.
engine::Random& dailyWaves() {
    static engine::Random r;
    return r;
}
} // namespace

engine::Random& GameController::waveRandom() {
    // An empty challenge date marks an ordinary game; start clears it, and Daily fills it.
    return DailyChallengeDate().empty() ? engine().random() : dailyWaves();
}

void GameController::Daily() {
    // The same test as in NewGame, made here first: otherwise a refused start would still leave
    // the date and the seeds changed.
    if (_uiAction || _gameState != GAME_STATES::INTRO) return;
    DailyChallengeDate() = _dailyDate.empty() ? TodayUtc() : _dailyDate;
    // From here on the game draws from the day's seed, and the day's records are the ones played for.
    engine::seedRandom(DailySeed(DailyChallengeDate()));
    // The complement gives the wave generator a different seed from the engine's while still
    // depending on the date alone.
    dailyWaves().setSeed(~DailySeed(DailyChallengeDate()));
    _gameWithouthHighScore = pref(PLAYER_PREFS_KEYS::GAMES_NO_HIGH_SCORE);
    _highScore = pref(PLAYER_PREFS_KEYS::HI_SCORE);
    engine::log::info("daily challenge of {}", DailyChallengeDate());
    // Comes last, so that the date, seeds and records are in place before the game starts and its
    // count is written.
    NewGame();
}

void GameController::NewGame() {
    // A second tap reaches here after its own press cleared the flag: only the home screen starts a game.
    if (_uiAction || _gameState != GAME_STATES::INTRO) return;
    _uiAction = true;
    _gameState = GAME_STATES::STARTING;
    // A stored 0, or no store at all, means the guide is still to be shown. Otherwise its objects
    // are destroyed, as this game will not need them.
    _showingGuide = pref(PLAYER_PREFS_KEYS::FIRST_RUN) == 0;
    if (!_showingGuide)
        if (engine::GameObject* g = _guideRoot.get()) engine().destroy(g);
    // This count is one half of the ratio that start checks before it asks for an interstitial.
    addPref(PLAYER_PREFS_KEYS::GAMES_COUNT, 1);
    startRoutine(PreparingToStart(), "PreparingToStart");
}

engine::Routine GameController::PreparingToStart() {
    // Both tweens and the wait below share this time, so the home screen goes away only when the
    // camera has arrived. A _changeCameraDuration of 0.5 makes it 1.5 seconds.
    const float back = 3.f * _changeCameraDuration;
    if (engine::GameObject* cam = mainCamera()) {
        engine().tweenMove(cam, _originalMainCamPosition, back);
        engine().tweenRotate(cam, engine::math::toEuler(_originalMainCamRotation), back);
    }
    selectMenuArrow(0);
    co_await engine::Wait(back);
    setMenuArrowBlink(0, false);
    if (auto* home = _homeUI.get()) home->setActive(false);
    // Fixed before the loop: a tenth of the first amount every 0.1 seconds fades any blur in about
    // one second. Computed inside the loop, the step would shrink with the blur and the fade would
    // drag on.
    const float step = screenBlurAmount() * 0.1f / 1.f;
    while (screenBlurAmount() > 0.f) {
        setScreenBlur(true, screenBlurAmount() - step);
        co_await engine::Wait(0.1f);
    }
    setScreenBlur(false, screenBlurAmount());
    if (auto* ui = _ingameUI.get()) ui->setActive(true);
    if (auto* logo = _logo.get()) logo->setActive(false);
    if (auto* help = _helpIcon.get()) help->setActive(false);
    if (auto* info = _reloadInfo.get()) info->setText("Reloading ...");
    CanUpgrade();
    // Until this line the state is STARTING, in which update neither advances waves nor reloads
    // the cannon.
    _gameState = GAME_STATES::STARTED;
    engine().time().timeScale = _gameSpeed;
    // A pause that arrived during the opening was only noted. It is carried out here, after the
    // state change, because Pause accepts nothing but STARTED; the exchange clears the note so
    // that it acts once.
    if (std::exchange(_pauseWhenStarted, false)) onApplicationPause(true);
}

void GameController::Continue() {
    if (!_canContinue || _uiAction || _gameState != GAME_STATES::INTRO) return;
    _uiAction = true;
    _gameState = GAME_STATES::STARTING;
    // The saved game goes on at its own difficulty, against that difficulty's records.
    const std::int32_t saved =
        services.prefs ? services.prefs->find(player_keys::kSavedDifficulty).value_or(1) : 1;
    // A missing entry counts as 1. The difficulty must be set before the lines below, whose keys
    // depend on it. It is not written to the settings, so the player's own choice comes back with
    // the next start.
    _difficulty = DifficultyFromNumber(saved);
    _gameWithouthHighScore = pref(PLAYER_PREFS_KEYS::GAMES_NO_HIGH_SCORE);
    _highScore = pref(PLAYER_PREFS_KEYS::HI_SCORE);
    // A continued game counts as a game played too, just like a new one.
    addPref(PLAYER_PREFS_KEYS::GAMES_COUNT, 1);
    startRoutine(PreparingToStartFromSavedGame(), "PreparingToStartFromSavedGame");
}

// ---------------------------------------------------------------- pause, resume, quit

void GameController::Pause() {
    // Only a running game pauses: after the base has fallen the game-over routine owns the screens.
    if (_waitingForGuideTap || _gameState != GAME_STATES::STARTED) return;
    _uiAction = true;
    // Resume sets _gameSpeed again rather than 1, so a chosen speed survives the pause.
    engine().time().timeScale = 0.f;
    setScreenBlur(true, 1.f);
    // Each pause offers saving afresh, so the flag and the button's text and colour go back
    // together.
    _saved = false;
    if (auto* t = _saveGameText.get()) {
        t->setText("SAVE");
        t->color = kActiveRed;
    }
    if (auto* ui = _ingameUI.get()) ui->setActive(false);
    if (auto* ui = _pauseUI.get()) ui->setActive(true);
    _gameState = GAME_STATES::PAUSED;
    if (AdsController* ads = _adsController.get()) ads->ShowHideBannerAds(true);
}

void GameController::Resume() {
    // Undoes Pause step by step; from any other state it would start the clock and force STARTED
    // in the middle of the intro or the game-over screen.
    if (_gameState != GAME_STATES::PAUSED) return;
    if (auto* ui = _pauseUI.get()) ui->setActive(false);
    if (auto* ui = _ingameUI.get()) ui->setActive(true);
    setScreenBlur(false, screenBlurAmount());
    engine().time().timeScale = _gameSpeed;
    _uiAction = false;
    _gameState = GAME_STATES::STARTED;
    if (AdsController* ads = _adsController.get()) ads->ShowHideBannerAds(false);
}

void GameController::Quit() {
    if (_uiAction) return;
    _uiAction = true;
    if (auto* ui = _pauseUI.get()) ui->setActive(false);
    if (AdsController* ads = _adsController.get()) ads->ShowHideBannerAds(false);
    // Pause leaves the time scale at 0. It belongs to the engine, not to this object, so it is set
    // back before the delay and the scene load.
    engine().time().timeScale = 1.f;
    startRoutine(ReloadGame(0.25f), "ReloadGame");
}

engine::Routine GameController::ReloadGame(float _delay) {
    co_await engine::Wait(_delay);
    // Going home is a fresh load of the scene rather than a reset of fields; of this class, only
    // the static members carry over.
    engine().loadScene("GameScene");
}

void GameController::onApplicationPause(bool paused) {
    if (!paused) return; // coming back leaves the game on the pause screen
    // Covers the opening routine, during which Pause would refuse; PreparingToStart calls this
    // method again once the game runs.
    if (_gameState == GAME_STATES::STARTING) _pauseWhenStarted = true;
    if (_gameState == GAME_STATES::STARTED) Pause();
    // The system may end a background application without warning.
    SaveRunInProgress();
}

void GameController::ChooseDifficulty(GAME_DIFFICULTY d) {
    // A running game keeps its difficulty, since its records are read and written under that key.
    if (_gameState != GAME_STATES::INTRO) return;
    _difficulty = d;
    // Stored at once, so that the choice is there for the next start to load.
    if (services.prefs) services.prefs->set(player_keys::kDifficulty, static_cast<std::int32_t>(d));
    _gameWithouthHighScore = pref(PLAYER_PREFS_KEYS::GAMES_NO_HIGH_SCORE);
    _highScore = pref(PLAYER_PREFS_KEYS::HI_SCORE);
}

// ---------------------------------------------------------------- the interface-action flag and small hides

void GameController::ReleaseUIActionFlag() {
    _uiAction = false;
}

void GameController::HideReloadInfo() {
    if (auto* t = _reloadInfo.get()) t->gameObject()->setActive(false);
}

void GameController::HideDamageHUD() {
    if (auto* hud = _damageHUD.get()) hud->setActive(false);
}

// ---------------------------------------------------------------- semi-transparent interface mode

void GameController::UpdateSemiTransparentUI(bool _firstRun) {
    // Only a stored 1 means on; any other value means off.
    const bool on = prefLiteral(kSemiUiKey) == 1;
    _semiTransparentUI = on;
    if (_firstRun) {
        if (auto* sw = _onOffUISwitch.get()) sw->sprite = _onOffUISwitchSprites[on ? 1 : 0];
        // With the mode off, the first run leaves the objects as the scene placed them and
        // schedules no release of the flag.
        if (!on) return;
    }
    for (auto& o : _objectsToHideOnSwitch)
        if (engine::GameObject* g = o.get()) g->setActive(!on);
    // Lowers the flag that SemiTransparentUI raised. The delay equals kModeSwitchGuardSeconds, so
    // the two should be changed together.
    invoke(&GameController::ReleaseUIActionFlag, 0.1f);
}

void GameController::SemiTransparentUI() {
    if (_waitingForGuideTap || _uiAction) return;
    // The second tap of a double tap reaches here after its own press cleared the flag.
    const double now = engine().time().unscaledTime;
    // A negative time means no switch yet. After a switch at 12.00 seconds a tap at 12.05 is
    // dropped and one at 12.20 counts. Unscaled time keeps the gap the same at any game speed.
    if (_lastModeSwitchTime >= 0.0 && now - _lastModeSwitchTime < kModeSwitchGuardSeconds) return;
    _lastModeSwitchTime = now;
    _uiAction = true;
    _semiTransparentUI = !_semiTransparentUI;
    // Must be stored before UpdateSemiTransparentUI runs, because that method reads the mode from
    // the store and overwrites the member; the other way round it would apply the old mode again.
    setPrefLiteral(kSemiUiKey, _semiTransparentUI ? 1 : 0);
    if (auto* sw = _onOffUISwitch.get()) sw->sprite = _onOffUISwitchSprites[_semiTransparentUI ? 1 : 0];
    UpdateSemiTransparentUI(false);
    CanUpgrade();
}

} // namespace COM::HALVORIN::QV
