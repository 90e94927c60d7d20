/*
 * Filters lines by a minimum level, then passes them to one process-wide sink, or to stderr while
 * that sink is empty. Sink, lock and level are function-local statics, so each is built on first
 * use. Capture swaps itself in as the sink and puts the old one back, so nested captures must end
 * in reverse order of creation.
 */
#include "engine/core/Log.h"

#include <cstdio>
#include <mutex>

namespace engine::log {
namespace {
Sink& sink() {
    static Sink s;
    return s;
}
// Lines come from the game's thread and from the stores' writers; a sink that logs again is allowed.
std::recursive_mutex& lock() {
    static std::recursive_mutex m;
    return m;
}
Level& level() {
    static Level l = Level::Info;
    return l;
}
const char* tag(Level l) {
    switch (l) {
    case Level::Debug:
        return "debug";
    case Level::Info:
        return "info";
    case Level::Warn:
        return "warn";
    case Level::Error:
        return "error";
    }
    return "?";
}
} // namespace

void write(Level l, std::string_view message) {
    if (l < level()) return;
    const std::lock_guard<std::recursive_mutex> hold(lock());
    if (sink()) {
        // Runs with the lock held, so lines from different threads reach the sink one at a time.
        sink()(l, message);
        return;
    }
    // The precision bounds the read, since a string_view need not end in a null.
    std::fprintf(stderr, "[%s] %.*s\n", tag(l), static_cast<int>(message.size()), message.data());
}

Sink setSink(Sink s) {
    const std::lock_guard<std::recursive_mutex> hold(lock());
    Sink old = std::move(sink());
    sink() = std::move(s);
    return old;
}
void setMinLevel(Level l) {
    level() = l;
}
Level minLevel() {
    return level();
}

Capture::Capture() {
    previous_ = setSink([this](Level, std::string_view m) { lines_.emplace_back(m); });
}
Capture::~Capture() {
    setSink(std::move(previous_));
}
bool Capture::contains(std::string_view needle) const {
    for (const auto& l : lines_)
        if (l.find(needle) != std::string::npos) return true;
    return false;
}

} // namespace engine::log
