# The browser build (emscripten): the same targets the desktop build finds on the system, made from the
# wasm libraries tools/web.sh builds (CANNONHOLD_WEB_DEPS) and from the header-only libraries of the Debian
# -dev packages. Only the folders of those libraries are put on the include path, never all of /usr/include.
set(CANNONHOLD_WEB_DEPS "${PROJECT_SOURCE_DIR}/build/web-deps/prefix" CACHE PATH
    "SDL2, Bullet and SQLite built for wasm (tools/web.sh)")
set(CANNONHOLD_WEB_HEADERS "/usr/include" CACHE PATH "Where the header-only libraries' folders are")
set(deps ${CANNONHOLD_WEB_DEPS})
foreach(lib libsdl2/lib/libSDL2.a bullet/lib/libLinearMath.a sqlite3/lib/libsqlite3.a)
  if(NOT EXISTS ${deps}/${lib})
    message(FATAL_ERROR "${deps}/${lib} is missing: build the dependencies with tools/web.sh")
  endif()
endforeach()

# Exceptions: the engine and nlohmann_json rely on them (emscripten turns them off by default).
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

set(web_include ${CMAKE_BINARY_DIR}/web-include)
file(MAKE_DIRECTORY ${web_include})
foreach(dir fmt nlohmann glm CLI stb)
  if(NOT IS_DIRECTORY ${CANNONHOLD_WEB_HEADERS}/${dir})
    message(FATAL_ERROR "${CANNONHOLD_WEB_HEADERS}/${dir} is missing (tools/setup.sh installs it)")
  endif()
  file(CREATE_LINK ${CANNONHOLD_WEB_HEADERS}/${dir} ${web_include}/${dir} SYMBOLIC)
endforeach()

add_library(fmt::fmt INTERFACE IMPORTED)
set_target_properties(fmt::fmt PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${web_include}
                      INTERFACE_COMPILE_DEFINITIONS FMT_HEADER_ONLY=1)
foreach(t nlohmann_json::nlohmann_json glm::glm CLI11::CLI11)
  add_library(${t} INTERFACE IMPORTED)
  set_target_properties(${t} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${web_include})
endforeach()

# stb's implementations, which the desktop takes from Debian's libstb.
set(stb_src ${CMAKE_BINARY_DIR}/stb_impl.c)
file(WRITE ${stb_src} "// Generated: the stb implementations the game uses.
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
")
add_library(web_stb STATIC ${stb_src})
target_include_directories(web_stb PUBLIC ${web_include})
add_library(PkgConfig::STB ALIAS web_stb)

add_library(SDL2::SDL2 STATIC IMPORTED)
set_target_properties(SDL2::SDL2 PROPERTIES IMPORTED_LOCATION ${deps}/libsdl2/lib/libSDL2.a
                      INTERFACE_INCLUDE_DIRECTORIES ${deps}/libsdl2/include/SDL2)
add_library(SQLite::SQLite3 STATIC IMPORTED)
set_target_properties(SQLite::SQLite3 PROPERTIES IMPORTED_LOCATION ${deps}/sqlite3/lib/libsqlite3.a
                      INTERFACE_INCLUDE_DIRECTORIES ${deps}/sqlite3/include)
add_library(web_bullet INTERFACE)
target_include_directories(web_bullet INTERFACE ${deps}/bullet/include/bullet)
target_link_libraries(web_bullet INTERFACE ${deps}/bullet/lib/libBulletDynamics.a
                      ${deps}/bullet/lib/libBulletCollision.a ${deps}/bullet/lib/libLinearMath.a)
add_library(PkgConfig::BULLET ALIAS web_bullet)
# WebGL2 comes with emscripten's GL library (linked below); no threads in the browser build.
add_library(PkgConfig::EPOXY INTERFACE IMPORTED)
add_library(Threads::Threads INTERFACE IMPORTED)
