#pragma once
// The plain records and enumerations every part of the game exchanges. They carry no behaviour.
//
// Records are reference objects held through Shared<T> (shared ownership): a monster's INFO is the same
// object as the one in the wave group it was spawned from, and the save file keeps that sharing.
// INCOMING_DIRECTION is the one value record. Every record starts with all fields zero, false or empty; a
// field that holds a record starts with a fresh record of zeros, never null.
//
// Enumerations are stored as signed 32-bit numbers. A number outside a table (from a file) is kept as it is,
// so every reader of an enumeration must handle values it does not know.
#include <cstdint>
#include <memory>
#include <vector>

namespace COM::HALVORIN::QV {

template <class T> using Shared = std::shared_ptr<T>;

// ---- Enumerations (numbers are persistent: never renumber) ----

enum class CLASSES : std::int32_t { GRUNT = 0, WARRIROR = 1, ARCHER = 2, KING = 3, DRAGON = 4 };

enum class STATES : std::int32_t { NONE = 0, FIRE = 1, SLOW = 2, POISON = 3, FREEZE = 4, PUSH_BACK = 5 };

enum class FORMATION_TYPES : std::int32_t {
    ROW = 0,
    COL = 1,
    SQUARE = 2,
    TRIANGLE = 3,
    HIGH_HP_FIRST = 4,
    HIGH_HP_SOURROUND = 5,
    FAST_ZERG = 6,
    ALL_STRONG = 7,
    ALL_FLY = 8,
};

// UP, LEFT and RIGHT also index the spawn-area table; DOWN has no area; RANDOM is chosen at spawn time.
enum class DIRECTION : std::int32_t { UP = 0, LEFT = 1, RIGHT = 2, DOWN = 3, RANDOM = 4 };

enum class UPGRADE_TYPES : std::int32_t { DAMAGE = 0, FIRE_RATE = 1, EXPLOSION_RADIUS = 2 };

enum class GAME_STATES : std::int32_t { INTRO = 0, STARTING = 1, STARTED = 2, GAME_OVER = 3, PAUSED = 4 };

// Names are the keys of the persistent key-value store (see PrefsKey in EnumNames.h).
enum class PLAYER_PREFS_KEYS : std::int32_t {
    HI_SCORE = 0,
    GAMES_NO_HIGH_SCORE = 1,
    BEST_KILLED = 2,
    BEST_WAVES = 3,
    FIRST_RUN = 4,
    GAMES_COUNT = 5,
    ADS_COUNT = 6,
    TOTAL_KILLED_COUNT = 7,
};

// Index into the scene's list of monster templates.
enum class MONSTER_TYPES : std::int32_t {
    MONSTER_01 = 0,
    MONSTER_02 = 1,
    MONSTER_03 = 2,
    MONSTER_04 = 3,
    MONSTER_05 = 4,
    MONSTER_06 = 5,
    MONSTER_01_GRUNT = 6,
    MONSTER_02_WARRIOR = 7,
    MONSTER_03_ARCHER = 8,
    MONSTER_04_MAGE = 9,
    MONSTER_05_KING = 10,
};

enum class EXPLODE_TYPES : std::int32_t { EXPLODE_USING_RANDOM_POINTS = 0, SLICE_USING_PLANE = 1 };

enum class AchievementNames : std::int32_t {
    DareToStart = 0,
    ReachedLevel10 = 1,
    ReachedLevel20 = 2,
    ReachedLevel30 = 3,
    ReachedLevel40 = 4,
    ReachedLevel50 = 5,
    ReachedLevel80 = 6,
    ReachedLevel100 = 7,
    Killed50Zombies = 8,
    Killed100Zombies = 9,
    Killed500Zombies = 10,
    Killed1000Zombies = 11,
    Killed3000Zombies = 12,
    Killed5000Zombies = 13,
};

enum class LeaderboardNames : std::int32_t { HighScore = 0, MostKilled = 1, BestWaves = 2 };

// ---- Records (fields in declared order; the save file depends on INFO's order, names and types) ----

// Monster statistics. `speed` is a walk time in seconds (larger is slower). HP is lowered in place by damage.
struct INFO {
    CLASSES type{};
    float HP = 0;
    std::int32_t baseGold = 0;
    std::int32_t baseScore = 0;
    float damage = 0;
    float speed = 0;
    float attackRange = 0;
    bool KING_SIZE = false;

    bool operator==(const INFO&) const = default;
};

struct PROJECTILE_INFO {
    float damage = 0;
    float explosionRadius = 0;
    STATES additionalState{};
    std::int32_t projectileID = 0;
};

// One monster of a formation: its grid slot (row = position / formationCols, column = the remainder).
struct UNIT_GROUP {
    std::int32_t position = 0;
    Shared<INFO> info = std::make_shared<INFO>();
};

// One formation of a wave.
struct WAVE_UNIT {
    std::int32_t formationRows = 0;
    std::int32_t formationCols = 0;
    DIRECTION direction{};
    std::vector<Shared<UNIT_GROUP>> groups;
    FORMATION_TYPES formation{};
};

struct WAVE_INFO {
    std::int32_t index = 0;
    std::vector<Shared<WAVE_UNIT>> units;
};

// Root of the wave resource text.
struct WAVES {
    std::vector<Shared<WAVE_INFO>> waves;
};

// The spawn area of one side (a value record).
struct INCOMING_DIRECTION {
    DIRECTION direction{};
    float minX = 0;
    float maxX = 0;
    float minZ = 0;
    float maxZ = 0;

    bool operator==(const INCOMING_DIRECTION&) const = default;
};

// The budget of one generated wave; generation spends both counters in place.
struct MONSTERS_COUNT_AND_TOTAL_DSCORE {
    std::int32_t count = 0;
    std::int32_t totalDScore = 0;
    CLASSES limitClass{};
};

// One upgrade's remaining steps; `values` and `costs` always have the same length (the reader enforces it).
struct UPGRADE_INFO {
    UPGRADE_TYPES type{};
    std::vector<float> values;
    std::vector<float> costs;
};

// Root of the upgrade resource text.
struct GAME_UPGRADE {
    Shared<UPGRADE_INFO> upgrade_damage = std::make_shared<UPGRADE_INFO>();
    Shared<UPGRADE_INFO> upgrade_firerate = std::make_shared<UPGRADE_INFO>();
    Shared<UPGRADE_INFO> upgrade_radius = std::make_shared<UPGRADE_INFO>();
};

} // namespace COM::HALVORIN::QV
