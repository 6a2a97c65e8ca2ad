/*
 * Keeps a row of spawned markers in step with the editor's points. AddTarget appends markers one
 * at a time, RefreshTarget pairs marker and point by their place in the two lists, and ClearTarget
 * drops the whole row. They share targetZ, read from the parent on the first frame; a marker added
 * before that gets the value as it stands, 0 by default.
 */
#include "tools/editor/UITargetList4Edit.h"

#include <string>

#include "platform/Log.h"
#include "tools/editor/StageEditor.h"
#include "tools/editor/UIItem4TargetList.h"

namespace ps {

UITargetList4Edit::UITargetList4Edit() {
    Expose("ClearTarget", &UITargetList4Edit::ClearTarget);
    Expose("RefreshTarget", &UITargetList4Edit::RefreshTarget);
}

void UITargetList4Edit::OnFirstFrame() {
    if (Transform* root = trTargetRoot.Get()) targetZ = root->Position().z;
}

void UITargetList4Edit::ClearTarget() {
    for (const Ref<UIItem4TargetList>& item : targetItemList)
        if (UIItem4TargetList* it = item.Get()) it->SetDestroy();
    // The objects live on until the end of the frame, so emptying the list now keeps a later
    // refresh from moving them.
    targetItemList.clear();
    // -1 equals no list size, so the next shortage is logged again.
    warnedShortOf_ = -1;
}

void UITargetList4Edit::AddTarget(const Vec2& pos, int index) {
    SceneObject* tmpl = prfTarget.Get();
    Transform* root = trTargetRoot.Get();
    if (!tmpl || !root) {
        Log::Write(" UITargetList4Edit: no marker template or parent; target " + std::to_string(index) + " not shown");
        return;
    }
    SceneObject* copy = SceneObject::Instantiate(*tmpl, root);
    UIItem4TargetList* item = copy->GetComponent<UIItem4TargetList>();
    if (!item) {
        Log::Write(" UITargetList4Edit: the marker template has no UIItem4TargetList; target " + std::to_string(index) +
                   " not shown");
        // The copy already hangs under root and would stay there without a number.
        SceneObject::Destroy(copy);
        return;
    }
    copy->transform().SetPosition(Vec3(pos.x, pos.y, targetZ));
    // SetPos uses the item's own targetZ, so SetIndex has to store it first.
    item->SetIndex(index, targetZ);
    item->SetPos(pos);
    targetItemList.emplace_back(item);
}

void UITargetList4Edit::RefreshTarget() {
    StageEditor* editor = stageEditor.Get();
    if (!editor) return;
    const std::vector<Vec2>& points = editor->targetList;
    // One marker per point is expected; extra points have nothing to move.
    if (points.size() > targetItemList.size() && warnedShortOf_ != static_cast<int>(targetItemList.size())) {
        // Limits the message to once per marker count: 5 points over 3 markers log once, however
        // often this runs.
        warnedShortOf_ = static_cast<int>(targetItemList.size());
        Log::Write(" UITargetList4Edit: " + std::to_string(points.size()) + " points but " +
                   std::to_string(targetItemList.size()) + " markers; the rest are not shown");
    }
    for (size_t i = 0; i < points.size() && i < targetItemList.size(); ++i)
        if (UIItem4TargetList* it = targetItemList[i].Get()) it->SetPos(points[i]);
}

}  // namespace ps
