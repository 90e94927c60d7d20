#pragma once
// A small in-memory log of the last ten diagnostic lines (written only while GameController::_MY_LOG is set).
#include <string>
#include <vector>

namespace COM::HALVORIN::QV {

class LOGS {
public:
    static void AddLog(std::string _s);
    // Every line, oldest first, each followed by "\r\n"; empty when there are none.
    static std::string GetLog();
    static const std::vector<std::string>& lines();
    static void Clear();
};

} // namespace COM::HALVORIN::QV
