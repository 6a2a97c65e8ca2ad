/*
 * Checks a texture rectangle before cutting a Sprite from it; the pivot is stored as given.
 */
#include "platform/services/Sprite.h"

#include <cmath>

namespace ps {

std::optional<Sprite> Sprite::Create(std::shared_ptr<const Texture2D> texture, const Rect& rect, const Vec2& pivot,
                                     std::string* why) {
    auto fail = [why](std::string reason) -> std::optional<Sprite> {
        if (why) *why = std::move(reason);
        return std::nullopt;
    };
    if (!texture) return fail("no texture");
    // Tested before the ranges because comparisons with NaN are false, so a NaN would slip through
    // them.
    if (!std::isfinite(rect.x) || !std::isfinite(rect.y) || !std::isfinite(rect.width) || !std::isfinite(rect.height))
        return fail("the rectangle is not a number");
    if (rect.width <= 0 || rect.height <= 0) return fail("the rectangle is empty");
    // An exact fit passes: in a texture 64 wide, x 32 with width 32 ends at 64; width 33 is
    // refused.
    if (rect.x < 0 || rect.y < 0 || rect.x + rect.width > static_cast<float>(texture->width) ||
        rect.y + rect.height > static_cast<float>(texture->height))
        return fail("the texture is " + std::to_string(texture->width) + "x" + std::to_string(texture->height) +
                    ", smaller than the rectangle");
    return Sprite{std::move(texture), rect, pivot};
}

}  // namespace ps
