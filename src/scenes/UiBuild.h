// The scene builders' one set of UI pieces: objects, canvases, images, labels and buttons.
// Labels and buttons take a definition with defaults, filled with designated initialisers:
//   MakeButton(parent, {.name = "Retry", .pos = {0, -74}, .size = {360, 104}, .caption = "Retry", ...});
#pragma once
#include <functional>
#include <string>

#include "platform/Math.h"
#include "platform/SceneObject.h"
#include "platform/UI.h"

namespace ps {

class Scene;

/// A UI object on the UI layer with a rect anchored at `anchor`, offset `pos`, size `size`
/// (canvas units).
SceneObject* UiObject(const std::string& name, Transform* parent, Vec2 anchor, Vec2 pos, Vec2 size);
/// A UI object stretched over its parent.
SceneObject* UiFill(const std::string& name, Transform* parent);
/// A root canvas of `scene` over the whole screen, drawn in `order` among the canvases.
SceneObject* UiCanvasRoot(const std::string& name, Scene& scene, int order);
/// Adds an image of that colour and shape; `raycast`: it takes the pointer.
UIImage* AddImage(SceneObject* o, Color color, ImageShape shape, bool raycast);

struct TextDef {
    std::string text;
    float fontSize = 36;  ///< canvas units
    Color color{1, 1, 1, 1};
    bool bold = false;
    bool wrap = false;    ///< one line unless asked
    TextAnchor alignment = TextAnchor::MiddleCenter;
};
/// Adds a text to an object that has a rect.
UIText* AddText(SceneObject* o, const TextDef& def);
/// A text on an object of its own, stretched over its parent.
UIText* AddLabel(const std::string& name, Transform* parent, const TextDef& def);

struct ButtonDef {
    std::string name;              ///< the object carrying the button; input scripts click it by name
    Vec2 anchor{0.5f, 0.5f};
    Vec2 pos{0, 0};
    Vec2 size{200, 80};
    std::string caption;           ///< on a label named `name` + "Text"
    Color face{1, 1, 1, 1};
    Color ink{1, 1, 1, 1};
    float fontSize = 0;            ///< 0: `fontShare` of the height
    float fontShare = 0.42f;
    ImageShape shape = ImageShape::RoundedRect;
    /// A soft drop shadow ("<name>Shadow") under a face of its own ("<name>Face").
    bool shadow = false;
    Color shadowColor{0.2f, 0.12f, 0.1f, 0.18f};
    std::function<void()> onClick;
};
/// A button that runs `onClick`, then clicks through the sound switch (SoundMgr).
UIButton* MakeButton(Transform* parent, const ButtonDef& def);

}  // namespace ps
