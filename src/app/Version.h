#pragma once
// The game's version: the project version, plus the commit when it was built from a git checkout.
#include <string>
#include <string_view>

namespace app {

std::string_view projectVersion(); // "0.1.0"
std::string_view sourceCommit();   // abbreviated commit id; empty when not built from a checkout
// "cannonhold 0.1.0 (commit 0123456789ab)", or without the parenthesis when the commit is unknown.
std::string versionLine();

} // namespace app
