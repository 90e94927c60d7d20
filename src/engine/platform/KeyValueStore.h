#pragma once
// Persistent signed 32-bit integers by key, in one SQLite table in the data folder.
//
// Every change is an operation (set, add, raise to at least, set when absent, count unless beaten) that
// takes effect in memory at once and is then written by a writer of its own, so a held lock or a slow disk
// never stops a frame. The writer merges each operation with what the file holds at the moment of writing,
// inside one transaction (WAL with synchronous=FULL: a commit is on disk and survives a killed process and a
// power loss). So no state of the file costs the records of this run or earlier ones:
// - a file that cannot be opened now (held by another process, a full disk) is never overwritten: the store
//   starts from nothing, keeps trying, and when the file opens its values come back, merged with this run's
//   operations (a counter adds what this run added, a best keeps the larger value, a setting keeps the
//   stored value unless this run chose one);
// - a file that is not a database or is corrupt is moved aside and a fresh store is started (resetNotice()
//   tells the game once, so it can tell the player);
// - a read-only file is read and then served from memory, with one warning;
// - a file deleted or replaced while the game runs is noticed (before and after each write, and every
//   second while idle) and written afresh with everything the store knows;
// - a stored value that is not a whole 32-bit number is reported and read as absent (the key's default);
// - what cannot be written by the end (destruction) is logged with each key and value, never dropped
//   silently.
// Without threads (the browser build, or Options::writerThread false) each operation is written before it
// returns, with a short lock wait.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine::platform {

inline constexpr std::string_view kKeyValueStoreFileName = "prefs.db";

class KeyValueStore {
public:
    struct Options {
#ifdef __EMSCRIPTEN__
        bool writerThread = false;
        int busyTimeoutMs = 20;
#else
        bool writerThread = true;
        // How long one write waits on another process's lock (on the writer, not on a frame).
        int busyTimeoutMs = 200;
#endif
        // The first open, on the caller's thread: start-up never waits longer than this on a lock.
        int startupTimeoutMs = 50;
        // Destruction: how long values still pending may wait for the file before they are reported lost.
        int exitWaitMs = 3000;
        // Pause between tries while the file cannot be opened or written.
        int retryMs = 100;
    };

    // How an operation meets the value already there (in memory and, when written, in the file).
    enum class Op {
        Set,              // the value replaces what is there
        Add,              // added to what is there (absent counts 0), saturating at the int32 bounds
        Max,              // replaces what is there only when larger (or nothing is there)
        SetIfAbsent,      // written only when the key has no value yet
        CountUnlessBeaten // 0 when the value beats the key `other`'s value, else what is there plus 1
    };

    // Opens (or creates) the database at `file` and reads every value. Never fails and never waits longer
    // than Options::startupTimeoutMs: a database that cannot be opened now is retried by the writer.
    explicit KeyValueStore(const std::filesystem::path& file);
    KeyValueStore(const std::filesystem::path& file, Options options);
    // A store that never touches the disk (tests, runs without a data folder).
    static KeyValueStore inMemory();

    KeyValueStore(KeyValueStore&&) noexcept;
    KeyValueStore& operator=(KeyValueStore&&) noexcept;
    ~KeyValueStore();

    // 0 for a key that was never written.
    std::int32_t get(std::string_view key) const;
    // The value, or nothing for a key that was never written (for keys whose default is not 0).
    std::optional<std::int32_t> find(std::string_view key) const;

    void set(std::string_view key, std::int32_t value) {
        apply(Op::Set, key, value);
    }
    void add(std::string_view key, std::int32_t delta) {
        apply(Op::Add, key, delta);
    }
    void raise(std::string_view key, std::int32_t value) {
        apply(Op::Max, key, value);
    }
    void setIfAbsent(std::string_view key, std::int32_t value) {
        apply(Op::SetIfAbsent, key, value);
    }
    // `key` counts the times `value` did not beat `record` (games since the last high score).
    void countUnlessBeaten(std::string_view key, std::string_view record, std::int32_t value) {
        apply(Op::CountUnlessBeaten, key, value, record);
    }
    void apply(Op op, std::string_view key, std::int32_t value, std::string_view other = {});

    // Waits (at most `timeoutMs`) until every operation so far is on disk; true when it is.
    bool flush(int timeoutMs = 2000);

    // True while every value is on disk (false for a memory-only, read-only, failing or busy store).
    bool persistent() const;
    bool readOnly() const;
    // The file's values have been read (false while it could not be opened since the start).
    bool loaded() const;
    std::size_t pendingCount() const;
    // Grows each time the values were read afresh from the file (a late first open, a recreated file):
    // readers that cached a value at start-up read it again.
    std::uint64_t generation() const;
    // Every value as the game sees it now, by key (what a replay starts from).
    const std::map<std::string, std::int32_t, std::less<>>& values() const;
    // Once: where an unreadable file was moved when this store started afresh; empty afterwards.
    std::optional<std::string> resetNotice();
    // Called after each commit to disk (on the writer's thread, or inline without one): the one point
    // where a platform whose files live in memory (the browser's) copies them to lasting storage.
    void setCommitHook(std::function<void()> hook);

    // How one operation changes a set of values; also what the writer applies to the file.
    using Values = std::map<std::string, std::int32_t, std::less<>>;
    static void applyTo(Values& values, Op op, std::string_view key, std::int32_t value,
                        std::string_view other);

    struct Impl;

private:
    KeyValueStore() = default;
    std::unique_ptr<Impl> impl_;
};

} // namespace engine::platform
