#pragma once
// Recording every run into a replay, keeping the replays in the data folder, and playing one back.
#include "app/Host.h"
#include "app/Options.h"
#include "app/ReplayFile.h"

#include <glm/vec2.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace engine::input {
class SdlInput;
}

namespace app {

inline constexpr std::string_view kReplayFolder = "replays";
inline constexpr std::size_t kKeptReplays = 20;

inline constexpr std::string_view kLastLogName = "last.log";

// The version a replay names: it plays only on the build that recorded it.
std::string replayVersion();

// The run's log lines also go to a file (replaced each run); after the first error it says how to file a
// bug report. Restores the plain log when it goes.
class RunLog {
public:
    RunLog() = default;
    RunLog(const RunLog&) = delete;
    RunLog& operator=(const RunLog&) = delete;
    ~RunLog();
    void open(const std::filesystem::path& file);

private:
    std::FILE* file_ = nullptr;
    bool hinted_ = false;
};

// --bug-report DIR: the last game's replay, the last run's log, the settings and records, and the version,
// from the data folder of `opt` into DIR. Returns the exit code.
int writeBugReport(const Options& opt);

class ReplayRecorder {
public:
    // Takes what the run starts from (before the game reads any of it) and listens to its input.
    void start(Host& host, const Options& opt, glm::ivec2 screen);
    // A frame step of `dt` begins; the events until the next one are its input.
    void step(float dt);
    void event(ReplayEvent e);
    // Writes the replay into the data folder's replays/ (named by time), keeps the newest kKeptReplays and
    // the best game of each board (best-<board>.replay), and returns the file written.
    std::optional<std::filesystem::path> finish(Host& host);
    const Replay& replay() const { return replay_; }

private:
    bool on_ = false;
    Host* host_ = nullptr;
    Replay replay_;
};

class ReplayPlayer {
public:
    // The replay at `path`, with the options changed to the recorded run's; null (and a message on stderr)
    // when the file cannot be played.
    static std::unique_ptr<ReplayPlayer> open(const std::string& path, Options& opt);
    const std::filesystem::path& dataFolder() const { return folder_.path(); }
    bool finished() const { return next_ >= replay_.steps.size(); }
    // The next step's frame time (the step begins).
    float nextDt();
    // The current step's events not played yet, in the order they came.
    template <class Play> void playEvents(Play&& play) {
        while (const ReplayEvent* e = take())
            play(*e);
    }
    // ... up to and including its next pointer or cancel (what the watching built-in player sends).
    template <class Play> void playUntilPointer(Play&& play) {
        while (const ReplayEvent* e = take()) {
            play(*e);
            if (e->kind == ReplayEvent::Kind::Pointer || e->kind == ReplayEvent::Kind::Cancel) return;
        }
    }
    // The window's keys while watching: Space or Escape pauses, 1 and 2 set the speed, closing ends it.
    void pumpViewerKeys(engine::input::SdlInput& input, bool& quit);
    bool paused() const { return paused_; }
    // Holds the window to the recorded frame times at the chosen speed.
    void pace(std::chrono::steady_clock::time_point& last);

private:
    ReplayPlayer() = default;
    const ReplayEvent* take() {
        if (next_ == 0 || played_ >= replay_.steps[next_ - 1].eventCount) return nullptr;
        return &replay_.events[replay_.steps[next_ - 1].firstEvent + played_++];
    }
    std::uint32_t played_ = 0; // of the current step's events
    Replay replay_;
    ScratchDataFolder folder_;
    std::size_t next_ = 0;
    double pending_ = 0.0; // recorded seconds since the last pace()
    bool paused_ = false;
    bool spaceDown_ = false;
    int speed_ = 1;
};

} // namespace app
