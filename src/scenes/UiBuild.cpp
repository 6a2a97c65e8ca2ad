#include "scenes/UiBuild.h"

#include "platform/Layers.h"

namespace ps {

SceneObject* UiObject(const std::string& name, Transform* parent, Vec2 anchor, Vec2 pos, Vec2 size) {
    SceneObject* o = SceneObject::Create(name, parent);
    o->layer = Layers::kUI;
    auto* r = o->AddComponent<UIRect>();
    r->anchorMin = r->anchorMax = anchor;
    r->anchoredPosition = pos;
    r->sizeDelta = size;
    return o;
}

UIImage* AddImage(SceneObject* o, Color color, ImageShape shape, bool raycast) {
    auto* img = o->AddComponent<UIImage>();
    img->color = color;
    img->shape = shape;
    img->raycastTarget = raycast;
    return img;
}

UIText* AddLabel(const std::string& name, Transform* parent, const std::string& text, float size, Color color, bool bold) {
    SceneObject* o = UiObject(name, parent, {0.5f, 0.5f}, {0, 0}, {0, 0});
    o->GetComponent<UIRect>()->Stretch();
    auto* t = o->AddComponent<UIText>();
    t->text = text;
    t->fontSize = size;
    t->color = color;
    t->bold = bold;
    t->wrap = false;
    return t;
}

}  // namespace ps
