/*
 * Reports when changes to the data folder have reached lasting storage. Natively a change is
 * confirmed at once; in the browser build the folder is copied out by an asynchronous JavaScript
 * write-back, one at a time. Changes made during a run wait for a single follow-up run, and
 * cannonhold_storage_written ends each run, starts the follow-up and then tells the waiting
 * callers. An empty error string means success throughout.
 */
#include "engine/platform/Storage.h"

#include "engine/core/Log.h"

#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace engine::platform {

namespace {
std::function<void(const std::string&)>& failureHandler() {
    static std::function<void(const std::string&)> handler;
    return handler;
}
} // namespace

void setStorageFailureHandler(std::function<void(const std::string& error)> handler) {
    failureHandler() = std::move(handler);
}

#ifndef __EMSCRIPTEN__

void dataFolderChanged(std::function<void(const std::string& error)> done) {
    if (done) done({});
}

std::string storageLoadProblem() {
    return {};
}

#else

namespace {

using Done = std::function<void(const std::string&)>;

struct WriteBack {
    bool running = false;
    // Needed besides `next` because a change may come without a callback, which leaves `next`
    // empty although another run is due.
    bool again = false;
    std::vector<Done> current; // waiting for the write-back running now
    std::vector<Done> next;    // waiting for the one after it
    bool failing = false;
};

WriteBack& state() {
    static WriteBack w;
    return w;
}

EM_JS(void, startWriteBack, (), {
    Module['cannonholdWriteBack'](function(error) {
        if (ABORT) return; // the run has ended: nobody to tell
        var text = error ? String(error) : "";
        var n = lengthBytesUTF8(text) + 1;
        var p = _malloc(n);
        stringToUTF8(text, p, n);
        _cannonhold_storage_written(p);
        _free(p);
    });
});

void start() {
    WriteBack& w = state();
    // The state is settled before the JavaScript call, so a completion that arrives during that
    // call finds the right waiters and can clear `running`.
    w.running = true;
    w.again = false;
    w.current = std::move(w.next);
    w.next.clear();
    startWriteBack();
}

} // namespace

void dataFolderChanged(std::function<void(const std::string& error)> done) {
    // A store that could not be read must not be written over: a write-back of the (empty) folder would
    // delete what it holds. This session's changes stay in memory, and the player is told.
    static const std::string loadProblem = storageLoadProblem();
    if (!loadProblem.empty()) {
        static bool logged = false;
        if (!logged) engine::log::error("storage: not writing over the stored data that could not be read");
        logged = true;
        const std::string e = "the stored data could not be read: " + loadProblem;
        if (failureHandler()) failureHandler()(e);
        if (done) done(e);
        return;
    }
    WriteBack& w = state();
    if (done) w.next.push_back(std::move(done));
    // The running copy may have missed this change, so its end does not count for it. If B and C
    // arrive while A is being written, one more run serves both.
    if (w.running) {
        w.again = true;
        return;
    }
    start();
}

std::string storageLoadProblem() {
    // The text is allocated with _malloc on the JavaScript side and owned here, hence the free
    // below; 0 stands for no problem.
    char* text = reinterpret_cast<char*>(static_cast<std::intptr_t>(EM_ASM_INT({
        var e = Module['cannonholdStorageError'];
        if (!e) return 0;
        var n = lengthBytesUTF8(e) + 1;
        var p = _malloc(n);
        stringToUTF8(e, p, n);
        return p;
    })));
    if (!text) return {};
    std::string s(text);
    std::free(text);
    return s;
}

#endif

} // namespace engine::platform

#ifdef __EMSCRIPTEN__
extern "C" EMSCRIPTEN_KEEPALIVE void cannonhold_storage_written(const char* error) {
    using namespace engine::platform;
    WriteBack& w = state();
    const std::string e = error ? error : "";
    if (!e.empty()) {
        engine::log::error("storage: the browser refused to keep the data folder: {}", e);
        if (failureHandler()) failureHandler()(e);
    } else if (w.failing) {
        engine::log::info("storage: the browser keeps the data folder again");
    }
    w.failing = !e.empty();
    // The waiters are moved out first, since start() refills `current` with those of the next run.
    std::vector<Done> finished = std::move(w.current);
    w.current.clear();
    w.running = false;
    if (w.again || !w.next.empty()) start();
    // Callbacks come last, when the state is consistent again: one that calls dataFolderChanged
    // either queues behind the follow-up run or starts a new one.
    for (Done& d : finished)
        d(e);
}
#endif
