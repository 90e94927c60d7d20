// The game-over sequence (laughs, records, submissions, the screen), the home screen's leaderboards entry,
// the game-service completions and the store link. The screen itself: GAME_OVER_UI_CONTROLLER.cpp.
#include "engine/core/Log.h"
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

engine::Routine GameController::Defeated() {
    // 1. The survivors laugh one after another; the list is read afresh each step.
    for (std::size_t i = 0; i < _allMonsters.size(); ++i) {
        engine::GameObject* monster = _allMonsters[i].get();
        if (!monster) continue;
        if (auto* mc = monster->getComponent<MonsterController>()) mc->Play("laugh", true);
        co_await engine::Wait(0.2f);
    }

    // 2. High score, against the value read at start-up.
    if (_score > _highScore) {
        setPref(PLAYER_PREFS_KEYS::HI_SCORE, _score);
        _gameWithouthHighScore = 0;
        setPref(PLAYER_PREFS_KEYS::GAMES_NO_HIGH_SCORE, _gameWithouthHighScore);
        if (IsSignedIn()) SubmitScore(LeaderboardNames::HighScore, _score);
    } else {
        _gameWithouthHighScore = SaturatingAdd(_gameWithouthHighScore, 1);
        setPref(PLAYER_PREFS_KEYS::GAMES_NO_HIGH_SCORE, _gameWithouthHighScore);
    }

    // 3. A moment on the fallen base before the screen.
    co_await engine::Wait(2.f);

    // 4. The screen. Everything from here on runs in this one step, so no reload can come between the screen
    // and the records it shows.
    if (engine::GameObject* ui = _ingameUI.get()) ui->setActive(false);
    if (engine::GameObject* ui = _pauseUI.get()) ui->setActive(false);
    setScreenBlur(true, 1.f);
    if (engine::GameObject* ui = _gameOverUI.get()) ui->setActive(true);

    // 5. Best kills.
    const int bestKilled = pref(PLAYER_PREFS_KEYS::BEST_KILLED);
    if (_killed > bestKilled) {
        setPref(PLAYER_PREFS_KEYS::BEST_KILLED, _killed);
        if (IsSignedIn()) SubmitScore(LeaderboardNames::MostKilled, _killed);
    }

    // 6. Best waves.
    const int bestWaves = pref(PLAYER_PREFS_KEYS::BEST_WAVES);
    if (waves > bestWaves) {
        setPref(PLAYER_PREFS_KEYS::BEST_WAVES, waves);
        if (IsSignedIn()) SubmitScore(LeaderboardNames::BestWaves, waves);
    }

    // 7. This game beside the bests as they were before it.
    if (engine::GameObject* ui = _gameOverUI.get())
        if (auto* screen = ui->getComponent<GAME_OVER_UI_CONTROLLER>())
            screen->Setup(_score, _highScore, _killed, bestKilled, waves, bestWaves);

    // 8. Total kills.
    const int total = SaturatingAdd(pref(PLAYER_PREFS_KEYS::TOTAL_KILLED_COUNT), _killed);
    setPref(PLAYER_PREFS_KEYS::TOTAL_KILLED_COUNT, total);

    // 9. The one kill achievement that applies; submitted whether or not the player is signed in.
    if (const auto achievement = KillAchievement(total)) SubmitAchievement(*achievement);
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
