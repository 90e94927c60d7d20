#pragma once
// The running program: engine, platform services and the loop (windowed or headless).
#include "app/Options.h"

#include <memory>
#include <string>

namespace app {

class Runtime {
public:
    explicit Runtime(Options options);
    ~Runtime();
    // Sets everything up and runs until the end; returns the process exit code.
    int run();

    // The same run a frame at a time, for a host that owns the loop (a browser): start() once (false: it
    // could not start, end() gives the exit code), then step() for each frame until it returns false, then
    // end() for the report, the state dump and the exit code.
    bool start();
    bool step();
    int end();
    bool headless() const;
    // Seconds a frame should take for the frame-rate target the game asked for; 0 when it asks for none (and
    // always 0 for a run on a fixed time step, which goes flat out).
    double frameBudget() const;
    // The player left (true) or came back (false): the same as the desktop going to the background.
    void background(bool away);
    // What --dump-state writes.
    std::string stateJson();
    // Shows the player a message for a few seconds where the game shows its storage notices.
    void notice(const std::string& text);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace app
