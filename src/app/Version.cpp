/*
 * Builds the one-line version text, adding the commit only when it is known.
 */
#include "app/Version.h"

namespace app {

std::string versionLine() {
    std::string line = "cannonhold ";
    line += projectVersion();
    if (!sourceCommit().empty()) {
        line += " (commit ";
        line += sourceCommit();
        line += ')';
    }
    return line;
}

} // namespace app
