// Engine glue shared by the animation components: registers the animation phase step
// (animators, then skinning) and the reset listener, once.
#pragma once

namespace ps::anim_detail {

void HookAnimationPhase();

}  // namespace ps::anim_detail
