/*
 * Exercises the local game service on a real SQLite file in a temporary folder: sign-in, scores,
 * achievements, and what becomes of the records when the file is corrupt, locked, read-only or
 * deleted. Requests are queued and their completions run inside update, so each test submits,
 * updates and then looks at the results. Records are held in memory as well as in the database,
 * which is why a submission can fail and its score still be listed for this run. Tests of what was
 * stored open a second service on the same folder, and a log capture counts the reports of an
 * outage.
 */
#include "engine/services/LocalGameService.h"

#include "TempFolder.h"
#include "engine/core/Log.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

using namespace engine::services;
using namespace std::chrono;

namespace {

// The options hand the service a lambda that reads this fixture's clock, so moving the member
// changes the dates of later records without any waiting. The fixture must outlive the services
// that use it. With zero latency, a single update of 0 seconds is enough to complete a request.
struct GameServiceTest : testing::Test {
    TempFolder dir;
    system_clock::time_point clock = system_clock::time_point{seconds{1'700'000'000}};
    GameServiceOptions options(bool signInSucceeds = true) {
        return {.signInSucceeds = signInSucceeds, .latency = 0, .clock = [this] { return clock; }};
    }
    // A failed ASSERT returns from this helper alone; the calling test carries on.
    static void signIn(LocalGameService& s) {
        s.signIn({});
        s.update(0.f);
        ASSERT_TRUE(s.isSignedIn());
    }
};

} // namespace

TEST_F(GameServiceTest, SignInCompletesOnTheNextUpdateWithTheConfiguredOutcome) {
    for (bool succeeds : {true, false}) {
        LocalGameService service(dir.path, options(succeeds));
        std::vector<bool> results;
        service.signIn([&](bool ok) { results.push_back(ok); });
        EXPECT_TRUE(results.empty());
        EXPECT_FALSE(service.isSignedIn());
        service.update(0.016f);
        EXPECT_EQ(results, std::vector<bool>{succeeds});
        EXPECT_EQ(service.isSignedIn(), succeeds);
        // Asking for the leaderboards without being signed in leaves them hidden, so the second
        // pass expects false.
        service.showLeaderboards();
        EXPECT_EQ(service.isShowingLeaderboards(), succeeds);
    }
}

TEST_F(GameServiceTest, SubmissionsCompleteLaterAndFailWhenNotSignedIn) {
    LocalGameService service(dir.path, options());
    std::vector<std::string> log;
    service.submitScore("hs", 10, [&](bool ok) { log.push_back("score " + std::to_string(ok)); });
    service.unlockAchievement("a1", [&](bool ok, const std::string& msg) {
        log.push_back("ach " + std::to_string(ok) + " " + msg);
    });
    EXPECT_TRUE(log.empty());
    service.update(0.f);
    // Both requests still complete, in the order they were made, but with a failure. The checks
    // below make sure that a refused request leaves no record behind.
    EXPECT_EQ(log, (std::vector<std::string>{"score 0", "ach 0 not signed in"}));
    EXPECT_TRUE(service.bestScores("hs", 10).empty());
    EXPECT_FALSE(service.isUnlocked("a1"));

    log.clear();
    signIn(service);
    // A request made by a completion is handled on the following update, not inside the current one.
    service.submitScore("hs", 20, [&](bool ok) {
        log.push_back("score " + std::to_string(ok));
        // This runs inside update. The nested request has to wait for the next call, so the first
        // update logs the score alone and the second adds the achievement.
        service.unlockAchievement("a1", [&](bool ok2, const std::string& msg) {
            log.push_back("ach " + std::to_string(ok2) + " " + msg);
        });
    });
    EXPECT_TRUE(log.empty());
    service.update(0.f);
    EXPECT_EQ(log, std::vector<std::string>{"score 1"});
    service.update(0.f);
    EXPECT_EQ(log, (std::vector<std::string>{"score 1", "ach 1 unlocked"}));
    service.unlockAchievement("a1", [&](bool ok, const std::string& msg) {
        log.push_back("ach " + std::to_string(ok) + " " + msg);
    });
    service.update(0.f);
    // Unlocking twice counts as a success; the message is what tells the two cases apart.
    EXPECT_EQ(log.back(), "ach 1 already unlocked");
}

TEST_F(GameServiceTest, LatencyHoldsRequestsUntilItHasPassed) {
    auto o = options();
    o.latency = 0.5f;
    LocalGameService service(dir.path, o);
    int calls = 0;
    service.signIn([&](bool) { ++calls; });
    service.update(0.4f);
    EXPECT_EQ(calls, 0);
    // 0.4 is below the latency of 0.5, and the second step brings the waiting time to 0.6.
    service.update(0.2f);
    EXPECT_EQ(calls, 1);
}

TEST_F(GameServiceTest, RecordsSurviveReopeningBestFirstWithDates) {
    const auto t0 = clock;
    {
        // The inner scope destroys this service before the reopening, so the records read below
        // must come from the folder.
        LocalGameService service(dir.path, options());
        signIn(service);
        for (std::int64_t s : {300, 100, 500, 300, 200}) {
            service.submitScore("HighScore", s, {});
            service.update(0.f);
            // The clock moves after the update, so submission and completion see the same time.
            // The scores 300, 100, 500, 300 and 200 are thus dated 0 to 4 minutes after t0, and
            // the achievement 5 minutes after.
            clock += seconds{60};
        }
        service.submitScore("BestWaves", 12, {});
        service.unlockAchievement("DareToStart", {});
        service.update(0.f);
        EXPECT_TRUE(service.isPersistent());
    }
    LocalGameService reopened(dir.path, options());
    EXPECT_FALSE(reopened.isSignedIn());
    const auto best = reopened.bestScores("HighScore", 3);
    ASSERT_EQ(best.size(), 3u);
    EXPECT_EQ(best[0].score, 500);
    EXPECT_EQ(best[0].date, t0 + minutes{2});
    EXPECT_EQ(best[1].score, 300); // the earlier of the two 300s first
    EXPECT_EQ(best[1].date, t0);
    EXPECT_EQ(best[2].date, t0 + minutes{3});
    EXPECT_EQ(reopened.bestScores("HighScore", 10).size(), 5u);
    EXPECT_TRUE(reopened.bestScores("MostKilled", 10).empty());

    const auto boards = reopened.leaderboards(1);
    // A board without scores is not listed. BestWaves comes first although it was submitted last,
    // so the order is not that of submission.
    ASSERT_EQ(boards.size(), 2u);
    EXPECT_EQ(boards[0].leaderboardId, "BestWaves");
    EXPECT_EQ(boards[0].best.at(0).score, 12);
    EXPECT_EQ(boards[1].best.at(0).score, 500);
    EXPECT_EQ(reopened.unlockedAt("DareToStart"), t0 + minutes{5});
}

TEST_F(GameServiceTest, ACorruptDatabaseIsMovedAsideAndAFreshOneKeepsTheRecords) {
    const std::string garbage(4096, '\x5a');
    // The temporary stream closes at the end of this statement, so the whole content is on disk
    // before the service opens it.
    std::ofstream(dir.path / kGameServiceDatabaseName, std::ios::binary) << garbage;
    engine::log::Capture capture;
    {
        LocalGameService service(dir.path, options());
        EXPECT_TRUE(service.isPersistent());
        signIn(service);
        std::vector<bool> results;
        for (int i = 0; i < 3; ++i)
            service.submitScore("HighScore", 100 + i, [&](bool ok) { results.push_back(ok); });
        service.unlockAchievement("DareToStart", {});
        service.update(0.f);
        EXPECT_EQ(results, (std::vector<bool>{true, true, true}));
    }
    EXPECT_EQ(capture.lines().size(), 1u);
    EXPECT_TRUE(capture.contains(kGameServiceDatabaseName));
    // The broken file is kept beside the new one, untouched; the new one holds this run's records.
    int copies = 0;
    // Searching backwards from position 0 can match only at the start of the name, which makes
    // this a prefix test. The part after the prefix may be anything.
    for (const auto& e : std::filesystem::directory_iterator(dir.path))
        if (e.path().filename().string().rfind(std::string(kGameServiceDatabaseName) + ".broken-", 0) == 0) {
            ++copies;
            std::ifstream in(e.path(), std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), garbage);
        }
    EXPECT_EQ(copies, 1);
    LocalGameService again(dir.path, options());
    EXPECT_EQ(again.bestScores("HighScore", 1).at(0).score, 102);
    EXPECT_TRUE(again.isUnlocked("DareToStart"));
}

// A score that could not be stored is reported as a failure; once the lock is gone, writing resumes.
TEST_F(GameServiceTest, ALockedDatabaseFailsTheSubmissionsUntilItIsFree) {
    LocalGameService service(dir.path, options());
    ASSERT_TRUE(service.isPersistent());
    signIn(service);

    sqlite3* other = nullptr;
    // A second connection holding an exclusive transaction keeps the service from writing. The
    // service opened the file beforehand, so the lock hits its submissions and not its start.
    ASSERT_EQ(sqlite3_open(service.databasePath().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
    engine::log::Capture capture;
    std::vector<bool> results;
    for (int i = 0; i < 2; ++i)
        service.submitScore("HighScore", 7, [&](bool ok) { results.push_back(ok); });
    service.update(0.f);
    EXPECT_EQ(results, (std::vector<bool>{false, false}));
    // Persistence follows the outcome of writing: it turns false with these failures and true
    // again after the next stored score.
    EXPECT_FALSE(service.isPersistent());
    EXPECT_EQ(service.bestScores("HighScore", 5).size(), 2u); // kept for this run
    EXPECT_EQ(capture.lines().size(), 1u);

    sqlite3_exec(other, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    service.submitScore("HighScore", 9, [&](bool ok) { results.push_back(ok); });
    service.update(0.f);
    EXPECT_EQ(results.back(), true);
    EXPECT_TRUE(service.isPersistent());
    LocalGameService again(dir.path, options());
    // Only the 9 is in the file. The two 7s were reported as failed and stay out of it even after
    // writing resumes.
    EXPECT_EQ(again.bestScores("HighScore", 5).size(), 1u);
}

// A read-only records file is still read; new records stay in this run and their submissions fail.
TEST_F(GameServiceTest, AReadOnlyDatabaseIsReadAndNewRecordsFail) {
    {
        LocalGameService service(dir.path, options());
        signIn(service);
        service.submitScore("HighScore", 50, {});
        service.update(0.f);
    }
    const auto file = dir.path / kGameServiceDatabaseName;
    // Root ignores permission bits; the immutable flag stops it too.
    const bool root = ::geteuid() == 0;
    auto lock = [&](bool on) {
        if (!root) {
            std::filesystem::permissions(file, on ? std::filesystem::perms::owner_read
                                                  : std::filesystem::perms::owner_read |
                                                        std::filesystem::perms::owner_write);
            return true;
        }
        // Opening for reading works on an immutable file too, which the later unlocking needs;
        // opening for writing would be refused.
        const int fd = ::open(file.c_str(), O_RDONLY);
        int flags = 0;
        bool ok = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        // The flags are read first and just this one bit is changed, so the file's other
        // attributes stay as they were.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        if (fd >= 0) ::close(fd);
        return ok;
    };
    if (!lock(true)) GTEST_SKIP() << "cannot make a file read-only here";
    {
        engine::log::Capture capture;
        LocalGameService service(dir.path, options());
        EXPECT_EQ(service.bestScores("HighScore", 1).at(0).score, 50);
        EXPECT_FALSE(service.isPersistent());
        signIn(service);
        std::vector<bool> results;
        service.submitScore("HighScore", 70, [&](bool ok) { results.push_back(ok); });
        service.update(0.f);
        EXPECT_EQ(results, std::vector<bool>{false});
        // The failed 70 still outranks the stored 50 in this run's list.
        EXPECT_EQ(service.bestScores("HighScore", 1).at(0).score, 70);
        EXPECT_EQ(capture.lines().size(), 1u);
    }
    // An immutable file cannot be deleted, even by root, so the flag has to go before the folder
    // can be removed. The service above has already ended by then.
    lock(false);
}

// The file deleted while the game runs: the records in memory go into a new one, at the next record or at
// the end.
TEST_F(GameServiceTest, ADatabaseDeletedWhileRunningIsWrittenAfresh) {
    for (const bool recordAfter : {true, false}) {
        SCOPED_TRACE(recordAfter ? "a record after the deletion" : "nothing after the deletion");
        const auto file = dir.path / kGameServiceDatabaseName;
        // Both passes share the fixture's folder, so the database of the first must not reach the
        // second. Removing a file that is not there is no error.
        std::filesystem::remove(file);
        engine::log::Capture log;
        {
            LocalGameService service(dir.path, options());
            signIn(service);
            service.submitScore("HighScore", 300, {});
            service.unlockAchievement("DareToStart", {});
            service.update(0.f);
            // SQLite may keep recent writes in the side files, so they go too. On Linux an open
            // file stays writable after its removal, so a write could seem to succeed while
            // nothing is left under the path.
            for (const char* suffix : {"", "-wal", "-shm"})
                std::filesystem::remove(file.string() + suffix);
            if (recordAfter) {
                service.submitScore("HighScore", 500, {});
                service.update(0.f);
                EXPECT_TRUE(std::filesystem::exists(file));
            }
        }
        LocalGameService reopened(dir.path, options());
        // With a later record, the 300 from memory is written along with the 500, giving two.
        // Without one, the 300 is written when the service is destroyed at the end of the scope.
        EXPECT_EQ(reopened.bestScores("HighScore", 10).size(), recordAfter ? 2u : 1u);
        EXPECT_EQ(reopened.unlockedAt("DareToStart"), clock);
        EXPECT_TRUE(log.contains("deleted or replaced"));
    }
}
