/*
 * Keeps the lines in one process-wide list that the static methods share.
 */
#include "game/presentation/LOGS.h"

namespace COM::HALVORIN::QV {
namespace {
// Built on first use, so logging works even during static initialisation.
std::vector<std::string>& logs() {
    static std::vector<std::string> l;
    return l;
}
} // namespace

void LOGS::AddLog(std::string s) {
    auto& l = logs();
    l.push_back(std::move(s));
    if (l.size() > 10) l.erase(l.begin());
}

std::string LOGS::GetLog() {
    std::string out;
    for (const auto& s : logs()) {
        out += s;
        out += "\r\n";
    }
    return out;
}

// Returns the live list, not a copy, so later calls to AddLog() or Clear() show through.
const std::vector<std::string>& LOGS::lines() {
    return logs();
}
void LOGS::Clear() {
    logs().clear();
}

} // namespace COM::HALVORIN::QV
