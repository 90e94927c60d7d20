/*
 * Records a run as its starting state plus the input of each frame step, and feeds such a
 * recording back in. The recorder takes that state in start(), opens a step per frame and attaches
 * incoming events to the latest step; finish() unhooks it, encodes the result and prunes the
 * folder. Playback decodes a file, rebuilds the recorded settings, records and save in a scratch
 * folder and rewrites the options, after which nextDt() opens each step and its events are
 * drained. The run's log is mirrored to a file, and a bug report gathers that log, the newest
 * replay, the settings and the version.
 */
#include "app/Replay.h"

#include "app/Version.h"
#include "engine/core/Log.h"
#include "engine/input/SdlInput.h"
#include "engine/platform/Files.h"
#include "engine/platform/KeyValueStore.h"
#include "engine/platform/Settings.h"
#include "game/flow/GameController.h"

#include <SDL.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

namespace app {

namespace fs = std::filesystem;
using namespace engine;

namespace {

// 64 MiB (67,108,864 bytes). The settings file and the saved game pass through the same reader, so
// the limit holds for them too.
constexpr std::uintmax_t kLargestReplay = 64u << 20;
constexpr std::string_view kSaveFileName = "game.saved";

// An empty file gives an empty string while a missing, oversized or unopenable one gives nothing,
// so callers can tell the two apart. The size is checked first so that a huge file is not loaded
// at all.
std::optional<std::string> readSmallFile(const fs::path& p) {
    std::error_code ec;
    if (!fs::is_regular_file(p, ec)) return std::nullopt;
    const std::uintmax_t size = fs::file_size(p, ec);
    if (ec || size > kLargestReplay) return std::nullopt;
    std::ifstream in(p, std::ios::binary);
    std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A stream that could not be opened has failed without reaching end of file, so it ends here
    // instead of passing for an empty file.
    if (!in && !in.eof()) return std::nullopt;
    return s;
}

// Damage, another build's version and a missing file all give nothing, so finish() treats such a
// best replay as not there and writes the new one over it.
std::optional<Replay> readReplay(const fs::path& p) {
    const auto bytes = readSmallFile(p);
    if (!bytes) return std::nullopt;
    auto r = Replay::decode(*bytes, replayVersion());
    if (auto* replay = std::get_if<Replay>(&r)) return std::move(*replay);
    return std::nullopt;
}

// Waves only break a tie: 510 points in 4 waves beat 500 in 9. A full tie is not better, so the
// replay already held stays.
bool better(const Replay& a, const Replay& b) {
    return a.score != b.score ? a.score > b.score : a.waves > b.waves;
}

} // namespace

// decode() compares this whole string, so two builds with the same project version but different
// commits refuse each other's replays.
std::string replayVersion() {
    const std::string_view commit = sourceCommit();
    return commit.empty() ? std::string(projectVersion())
                          : fmt::format("{} (commit {})", projectVersion(), commit);
}

// ---------------------------------------------------------------- recording

void ReplayRecorder::start(Host& host, const Options& opt, glm::ivec2 screen) {
    on_ = true;
    host_ = &host;
    Replay& r = replay_;
    r.version = replayVersion();
    r.seed = opt.seed;
    r.width = screen.x;
    r.height = screen.y;
    r.fastForward = opt.fastForward;
    r.autoplay = opt.autoplay;
    r.maxWaves = opt.maxWaves;
    r.autoplaySkill = opt.autoplaySkill.value_or(1.f);
    // The day is fixed at the start, so playing back on a later day still gets the recorded day.
    r.dailyDate = opt.date.empty() ? COM::HALVORIN::QV::GameController::TodayUtc() : opt.date;
    const platform::DataFolder& data = host.dataFolder();
    if (auto s = readSmallFile(data.file(platform::kSettingsFileName))) r.settingsJson = std::move(*s);
    for (const auto& [k, v] : host.prefs().values())
        r.prefs.emplace_back(k, v);
    // Stays an optional: having no save is recorded differently from having an empty one, and
    // open() writes a save file only for the latter.
    r.savedGame = readSmallFile(data.file(kSaveFileName));
    // The callbacks hold this recorder's address, so it must stay in place until finish() clears
    // them.
    host.input().onInject = [this](const input::PointerEvent& e) {
        event({.kind = ReplayEvent::Kind::Pointer,
               .pointerId = e.id,
               .phase = static_cast<std::uint8_t>(e.phase),
               .touch = e.touch,
               .x = e.position.x,
               .y = e.position.y});
    };
    host.input().onCancel = [this] { event({.kind = ReplayEvent::Kind::Cancel}); };
    host.onAdPointer = [this](const input::PointerEvent& e) {
        event({.kind = ReplayEvent::Kind::AdPointer,
               .pointerId = e.id,
               .phase = static_cast<std::uint8_t>(e.phase),
               .touch = e.touch,
               .x = e.position.x,
               .y = e.position.y});
    };
}

void ReplayRecorder::step(float dt) {
    if (!on_) return;
    // The run's best game so far, and its board (a game's records are gone once its scene reloads).
    using COM::HALVORIN::QV::GameController;
    // Score, waves, difficulty and board are taken together so that they describe one game. With
    // games of 300 and then 200 points in a run, the 300 stays.
    if (GameController::_score > replay_.score) {
        replay_.score = GameController::_score;
        replay_.waves = GameController::waves;
        replay_.difficulty = static_cast<std::int32_t>(GameController::_difficulty);
        const std::string& day = COM::HALVORIN::QV::DailyChallengeDate();
        // The board ends up in the name of the best replay's file: difficulty 2 gives
        // best-2.replay, a daily challenge best-daily- and its day.
        replay_.board = day.empty() ? fmt::format("{}", replay_.difficulty) : "daily-" + day;
    }
    // The step starts at the current end of the event list with a count of zero, which event()
    // raises. With 5 events stored, its own begin at index 5.
    replay_.steps.push_back({dt, static_cast<std::uint32_t>(replay_.events.size()), 0});
}

void ReplayRecorder::event(ReplayEvent e) {
    // Before the first step nothing has reached the game yet; after it, an event belongs to the step it came
    // in (one between steps, a stop signal's leaving, to the step before it).
    if (!on_ || replay_.steps.empty()) return;
    // The append and the count must go together: encode() and take() find a step's events as
    // eventCount entries from firstEvent on.
    replay_.events.push_back(std::move(e));
    ++replay_.steps.back().eventCount;
}

// A second call, or one without start(), returns nothing and touches no file.
std::optional<fs::path> ReplayRecorder::finish(Host& host) {
    if (!on_) return std::nullopt;
    on_ = false;
    host.input().onInject = nullptr;
    host.input().onCancel = nullptr;
    host.onAdPointer = nullptr;
    const fs::path folder = fs::path(host.dataFolder().path()) / kReplayFolder;
    std::error_code ec;
    fs::create_directories(folder, ec);
    // Encoded once; the same bytes go into the timed file and, if it wins, the best file.
    const std::string bytes = replay_.encode();
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // UTC keeps the names in time order when the local clock shifts.
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    // Names sort by time; a second run in the same second takes the next number.
    fs::path file;
    for (int n = 0;; ++n) {
        // The zero padding keeps name order equal to number order: 002 sorts before 010, while a
        // plain 10 would sort before 2.
        file = folder / fmt::format("game-{}-{:03}.replay", stamp, n);
        if (!fs::exists(file, ec)) break;
    }
    // Failing here returns before the pruning below, so older replays are not deleted for a new
    // one that was never written.
    if (auto st = platform::replaceFileAtomically(file, std::string_view(bytes)); !st) {
        log::warn("replay: {}", st.error());
        return std::nullopt;
    }
    // The best game of its board (the difficulty played) is kept apart from the newest ones.
    const fs::path best = folder / fmt::format("best-{}.replay", replay_.board);
    if (replay_.score > 0 && !replay_.board.empty()) {
        const std::optional<Replay> held = readReplay(best);
        if (!held || better(replay_, *held))
            if (auto st = platform::replaceFileAtomically(best, std::string_view(bytes)); !st)
                log::warn("replay: {}", st.error());
    }
    std::vector<fs::path> games;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        // The prefix keeps the best-*.replay files out of the pruning.
        if (name.starts_with("game-") && name.ends_with(".replay")) games.push_back(entry.path());
    }
    std::sort(games.begin(), games.end());
    // The sum avoids an unsigned wrap: with 5 files, 5 - 20 would become a huge number, while 0 +
    // 20 < 5 removes none. With 23 files the oldest three go.
    for (std::size_t i = 0; i + kKeptReplays < games.size(); ++i)
        fs::remove(games[i], ec);
    log::info("replay: {} ({} bytes)", file.string(), bytes.size());
    return file;
}

// ---------------------------------------------------------------- playing back

std::unique_ptr<ReplayPlayer> ReplayPlayer::open(const std::string& path, Options& opt) {
    const std::optional<std::string> bytes = readSmallFile(path);
    if (!bytes) {
        std::fprintf(stderr, "cannonhold: %s: cannot read the replay (missing, not a file, or too large)\n",
                     path.c_str());
        return nullptr;
    }
    auto decoded = Replay::decode(*bytes, replayVersion());
    if (auto* why = std::get_if<std::string>(&decoded)) {
        std::fprintf(stderr, "cannonhold: %s: %s\n", path.c_str(), why->c_str());
        return nullptr;
    }
    // The constructor is private, which std::make_unique could not reach.
    std::unique_ptr<ReplayPlayer> p(new ReplayPlayer());
    p->replay_ = std::move(std::get<Replay>(decoded));
    const Replay& r = p->replay_;
    // The recorded run's world, in a folder of its own: the player's records and save stay untouched.
    const fs::path dir = p->folder_.path();
    // A failed write here or below is only logged; playback goes on without that file.
    if (!r.settingsJson.empty())
        if (auto st = platform::replaceFileAtomically(dir / platform::kSettingsFileName, r.settingsJson); !st)
            log::warn("replay: {}", st.error());
    if (r.savedGame)
        if (auto st = platform::replaceFileAtomically(dir / kSaveFileName, *r.savedGame); !st)
            log::warn("replay: {}", st.error());
    {
        // The block limits this store to filling the folder, so the object is gone before the run
        // starts using it.
        platform::KeyValueStore prefs(dir / platform::kKeyValueStoreFileName);
        for (const auto& [k, v] : r.prefs)
            static_cast<void>(prefs.set(k, v));
    }
    opt.seed = r.seed;
    opt.date = r.dailyDate;
    opt.width = r.width;
    opt.height = r.height;
    opt.fastForward = r.fastForward;
    opt.autoplay = r.autoplay;
    opt.maxWaves = r.maxWaves;
    // A skill implies autoplay, so it is handed over only if the recorded run had autoplay on. The
    // recorder stores 1 when no skill was given, and that alone must not switch the built-in
    // player on.
    opt.autoplaySkill = r.autoplay ? std::optional<float>(r.autoplaySkill) : std::nullopt;
    // The caller's own script, length limits, fixed step and data folder are dropped, since frame
    // times, input and starting state come from the recording.
    opt.script.clear();
    opt.frames.reset();
    opt.seconds.reset();
    opt.fixedDt.reset();
    opt.dataDir.clear();
    return p;
}

// Call only while finished() is false. Moving next_ on makes take() read the step just begun, at
// next_ - 1, and resetting played_ starts at its first event; events left over from the step
// before are passed by.
float ReplayPlayer::nextDt() {
    const float dt = replay_.steps[next_++].dt;
    played_ = 0;
    // Adds up, so several steps may be taken before one pace() waits for them all.
    pending_ += dt;
    return dt;
}

void ReplayPlayer::pumpViewerKeys(input::SdlInput& in, bool& quit) {
    in.pump();
    input::InputEvent ev;
    while (in.poll(ev)) {
        if (ev.type == input::InputEventType::Quit) quit = true;
        if (ev.type == input::InputEventType::Action && ev.action == input::Action::Back) paused_ = !paused_;
    }
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    if (!keys) return;
    const bool space = keys[SDL_SCANCODE_SPACE] != 0;
    // Only the change from up to down toggles; without spaceDown_ a held key would flip the pause
    // on every call.
    if (space && !spaceDown_) paused_ = !paused_;
    spaceDown_ = space;
    if (keys[SDL_SCANCODE_1]) speed_ = 1;
    if (keys[SDL_SCANCODE_2]) speed_ = 2;
}

void ReplayPlayer::pace(std::chrono::steady_clock::time_point& last) {
    // Recorded time divided by speed: 0.032 s pending at speed 2 is due 16 ms after the last call.
    const auto due = last + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                std::chrono::duration<double>(pending_ / speed_));
    pending_ = 0.0;
    const auto now = std::chrono::steady_clock::now();
    if (due > now) std::this_thread::sleep_until(due);
    // On time, the next wait counts from the due moment, so oversleeping does not add up. When
    // late it counts from now, so a long stall is not followed by a rush of frames without waits.
    last = std::max(due, now);
}

} // namespace app

// ---------------------------------------------------------------- the run's log and bug reports

namespace app {

RunLog::~RunLog() {
    if (!file_) return;
    // The sink writes through file_, so it must be removed before the file is closed.
    log::setSink({});
    std::fclose(file_);
}

// If the file cannot be opened the sink is not replaced and logging goes on as before. Otherwise
// the sink holds this object's address, so the object must not move while it is set.
void RunLog::open(const fs::path& file) {
    file_ = std::fopen(file.c_str(), "w");
    if (!file_) return;
    log::setSink([this](log::Level l, std::string_view message) {
        // Indexed by the numeric value of the level, so the order must match log::Level.
        static constexpr const char* kTags[] = {"debug", "info", "warn", "error"};
        const char* tag = kTags[static_cast<int>(l)];
        for (std::FILE* out : {stderr, file_})
            std::fprintf(out, "[%s] %.*s\n", tag, static_cast<int>(message.size()), message.data());
        // Flushed after each message so that the file holds the last lines even if the process
        // dies.
        std::fflush(file_);
        if (l == log::Level::Error && !hinted_) {
            hinted_ = true;
            // Printed directly rather than logged, which would enter this sink again from within
            // itself.
            for (std::FILE* out : {stderr, file_})
                std::fprintf(out,
                             "[info] to report this: cannonhold --bug-report FOLDER (the replay of this run, "
                             "its log, the settings and the version)\n");
        }
    });
}

int writeBugReport(const Options& opt) {
    auto data = platform::DataFolder::resolve(opt.dataDir);
    if (!data) {
        std::fprintf(stderr, "cannonhold: %s\n", data.error().c_str());
        return 1;
    }
    const fs::path from = data.value().path(), to = opt.bugReport;
    std::error_code ec;
    fs::create_directories(to, ec);
    // The folder itself is tested because create_directories also returns false when it already
    // exists.
    if (!fs::is_directory(to, ec)) {
        std::fprintf(stderr, "cannonhold: --bug-report: cannot make the folder %s\n", to.c_str());
        return 1;
    }
    std::vector<std::string> written;
    // A missing source is skipped and left out of the printed list; a file from an earlier report
    // in the same folder is overwritten.
    auto copy = [&](const fs::path& src, const std::string& name) {
        if (!fs::is_regular_file(src, ec)) return;
        if (fs::copy_file(src, to / name, fs::copy_options::overwrite_existing, ec)) written.push_back(name);
    };
    std::vector<fs::path> games;
    for (const auto& e : fs::directory_iterator(from / kReplayFolder, ec))
        if (e.path().filename().string().starts_with("game-")) games.push_back(e.path());
    // The names carry the time, so the greatest one is the newest game.
    if (!games.empty()) copy(*std::max_element(games.begin(), games.end()), "last-game.replay");
    copy(from / kLastLogName, "log.txt");
    copy(from / platform::kSettingsFileName, "settings.json");
    {
        // The records and the player's settings (kept in the key-value store), one per line.
        const platform::KeyValueStore prefs(from / platform::kKeyValueStoreFileName);
        std::ofstream out(to / "prefs.txt");
        for (const auto& [k, v] : prefs.values())
            out << k << ' ' << v << '\n';
        written.push_back("prefs.txt");
    }
    // The replay version is written as well because playback needs exactly that build.
    std::ofstream(to / "version.txt") << versionLine() << "\nreplays: " << replayVersion() << '\n';
    written.push_back("version.txt");
    std::printf("bug report in %s:", to.c_str());
    for (const std::string& n : written)
        std::printf(" %s", n.c_str());
    // Having no replay is not an error: the rest is still written and the exit code stays 0.
    std::printf("\n%s\n", games.empty() ? "(no replay: no game was played with this data folder)"
                                        : "replay it with: cannonhold --replay last-game.replay");
    return 0;
}

} // namespace app
