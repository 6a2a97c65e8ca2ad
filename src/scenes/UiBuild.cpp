/*
 * Builds UI objects in code, from bare rectangles up to whole buttons. UiCanvasRoot makes the root
 * that the rest hangs from, UiObject places a child at an anchor, and UiFill stretches one over
 * its parent. The Add functions put an image or text on an existing object, and MakeButton
 * combines these pieces. The objects made here go on the UI layer.
 */
#include "scenes/UiBuild.h"

#include "platform/Layers.h"
#include "platform/Scene.h"
#include "scenes/ButtonClick.h"

namespace ps {

SceneObject* UiObject(const std::string& name, Transform* parent, Vec2 anchor, Vec2 pos, Vec2 size) {
    SceneObject* o = SceneObject::Create(name, parent);
    o->layer = Layers::kUI;
    auto* r = o->AddComponent<UIRect>();
    // Equal anchors pin the object to one point of its parent. A caller that wants it to stretch
    // must spread the anchors afterwards.
    r->anchorMin = r->anchorMax = anchor;
    r->anchoredPosition = pos;
    r->sizeDelta = size;
    return o;
}

SceneObject* UiFill(const std::string& name, Transform* parent) {
    SceneObject* o = UiObject(name, parent, {0.5f, 0.5f}, {0, 0}, {0, 0});
    o->GetComponent<UIRect>()->Stretch();
    return o;
}

SceneObject* UiCanvasRoot(const std::string& name, Scene& scene, int order) {
    SceneObject* o = SceneObject::Create(name, nullptr, &scene);
    o->layer = Layers::kUI;
    o->AddComponent<UICanvas>()->sortingOrder = order;
    o->AddComponent<UIRect>()->Stretch();
    return o;
}

UIImage* AddImage(SceneObject* o, Color color, ImageShape shape, bool raycast) {
    auto* img = o->AddComponent<UIImage>();
    img->color = color;
    img->shape = shape;
    img->raycastTarget = raycast;
    return img;
}

UIText* AddText(SceneObject* o, const TextDef& def) {
    auto* t = o->AddComponent<UIText>();
    t->text = def.text;
    t->fontSize = def.fontSize;
    t->color = def.color;
    t->bold = def.bold;
    t->wrap = def.wrap;
    t->alignment = def.alignment;
    return t;
}

UIText* AddLabel(const std::string& name, Transform* parent, const TextDef& def) {
    return AddText(UiFill(name, parent), def);
}

UIButton* MakeButton(Transform* parent, const ButtonDef& def) {
    SceneObject* o = UiObject(def.name, parent, def.anchor, def.pos, def.size);
    UIImage* face = nullptr;
    // The caption hangs from whatever carries the face, so with a shadow it moves with the face
    // object.
    Transform* faceParent = &o->transform();
    if (def.shadow) {
        // The named object only holds the button; the face alone takes the pointer's look.
        SceneObject* shadow = UiObject(def.name + "Shadow", &o->transform(), {0.5f, 0.5f}, {0, -6}, def.size);
        AddImage(shadow, def.shadowColor, def.shape, false);
        SceneObject* faceObj = UiObject(def.name + "Face", &o->transform(), {0.5f, 0.5f}, {0, 0}, def.size);
        face = AddImage(faceObj, def.face, def.shape, false);
        faceParent = &faceObj->transform();
    } else {
        face = AddImage(o, def.face, def.shape, true);
    }
    // A positive fontSize wins; otherwise the caption scales with the button, so height 90 and
    // share 0.5 give 45.
    const float fontSize = def.fontSize > 0 ? def.fontSize : def.size.y * def.fontShare;
    AddLabel(def.name + "Text", faceParent, {.text = def.caption, .fontSize = fontSize, .color = def.ink, .bold = true});
    auto* btn = o->AddComponent<UIButton>();
    btn->targetGraphic = face;
    // An empty onClick adds no listener, but the button still goes through AddClick.
    if (def.onClick) btn->AddListener(def.onClick);
    AddClick(btn);
    return btn;
}

}  // namespace ps
