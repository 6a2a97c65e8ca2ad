#include "platform/backend/sdl/Screenshot.h"

#include "platform/backend/sdl/Gl.h"
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cstring>

#include "platform/Log.h"

namespace ps {

std::array<uint8_t, 4> Screenshot::Image::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0, 0};
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

Screenshot::Image Screenshot::Capture(const IntRect& area) {
    Image image;
    if (area.width <= 0 || area.height <= 0) return image;
    image.width = area.width;
    image.height = area.height;
    const size_t row = static_cast<size_t>(area.width) * 4;
    std::vector<uint8_t> bottomUp(row * static_cast<size_t>(area.height));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(area.x, area.y, area.width, area.height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    // GL hands rows bottom first; files want the top first.
    image.rgba.resize(bottomUp.size());
    for (int y = 0; y < area.height; ++y) {
        std::memcpy(&image.rgba[static_cast<size_t>(y) * row],
                    &bottomUp[static_cast<size_t>(area.height - 1 - y) * row], row);
    }
    for (size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
    return image;
}

bool Screenshot::WritePng(const std::string& path, const Image& image) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4) {
        Log::Write("Screenshot: nothing to write to '" + path + "'");
        return false;
    }
    if (!stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(), image.width * 4)) {
        Log::Write("Screenshot: cannot write '" + path + "'");
        return false;
    }
    return true;
}

bool Screenshot::Save(const std::string& path, const IntRect& area) { return WritePng(path, Capture(area)); }

}  // namespace ps
