// Numbered markers for the points of a multi-target stage, shown over the editor's view.
// Nothing in the editor fills the point list yet; the operations are there for the scene.
#pragma once
#include <vector>

#include "platform/Behaviour.h"
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/SceneObject.h"
#include "platform/Transform.h"

namespace ps {

class StageEditor;
class UIItem4TargetList;

class UITargetList4Edit : public Behaviour {
public:
    UITargetList4Edit();

    Ref<StageEditor> stageEditor;              ///< whose targetList is shown (set in the scene)
    Ref<Transform> trTargetRoot;               ///< parent of the markers (set in the scene)
    Ref<SceneObject> prfTarget;                ///< marker template carrying a UIItem4TargetList
    std::vector<Ref<UIItem4TargetList>> targetItemList;  ///< markers made, in order
    float targetZ = 0.0f;                      ///< z of the markers, from trTargetRoot on the first frame

    /// Destroys every marker, in list order, and empties the list.
    void ClearTarget();
    /// Makes marker number `index` at world (pos.x, pos.y, targetZ) and appends it.
    void AddTarget(const Vec2& pos, int index);
    /// Moves the i-th marker to the i-th point of the editor's targetList.
    void RefreshTarget();

    void OnFirstFrame() override;

private:
    int warnedShortOf_ = -1;  // marker count last reported as too few
};

}  // namespace ps
