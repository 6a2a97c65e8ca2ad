/*
 * Polls Escape every frame and quits on its release, not its press.
 */
#include "flow/ExitMgr.h"

#include "platform/Input.h"
#include "platform/Screen.h"

namespace ps {

void ExitMgr::OnFrame() {
    if (Input::KeyReleased("Escape")) Application::Quit();
}

}  // namespace ps
