#include "tools/editor/UIItem4TargetList.h"

#include <string>

#include "platform/SceneObject.h"
#include "platform/Transform.h"

namespace ps {

void UIItem4TargetList::SetIndex(int i, float posZ) {
    index = i;
    if (UIText* t = txtIndex.Get()) t->text = std::to_string(i);
    targetZ = posZ;
}

void UIItem4TargetList::SetPos(const Vec2& pos) {
    transform().SetPosition(Vec3(pos.x, pos.y, targetZ));
    FollowWorldPoint();
}

void UIItem4TargetList::SetDestroy() { SceneObject::Destroy(gameObject()); }

// UI rectangles are laid out in screen space, so the world point is carried over by hand
// (again every frame, in case the screen size changed).
void UIItem4TargetList::FollowWorldPoint() {
    Camera* cam = uiCam.Get();
    UIRect* rect = gameObject()->GetComponent<UIRect>();
    if (!cam || !rect) return;
    const Transform* parentT = transform().Parent();
    UIRect* parent = parentT ? parentT->gameObject()->GetComponent<UIRect>() : nullptr;
    const Rect area = parent ? parent->ScreenRect() : Rect{0, 0, static_cast<float>(Screen::width), static_cast<float>(Screen::height)};
    const UICanvas* canvas = rect->Canvas();
    const float k = canvas ? canvas->ScaleFactor() : 1.0f;
    if (k <= 0.0f) return;
    const Vec3 s = cam->WorldToScreenPoint(transform().Position());
    rect->anchorMin = rect->anchorMax = {0.0f, 0.0f};
    rect->anchoredPosition = Vec2((s.x - area.x) / k, (s.y - area.y) / k);
}

}  // namespace ps
