/*
 * Turns the pointer and key state of an engine step into input script lines and appends them to
 * the open files. Open writes the header, Capture adds the events of one step, and Close writes
 * the end line. The list of open files doubles as the recording state: while it is empty, Capture
 * and Close do nothing. A press remembers the selectable beneath it, so that a release in a later
 * step can be written as a click by name.
 */
#include "platform/InputRecorder.h"

#include <cstdio>

#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/Screen.h"
#include "platform/TextEscape.h"
#include "platform/Time.h"
#include "platform/UI.h"

namespace ps {
namespace {

// The screen of headless runs, which replays take their positions in.
constexpr float kReplayWidth = 720, kReplayHeight = 1280;

// snprintf cuts off what does not fit in the buffer rather than overrun it.
std::string Number(double v, const char* format) {
    char buf[48];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

}  // namespace

InputRecorder::InputRecorder() = default;
InputRecorder::~InputRecorder() { Close(); }

std::string InputRecorder::SeedLine(unsigned seed) { return "# seed " + std::to_string(seed); }
std::string InputRecorder::EndLine(double seconds) { return "# end " + Number(seconds, "%.6f"); }

bool InputRecorder::Open(const std::vector<std::string>& paths, unsigned seed, const std::string& replayFlags,
                         const std::vector<std::string>& notes) {
    // Ends a recording still running, so that it gets its end line before the new one may truncate
    // the same paths.
    Close();
    for (const std::string& path : paths) {
        auto f = std::make_unique<std::ofstream>(path, std::ios::binary | std::ios::trunc);
        if (!*f) {
            Log::Write("Recording: cannot write '" + Excerpt(path, 200) + "'; recording without it");
            continue;
        }
        files_.push_back(std::move(f));
    }
    if (files_.empty()) return false;
    Write("# pinsmith input recording: one step is 1/60 s, each event at the middle of its step");
    Write(SeedLine(seed));
    // Escaped, since a line break inside a note would start a line that the script parser reads as
    // an event.
    for (const std::string& note : notes) Write("# " + EscapeControls(note));
    Write("# replay: pinsmith --headless --script THIS_FILE --seed " + std::to_string(seed) + EscapeControls(replayFlags));
    return true;
}

void InputRecorder::Write(const std::string& line) {
    for (auto& f : files_) {
        *f << line << '\n';
        f->flush();  // a crash keeps what came before it
    }
}

std::string InputRecorder::Position() const {
    const Vec2 p = Input::PointerPosition();
    // On a screen 1440 wide the factor is 0.5, so a pointer at x 360 is written as 180. A zero
    // size gives factor 1 instead of a division by zero.
    const float sx = Screen::width > 0 ? kReplayWidth / static_cast<float>(Screen::width) : 1.0f;
    const float sy = Screen::height > 0 ? kReplayHeight / static_cast<float>(Screen::height) : 1.0f;
    // Nine digits read back as the same float.
    return Number(p.x * sx, "%.9g") + " " + Number(p.y * sy, "%.9g");
}

// The name that "click NAME" resolves to this very button, or empty.
std::string InputRecorder::ButtonName(UISelectable* hit) const {
    if (!hit || !dynamic_cast<UIButton*>(hit)) return "";
    const std::string& name = hit->gameObject()->name;
    // The parser splits lines at blanks and takes exactly one word as the name.
    if (name.empty() || name.find_first_of(" \t\r\n#") != std::string::npos) return "";
    // Several objects may share a name. If the lookup finds another one, the replay would click
    // that, so the caller falls back to a position.
    SceneObject* found = SceneObject::Find(name);
    return found && found->GetComponent<UISelectable>() == hit ? name : "";
}

void InputRecorder::Capture() {
    if (files_.empty()) return;
    // With a step of 1/60 s, the step at 2 s writes 2.008333. Half a step of margin keeps the
    // rounding to six digits from moving an event across a step boundary.
    const std::string at = Number(Time::realtimeSinceStartup + Engine::kFixedStep * 0.5, "%.6f") + " ";
    const bool pressed = Input::PointerPressed(), released = Input::PointerReleased();
    if (pressed && released && Input::PointerHeld()) {
        // Up, then down again, within one step.
        Write(at + "release " + Position());
        Write(at + "press " + Position());
        pressedOn_ = EventSystem::SelectableAt(Input::PointerPosition());
    } else if (pressed && released) {
        const std::string button = ButtonName(EventSystem::SelectableAt(Input::PointerPosition()));
        Write(at + (button.empty() ? "tap " + Position() : "click " + button));
        pressedOn_.Reset();
    } else if (pressed) {
        Write(at + "press " + Position());
        pressedOn_ = EventSystem::SelectableAt(Input::PointerPosition());
    } else if (released) {
        UISelectable* on = pressedOn_.Get();
        // Only a release over the selectable that took the press is a click; a pointer dragged
        // elsewhere is written as a plain release.
        const bool click = on && EventSystem::SelectableAt(Input::PointerPosition()) == on;
        const std::string button = click ? ButtonName(on) : "";
        Write(at + (button.empty() ? "release " + Position() : "click " + button));
        pressedOn_.Reset();
    }
    for (const std::string& key : Input::ReleasedKeys()) {
        // Written as a comment line, which the parser skips, so the script stays readable.
        if (key.empty() || key.find_first_of(" \t\r\n") != std::string::npos)
            Write("# key '" + Excerpt(key, 40) + "' at " + at + "cannot be written as a script line");
        else
            Write(at + "key " + key);
    }
}

void InputRecorder::Close() {
    if (files_.empty()) return;
    // Must come before the list is cleared, which destroys the streams and closes the files.
    Write(EndLine(Time::realtimeSinceStartup));
    files_.clear();
    pressedOn_.Reset();
}

}  // namespace ps
