// One numbered marker of a multi-target stage in the editor. The marker's transform holds the
// point in the UI camera's world plane; its label is a UI element kept over that point.
#pragma once
#include "platform/Behaviour.h"
#include "platform/Camera.h"
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/UI.h"

namespace ps {

class UIItem4TargetList : public Behaviour {
public:
    Ref<UIText> txtIndex;  ///< shows the marker's number
    Ref<Camera> uiCam;     ///< puts the marker's rectangle over its world point; none: left as laid out
    int index = 0;         ///< the marker's number
    float targetZ = 0.0f;  ///< world z of the marker

    /// Keeps and shows the number; `posZ` becomes the marker's z.
    void SetIndex(int index, float posZ);
    /// Moves the marker to world (pos.x, pos.y, targetZ).
    void SetPos(const Vec2& pos);
    /// Removes the marker's object (end of frame).
    void SetDestroy();

    void OnLateFrame() override { FollowWorldPoint(); }

private:
    void FollowWorldPoint();
};

}  // namespace ps
