// The GL entry points: libepoxy on the desktop, the OpenGL ES 3.0 headers where the platform
// has them built in (the browser's WebGL 2).
#pragma once
#if defined(PINSMITH_GLES3)
#include <GLES3/gl3.h>

#include <cstdio>

namespace ps::gl {
inline bool IsDesktop() { return false; }
/// 30 for "OpenGL ES 3.0 (WebGL 2.0)".
inline int Version() {
    const char* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int major = 0, minor = 0;
    if (!v || std::sscanf(v, "OpenGL ES %d.%d", &major, &minor) != 2) return 0;
    return major * 10 + minor;
}
}  // namespace ps::gl
#else
#include <epoxy/gl.h>

namespace ps::gl {
inline bool IsDesktop() { return epoxy_is_desktop_gl(); }
inline int Version() { return epoxy_gl_version(); }
}  // namespace ps::gl
#endif
