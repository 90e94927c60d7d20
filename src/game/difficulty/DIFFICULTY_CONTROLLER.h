#pragma once
// Monster statistics by class and difficulty level, the difficulty score (DScore) and generated waves.
//
// Everything is a static function without state. Reals are single precision, rounded after every step in
// the order the rules are written; float-to-int conversions truncate towards zero and saturate (NaN gives 0),
// so no level, however large or negative, overflows. Functions that draw take the random source as their last
// argument (the process source by default) so tests can seed it.
#include "game/records/Records.h"

#include "engine/core/Random.h"

#include <functional>
#include <string>
#include <vector>

namespace COM::HALVORIN::QV {

// What wave generation needs to know about the player, taken from the game controller by the caller.
struct WaveContext {
    int gameWithouthHighScore = 0; // games played since the last new high score
    bool newHiScore = false;       // the current game is on course for a new high score
    // Receives the "Reduce difficulty: ..." line when relief applies; the controller passes a sink that
    // writes its debug log while that log is switched on. Empty: no line.
    std::function<void(const std::string&)> debugLine;
};

// Rows and columns of a formation grid.
struct GRID_SIZE {
    int rows = 0;
    int cols = 0;
    bool operator==(const GRID_SIZE&) const = default;
};

class DIFFICULTY_CONTROLLER {
public:
    DIFFICULTY_CONTROLLER() = delete;

    // ---- Monster statistics ----

    // Class weight + HP/2 + speed/20 + damage/5 (each truncated to an integer first, integer divisions).
    // A class outside the table weighs 0. A null record scores 0.
    static int CalculateDScore(const INFO& _info);
    static int CalculateDScore(const Shared<INFO>& _info);

    // A new record with the base statistics of the class; outside the table only `type` is set.
    static Shared<INFO> GenerateBaseInfo(CLASSES _type);

    // A new levelled record: the base record with exactly one of hit points, walk time or damage increased.
    // `_forceIncereaseType` 0 forces the walk time, 1 the hit points, anything else (callers pass -1) lets
    // the class's odds choose. One integer is always drawn first. A class outside the table gets no increase.
    static Shared<INFO> GenerateInfoWithDifficultyLevel(CLASSES _type, int _dlevel, int _forceIncereaseType,
                                                        engine::Random& rng = engine::processRandom());

    // In-place increases. Growth factor is 0 for a class outside the table (HP and damage then unchanged).
    static void IncreaseHP(CLASSES _type, int _dlevel, INFO& _info);
    static void IncreaseDM(CLASSES _type, int _dlevel, INFO& _info);
    // Draws a fresh walk time (not scaled from the old one).
    static void IncreaseSP(CLASSES _type, int _dlevel, INFO& _info,
                           engine::Random& rng = engine::processRandom());

    // Orders records by hit points, lower first. NaN sorts below every number and equal to NaN, so the order
    // is total and safe for std::sort; a null record sorts first.
    struct SortInfoByHP {
        int Compare(const INFO& x, const INFO& y) const;
        int Compare(const Shared<INFO>& x, const Shared<INFO>& y) const;
        bool operator()(const Shared<INFO>& x, const Shared<INFO>& y) const { return Compare(x, y) < 0; }
    };

    // ---- Generated waves ----

    // A new wave for the level: the result of RandomWithFormation.
    static Shared<WAVE_INFO> GenerateWave(int _dlevel, const WaveContext& context,
                                          engine::Random& rng = engine::processRandom());

    // A new wave with exactly one unit: `index` is the level, the unit's `direction` is RANDOM and its
    // `formation` the drawn formation type (not the shape it was laid out in). May hold no groups.
    static Shared<WAVE_INFO> RandomWithFormation(int _dlevel, const WaveContext& context,
                                                 engine::Random& rng = engine::processRandom());

    // A new budget: maximum count, total DScore (drawn) and strongest class, after losing-streak relief.
    static Shared<MONSTERS_COUNT_AND_TOTAL_DSCORE>
    GenerateMCATDS(int _dlevel, const WaveContext& context, engine::Random& rng = engine::processRandom());

    // ---- Layout helpers (used by RandomWithFormation; public so their rules can be checked directly) ----

    // Monster count of the budget before relief: 0 below level 2, else the sum over j = 1..level/2 of
    // j + 2j/10 (saturating at the 32-bit maximum).
    static int MonsterCountForLevel(int _dlevel);

    // Grid of `n` monsters for a shape: ROW 1 x n, COL n x 1, SQUARE k x k or k x (k-1) (k at least 1),
    // TRIANGLE t x t (0 x 0 for no monster). Other shapes use the SQUARE rule; n below 0 counts as 0.
    static GRID_SIZE GridSize(FORMATION_TYPES _shape, int n);

    // Slot numbers (row * cols + column) for `n` records in list order: TRIANGLE from the last row up,
    // one more per row, centred; `ringFill` (SQUARE of HIGH_HP_SOURROUND) ring by ring, where the ends of
    // each ring's first and last row get a second record; everything else slot i. Returns exactly max(n, 0)
    // slots; a grid too small for `n` gives the records that do not fit slot -1 (out of the grid).
    static std::vector<int> SlotOrder(FORMATION_TYPES _shape, bool ringFill, int n, GRID_SIZE grid);
};

} // namespace COM::HALVORIN::QV
