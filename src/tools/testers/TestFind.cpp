/*
 * When O is released, gathers the active objects under one transform and keeps the first whose
 * name equals that of another transform. The list is complete before the search starts, so the log
 * also shows objects after the match.
 */
#include "tools/testers/TestFind.h"

#include <string>

#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"

namespace ps {
namespace {

// Returning before the children are visited drops an inactive object together with its whole
// subtree.
void Collect(Transform& t, std::vector<Transform*>& out) {
    if (!t.gameObject()->ActiveSelf()) return;
    out.push_back(&t);
    for (Transform* c : t.Children()) Collect(*c, out);
}

}  // namespace

std::vector<Transform*> TestFind::ActiveHierarchy(Transform& root) {
    std::vector<Transform*> out;
    // Collect tests each object's own flag, so inactive ancestors of root must be ruled out here.
    if (root.gameObject()->ActiveInHierarchy()) Collect(root, out);
    return out;
}

void TestFind::OnFrame() {
    if (Input::KeyReleased("O")) FindByName();
}

void TestFind::FindByName() {
    Transform* target = trTargetName.Get();
    Transform* parent = trParent.Get();
    if (!target || !parent) {
        Log::Write(std::string(" TestFind: ") + (target ? "trParent" : "trTargetName") + " is not set");
        return;
    }
    Log::Write(" sibling Index:" + std::to_string(target->GetSiblingIndex()));
    const std::string name = target->gameObject()->name;
    const std::vector<Transform*> all = ActiveHierarchy(*parent);
    Log::Write(" Arr Length:" + std::to_string(all.size()));
    for (Transform* t : all) Log::Write(" item:" + t->gameObject()->name);
    // Cleared first, so a search without a match leaves no older result.
    trFind = nullptr;
    for (Transform* t : all)
        if (t->gameObject()->name == name) {
            trFind = t;
            break;
        }
}

}  // namespace ps
