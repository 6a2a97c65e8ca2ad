/*
 * Switches a component on or off and fires the matching lifecycle hooks, but only on an active
 * object outside scene building; otherwise just the flag changes.
 */
#include "platform/Component.h"

#include "platform/Engine.h"
#include "platform/Scene.h"
#include "platform/SceneObject.h"

namespace ps {

Transform& Component::transform() const { return owner_->transform(); }

bool Component::IsActiveAndEnabled() const {
    return enabled_ && owner_ && !destroyed_ && owner_->ActiveInHierarchy();
}

void Component::SetEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    if (!owner_ || destroyed_ || !owner_->ActiveInHierarchy()) return;
    if (owner_->scene() && owner_->scene()->IsBuilding()) return;
    if (on) {
        if (!created_) {
            created_ = true;
            OnCreate();
        }
        // OnCreate may have toggled the component itself, so both flags are checked again.
        if (enabled_ && !enableFired_) {
            enableFired_ = true;
            OnEnable();
        }
    } else if (enableFired_) {
        enableFired_ = false;
        OnDisable();
    }
}

}  // namespace ps
