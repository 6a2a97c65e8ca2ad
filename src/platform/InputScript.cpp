/*
 * Reads a timed input script into a list of events and feeds them to Input as time passes. Load
 * reads the file and hands its text to Parse, which replaces the events, the read position and the
 * recorded seed and end. Apply then walks the list with next_, so an event is fed once, and it
 * relies on the time order that Parse enforces. When Load fails before it reaches Parse, the
 * script held before stays in place.
 */
#include "platform/InputScript.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/Screen.h"
#include "platform/TextEscape.h"
#include "platform/UI.h"

namespace ps {
namespace {
// The whole word must be a finite number: "1.5s" leaves text behind and fails, "1e400" and "nan"
// fail the finite test.
bool ParseNumber(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end && *end == '\0' && std::isfinite(out);
}
}  // namespace

// Takes only three words with a lone "#" first, such as "# seed 1234". Other comments, and values
// out of range, are passed over without failing the parse.
void InputScript::ReadRecordingComment(const std::vector<std::string>& words) {
    if (words.size() != 3 || words[0] != "#") return;
    double v = 0;
    if (!ParseNumber(words[2], v)) return;
    // 4294967295 is the largest 32-bit unsigned value. The range is tested before the cast,
    // because casting a double that does not fit is undefined.
    if (words[1] == "seed" && v >= 0 && v <= 4294967295.0 && v == std::floor(v)) seed_ = static_cast<unsigned>(v);
    if (words[1] == "end" && v >= 0) end_ = v;
}

bool InputScript::Parse(const std::string& text, std::string* error) {
    events_.clear();
    next_ = 0;
    seed_.reset();
    end_.reset();
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    double last = 0;
    // Captures raw and lineNo by reference, so the message quotes the line being read. The events
    // are cleared so that a rejected script cannot be half applied.
    auto fail = [&](const std::string& why) {
        if (error) *error = "input script line " + std::to_string(lineNo) + ": " + why + ": '" + Excerpt(raw) + "'";
        events_.clear();
        return false;
    };
    while (std::getline(in, raw)) {
        ++lineNo;
        // Windows line ends leave a carriage return here. The word split would skip it, but it
        // would show up in the line an error quotes.
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        std::istringstream ls(raw);
        std::vector<std::string> words;
        for (std::string w; ls >> w;) words.push_back(w);
        // A "#" counts only at the start of a line: "1 key A # note" has five words and is
        // refused.
        if (words.empty() || words[0][0] == '#') {
            if (!words.empty()) ReadRecordingComment(words);
            continue;
        }
        ScriptEvent ev;
        ev.line = lineNo;
        if (!ParseNumber(words[0], ev.seconds) || ev.seconds < 0) return fail("time is not a number of seconds");
        // Equal times pass and keep their file order, which a recorded release and press within
        // one step depend on.
        if (ev.seconds < last) return fail("time is earlier than the line before");
        last = ev.seconds;
        if (words.size() < 2) return fail("no event");
        const std::string& verb = words[1];
        auto readPos = [&](bool optional) {
            // A bare tap leaves hasPos false, and Apply then uses the screen centre.
            if (words.size() == 2 && optional) return true;
            double x, y;
            if (words.size() != 4 || !ParseNumber(words[2], x) || !ParseNumber(words[3], y)) return false;
            // A value such as 1e39 is finite as a double but not as a float.
            if (!std::isfinite(static_cast<float>(x)) || !std::isfinite(static_cast<float>(y))) return false;
            ev.hasPos = true;
            ev.pos = Vec2(static_cast<float>(x), static_cast<float>(y));
            return true;
        };
        if (verb == "tap") {
            ev.kind = ScriptEvent::Kind::Tap;
            if (!readPos(true)) return fail("tap takes no position or x y");
        } else if (verb == "press" || verb == "release") {
            ev.kind = verb == "press" ? ScriptEvent::Kind::Press : ScriptEvent::Kind::Release;
            if (!readPos(false)) return fail(verb + " takes x y");
        } else if (verb == "key" || verb == "click") {
            ev.kind = verb == "key" ? ScriptEvent::Kind::Key : ScriptEvent::Kind::Click;
            if (words.size() != 3) return fail(verb + " takes one name");
            ev.name = words[2];
        } else {
            return fail("unknown event '" + Excerpt(verb, 24) + "'");
        }
        events_.push_back(ev);
    }
    return true;
}

bool InputScript::Load(const std::string& path, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = "input script '" + Excerpt(path, 200) + "' " + why;
        return false;
    };
    // A folder opens as a stream that reads nothing, which would pass for an empty script.
    std::error_code ec;
    // This overload reports errors through ec instead of throwing; a path it cannot examine goes
    // on to the open below.
    if (std::filesystem::is_directory(path, ec)) return fail("is a folder");
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("cannot be read");
    // Bounded, since the path may be a pipe or a device that never ends.
    constexpr size_t kMaxBytes = size_t(64) << 20;
    std::string text;
    char buf[1 << 16];
    // The last read usually falls short and fails, yet gcount still tells what it delivered. A
    // file of 100000 bytes arrives as 65536 and then 34464.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        text.append(buf, static_cast<size_t>(in.gcount()));
        if (text.size() > kMaxBytes) return fail("is larger than 64 MB");
    }
    // The loop also ends on a read error; bad() tells that from a plain end of file.
    if (in.bad()) return fail("cannot be read");
    return Parse(text, error);
}

void InputScript::Apply(double realTime) {
    // Every event already due is fed in this one call. The small slack admits an event that
    // rounding put just above the current time.
    while (next_ < events_.size() && events_[next_].seconds <= realTime + 1e-9) {
        const ScriptEvent& ev = events_[next_++];
        const Vec2 centre(Screen::width * 0.5f, Screen::height * 0.5f);
        const Vec2 p = ev.hasPos ? ev.pos : centre;
        switch (ev.kind) {
            case ScriptEvent::Kind::Tap:
                Input::PressPointer(p);
                Input::ReleasePointer(p);
                break;
            case ScriptEvent::Kind::Press: Input::PressPointer(p); break;
            case ScriptEvent::Kind::Release: Input::ReleasePointer(p); break;
            case ScriptEvent::Kind::Key:  // a key tap: down and up in the same frame
                Input::PressKey(ev.name);
                Input::ReleaseKey(ev.name);
                break;
            // The result is dropped on purpose: a missing button is logged and the script goes on.
            case ScriptEvent::Kind::Click: ClickButton(ev.name); break;
        }
    }
}

// Clicks by way of the pointer, at the centre of the object's rectangle, and does not call the
// button itself. When a check fails, nothing reaches Input.
bool InputScript::ClickButton(const std::string& name) {
    SceneObject* o = SceneObject::Find(name);
    UISelectable* s = o ? o->GetComponent<UISelectable>() : nullptr;
    UIRect* r = o ? o->GetComponent<UIRect>() : nullptr;
    if (!s || !r || !s->interactable || !s->IsActiveAndEnabled()) {
        Log::Write("click " + name + ": no active button of that name; skipped");
        return false;
    }
    const Vec2 c = r->ScreenRect().Center();
    Input::PressPointer(c);
    Input::ReleasePointer(c);
    return true;
}

}  // namespace ps
