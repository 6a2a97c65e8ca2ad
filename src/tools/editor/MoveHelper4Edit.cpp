#include "tools/editor/MoveHelper4Edit.h"

#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Transform.h"
#include "platform/UI.h"

namespace ps {

namespace {

struct Nudge {
    const char* key;
    const char* line;
    Vec3 dir;
};
// Applied in this order; keys pressed together all apply.
constexpr Nudge kNudges[] = {
    {"I", "Move Up", {0, 1, 0}},     {"K", "Move Down", {0, -1, 0}},     {"J", "Move Left", {-1, 0, 0}},
    {"L", "Move Right", {1, 0, 0}},  {"U", "Move Forward", {0, 0, 1}},   {"O", "Move Back", {0, 0, -1}},
};

}  // namespace

void MoveHelper4Edit::OnFrame() {
    goNowSelected = EventSystem::Selected();
    SceneObject* target = goNowSelected2.Get();
    Camera* cam = zoomCam.Get();
    // Only the zoom camera is meant to be nudged; anything else set here stays put.
    if (!target || !cam || target != cam->gameObject()) return;
    for (const Nudge& n : kNudges) {
        if (!Input::KeyPressed(n.key)) continue;
        Log::Write(n.line);
        target->transform().Translate(n.dir * moveAmount, Space::Self);
    }
}

}  // namespace ps
