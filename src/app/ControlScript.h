#pragma once
// A control script: timed lines run against the live game, for black-box tests and automation.
//   at SECONDS COMMAND [ARGS]      SECONDS: unscaled seconds since start
// Commands: tap CONTROL | press X Y | drag X Y | release X Y | key NAME | screenshot PATH | dump PATH | quit
//           close (the window's close button) | background | foreground (the application leaves / returns)
//           signal TERM|INT (the signal is raised in the process)
// Blank lines and lines starting with '#' are ignored; any other line stops the load with its line number.
#include "engine/platform/Result.h"

#include <glm/vec2.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace app {

class ControlScript {
public:
    enum class Command {
        Tap,
        Press,
        Drag,
        Release,
        Key,
        Screenshot,
        Dump, // the state dump, now
        Quit,
        Close,
        Background,
        Foreground,
        Signal
    };
    struct Line {
        double at = 0;
        Command command = Command::Quit;
        std::string text; // control, key name or path
        glm::vec2 point{0.f};
        int lineNumber = 0;
    };
    static engine::platform::Result<ControlScript> parse(std::string_view text, std::string_view name);
    static engine::platform::Result<ControlScript> load(const std::string& path);
    // The next line due at `now`, or nullptr; each line is returned once, in time order (file order on ties).
    const Line* due(double now);
    bool finished() const { return next_ >= lines_.size(); }
    const std::vector<Line>& lines() const { return lines_; }

private:
    std::vector<Line> lines_;
    std::size_t next_ = 0;
};

} // namespace app
