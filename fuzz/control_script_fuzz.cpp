// Fuzz target for the control-script reader (ControlScript::parse). Besides "no crash, no leak, no undefined
// behaviour" it checks what an accepted script holds:
//  - every line is due at a finite time >= 0, in time order (file order on ties), at a finite point;
//  - a key is Escape or F11, a signal TERM or INT; a tap, key or screenshot names one word;
//  - written back as text and read again, the script is the same (what was read means what it says);
//  - due() hands out every line once.
// A refused script names the source and a line number.
#include "app/ControlScript.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

using app::ControlScript;
using Command = ControlScript::Command;

namespace {

[[noreturn]] void broken(const char* what, int lineNumber = 0) {
    std::fprintf(stderr, "property broken: %s (line %d)\n", what, lineNumber);
    std::abort();
}

bool oneWord(const std::string& s) {
    if (s.empty()) return false;
    for (const char c : s)
        if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') return false;
    return true;
}

std::string written(const ControlScript::Line& l) {
    // {} is the shortest text that reads back to the same double (and a float widens exactly).
    const std::string at = fmt::format("at {} ", l.at);
    const std::string point =
        fmt::format("{} {}", static_cast<double>(l.point.x), static_cast<double>(l.point.y));
    switch (l.command) {
    case Command::Tap:
        return at + "tap " + l.text;
    case Command::Press:
        return at + "press " + point;
    case Command::Drag:
        return at + "drag " + point;
    case Command::Release:
        return at + "release " + point;
    case Command::Key:
        return at + "key " + l.text;
    case Command::Screenshot:
        return at + "screenshot " + l.text;
    case Command::Dump:
        return at + "dump " + l.text;
    case Command::Quit:
        return at + "quit";
    case Command::Close:
        return at + "close";
    case Command::Background:
        return at + "background";
    case Command::Foreground:
        return at + "foreground";
    case Command::Signal:
        return at + "signal " + l.text;
    }
    broken("unknown command");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = ControlScript::parse(text, "fuzz");
    if (!parsed) {
        if (parsed.error().rfind("fuzz:", 0) != 0) broken("an error without its source");
        return 0;
    }
    ControlScript script = std::move(parsed).value();
    const auto& lines = script.lines();

    std::string again;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ControlScript::Line& l = lines[i];
        if (!std::isfinite(l.at) || l.at < 0) broken("a time that is not finite and >= 0", l.lineNumber);
        if (!std::isfinite(l.point.x) || !std::isfinite(l.point.y))
            broken("a point off the float range", l.lineNumber);
        if (i > 0 &&
            (lines[i - 1].at > l.at || (lines[i - 1].at == l.at && lines[i - 1].lineNumber >= l.lineNumber)))
            broken("lines out of time or file order", l.lineNumber);
        if (l.command == Command::Key && l.text != "Escape" && l.text != "F11")
            broken("an unknown key", l.lineNumber);
        if (l.command == Command::Signal && l.text != "TERM" && l.text != "INT")
            broken("an unknown signal", l.lineNumber);
        if ((l.command == Command::Tap || l.command == Command::Key || l.command == Command::Screenshot) &&
            !oneWord(l.text))
            broken("an argument that is not one word", l.lineNumber);
        again += written(l) + "\n";
    }

    const auto reread = ControlScript::parse(again, "again");
    if (!reread) broken("the script written back does not read");
    const auto& second = reread.value().lines();
    if (second.size() != lines.size()) broken("the script written back has another length");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ControlScript::Line &a = lines[i], &b = second[i];
        if (a.at != b.at || a.command != b.command || a.text != b.text || a.point != b.point)
            broken("a line written back reads differently", a.lineNumber);
    }

    std::size_t handed = 0;
    while (script.due(std::numeric_limits<double>::max()))
        ++handed;
    if (handed != lines.size() || !script.finished()) broken("due() did not hand out every line once");
    return 0;
}
