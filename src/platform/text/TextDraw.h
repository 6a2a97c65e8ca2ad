// A text label to lay out: what the GL backend draws and what the charts rasterise share it.
#pragma once
#include <cstdint>
#include <string>

#include "platform/Math.h"
#include "platform/Screen.h"

namespace ps {

using FontHandle = uint32_t;  ///< 0 is the default font set

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };

/// A text label laid out inside a rectangle of UI pixels.
struct TextDraw {
    std::string text;            ///< UTF-8; '\n' breaks lines
    Rect rect;
    float fontSize = 24.0f;      ///< em size in UI pixels
    Color color{1, 1, 1, 1};
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    bool wrap = false;           ///< break lines at blanks to fit rect.width
    float lineSpacing = 1.0f;    ///< multiple of the font's line height
    FontHandle font = 0;
    Color outlineColor{0, 0, 0, 0};  ///< alpha 0: no outline
    float outlineWidth = 2.0f;       ///< UI pixels
};

}  // namespace ps
