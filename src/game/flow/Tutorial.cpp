// The tutorial of the first new game: panels tapped through, one frozen monster to kill, then the rest.
#include "engine/platform/Settings.h"
#include "engine/services/Analytics.h"
#include "engine/services/GameService.h"
#include "game/flow/GameController.h"
#include "game/flow/GameServiceIds.h"
#include "game/waves/MonsterController.h"

#include <string>

namespace COM::HALVORIN::QV {

// Null references are skipped one by one, so the guide still enters its waiting state without a
// monster, root or panel.
void GameController::OpenGuide() {
    if (!_allMonsters.empty())
        if (engine::GameObject* m = _allMonsters.front().get())
            if (auto* mc = m->getComponent<MonsterController>()) mc->PauseForGuide();
    if (engine::GameObject* root = _guideRoot.get()) root->setActive(true);
    if (!_allGuides.empty())
        if (engine::GameObject* p = _allGuides.front().get()) p->setActive(true);
    // The step counts the panels shown so far, which also makes it the index of the next one.
    _guideStep = 1;
    if (!_allMonsters.empty())
        if (engine::GameObject* m = _allMonsters.front().get())
            m->setPosition({3.f, _yMonsterOffset + 1.6f, -34.f});
    _waitingForGuideTap = true;
}

void GameController::GuideNextStep() {
    if (services.analytics)
        services.analytics->designEvent("Tutorial:Step" + std::to_string(_guideStep) + ":Completed");
    // With three panels, the taps at steps 1 and 2 each swap one panel for the next, and the tap
    // at step 3 falls through to end the guide. An empty list ends it on the first tap.
    if (_guideStep < static_cast<int>(_allGuides.size())) {
        if (_guideStep >= 1)
            if (engine::GameObject* prev = _allGuides[static_cast<std::size_t>(_guideStep - 1)].get())
                prev->setActive(false);
        if (engine::GameObject* next = _allGuides[static_cast<std::size_t>(_guideStep)].get())
            next->setActive(true);
        ++_guideStep;
        return;
    }
    if (engine::GameObject* root = _guideRoot.get()) engine().destroy(root);
    // Reached only from the last panel, so a guide left halfway does not store the flag here.
    setPref(PLAYER_PREFS_KEYS::FIRST_RUN, 1);
    _waitingForGuideTap = false;
    _currentFiringRate = _firingRate;
    SubmitAchievement(AchievementNames::DareToStart);
}

void GameController::HowToPlay() {
    // Written before NewGame() so that the new game begins with the flag back at 0.
    setPref(PLAYER_PREFS_KEYS::FIRST_RUN, 0);
    NewGame();
}

} // namespace COM::HALVORIN::QV
