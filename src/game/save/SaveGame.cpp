// Saving from the pause screen, the continue entry of the home screen and the resume routine.
#include "game/save/SaveGame.h"

#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/platform/Files.h"
#include "engine/platform/KeyValueStore.h"
#include "engine/platform/Storage.h"
#include "engine/ui/Widgets.h"
#include "game/combat/CannonController.h"
#include "game/flow/GameController.h"
#include "game/flow/GameFormat.h"
#include "game/waves/MonsterController.h"

#include <chrono>
#include <utility>

namespace COM::HALVORIN::QV {

bool GameController::_savedGameUnreadable = false;
std::string GameController::_savedGameMovedTo;

namespace {

const glm::vec4 kActiveRed{226.f / 255.f, 25.f / 255.f, 25.f / 255.f, 1.f};
const glm::vec4 kSavedGreyRed{137.f / 255.f, 98.f / 255.f, 98.f / 255.f, 1.f};
constexpr float kUnreadableMessageSeconds = 5.f;
constexpr float kReadOnlyMessageSeconds = 10.f;
// Longer than a write held up by another copy of the game for a moment.
constexpr float kStoreBehindSeconds = 3.f;
constexpr const char* kUnreadableSaveTag = "unreadable";
constexpr int kUnreadableSavesKept = 5;

} // namespace

SAVED_DATA CollectSavedData(const GameController& c) {
    SAVED_DATA d;
    d.HP = c._initialHP;
    d.MAX_HP = c._maxHP;
    d.GOLD = c._initialGold;
    d.WAVES = GameController::waves;
    d.DAMAGE = c._currentDamage;
    d.RADIUS = c._currentExplosionRadius;
    d.FIRE_RATE = c._firingRate;
    d.SCORE = GameController::_score;
    d.KILLED = c._killed;
    d.ALL_MONSTERS.reserve(c._allMonsters.size());
    for (const auto& ref : c._allMonsters) {
        const engine::GameObject* o = ref.get();
        const MonsterController* mc = o ? o->getComponent<MonsterController>() : nullptr;
        if (!mc) continue;
        auto m = std::make_shared<SAVED_MONSTER>();
        m->PREFAB_NAME = PrefabNameOf(o->name());
        const glm::vec3 p = o->position();
        m->POSITION_X = p.x;
        m->POSITION_Y = p.y;
        m->POSITION_Z = p.z;
        m->INFO = mc->_info;
        m->CURRENT_MOVE_DURATION = mc->CurrentMoveDuration();
        d.ALL_MONSTERS.push_back(std::move(m));
    }
    return d;
}

void RestoreSavedTotals(GameController& c, const SAVED_DATA& d) {
    c._initialHP = d.HP;
    c._maxHP = d.MAX_HP;
    c._initialGold = d.GOLD;
    GameController::waves = d.WAVES;
    c._currentDamage = d.DAMAGE;
    c._currentExplosionRadius = d.RADIUS;
    c._firingRate = d.FIRE_RATE;
    GameController::_score = d.SCORE;
    c._killed = d.KILLED;
    if (auto* t = c._hpText.get()) t->setText(FormatGeneral(c._initialHP));
    if (auto* t = c._goldText.get()) t->setText(std::to_string(c._initialGold));
    if (auto* i = c._hpProgress.get()) i->fillAmount = d.HP / d.MAX_HP;
    if (auto* t = c._killText.get()) t->setText(std::to_string(c._killed));
    if (auto* t = c._scoreText.get()) t->setText(std::to_string(GameController::_score));
    if (auto* t = c._waveText.get()) t->setText(std::to_string(GameController::waves));
}

std::string GameController::SavedGamePath() const {
    // Without a data folder there is nowhere to keep a game: an empty folder must not mean the root.
    if (services.dataFolder.empty()) return {};
    return SavedGamePathIn(services.dataFolder);
}

void GameController::CheckSavedGame() {
    // After a failed resume the continue entry stays off, also when the unreadable file could not be moved.
    if (!_savedGameUnreadable && !SavedGamePath().empty() && engine::platform::fileExists(SavedGamePath())) {
        if (auto* t = _textContinueMenu.get()) t->color = kActiveRed;
        _canContinue = true;
    } else {
        _canContinue = false;
    }
}

void GameController::ShowStorageNotices() {
    // Said on every visit of the home screen: the player is to know before playing a game worth keeping.
    if (services.dataFolderKeepsNothing) {
        if (auto* t = _reloadInfo.get()) {
            t->setText("Read-only data: nothing will be kept");
            t->gameObject()->setActive(true);
            invoke(&GameController::HideReloadInfo, kReadOnlyMessageSeconds);
        }
        return;
    }
    // The store says this once per process: a reload does not repeat it.
    if (services.prefs && services.prefs->resetNotice()) {
        if (auto* t = _reloadInfo.get()) {
            t->setText("Records could not be read and were reset");
            t->gameObject()->setActive(true);
            invoke(&GameController::HideReloadInfo, kUnreadableMessageSeconds);
        }
    }
    if (!_savedGameUnreadable) return;
    _savedGameUnreadable = false;
    if (auto* t = _reloadInfo.get()) {
        t->setText(_savedGameMovedTo.empty() ? std::string("Saved game could not be read")
                                             : "Saved game could not be read; kept as " + _savedGameMovedTo);
        t->gameObject()->setActive(true);
        invoke(&GameController::HideReloadInfo, kUnreadableMessageSeconds);
    }
}

void GameController::WatchStorage() {
    // Measured on the clock, not in game time: a lock or a slow disk holds for real seconds.
    const bool behind = services.prefs && !services.prefs->readOnly() && services.prefs->pendingCount() > 0;
    const auto now = std::chrono::steady_clock::now();
    if (!behind) {
        _storeBehindSince.reset();
        _storeBehindShown = false;
        return;
    }
    if (!_storeBehindSince) _storeBehindSince = now;
    if (_storeBehindShown || now - *_storeBehindSince < std::chrono::duration<float>(kStoreBehindSeconds))
        return;
    _storeBehindShown = true;
    if (auto* t = _reloadInfo.get()) {
        t->setText("Records cannot be written yet: retrying");
        t->gameObject()->setActive(true);
        invoke(&GameController::HideReloadInfo, kUnreadableMessageSeconds);
    }
}

bool GameController::WriteSavedGame() {
    // A game whose base has fallen is over: continuing it would only end it again.
    if (!(_initialHP > 0.f)) return false;
    const std::string path = SavedGamePath();
    if (path.empty()) {
        engine::log::error("saved game: no data folder; the game cannot be saved");
        return false;
    }
    const SAVED_DATA data = CollectSavedData(*this);
    if (auto st = WriteSavedGameFile(path, data); !st) {
        // Before the rename the previous save is untouched.
        engine::log::error("saved game: cannot write '{}': {}", path, st.error().describe());
        return false;
    }
    setPrefLiteral(player_keys::kSavedDifficulty.data(), static_cast<std::int32_t>(_difficulty));
    return true;
}

void GameController::Save() {
    // A failed write keeps "SAVE" on the label, so the player can try again.
    if (_saved || !WriteSavedGame()) return;
    _saved = true;
    // The label says so once the save is kept: at once where the write itself is durable, after the
    // write-back where the platform keeps the folder elsewhere (a browser). Storage that refuses it puts
    // "SAVE" back (and the player is told why).
    engine::platform::dataFolderChanged([self = Handle<GameController>(this)](const std::string& error) {
        GameController* c = self.get();
        if (!c || c->_gameState != GAME_STATES::PAUSED) return;
        if (!error.empty()) c->_saved = false;
        if (auto* t = c->_saveGameText.get()) {
            t->setText(error.empty() ? "GAME SAVED" : "SAVE");
            t->color = error.empty() ? kSavedGreyRed : kActiveRed;
        }
    });
}

bool GameController::SaveRunInProgress() {
    if (_gameState == GAME_STATES::PAUSED) {
        Save();
        return _saved;
    }
    // Still running (the program is closing, or the tutorial held the game and refused the pause): saved
    // where it stands.
    return _gameState == GAME_STATES::STARTED && WriteSavedGame();
}

engine::Routine GameController::PreparingToStartFromSavedGame() {
    // 1. Camera home and the continue entry's marker.
    const float back = _changeCameraDuration * 3.f;
    if (engine::GameObject* cam = mainCamera()) {
        engine().tweenMove(cam, _originalMainCamPosition, back);
        engine().tweenRotate(cam, engine::math::toEuler(_originalMainCamRotation), back);
    }
    selectMenuArrow(1);
    co_await engine::Wait(back);

    // 2. Reading. Nothing of the controller changes before the whole file has been read and checked.
    const std::string path = SavedGamePath();
    auto read = ReadSavedGameFile(path);
    if (!read) {
        engine::log::error("saved game: cannot read '{}': {}", path, read.error().describe());
        _savedGameMovedTo.clear();
        if (engine::platform::fileExists(path)) {
            // Each unreadable save is kept (the newest few), so a second failure cannot wipe the first.
            const auto aside =
                engine::platform::moveAsideStamped(path, kUnreadableSaveTag, kUnreadableSavesKept);
            if (!aside.empty()) {
                engine::log::warn("saved game: moved the unreadable file to '{}'", aside.string());
                _savedGameMovedTo = aside.filename().string();
            } else {
                engine::log::error("saved game: could not move the unreadable file '{}' aside", path);
            }
        }
        _savedGameUnreadable = true;
        engine().loadScene("GameScene");
        co_return;
    }
    const SAVED_DATA& data = read.value();

    // 3. Totals.
    RestoreSavedTotals(*this, data);

    // 4. The upgrade steps already reached.
    if (_gameUpgrades)
        TrimUpgradeTables(*_gameUpgrades, _currentDamage, _currentExplosionRadius, _firingRate);
    UpdateUpgradeUI();
    CanUpgrade();

    // 5. The authored waves already begun.
    if (_allWaves) TrimAuthoredWaves(*_allWaves, waves);

    // 6. Leaving the home screen.
    setMenuArrowBlink(1, false);
    if (auto* home = _homeUI.get()) home->setActive(false);
    const float fadeDuration = 1.f, fadeStep = 0.1f;
    const float perStep = screenBlurAmount() * (fadeStep / fadeDuration);

    // 7. Blur fade.
    while (screenBlurAmount() > 0.f) {
        setScreenBlur(true, screenBlurAmount() - perStep);
        co_await engine::Wait(fadeStep);
    }

    // 8. Starting.
    setScreenBlur(false, screenBlurAmount());
    if (auto* ui = _ingameUI.get()) ui->setActive(true);
    if (auto* logo = _logo.get()) logo->setActive(false);
    if (auto* help = _helpIcon.get()) help->setActive(false);
    for (const Shared<SAVED_MONSTER>& m : data.ALL_MONSTERS)
        InstantiateMonsterFromSavedData(m);
    _uiAction = false;
    if (auto* info = _reloadInfo.get()) info->setText("Reloading ...");
    _gameState = GAME_STATES::STARTED;
    engine().time().timeScale = _gameSpeed;
    if (std::exchange(_pauseWhenStarted, false)) onApplicationPause(true);
}

void GameController::InstantiateMonsterFromSavedData(Shared<SAVED_MONSTER> _savedMonster) {
    if (!_savedMonster || !_savedMonster->INFO) return;
    engine::GameObject* prefab = nullptr;
    for (const auto& t : _monsterPrefabs)
        if (engine::GameObject* o = t.get(); o && o->name() == _savedMonster->PREFAB_NAME) {
            prefab = o;
            break;
        }
    if (!prefab) return;
    const glm::vec3 position{_savedMonster->POSITION_X, _savedMonster->POSITION_Y, _savedMonster->POSITION_Z};
    engine::GameObject* copy = engine().instantiate(prefab, position, glm::quat(1.f, 0.f, 0.f, 0.f));
    auto* mc = copy->getComponent<MonsterController>();
    if (!mc) {
        engine::log::error("saved game: template '{}' has no MonsterController", prefab->name());
        engine().destroy(copy);
        return;
    }
    // Without a cannon the walk goes to the field's origin, as it does for spawned monsters.
    glm::vec3 target(0.f);
    if (CannonController* cannon = _cannonController.get()) target = cannon->gameObject()->position();
    target.y += mc->_additionalYOffset;
    copy->lookAt(target);
    mc->_info = _savedMonster->INFO;
    mc->Target(target, _savedMonster->CURRENT_MOVE_DURATION);
    mc->MonsterAttack.subscribe(this, &GameController::_controller_MonsterAttack);
    _allMonsters.emplace_back(copy);
}

} // namespace COM::HALVORIN::QV
