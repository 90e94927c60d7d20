# Writes OUT (a C++ source with the version and the commit it was built from), touching it only when the text
# changes, so a build after a new commit recompiles one file. Run at build time:
#   cmake -DSOURCE_DIR=... -DOUT=... -DVERSION=... -P WriteVersion.cmake
set(commit "")
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse --short=12 HEAD
                  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    set(commit "")
  endif()
endif()
set(text "// Generated at build time; do not edit.
#include \"app/Version.h\"

namespace app {
std::string_view projectVersion() { return \"${VERSION}\"; }
std::string_view sourceCommit() { return \"${commit}\"; }
} // namespace app
")
set(old "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
