/*
 * Loads the player's options from the key-value store, brings them into range and writes them
 * back, and turns them into working values such as a frame rate, a quality level and the changes a
 * difficulty makes to a monster. It also builds the record keys and board names that keep
 * difficulties apart; the keys depend as well on the one process-wide date held by
 * DailyChallengeDate.
 */
#include "game/flow/PlayerSettings.h"

#include "engine/platform/KeyValueStore.h"
#include "game/records/EnumNames.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace COM::HALVORIN::QV {

namespace {

// A missing store and a missing key both give the fallback, so Load without a store yields the
// defaults.
int read(const engine::platform::KeyValueStore* store, std::string_view key, int fallback) {
    if (!store) return fallback;
    return store->find(key).value_or(fallback);
}

// Only these four records are split by difficulty and day; other keys, such as the total of kills,
// are shared by all games.
bool isPerDifficulty(PLAYER_PREFS_KEYS key) {
    return key == PLAYER_PREFS_KEYS::HI_SCORE || key == PLAYER_PREFS_KEYS::GAMES_NO_HIGH_SCORE ||
           key == PLAYER_PREFS_KEYS::BEST_KILLED || key == PLAYER_PREFS_KEYS::BEST_WAVES;
}

} // namespace

PLAYER_SETTINGS PLAYER_SETTINGS::Load(const engine::platform::KeyValueStore* store) {
    PLAYER_SETTINGS s;
    s.musicVolume = read(store, player_keys::kMusicVolume, s.musicVolume);
    s.effectsVolume = read(store, player_keys::kEffectsVolume, s.effectsVolume);
    const int q = read(store, player_keys::kGraphicsQuality, static_cast<int>(s.quality));
    // Out-of-range numbers still land on a real level: -3 gives LOW and 7 gives HIGH.
    s.quality = q <= 0 ? GRAPHICS_QUALITY::LOW : (q == 1 ? GRAPHICS_QUALITY::MEDIUM : GRAPHICS_QUALITY::HIGH);
    s.frameCap = read(store, player_keys::kFrameCap, s.frameCap);
    s.interfaceScale = read(store, player_keys::kInterfaceScale, s.interfaceScale);
    s.aimAid = read(store, player_keys::kAimAid, 1) != 0;
    s.fingerOffset = read(store, player_keys::kFingerOffset, 1) != 0;
    s.difficulty =
        DifficultyFromNumber(read(store, player_keys::kDifficulty, static_cast<int>(s.difficulty)));
    s.Clamp();
    return s;
}

namespace {
// Both store operations walk this one list, and StoreChanges pairs old and new values by their
// position in it. A new setting belongs here as well as in Load.
template <class Put> void eachKey(const PLAYER_SETTINGS& s, Put&& put) {
    put(player_keys::kMusicVolume, s.musicVolume);
    put(player_keys::kEffectsVolume, s.effectsVolume);
    put(player_keys::kGraphicsQuality, static_cast<int>(s.quality));
    put(player_keys::kFrameCap, s.frameCap);
    put(player_keys::kInterfaceScale, s.interfaceScale);
    put(player_keys::kAimAid, s.aimAid ? 1 : 0);
    put(player_keys::kFingerOffset, s.fingerOffset ? 1 : 0);
    put(player_keys::kDifficulty, static_cast<int>(s.difficulty));
}
} // namespace

void PLAYER_SETTINGS::StoreDefaults(engine::platform::KeyValueStore* store) const {
    if (!store) return;
    eachKey(*this, [store](std::string_view key, int value) {
        if (!store->find(key)) store->setIfAbsent(key, value);
    });
}

void PLAYER_SETTINGS::StoreChanges(engine::platform::KeyValueStore* store,
                                   const PLAYER_SETTINGS& before) const {
    if (!store) return;
    std::vector<std::pair<std::string_view, int>> was;
    eachKey(before, [&](std::string_view key, int value) { was.emplace_back(key, value); });
    std::size_t i = 0;
    eachKey(*this, [&](std::string_view key, int value) {
        // The index must advance for every key, so it sits in the left operand, which is always
        // evaluated. An unchanged value is still written when the store lacks its key.
        if (was[i++].second != value || !store->find(key)) store->set(key, value);
    });
}

void PLAYER_SETTINGS::Clamp() {
    musicVolume = std::clamp(musicVolume, 0, 100);
    effectsVolume = std::clamp(effectsVolume, 0, 100);
    interfaceScale = std::clamp(interfaceScale, kMinScale, kMaxScale);
    // Only the three caps that NextFrameCap cycles through survive; a stored 45 becomes 30.
    if (frameCap != 30 && frameCap != 60 && frameCap != 0) frameCap = 30;
}

int NextFrameCap(int cap) {
    if (cap == 30) return 60;
    if (cap == 60) return 0;
    return 30;
}

int TargetFrameRateFor(int cap) {
    return cap > 0 ? cap : -1;
}

QUALITY_LEVEL QualityLevel(GRAPHICS_QUALITY q) {
    using engine::render::ShadowQuality;
    switch (q) {
    case GRAPHICS_QUALITY::LOW:
        return {ShadowQuality::Off, false, false, 0};
    case GRAPHICS_QUALITY::MEDIUM:
        return {ShadowQuality::Low, false, true, 1};
    case GRAPHICS_QUALITY::HIGH:
        break;
    }
    return {ShadowQuality::Medium, true, true, 2};
}

// RecordKey builds these texts into stored keys, so changing one would leave existing records
// behind under the old key.
std::string_view DifficultyName(GAME_DIFFICULTY d) {
    switch (d) {
    case GAME_DIFFICULTY::RELAXED:
        return "RELAXED";
    case GAME_DIFFICULTY::HARD:
        return "HARD";
    case GAME_DIFFICULTY::NORMAL:
        break;
    }
    return "NORMAL";
}

GAME_DIFFICULTY DifficultyFromNumber(std::int32_t n) {
    if (n == static_cast<int>(GAME_DIFFICULTY::RELAXED)) return GAME_DIFFICULTY::RELAXED;
    if (n == static_cast<int>(GAME_DIFFICULTY::HARD)) return GAME_DIFFICULTY::HARD;
    return GAME_DIFFICULTY::NORMAL;
}

float DifficultyWalkTimeFactor(GAME_DIFFICULTY d) {
    switch (d) {
    case GAME_DIFFICULTY::RELAXED:
        return 1.2f;
    case GAME_DIFFICULTY::HARD:
        return 0.8f;
    case GAME_DIFFICULTY::NORMAL:
        break;
    }
    return 1.f;
}

float DifficultyDamageFactor(GAME_DIFFICULTY d) {
    switch (d) {
    case GAME_DIFFICULTY::RELAXED:
        return 0.75f;
    case GAME_DIFFICULTY::HARD:
        return 1.25f;
    case GAME_DIFFICULTY::NORMAL:
        break;
    }
    return 1.f;
}

// For example, 12 hit points have a share of 2, giving 10 on RELAXED and 14 on HARD.
float DifficultyHp(float hp, GAME_DIFFICULTY d) {
    // A fifth in whole hit points, rounded down: a monster of 1 to 4 keeps its own, so the hits each class
    // needs at the low damage steps stay those of the normal game.
    const float share = std::floor(hp / 5.f);
    if (d == GAME_DIFFICULTY::RELAXED) return hp - share;
    if (d == GAME_DIFFICULTY::HARD) return hp + share;
    return hp;
}

// Changes the monster's data in place, so it must run once per copy: 10 hit points on HARD become
// 12, and a second call would make them 14.
void ApplyDifficulty(INFO& info, GAME_DIFFICULTY d) {
    // Normal stays bit for bit what it was: no multiplication at all.
    if (d == GAME_DIFFICULTY::NORMAL) return;
    info.HP = DifficultyHp(info.HP, d);
    // This factor rises on RELAXED and falls on HARD, the opposite direction to hit points and
    // damage.
    info.speed *= DifficultyWalkTimeFactor(d);
    info.damage *= DifficultyDamageFactor(d);
}

// On NORMAL outside a daily challenge the key stays plain; a HARD daily game appends "_HARD", then
// "_DAILY_" and the day.
std::string RecordKey(PLAYER_PREFS_KEYS key, GAME_DIFFICULTY d) {
    std::string k(PrefsKey(key));
    if (!isPerDifficulty(key)) return k;
    if (d != GAME_DIFFICULTY::NORMAL) {
        k += '_';
        k += DifficultyName(d);
    }
    if (!DailyChallengeDate().empty()) {
        k += "_DAILY_";
        k += DailyChallengeDate();
    }
    return k;
}

// Returns a reference to the single stored date, so callers can set it as well as read it. It
// starts empty, which means no daily challenge, and it must be set before any record key or board
// identifier is built for that day.
std::string& DailyChallengeDate() {
    static std::string date;
    return date;
}

std::string LeaderboardNameFor(LeaderboardNames board, GAME_DIFFICULTY d) {
    std::string n(nameOf(board));
    if (d == GAME_DIFFICULTY::RELAXED) return n + "Relaxed";
    if (d == GAME_DIFFICULTY::HARD) return n + "Hard";
    return n;
}

} // namespace COM::HALVORIN::QV
