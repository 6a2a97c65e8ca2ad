// Reads back the default framebuffer and writes it as PNG.
// Call after GlRenderer::EndFrame and before the window presents (it reads the back buffer).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/backend/sdl/RenderTypes.h"

namespace ps {

class Screenshot {
public:
    /// RGBA8 pixels, top row first (as image files store them).
    struct Image {
        int width = 0, height = 0;
        std::vector<uint8_t> rgba;
        /// The pixel at (x, y) counted from the top-left; {0,0,0,0} outside.
        std::array<uint8_t, 4> At(int x, int y) const;
    };

    /// Reads `area` (pixels, bottom-left origin) of the current context's framebuffer, alpha forced opaque.
    static Image Capture(const IntRect& area);
    /// Writes an image as PNG. False, with a log line, when the file cannot be written.
    static bool WritePng(const std::string& path, const Image& image);
    /// Capture then WritePng.
    static bool Save(const std::string& path, const IntRect& area);
};

}  // namespace ps
