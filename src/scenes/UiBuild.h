// Small builders for UI objects, shared by the scene builders.
#pragma once
#include <string>

#include "platform/Math.h"
#include "platform/SceneObject.h"
#include "platform/UI.h"

namespace ps {

/// A UI object on the UI layer with a rect anchored at `anchor`, offset `pos`, size `size`
/// (canvas units).
SceneObject* UiObject(const std::string& name, Transform* parent, Vec2 anchor, Vec2 pos, Vec2 size);
/// Adds an image of that colour and shape; `raycast`: it takes the pointer.
UIImage* AddImage(SceneObject* o, Color color, ImageShape shape, bool raycast);
/// A one-line label stretched over its parent.
UIText* AddLabel(const std::string& name, Transform* parent, const std::string& text, float size, Color color, bool bold);

}  // namespace ps
