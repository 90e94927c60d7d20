#pragma once
// Local game service: scores (with dates) and unlocked achievements in SQLite at <data
// folder>/gameservice.db. A corrupt database is moved aside and started afresh; a read-only one is read and
// new records stay in memory; a failed write is tried once more on a fresh handle and the next write
// reopens the file. A record that did not reach the file completes its request as a failure (logged once
// per outage); it is still kept in memory for this run.
#include "engine/services/GameService.h"

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

struct sqlite3;

namespace engine::services {

inline constexpr const char* kGameServiceDatabaseName = "gameservice.db";

struct GameServiceOptions {
    bool signInSucceeds = true;
    float latency = 0; // seconds of update() time before a request is handled; 0 = the next update
    // Clock for the dates of scores and achievements; system clock when empty.
    std::function<std::chrono::system_clock::time_point()> clock;
};

class LocalGameService final : public GameService {
public:
    explicit LocalGameService(const std::filesystem::path& dataFolder, GameServiceOptions options = {});
    ~LocalGameService() override;
    LocalGameService(const LocalGameService&) = delete;
    LocalGameService& operator=(const LocalGameService&) = delete;

    bool isSignedIn() const override { return signedIn_; }
    void signIn(std::function<void(bool success)> done) override;
    void submitScore(std::string leaderboardId, std::int64_t score,
                     std::function<void(bool success)> done) override;
    void unlockAchievement(std::string achievementId,
                           std::function<void(bool success, const std::string& message)> done) override;
    void showLeaderboards() override;
    void update(float dt) override;

    // For the game's drawing of the leaderboards screen (the local service has none of its own).
    bool isShowingLeaderboards() const { return showingLeaderboards_; }
    void closeLeaderboards() { showingLeaderboards_ = false; }

    // The player's best entries of one leaderboard, at most topN.
    std::vector<ScoreEntry> bestScores(std::string_view leaderboardId, std::size_t topN) const;
    // Every leaderboard that has entries, by identifier, each with its best topN.
    std::vector<LeaderboardSummary> leaderboards(std::size_t topN) const;
    bool isUnlocked(std::string_view achievementId) const;
    std::optional<std::chrono::system_clock::time_point> unlockedAt(std::string_view achievementId) const;

    // False while the database is failing or read-only and new records live only in memory.
    bool isPersistent() const { return db_ != nullptr && !readOnly_ && !failing_; }
    const std::filesystem::path& databasePath() const { return path_; }

private:
    struct Request {
        enum class Kind { SignIn, Score, Achievement } kind;
        double due = 0;
        std::string id;
        std::int64_t score = 0;
        std::function<void(bool)> done;
        std::function<void(bool, const std::string&)> doneWithMessage;
    };
    void handle(Request& r);
    bool openDatabase();
    int loadRecords(sqlite3* db);
    bool write(const char* what, const std::function<bool(sqlite3*)>& statement);
    bool storeScore(const std::string& id, std::int64_t score, std::int64_t when);
    bool storeAchievement(const std::string& id, std::int64_t when);
    void fail(std::string_view what);
    std::int64_t nowSeconds() const;

    std::filesystem::path path_;
    GameServiceOptions options_;
    sqlite3* db_ = nullptr;
    bool readOnly_ = false;
    bool failing_ = false;
    bool loaded_ = false; // the file's records have been read once
    std::string lastError_;
    // The file the handle is on, to notice one deleted or replaced while the game runs.
    std::uint64_t fileDev_ = 0, fileIno_ = 0;
    bool haveIdentity_ = false;
    bool sameFile() const;
    // Writes every record in memory into a new file after the old one was lost.
    bool rewriteAll();
    bool signedIn_ = false;
    bool showingLeaderboards_ = false;
    double now_ = 0;
    std::deque<Request> queue_;
    std::map<std::string, std::vector<ScoreEntry>, std::less<>> scores_;
    std::map<std::string, std::chrono::system_clock::time_point, std::less<>> achievements_;
};

} // namespace engine::services
