/*
 * Turns a script's text into a list of commands sorted by time and hands them out one by one as
 * the clock reaches them. Loading a file passes its text to the parser, which gives up at the
 * first line it cannot accept, so a script is taken whole or not at all. Playback only moves a
 * cursor through the sorted list; carrying a command out is left to the caller.
 */
#include "app/ControlScript.h"

#include "engine/core/WebCompat.h" // std::from_chars for double
#include "engine/platform/Files.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

namespace app {

using engine::platform::Result;

namespace {
// The whole word must be a number: "1.5s" stops at the 's' and fails the `p == e` test. from_chars
// also reads "inf" and "nan", which the last test refuses. `out` may already be written when this
// returns false.
bool number(const std::string& s, double& out) {
    const char* b = s.data();
    const char* e = s.data() + s.size();
    auto [p, ec] = std::from_chars(b, e, out);
    return ec == std::errc() && p == e && std::isfinite(out);
}
} // namespace

Result<ControlScript> ControlScript::parse(std::string_view text, std::string_view name) {
    ControlScript script;
    // Editors that save "UTF-8 with BOM" put these three bytes first.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::istringstream in{std::string(text)};
    std::string raw;
    int lineNumber = 0;
    while (std::getline(in, raw)) {
        ++lineNumber;
        // Splitting into words would drop the '\r' of a CRLF file anyway; it goes here so that
        // fail() does not quote it.
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        std::istringstream words(raw);
        std::vector<std::string> w;
        for (std::string t; words >> t;)
            w.push_back(t);
        if (w.empty() || w[0][0] == '#') continue;
        auto fail = [&](const char* why) {
            return Result<ControlScript>::failure(fmt::format("{}:{}: {}: '{}'", name, lineNumber, why, raw));
        };
        Line line;
        line.lineNumber = lineNumber;
        if (w.size() < 3 || w[0] != "at" || !number(w[1], line.at) || line.at < 0)
            return fail("expected 'at SECONDS COMMAND'");
        const std::string& cmd = w[2];
        const std::size_t args = w.size() - 3;
        // Sets line.point only when both coordinates are good. On false the chain below runs on to
        // its last branch, so "press 10" ends as wrong arguments.
        auto point = [&]() {
            double x = 0, y = 0;
            if (args != 2 || !number(w[3], x) || !number(w[4], y)) return false;
            // A coordinate past the float range has no pixel to stand for (and its conversion is undefined).
            constexpr double kMax = std::numeric_limits<float>::max();
            if (std::abs(x) > kMax || std::abs(y) > kMax) return false;
            line.point = {static_cast<float>(x), static_cast<float>(y)};
            return true;
        };
        if (cmd == "tap" && args == 1) {
            line.command = Command::Tap;
            line.text = w[3];
        } else if (cmd == "press" && point()) {
            line.command = Command::Press;
        } else if (cmd == "drag" && point()) {
            line.command = Command::Drag;
        } else if (cmd == "release" && point()) {
            line.command = Command::Release;
        } else if (cmd == "key" && args == 1) {
            line.command = Command::Key;
            line.text = w[3];
            if (line.text != "Escape" && line.text != "F11") return fail("unknown key (Escape or F11)");
        } else if (cmd == "screenshot" && args == 1) {
            line.command = Command::Screenshot;
            line.text = w[3];
        } else if (cmd == "dump" && args == 1) {
            line.command = Command::Dump;
            line.text = w[3];
        } else if (cmd == "quit" && args == 0) {
            line.command = Command::Quit;
        } else if (cmd == "close" && args == 0) {
            line.command = Command::Close;
        } else if (cmd == "background" && args == 0) {
            line.command = Command::Background;
        } else if (cmd == "foreground" && args == 0) {
            line.command = Command::Foreground;
        } else if (cmd == "signal" && args == 1) {
            line.command = Command::Signal;
            line.text = w[3];
            if (line.text != "TERM" && line.text != "INT") return fail("unknown signal (TERM or INT)");
        } else {
            return fail("unknown command or wrong arguments");
        }
        script.lines_.push_back(std::move(line));
    }
    // due() looks only at the line under its cursor, so the list must be in time order. A stable
    // sort keeps a press ahead of a release given the same time after it.
    std::stable_sort(script.lines_.begin(), script.lines_.end(),
                     [](const Line& a, const Line& b) { return a.at < b.at; });
    return Result<ControlScript>::success(std::move(script));
}

Result<ControlScript> ControlScript::load(const std::string& path) {
    auto text = engine::platform::readTextFile(path);
    if (!text)
        return Result<ControlScript>::failure(fmt::format("cannot read control script: {}", text.error()));
    return parse(text.value(), path);
}

// Gives at most one line per call, so a caller catches up after a long frame by calling until
// nullptr. The 1e-9 absorbs rounding: ten steps of 0.1 add up to 0.9999999999999999, and a line at
// 1 is still due then.
const ControlScript::Line* ControlScript::due(double now) {
    if (next_ >= lines_.size() || lines_[next_].at > now + 1e-9) return nullptr;
    return &lines_[next_++];
}

} // namespace app
