// The click every scene button and toggle plays.
#pragma once

#include "platform/UI.h"

namespace ps {

/// Appends the button click (`SoundMgr.CallSfx_Click01`, through the sound switch). Add it
/// after the handlers, so a handler that switches sound is heard by its own click.
void AddClick(UIButton* button);
void AddClick(UIToggle* toggle);

}  // namespace ps
