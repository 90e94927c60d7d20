// The game-over sequence (laughs, records, submissions, the screen), the home screen's leaderboards entry,
// the game-service completions and the store link. The screen itself: GAME_OVER_UI_CONTROLLER.cpp.
#include "engine/core/Log.h"
#include "engine/platform/KeyValueStore.h"
#include "engine/platform/SettingKeys.h"
#include "engine/platform/Settings.h"
#include "engine/platform/WebLink.h"
#include "engine/services/GameService.h"
#include "engine/ui/Widgets.h"
#include "game/flow/GAME_OVER_UI_CONTROLLER.h"
#include "game/flow/GameController.h"
#include "game/records/Arithmetic.h"
#include "game/waves/MonsterController.h"

#include <fmt/format.h>

#include <limits>

namespace COM::HALVORIN::QV {

// ---------------------------------------------------------------- the game-over routine

bool GameController::IsSignedIn() const {
    return services.gameService && services.gameService->isSignedIn();
}

std::optional<AchievementNames> GameController::KillAchievement(int totalKilled) {
    if (totalKilled >= 5000) return AchievementNames::Killed5000Zombies;
    if (totalKilled >= 3000) return AchievementNames::Killed3000Zombies;
    if (totalKilled >= 1000) return AchievementNames::Killed1000Zombies;
    if (totalKilled >= 500) return AchievementNames::Killed500Zombies;
    if (totalKilled >= 100) return AchievementNames::Killed100Zombies;
    if (totalKilled >= 50) return AchievementNames::Killed50Zombies;
    return std::nullopt;
}

void GameController::StoreGameRecords(int& bestKilled, int& bestWaves) {
    // A store that could only be read after start-up: its high score is the one this game played against.
    if (services.prefs && services.prefs->generation() != _prefsGeneration) {
        _prefsGeneration = services.prefs->generation();
        _highScore = pref(PLAYER_PREFS_KEYS::HI_SCORE);
        _gameWithouthHighScore = pref(PLAYER_PREFS_KEYS::GAMES_NO_HIGH_SCORE);
    }
    bestKilled = pref(PLAYER_PREFS_KEYS::BEST_KILLED);
    bestWaves = pref(PLAYER_PREFS_KEYS::BEST_WAVES);

    // High score, against the value read at start-up. The store counts the game against the high score it
    // holds when it writes (the same one, unless the file could not be read at start-up).
    if (services.prefs)
        services.prefs->countUnlessBeaten(RecordKey(PLAYER_PREFS_KEYS::GAMES_NO_HIGH_SCORE, _difficulty),
                                          RecordKey(PLAYER_PREFS_KEYS::HI_SCORE, _difficulty), _score);
    if (_score > _highScore) {
        raisePref(PLAYER_PREFS_KEYS::HI_SCORE, _score);
        _gameWithouthHighScore = 0;
        if (IsSignedIn()) SubmitScore(LeaderboardNames::HighScore, _score);
    } else {
        _gameWithouthHighScore = SaturatingAdd(_gameWithouthHighScore, 1);
    }

    // Best kills and best waves.
    if (_killed > bestKilled) {
        raisePref(PLAYER_PREFS_KEYS::BEST_KILLED, _killed);
        if (IsSignedIn()) SubmitScore(LeaderboardNames::MostKilled, _killed);
    }
    if (waves > bestWaves) {
        raisePref(PLAYER_PREFS_KEYS::BEST_WAVES, waves);
        if (IsSignedIn()) SubmitScore(LeaderboardNames::BestWaves, waves);
    }

    // Total kills, and the one kill achievement that applies (submitted whether or not the player is signed
    // in).
    const int total = SaturatingAdd(pref(PLAYER_PREFS_KEYS::TOTAL_KILLED_COUNT), _killed);
    addPref(PLAYER_PREFS_KEYS::TOTAL_KILLED_COUNT, _killed);
    if (const auto achievement = KillAchievement(total)) SubmitAchievement(*achievement);
}

engine::Routine GameController::Defeated() {
    // The records first, in the step the base falls: a player who leaves during the laughs or before the
    // screen keeps them, and they are kept once (a game that is over is never saved to be continued).
    int bestKilled = 0, bestWaves = 0;
    StoreGameRecords(bestKilled, bestWaves);

    // The survivors laugh one after another; the list is read afresh each step.
    for (std::size_t i = 0; i < _allMonsters.size(); ++i) {
        engine::GameObject* monster = _allMonsters[i].get();
        if (!monster) continue;
        if (auto* mc = monster->getComponent<MonsterController>()) mc->Play("laugh", true);
        co_await engine::Wait(0.2f);
    }

    // A moment on the fallen base before the screen.
    co_await engine::Wait(2.f);

    // The screen: this game beside the bests as they were before it.
    if (engine::GameObject* ui = _ingameUI.get()) ui->setActive(false);
    if (engine::GameObject* ui = _pauseUI.get()) ui->setActive(false);
    setScreenBlur(true, 1.f);
    if (engine::GameObject* ui = _gameOverUI.get()) ui->setActive(true);
    if (engine::GameObject* ui = _gameOverUI.get())
        if (auto* screen = ui->getComponent<GAME_OVER_UI_CONTROLLER>())
            screen->Setup(_score, _highScore, _killed, bestKilled, waves, bestWaves);
}

// ---------------------------------------------------------------- leaderboards and sign-in

void GameController::Leaderboards() {
    // Like NewGame and Continue: a tap that lands while a game starts finds its flag already cleared.
    if (_uiAction || _gameState != GAME_STATES::INTRO) return;
    _uiAction = true;
    selectMenuArrow(3);
    engine::services::GameService* service = services.gameService;
    if (!service) return;
    if (service->isSignedIn()) {
        service->showLeaderboards();
        return;
    }
    _showLeaderboardsAfterLogin = true;
    engine::Ref<GameController> self(this);
    service->signIn([self](bool ok) {
        if (GameController* c = self.get()) c->GameServiceLoginComplete(ok);
    });
}

void GameController::GameServiceLoginComplete(bool _success) {
    if (!_success) {
        if (engine::ui::Text* info = _reloadInfo.get()) {
            info->setText("Game Service Authentication failed");
            info->gameObject()->setActive(true);
        }
        invoke(&GameController::HideReloadInfo, 5.f);
        setMenuArrowBlink(3, false);
        return;
    }
    if (_showLeaderboardsAfterLogin && services.gameService) services.gameService->showLeaderboards();
}

void GameController::GameServiceSubmitScoreComplete(bool _success, std::string _leaderboardName) {
    engine::log::info("Submit score for {} result {}", _leaderboardName, _success ? "True" : "False");
}

void GameController::SubmitAchievementComplete(bool, std::string) {}

// ---------------------------------------------------------------- the store link

std::string GameController::OurGamesAddress(const engine::platform::Settings* settings) {
    namespace keys = engine::platform::setting_keys;
    const std::string host = settings ? settings->text(keys::kStoreHost) : std::string();
    if (host.empty()) return {};
    const std::string developer = settings->text(keys::kStoreDeveloperId);
    return fmt::format("https://{}/store/apps/dev?id={}", host,
                       engine::platform::encodeQueryValue(developer));
}

void GameController::ShowOurGames() {
    const std::string address = OurGamesAddress(services.settings);
    if (address.empty()) {
        engine::log::warn("no store host is configured; the store page cannot be opened");
        return;
    }
    if (services.webLink) services.webLink->open(address);
}

} // namespace COM::HALVORIN::QV
