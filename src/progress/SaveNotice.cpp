/*
 * Asks the store for its save problem every frame and updates the notice only when the reason
 * changes; an empty reason hides it.
 */
#include "progress/SaveNotice.h"

#include "platform/Prefs.h"

namespace ps {

std::string SaveNotice::TextFor(const std::string& reason) {
    return "Cannot save: " + reason + ". Progress is not being kept.";
}

void SaveNotice::OnFirstFrame() {
    known_ = false;  // whatever the scene left, show the store's state
    Show(Prefs::SaveProblem());
}

void SaveNotice::OnFrame() { Show(Prefs::SaveProblem()); }

void SaveNotice::Show(const std::string& reason) {
    // Without known_, an empty first reason would match the empty shown_ and leave the scene's
    // notice up.
    if (known_ && reason == shown_) return;
    known_ = true;
    shown_ = reason;
    if (UIText* t = txtNotice.Get()) t->text = reason.empty() ? "" : TextFor(reason);
    if (SceneObject* o = goNotice.Get()) o->SetActive(!reason.empty());
}

}  // namespace ps
