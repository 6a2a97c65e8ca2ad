/*
 * Holds one shared picture of pointer and keys: the backend's setters change it, the game reads
 * it, and BeginFrame drops presses and releases once a frame has used them.
 */
#include "platform/Input.h"

namespace ps {
namespace {
// `held` lasts until release, while the other flags and both key sets last one frame. Keys have no
// held state.
struct InputState {
    bool held = false, pressed = false, released = false;
    Vec2 pos{0, 0};
    std::set<std::string> keysDown, keysUp;
};
InputState& S() {
    static InputState s;
    return s;
}
}  // namespace

bool Input::PointerHeld() { return S().held; }
bool Input::PointerPressed() { return S().pressed; }
bool Input::PointerReleased() { return S().released; }
Vec2 Input::PointerPosition() { return S().pos; }
bool Input::KeyPressed(const std::string& name) { return S().keysDown.count(name) > 0; }
bool Input::KeyReleased(const std::string& name) { return S().keysUp.count(name) > 0; }
const std::set<std::string>& Input::ReleasedKeys() { return S().keysUp; }

void Input::BeginFrame() {
    S().pressed = S().released = false;
    S().keysDown.clear();
    S().keysUp.clear();
}
void Input::SetPointer(const Vec2& p) { S().pos = p; }
void Input::PressPointer(const Vec2& p) {
    S().pos = p;
    S().held = true;
    S().pressed = true;
}
// `pressed` is left alone, so a quick tap within one frame shows both edges with `held` false.
void Input::ReleasePointer(const Vec2& p) {
    S().pos = p;
    S().held = false;
    S().released = true;
}
void Input::PressKey(const std::string& name) { S().keysDown.insert(name); }
void Input::ReleaseKey(const std::string& name) { S().keysUp.insert(name); }
void Input::Reset() { S() = InputState{}; }

}  // namespace ps
