/*
 * Flags the object it sits on, at its first frame, to outlive scene loads.
 */
#include "flow/DontDestroy.h"

#include "platform/SceneObject.h"

namespace ps {

void DontDestroy::OnFirstFrame() { SceneObject::DontDestroyOnLoad(gameObject()); }

}  // namespace ps
