#pragma once
// The OpenGL entry points the renderer and the window use: libepoxy on the desktop (3.3 core or ES 3.0,
// whichever the driver gives); in a browser WebGL2, which is OpenGL ES 3.0 through emscripten's own headers.
#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif

namespace engine::render::gl {
#ifdef __EMSCRIPTEN__
inline bool isDesktopGl() {
    return false;
}
inline int contextVersion() {
    return 30;
}
#else
inline bool isDesktopGl() {
    return epoxy_is_desktop_gl();
}
// Major * 10 + minor.
inline int contextVersion() {
    return epoxy_gl_version();
}
#endif
} // namespace engine::render::gl
