// Timed input for headless runs: one event a line.
//   <seconds> tap [x y] | press x y | release x y | key NAME | click NAME | # comment
// A tap, a key and a click go down and up within one frame.
// Positions are screen pixels from the bottom-left; a bare tap taps the screen centre.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/Math.h"

namespace ps {

struct ScriptEvent {
    enum class Kind { Tap, Press, Release, Key, Click };
    double seconds = 0;
    Kind kind = Kind::Tap;
    bool hasPos = false;
    Vec2 pos{0, 0};
    std::string name;  ///< key or button object name
    int line = 0;
};

class InputScript {
public:
    /// Parses a script. False with `error` naming the line when a line is malformed or
    /// out of time order.
    bool Parse(const std::string& text, std::string* error);
    bool Load(const std::string& path, std::string* error);
    /// Feeds every event due by `realTime` (seconds) into the input of the coming frame.
    void Apply(double realTime);
    const std::vector<ScriptEvent>& Events() const { return events_; }
    /// What a recording's comment lines "# seed N" and "# end SECONDS" say; empty when absent.
    std::optional<unsigned> RecordedSeed() const { return seed_; }
    std::optional<double> RecordedEnd() const { return end_; }

    /// Presses and releases at the centre of the active button named `name`; false (with a
    /// log line) when there is none.
    static bool ClickButton(const std::string& name);

private:
    void ReadRecordingComment(const std::vector<std::string>& words);

    std::vector<ScriptEvent> events_;
    size_t next_ = 0;
    std::optional<unsigned> seed_;
    std::optional<double> end_;
};

}  // namespace ps
