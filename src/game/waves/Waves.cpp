// Wave progression: the authored wave table, when the next wave starts, which wave it is, and turning its
// formation units into monsters on the field; the bonus chest and the wave-progress reports.
#include "game/flow/GameController.h"

#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/platform/ResourceTexts.h"
#include "engine/render/Components.h"
#include "engine/services/Analytics.h"
#include "engine/ui/Widgets.h"
#include "game/combat/CannonController.h"
#include "game/destruction/MyExplodableV2.h"
#include "game/difficulty/DIFFICULTY_CONTROLLER.h"
#include "game/flow/GameFormat.h"
#include "game/presentation/LOGS.h"
#include "game/records/Arithmetic.h"
#include "game/records/EnumNames.h"
#include "game/records/ResourceReaders.h"
#include "game/waves/MonsterController.h"
#include "game/waves/WaveUnits.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>

namespace COM::HALVORIN::QV {

namespace {

using MT = MONSTER_TYPES;

// The templates a class is drawn from, in draw order.
std::span<const MT> candidatesOf(CLASSES type) {
    // The arrays are static, so the returned span stays valid after the call. Their order is part
    // of the draw: InstantiateMonster picks by random index, so reordering or adding entries
    // changes which monster a given random number yields.
    static constexpr MT grunt[] = {MT::MONSTER_01, MT::MONSTER_03, MT::MONSTER_04, MT::MONSTER_01_GRUNT};
    static constexpr MT warrior[] = {MT::MONSTER_02, MT::MONSTER_05, MT::MONSTER_02_WARRIOR};
    static constexpr MT archer[] = {MT::MONSTER_03_ARCHER, MT::MONSTER_04_MAGE};
    static constexpr MT king[] = {MT::MONSTER_05_KING};
    static constexpr MT dragon[] = {MT::MONSTER_06};
    switch (type) {
    case CLASSES::GRUNT:
        return grunt;
    case CLASSES::WARRIROR:
        return warrior;
    case CLASSES::ARCHER:
        return archer;
    case CLASSES::KING:
        return king;
    case CLASSES::DRAGON:
        return dragon;
    }
    // A class value outside the cases gives an empty span. Callers test for that before drawing,
    // since an empty range has no index to draw.
    return {};
}

bool isSpawnSide(DIRECTION d) {
    return d == DIRECTION::UP || d == DIRECTION::LEFT || d == DIRECTION::RIGHT;
}

// The free slots of a formation grid, in ascending order, without listing them: a grid from a wave file may
// be very large while it holds only a few groups.
class FreeSlots {
public:
    // Slots are numbered 0 to total - 1. Only the taken ones are stored, kept sorted, so memory
    // and time grow with the number of groups and not with the size of the grid.
    explicit FreeSlots(std::int64_t total) : total_(total) {}
    std::int64_t count() const { return total_ - static_cast<std::int64_t>(taken_.size()); }
    // The range test comes first because a group's position is read from data and may lie outside
    // the grid. The binary search relies on take() keeping the list sorted.
    bool isFree(std::int64_t slot) const {
        return slot >= 0 && slot < total_ && !std::binary_search(taken_.begin(), taken_.end(), slot);
    }
    // The free slot at `index` of the ascending list of free slots.
    std::int64_t at(std::int64_t index) const {
        // Each taken slot at or below the candidate pushes it up by one. With 1, 2 and 5 taken,
        // index 2 goes 2, 3, 4 and stops at 5, giving 4, the third of the free slots 0, 3, 4, 6.
        // The index must be at least 0 and below count().
        std::int64_t slot = index;
        for (std::int64_t t : taken_) {
            if (t > slot) break;
            ++slot;
        }
        return slot;
    }
    void take(std::int64_t slot) {
        // Inserting at the upper bound keeps the ascending order that isFree() and at() need. The
        // slot must be free: a duplicate would make count() one too low.
        taken_.insert(std::upper_bound(taken_.begin(), taken_.end(), slot), slot);
    }

private:
    std::int64_t total_;
    std::vector<std::int64_t> taken_;
};

// Moves x along +X in steps until it is past minX. Far-off points (only from absurd grids) jump most of the
// way first, so the correction always ends.
float CorrectX(float x, float minX, float step) {
    // A step that is zero, negative or NaN could never bring x past minX, so x is returned as it
    // came.
    if (!(step > 0.f)) return x;
    // The jump leaves about 32 steps for the loop. With minX 0 and step 11.5, x = -1150 is 100
    // steps away, jumps 68 of them to -368, and the loop then ends at 11.5. Without it, a huge x
    // could absorb the small step in float rounding and never change.
    if (x < minX - 64.f * step) x += std::floor((minX - x) / step - 32.f) * step;
    // A point exactly on minX also moves, so the result lies strictly beyond it: with minX 0 and
    // step 11.5, x = -20 becomes -8.5 and then 3.
    while (x <= minX)
        x += step;
    return x;
}

} // namespace

// NextWave relies on these checks for its arithmetic: positive columns for the slot division, a
// slot count that fits an int for the random draw, no more groups than slots, and a side that can
// index the spawn areas.
std::optional<std::string> WaveUnitProblem(const WAVE_UNIT& unit, std::size_t spawnAreas) {
    if (unit.formationRows <= 0 || unit.formationCols <= 0)
        return fmt::format("a grid of {} x {} has no slots", unit.formationRows, unit.formationCols);
    // The product is taken in 64 bits, since two large int factors would overflow before the limit
    // below could reject them.
    const std::int64_t slots =
        static_cast<std::int64_t>(unit.formationRows) * static_cast<std::int64_t>(unit.formationCols);
    if (slots > std::numeric_limits<std::int32_t>::max())
        return fmt::format("a grid of {} x {} is too large", unit.formationRows, unit.formationCols);
    // Each group takes at most one slot, so this guarantees that a free one is left whenever
    // NextWave has to draw a replacement.
    if (static_cast<std::int64_t>(unit.groups.size()) > slots)
        return fmt::format("{} groups do not fit {} slots", unit.groups.size(), slots);
    // RANDOM passes because NextWave replaces it with a real side before using it as an index.
    if (unit.direction != DIRECTION::RANDOM && !isSpawnSide(unit.direction))
        return fmt::format("side {} has no spawn area", toString(unit.direction));
    if (spawnAreas < 3) return std::string("the spawn areas are not set up");
    return std::nullopt;
}

// Appends one file of authored waves to the queue that NextWave consumes from the front. Each
// failure only logs and returns, leaving the queue as it was; once it is empty, NextWave generates
// waves instead.
void GameController::LoadWaves(int _startWaveIndex) {
    if (!_allWaves) _allWaves = std::make_shared<WAVES>();
    // Integer division picks the file, and file numbers start at 1. If _wavesIndexFileSeperated
    // were 20, index 19 would give waves1 and index 45 would give waves3. The divisor must not be
    // zero.
    const int file = _startWaveIndex / _wavesIndexFileSeperated + 1;
    const std::string name = fmt::format("waves{}", file);
    if (!services.resources) {
        engine::log::error("{}: no resource texts; every wave is generated", name);
        return;
    }
    const auto text = services.resources->load(name);
    if (!text.ok()) {
        engine::log::error("{}; every wave is generated", text.error());
        return;
    }
    const Shared<WAVES> read = ReadWaves(text.value(), name);
    if (read->waves.empty()) {
        engine::log::warn("{}: no authored waves; every wave is generated", name);
        return;
    }
    _allWaves->waves.insert(_allWaves->waves.end(), read->waves.begin(), read->waves.end());
}

void GameController::InitializeIncomingDirectionsData() {
    // The order of the entries matters: NextWave and InstantiateMonster index this list with the
    // numeric value of DIRECTION, so each entry must sit at its own direction's value.
    incomingDirections = {
        INCOMING_DIRECTION{DIRECTION::UP, 26.f, 30.5f, -44.f, 48.f},
        INCOMING_DIRECTION{DIRECTION::LEFT, 0.f, 23.f, -48.f, -45.f},
        INCOMING_DIRECTION{DIRECTION::RIGHT, 0.f, 23.f, 45.f, 48.f},
    };
}

void GameController::WaveAdvance() {
    // Refilled on each call, so when two waves start below they draw their random sides from the
    // same pool.
    _directionsToRandom = {DIRECTION::UP, DIRECTION::LEFT, DIRECTION::RIGHT};
    if (_currentWaveTotalMonsters > 3) {
        // Survivors of earlier waves count too. With a total of 10, the next wave comes at 3 or
        // fewer monsters left up to wave 40, and at 5 or fewer after that. Totals of 3 or less
        // wait for an empty field instead.
        const int threshold = waves <= 40 ? _currentWaveTotalMonsters / 3 : _currentWaveTotalMonsters / 2;
        if (static_cast<std::int64_t>(_allMonsters.size()) > threshold) return;
        // Reset before NextWave, which adds the monsters it places. A second wave started below
        // adds to the same total, so the next threshold covers both.
        _currentWaveTotalMonsters = 0;
        NextWave(1.f);
        engine::Random& rng = waveRandom();
        // NextWave has already raised the wave number, so this tests the wave just started: going
        // from 10 to 11 can bring 12 along at once. The integer range excludes its upper end, so
        // the chance is one in two.
        if (waves >= 11 && waves <= 20) {
            if (rng.range(0, 2) == 0) NextWave(0.2f);
        } else if (waves >= 21) {
            if (rng.range(0, 2) == 0) NextWave(0.35f);
        }
    } else if (_allMonsters.empty()) {
        _currentWaveTotalMonsters = 0;
        NextWave(1.f);
    }
}

void GameController::NextWave(float _difficultyModifier) {
    // The number goes up before anything else, so the level, the early-wave placement, the chest
    // and the reports below all use the new wave's number.
    waves = SaturatingAdd(waves, 1);
    if (auto* t = _waveText.get()) t->setText(std::to_string(waves));

    Shared<WAVE_INFO> wave;
    if (_allWaves && !_allWaves->waves.empty()) {
        // The shared pointer is copied before the entry is erased, which keeps the wave alive. A
        // null entry is used up as well and replaced by a generated wave.
        wave = _allWaves->waves.front();
        _allWaves->waves.erase(_allWaves->waves.begin());
    }
    if (!wave) {
        WaveContext context;
        context.gameWithouthHighScore = _gameWithouthHighScore;
        context.newHiScore = NewHiScore();
        context.debugLine = [](const std::string& line) {
            if (_MY_LOG) LOGS::AddLog(line);
        };
        // The modifier only affects generated waves; authored ones ignore it. A second wave
        // numbered 16 with modifier 0.2 gets level 3, from 3.2 cut down.
        const int level = TruncToInt(static_cast<float>(waves) * _difficultyModifier);
        wave = DIFFICULTY_CONTROLLER::GenerateWave(level, context, waveRandom());
    }
    if (_MY_LOG) LOGS::AddLog(fmt::format("Next Wave, Monster Count: {}", wave->units.size()));

    engine::Random& rng = waveRandom();
    for (std::size_t u = 0; u < wave->units.size(); ++u) {
        const WAVE_UNIT* unit = wave->units[u].get();
        if (!unit || unit->groups.empty()) continue; // nothing to spawn
        if (const auto problem = WaveUnitProblem(*unit, incomingDirections.size())) {
            engine::log::warn("wave {} unit {}: {}; the unit is skipped", waves, u, *problem);
            continue;
        }
        const std::int64_t slots =
            static_cast<std::int64_t>(unit->formationRows) * static_cast<std::int64_t>(unit->formationCols);

        // 1. free slots; 2. the side
        FreeSlots free(slots);
        int side = static_cast<int>(unit->direction);
        if (unit->direction == DIRECTION::RANDOM) {
            if (!_directionsToRandom.empty()) {
                // Sides are drawn without replacement, so up to three RANDOM units from a full
                // pool come from different sides. Units with a fixed side do not remove it from
                // the pool, and once the pool is empty sides may repeat.
                const int i = rng.range(0, static_cast<int>(_directionsToRandom.size()));
                side = static_cast<int>(_directionsToRandom[static_cast<std::size_t>(i)]);
                _directionsToRandom.erase(_directionsToRandom.begin() + i);
            } else {
                side = rng.range(0, static_cast<int>(incomingDirections.size()));
            }
        }
        // 3. the start point; 4. fixed inner points during the first three waves
        const INCOMING_DIRECTION& area = incomingDirections[static_cast<std::size_t>(side)];
        // Both coordinates are drawn even when the first waves overwrite them, so the number of
        // random draws here does not depend on the wave number.
        float startX = rng.range(area.minX, area.maxX);
        float startZ = rng.range(area.minZ, area.maxZ);
        if (waves <= 3) {
            switch (area.direction) {
            case DIRECTION::UP:
                // Only X is fixed for this side; Z keeps its random value.
                startX = area.minX;
                break;
            case DIRECTION::LEFT:
                startX = area.minX + (area.maxX - area.minX) / 3.f;
                startZ = area.maxZ;
                break;
            case DIRECTION::RIGHT:
                startX = area.minX + (area.maxX - area.minX) / 3.f;
                startZ = area.minZ;
                break;
            default:
                break;
            }
        }
        // 5. the groups
        for (std::size_t g = 0; g < unit->groups.size(); ++g) {
            const UNIT_GROUP* group = unit->groups[g].get();
            // Checked before a slot is taken, so a skipped group does not use up a place in the
            // grid.
            if (!group || !group->info || candidatesOf(group->info->type).empty()) {
                engine::log::warn("wave {} unit {} group {}: class {} has no monster; the group is skipped",
                                  waves, u, g,
                                  group && group->info ? toString(group->info->type) : std::string("(none)"));
                continue;
            }
            std::int64_t slot = group->position;
            // A requested position that is outside the grid or already taken is swapped for a
            // random free one. Groups are handled in order, so an earlier replacement can occupy
            // the slot a later group asks for.
            if (!free.isFree(slot)) slot = free.at(rng.range(0, static_cast<int>(free.count())));
            free.take(slot);
            // Slots run row by row: with 4 columns, slot 6 is row 1, column 2.
            const int row = static_cast<int>(slot / unit->formationCols);
            const int col = static_cast<int>(slot % unit->formationCols);
            const std::size_t before = _allMonsters.size();
            InstantiateMonster(static_cast<DIRECTION>(side), group->info, row, col, startX, startZ,
                               unit->formation);
            // Counted from the growth of the list, because InstantiateMonster may return without
            // making a monster. Counting groups instead would raise the threshold in WaveAdvance
            // for monsters that never existed.
            _currentWaveTotalMonsters += static_cast<int>(_allMonsters.size() - before);
        }
    }

    if (waves % 15 == 0) SpawnChest();
    // Raised after the monsters are placed and counted, so subscribers see the field with the new
    // wave on it.
    WaveStarted.raise(waves, *wave);
    if (waves % 10 == 0) {
        if (services.analytics) services.analytics->designEvent(fmt::format("ReachedLevel:{}", waves));
        // Not every tenth wave has an achievement: 60, 70, 90 and those above 100 only send the
        // analytics event.
        switch (waves) {
        case 10:
            SubmitAchievement(AchievementNames::ReachedLevel10);
            break;
        case 20:
            SubmitAchievement(AchievementNames::ReachedLevel20);
            break;
        case 30:
            SubmitAchievement(AchievementNames::ReachedLevel30);
            break;
        case 40:
            SubmitAchievement(AchievementNames::ReachedLevel40);
            break;
        case 50:
            SubmitAchievement(AchievementNames::ReachedLevel50);
            break;
        case 80:
            SubmitAchievement(AchievementNames::ReachedLevel80);
            break;
        case 100:
            SubmitAchievement(AchievementNames::ReachedLevel100);
            break;
        default:
            break;
        }
    }
    if (waves % 20 == 0 && services.analytics)
        services.analytics->designEvent(
            fmt::format("HPLeft:AtLevel{}:HP{}", waves, FormatGeneral(_initialHP)));
}

void GameController::InstantiateMonster(DIRECTION _direction, Shared<INFO> _info, int _row, int _col,
                                        float _startX, float _startZ, FORMATION_TYPES _formation) {
    // _info is this function's own copy of the pointer, so pointing it at a new record further
    // down leaves the wave's group unchanged.
    if (!_info) return;
    const std::span<const MT> candidates = candidatesOf(_info->type);
    if (candidates.empty()) {
        engine::log::warn("no monster template for class {}", toString(_info->type));
        return;
    }
    engine::Engine& e = engine();
    // 1. the template
    const MT pick =
        candidates[static_cast<std::size_t>(waveRandom().range(0, static_cast<int>(candidates.size())))];
    // The enum value is the index into _monsterPrefabs, so that list must follow the order of
    // MONSTER_TYPES. A short list or an empty entry ends in the warning below.
    const auto index = static_cast<std::size_t>(pick);
    engine::GameObject* tmpl = index < _monsterPrefabs.size() ? _monsterPrefabs[index].get() : nullptr;
    const MonsterController* tmplController = tmpl ? tmpl->getComponent<MonsterController>() : nullptr;
    if (!tmplController) {
        engine::log::warn("monster template {} is missing; no monster is made", nameOf(pick));
        return;
    }

    // 3. the grid point; 4. placement by side
    const float o = _offset;
    // Read from the template because the monster does not exist yet, and its position is needed to
    // create it.
    const float yOffset = tmplController->_additionalYOffset;
    const float h = _yMonsterOffset + yOffset;
    // Rows extend along X and columns along Z from the start point. For the two side areas the
    // quarter turn below swaps these axes, except in a COL formation; the pivot has the same
    // height, so only X and Z change.
    glm::vec3 p(_startX + static_cast<float>(_row) * o, h, _startZ + static_cast<float>(_col) * o);
    const bool sideways = _direction == DIRECTION::LEFT || _direction == DIRECTION::RIGHT;
    if (sideways && _formation != FORMATION_TYPES::COL)
        p = RotatePointAroundPivot(p, glm::vec3(_startX, h, _startZ),
                                   glm::vec3(0.f, _direction == DIRECTION::LEFT ? 90.f : -90.f, 0.f));
    // 5. keep every monster in front of the base line
    if (incomingDirections.size() > static_cast<std::size_t>(DIRECTION::LEFT)) {
        const INCOMING_DIRECTION& left = incomingDirections[static_cast<std::size_t>(DIRECTION::LEFT)];
        // The left area's bounds serve monsters from all sides. Turned or large grids can reach
        // behind its minX, and those monsters move forward in steps of half that area's width.
        p.x = CorrectX(p.x, left.minX, (left.maxX - left.minX) / 2.f);
    }
    // 6. the target point, and facing it
    glm::vec3 target(0.f);
    // Without a cannon the target stays at the origin, so the monster still has somewhere to walk.
    if (CannonController* cannon = _cannonController.get()) target = cannon->gameObject()->position();
    target.y += yOffset;

    engine::GameObject* monster = e.instantiate(tmpl, p, engine::math::lookRotation(target - p));
    // 2. boss kings are larger and tinted
    if (_info->KING_SIZE && _info->type == CLASSES::KING) {
        monster->setLocalScale(monster->localScale() * 1.5f);
        if (auto* explodable = monster->getComponent<MyExplodableV2>())
            if (auto* body = explodable->explodableSkinMeshRenderer.get())
                body->instanceMaterial()->colour = glm::vec4(1.f, 0.f, 1.f, 1.f);
    }
    // 7. the monster's record (on top of the wave's numbers: the difficulty's factors, on a copy so a
    // record shared by two groups is not scaled twice), its walk and its attacks
    if (_difficulty != GAME_DIFFICULTY::NORMAL) {
        // Must happen before the record is handed to the controller, which reads its walk time,
        // range, hit points and damage from it.
        _info = std::make_shared<INFO>(*_info);
        ApplyDifficulty(*_info, _difficulty);
    }
    auto* controller = monster->getComponent<MonsterController>();
    // Set before Target(), which changes the walk time in this record. The 0 passed there means no
    // time has been walked yet, so the full walk time remains.
    controller->_info = _info;
    controller->Target(target, 0.f);
    // Connects the monster's attack, raised once a second while it is in range, to the base's loss
    // of hit points.
    controller->MonsterAttack.subscribe(this, &GameController::_controller_MonsterAttack);
    // This list decides when WaveAdvance starts the next wave, and NextWave measures its growth,
    // so a monster is added only once it is fully set up.
    _allMonsters.emplace_back(monster);
}

glm::vec3 GameController::RotatePointAroundPivot(glm::vec3 _point, glm::vec3 _pivot, glm::vec3 _angles) {
    // Moves the pivot to the origin, turns the point and moves it back. A point on the pivot stays
    // put, so the slot at row 0, column 0 keeps the start point on every side.
    return engine::math::fromEuler(_angles) * (_point - _pivot) + _pivot;
}

void GameController::SpawnChest() {
    engine::GameObject* tmpl = _chestPrefab.get();
    if (!tmpl) return;
    engine::Random& rng = waveRandom();
    // Whole-number draws without the upper end: x from 10 to 19, z from -30 to 29, and the angle
    // from 0 to 359 degrees.
    const int x = rng.range(10, 20);
    const int z = rng.range(-30, 30);
    const int angle = rng.range(0, 360);
    // Multiplying on the right applies the turn before the template's own rotation, so the chest
    // spins about its own up axis and keeps any tilt the template has.
    const glm::quat rotation =
        tmpl->rotation() * engine::math::angleAxis(static_cast<float>(angle), engine::math::kUp);
    engine().instantiate(tmpl, glm::vec3(static_cast<float>(x), 10.f, static_cast<float>(z)), rotation);
}

} // namespace COM::HALVORIN::QV
