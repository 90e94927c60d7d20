#pragma once
// GameController: the one behaviour that runs a game; the hub every other behaviour meets through.
//
// Index of sections (and the files that implement them):
//   [SECTION] statics ................. flow/GameController.cpp
//   [SECTION] start-up, states, loop .. flow/GameController.cpp
//   [SECTION] camera views ............ flow/CameraViews.cpp
//   [SECTION] tutorial ................ flow/Tutorial.cpp
//   [SECTION] game over, leaderboards . flow/GameOver.cpp
//   [SECTION] waves and spawning ...... waves/Waves.cpp
//   [SECTION] attacks on the base ..... waves/BaseAttack.cpp
//   [SECTION] aiming and firing ....... combat/Aiming.cpp
//   [SECTION] explosions and rewards .. combat/Explosions.cpp
//   [SECTION] upgrades ................ combat/Upgrades.cpp
//   [SECTION] saved game .............. save/SaveGame.cpp
//   [SECTION] rewarded video .......... services/RewardedVideo.cpp
// Each section lists the fields it maintains (in the order the scene sets them), then its operations.
#include "engine/core/Engine.h"
#include "engine/core/Event.h"
#include "engine/physics/Components.h"
#include "game/combat/TerrainPick.h"
#include "game/flow/PlayerSettings.h"
#include "game/records/Records.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
namespace ui {
class Text;
class Image;
} // namespace ui
namespace render {
class Texture;
class Camera;
} // namespace render
namespace input {
class PressGesture;
class ReleaseGesture;
class TransformGesture;
struct GestureEvent;
} // namespace input
namespace platform {
class KeyValueStore;
class ResourceTexts;
class Settings;
class WebLink;
} // namespace platform
namespace services {
class Analytics;
class GameService;
} // namespace services
} // namespace engine

namespace COM::HALVORIN::QV {

class CannonController;
class MonsterController;
class AdsController;
class GAME_OVER_UI_CONTROLLER;
struct SAVED_MONSTER;

// Services the scene hands to the controller (resolved once when the scene is built).
struct GameServices {
    engine::platform::KeyValueStore* prefs = nullptr;
    engine::platform::ResourceTexts* resources = nullptr;
    engine::services::Analytics* analytics = nullptr;
    engine::services::GameService* gameService = nullptr;
    engine::platform::Settings* settings = nullptr;
    engine::platform::WebLink* webLink = nullptr;
    std::string dataFolder;              // the persistent data folder path, as resolved
    bool dataFolderKeepsNothing = false; // the folder cannot be written: nothing of this run is kept
};

class GameController : public engine::Cloneable<GameController, engine::Behaviour> {
public:
    template <class T> using Handle = engine::Ref<T>;
    using Object = engine::Ref<engine::GameObject>;

    // [SECTION] statics ----------------------------------------------------------------------------------
    static int waves;
    static int _score;
    static GAME_STATES _gameState;
    static bool _MY_LOG;
    static int _gameWithouthHighScore;
    static int _highScore;
    static bool _AnalyticsInitialized;
    // The difficulty of the game in progress; on the home screen the player's choice. The per-game records
    // read and written through pref() are this difficulty's.
    static GAME_DIFFICULTY _difficulty;
    // The day the daily challenge plays ("YYYY-MM-DD"); empty: today's, by the UTC calendar (set by --date).
    static std::string _dailyDate;

    // [SECTION] start-up, states, loop (flow/GameController.cpp)
    // --------------------------------------------- What the scene hands over: its objects, the terrain
    // gestures, the services, the screen.
    Handle<CannonController> _cannonController;
    Object _projectileObjectPrefab;
    Object _rotationPivot;
    Object _baseCannon;
    Handle<engine::input::TransformGesture> _transformGestureOnTerrain;
    Handle<engine::input::PressGesture> _pressGestureOnTerrain;
    Handle<engine::input::ReleaseGesture> _releaseGestureOnTerrain;
    Object _explosionPrefab;
    float _offsetFingerTarget = 200.f;
    float _offsetFingerTargetTestedDPI = 401.f;
    float _targetDPI_SetInPlayerSettings = 264.f;
    Object _mainCamera;  // the main camera's scene object
    Object _pauseButton; // the in-game pause control: hidden once the base has fallen
    GameServices services;
    // The screen density and the engine's fixed-density factor, read at start-up.
    float screenDpi = 0.f;
    float fixedDpiFactor = 1.f;

    // The game in progress, read and written by most sections.
    bool _uiAction = false;
    float _initialHP = 0.f;
    int _initialGold = 0;
    float _maxHP = 0.f;
    int _killed = 0;
    std::vector<Object> _allMonsters;
    float _gameSpeed = 1.f;
    // Unscaled time of the last mode switch: a second tap right after it is the same tap bounced.
    double _lastModeSwitchTime = -1.0;

    // The screens and the HUD.
    Handle<engine::ui::Text> _hpText;
    Handle<engine::ui::Text> _goldText;
    Handle<engine::ui::Image> _hpProgress;
    Handle<engine::ui::Text> _scoreText;
    Handle<engine::ui::Text> _waveText;
    Handle<engine::ui::Text> _killText;
    std::vector<Object> _menuArrows;
    float _introCamRotationDuration = 100.f;
    glm::vec3 _originalMainCamPosition{0.f};
    glm::quat _originalMainCamRotation{1.f, 0.f, 0.f, 0.f};
    Object _homeUI;
    Object _ingameUI;
    Object _logo;
    Object _helpIcon;
    Object _pauseUI;
    bool _semiTransparentUI = false;
    std::array<std::shared_ptr<engine::render::Texture>, 2> _onOffUISwitchSprites;
    Handle<engine::ui::Image> _onOffUISwitch;
    std::vector<Object> _objectsToHideOnSwitch;
    float _gameOverRotationCameraDelay = 2.f;

    void start() override;
    void update() override;
    void onApplicationPause(bool paused) override;

    void NewGame();
    // DAILY: the day's game, the same for every player (the seed comes from the UTC date, whatever the
    // run's seed), with its own records and leaderboards; a new game otherwise.
    void Daily();
    // The day's seed (also for scripts and tests).
    static std::uint64_t DailySeed(std::string_view date);
    static std::string TodayUtc();
    // What the waves are drawn from: the game's source, or in a daily challenge a source of the waves alone,
    // so the day's waves are the same whatever each player does.
    engine::Random& waveRandom();
    void Continue();
    void Pause();
    void Resume();
    void Quit();
    void SemiTransparentUI();
    void ReleaseUIActionFlag();
    void Setup();
    void Preload();
    void Intro();
    void UpdateSemiTransparentUI(bool _firstRun);
    void HideReloadInfo();
    void HideDamageHUD();
    engine::Routine PreparingToStart();
    engine::Routine ReloadGame(float _delay);
    static bool NewHiScore();
    // Start-up interstitial rule: more than two games and at most 0.3 advertisements per game.
    static bool ShouldRequestStartupInterstitial(int games, int ads);
    // The finger offset rescaled for the screen; a density of 0 (unknown) uses the tested density.
    static float RescaledFingerOffset(float offset, float dpi, float factor, float testedDpi,
                                      float targetDpi);

    // [SECTION] camera views (flow/CameraViews.cpp)
    // ----------------------------------------------------------
    std::vector<Object> _allCameras;
    int _currentCameraIndex = 0;
    glm::vec3 _changeCamOriginalPosition{0.f};
    glm::quat _changeCamOriginalRotation{1.f, 0.f, 0.f, 0.f};
    float _changeCameraDuration = 0.25f;

    void ChangeCamera();
    void changeCamComplete();
    static float FarClipForView(int view);

    // [SECTION] tutorial (flow/Tutorial.cpp)
    // -------------------------------------------------------------------
    bool _showingGuide = false;
    std::vector<Object> _allGuides;
    int _guideStep = 0;
    bool _waitingForGuideTap = false;
    Object _guideRoot;

    void GuideNextStep();
    void HowToPlay();
    void OpenGuide();

    // [SECTION] game over, leaderboards (flow/GameOver.cpp)
    // ----------------------------------------------------
    Object _gameOverUI;
    bool _showLeaderboardsAfterLogin = false;

    engine::Routine Defeated();
    void Leaderboards();
    void GameServiceLoginComplete(bool _success);
    void GameServiceSubmitScoreComplete(bool _success, std::string _leaderboardName);
    void SubmitAchievementComplete(bool _succes, std::string _message);
    void ShowOurGames();
    // The one kill achievement for a total of kills, none below 50.
    static std::optional<AchievementNames> KillAchievement(int totalKilled);
    // The store's page of the maker's applications, or empty when no store host is configured.
    static std::string OurGamesAddress(const engine::platform::Settings* settings);
    bool IsSignedIn() const;

    // [SECTION] waves and spawning (waves/Waves.cpp)
    // -----------------------------------------------------------
    std::vector<Object> _monsterPrefabs;
    float _yMonsterOffset = 0.2f;
    std::vector<INCOMING_DIRECTION> incomingDirections;
    Shared<WAVES> _allWaves;
    int _wavesIndexFileSeperated = 100;
    float _offset = 6.f;
    int _currentWaveTotalMonsters = 0;
    Object _chestPrefab;
    std::vector<DIRECTION> _directionsToRandom;

    void LoadWaves(int _startWaveIndex);
    void InitializeIncomingDirectionsData();
    void WaveAdvance();
    void NextWave(float _difficultyModifier);
    void InstantiateMonster(DIRECTION _direction, Shared<INFO> _info, int _row, int _col, float _startX,
                            float _startZ, FORMATION_TYPES _formation);
    static glm::vec3 RotatePointAroundPivot(glm::vec3 _point, glm::vec3 _pivot, glm::vec3 _angles);
    void SpawnChest();
    // Raised by NextWave once the wave's monsters are spawned, with the new wave number and the wave played
    // (the HUD's banner and the built-in player's per-wave figures listen).
    engine::Event<int, const WAVE_INFO&> WaveStarted;

    // [SECTION] attacks on the base (waves/BaseAttack.cpp)
    // -----------------------------------------------------
    Object _damageHUD;

    void _controller_MonsterAttack(float _damage);

    // [SECTION] aiming and firing (combat/Aiming.cpp)
    // ----------------------------------------------------------
    Object _targetObjectPrefab;
    bool _isTargeting = false;
    float _maxDistance = 140.f;
    float _yTargetingOffset = 0.1f;
    Object _targetObject;
    int _initialProjectileAngleMin = 40;
    int _initialProjectileAngleMax = 70;
    int _currentRandomProjectileAngle = 45;
    Handle<engine::ui::Image> _reloadProgress;
    Handle<engine::ui::Text> _reloadInfo;
    float _firingRate = 2.f;
    float _currentFiringRate = 0.f;
    bool _canFire = true;
    std::shared_ptr<engine::render::Texture> _canFireTargetTexture;
    std::shared_ptr<engine::render::Texture> _noFireTargetTexture;

    void _pressGestureOnTerrain_Pressed(const engine::input::GestureEvent& e);
    void _releaseGestureOnTerrain_Released(const engine::input::GestureEvent& e);
    void _transformGestureOnTerrain_StateChanged(const engine::input::GestureEvent& e);
    void StartTargeting();
    void MovingTarget();
    void EndTargeting();
    void FireAt(glm::vec3 _target);
    std::optional<TerrainPickResult> PickTerrain(glm::vec2 screen, bool touch);
    void SetMarkerTexture(bool loaded);
    // The latest positions the terrain gestures reported, and whether they came from a finger.
    glm::vec2 _pressPosition{0.f}, _dragPosition{0.f}, _releasePosition{0.f};
    bool _pressIsTouch = false, _dragIsTouch = false, _releaseIsTouch = false;

    // [SECTION] explosions and rewards (combat/Explosions.cpp)
    // -------------------------------------------------
    float _distanceToMultiplierScore = 10.f;
    Object _hitDamageIndicatorPrefab;
    Object _goldCoinPrefab;
    Object _bonusGoldIndicatorPrefab;
    std::vector<Object> _goldCoinsPool;
    Object _goldCoinPoolRoot;
    std::vector<Object> _goldIndicatorsPool;
    Object _goldIndicatorPoolRoot;
    std::vector<Object> _hitIndicatorsPool;
    std::vector<Object> _blastCandidates; // kept between blasts, so a blast allocates nothing
    Object _hitIndicatorPoolRoot;
    Object _bonusHPIndicatorPrefab;

    void _projectileScript_ExplodeAt(glm::vec3 _position, PROJECTILE_INFO _projectileInfo, Object _monster,
                                     glm::vec3 _force);
    void _projectileScript_HitChest(Object _chest);
    void HitIndicator(glm::vec3 _position, int _hit);
    void GoldIndicator(glm::vec3 _position, int _bonusGold);
    void BonusHPIndicator(glm::vec3 _position, int _bonusHP);
    void GenerateGoldCoins(int _numberOfGoldCoins, glm::vec3 _position);

    // [SECTION] upgrades (combat/Upgrades.cpp)
    // -------------------------------------------------------------------
    Handle<engine::ui::Text> _explosionRadiusValue;
    Handle<engine::ui::Text> _explosionRadiusUpgradeCost;
    Handle<engine::ui::Image> _explosionRadiusUpgradeIcon;
    Handle<engine::ui::Text> _fireRateValue;
    Handle<engine::ui::Text> _fireRateUpgradeCost;
    Handle<engine::ui::Image> _fireRateUpgradeIcon;
    Handle<engine::ui::Text> _damageValue;
    Handle<engine::ui::Text> _damageUpgradeCost;
    Handle<engine::ui::Image> _damageUpgradeIcon;
    float _currentExplosionRadius = 0.f;
    float _currentDamage = 1.f;
    Shared<GAME_UPGRADE> _gameUpgrades;
    Object _upgradeDamageHideUIMode;
    Object _upgradeFireRateHideUIMode;
    Object _upgradeRadiusHideUIMode;

    void LoadUpgrades();
    void UpdateUpgradeUI();
    void CanUpgrade();
    void UpgradeDamage();
    void UpgradeFireRate();
    void UpgradeRadius();

    // [SECTION] saved game (save/SaveGame.cpp)
    // -------------------------------------------------------------------
    Handle<engine::ui::Text> _textContinueMenu;
    Handle<engine::ui::Text> _saveGameText;
    bool _saved = false;
    // The application went to the background while a game was being prepared: it pauses (and is saved) the
    // moment it starts, as it would have had it been running.
    bool _pauseWhenStarted = false;
    bool _canContinue = false;

    void CheckSavedGame();
    void Save();
    engine::Routine PreparingToStartFromSavedGame();
    void InstantiateMonsterFromSavedData(Shared<SAVED_MONSTER> _savedMonster);
    std::string SavedGamePath() const;
    // Set when a resume could not read the save (the file is then moved aside and the scene reloaded); a
    // static, so the message survives that reload.
    static bool _savedGameUnreadable;
    static std::string _savedGameMovedTo; // the file name the unreadable save was kept under, if it moved
    // Start-up calls it after CheckSavedGame: shows for 5 s on the message line that the records were reset
    // (once per process, when the store had to start afresh) or that the saved game could not be read.
    void ShowStorageNotices();
    // The application closes or goes to the background: a game in progress (running or paused) is saved as
    // the pause screen's Save does; a game that is over, or none, is not. Returns true when a save was
    // written.
    bool SaveRunInProgress();
    // What both saves write: the file (atomically) and the difficulty it was played at; false when the
    // game is over or the write failed.
    bool WriteSavedGame();
    // The home screen's difficulty choice: stored, and its records read as start-up reads them.
    void ChooseDifficulty(GAME_DIFFICULTY d);

    // [SECTION] rewarded video (services/RewardedVideo.cpp)
    // ----------------------------------------------------
    Handle<engine::ui::Text> _textAdsMenu;
    Handle<AdsController> _adsController;
    int _maxAdsANewGame = 1;

    void WatchRewardAds();
    void _adsController_rewarded(std::string type, double amount);
    // A reward amount as whole gold: the fraction dropped, clamped into the int range (NaN gives 0).
    static int RewardGold(double amount);

    // Helpers shared by several sections.
    engine::GameObject* mainCamera() const { return _mainCamera.get(); }
    engine::render::Camera* mainCameraComponent() const;
    std::int32_t pref(PLAYER_PREFS_KEYS key) const;
    void setPref(PLAYER_PREFS_KEYS key, std::int32_t value);
    // Counters and bests go to the store as what they are, so they merge with a file read late.
    void addPref(PLAYER_PREFS_KEYS key, std::int32_t delta);
    // Records the store has not been able to write for a few seconds (a held file, a full disk): the player
    // hears it once per outage on the message line, rather than only the log at the end.
    void WatchStorage();
    std::optional<std::chrono::steady_clock::time_point> _storeBehindSince;
    bool _storeBehindShown = false;
    // The game-over routine's records and submissions; the bests as they were before this game.
    void StoreGameRecords(int& bestKilled, int& bestWaves);
    std::uint64_t _prefsGeneration = 0; // the store's generation when start-up read the records
    void raisePref(PLAYER_PREFS_KEYS key, std::int32_t value);
    std::int32_t prefLiteral(const char* key) const;
    void setPrefLiteral(const char* key, std::int32_t value);
    void setScreenBlur(bool enabled, float amount);
    float screenBlurAmount() const;
    void selectMenuArrow(int index); // shows one home-screen marker, hides the rest, blinks the chosen one
    void setMenuArrowBlink(int index, bool on);
    // Submissions to the game service, completed by SubmitAchievementComplete /
    // GameServiceSubmitScoreComplete.
    void SubmitAchievement(AchievementNames name);
    void SubmitScore(LeaderboardNames board, std::int64_t score);

private:
    std::vector<engine::physics::Hit> pickHits_;
};

} // namespace COM::HALVORIN::QV
