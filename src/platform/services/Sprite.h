// Pictures handed over by the outside services: a texture in memory and a sprite cut from it.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Math.h"
#include "platform/Screen.h"

namespace ps {

/// An RGBA image, 8 bits per channel, rows bottom-up.
struct Texture2D {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  ///< width × height × 4 bytes
};

/// A rectangle of a texture with a pivot.
struct Sprite {
    std::shared_ptr<const Texture2D> texture;
    Rect rect;          ///< pixels of the texture, origin bottom-left
    Vec2 pivot{0, 0};   ///< share of the rectangle, (0, 0) = bottom-left corner

    /// A sprite covering `rect` of `texture`. Nothing (with the reason in `why`) when the
    /// texture is missing or the rectangle does not lie inside it.
    static std::optional<Sprite> Create(std::shared_ptr<const Texture2D> texture, const Rect& rect, const Vec2& pivot,
                                        std::string* why = nullptr);
};

}  // namespace ps
