/*
 * Sends a log line to whichever of three sinks are on: the console, a file and a capture in
 * memory. One shared state holds all three. Write escapes the text once, and only the console and
 * the file get a time stamp, so captured lines can be compared by their exact text.
 */
#include "platform/Log.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "platform/TextEscape.h"
#include "platform/Time.h"

namespace ps {
namespace {
struct LogState {
    bool console = false;
    std::ofstream file;
    bool capturing = false;
    std::vector<std::string> captured;
};
// Built on first use, so static initialisers elsewhere can log too.
LogState& State() {
    static LogState s;
    return s;
}
std::string Stamp() {
    char buf[32];
    std::snprintf(buf, sizeof buf, "[%.3f] ", Time::realtimeSinceStartup);
    return buf;
}
}  // namespace

void Log::Write(const std::string& raw) {
    LogState& s = State();
    // Lines carry text from data files: a newline in it must not start a line of its own.
    const std::string line = EscapeControls(raw);
    if (s.console) {
        std::fputs((Stamp() + line + "\n").c_str(), stdout);
    }
    if (s.file.is_open()) {
        s.file << Stamp() << line << '\n';
        // Flushed line by line, so a crash does not lose lines still in the stream's buffer.
        s.file.flush();
    }
    if (s.capturing) s.captured.push_back(line);
}

void Log::EnableConsole(bool on) { State().console = on; }
bool Log::ConsoleEnabled() { return State().console; }

bool Log::OpenFile(const std::string& path) {
    LogState& s = State();
    // Opening a stream that is already open fails, so the old file is closed first.
    if (s.file.is_open()) s.file.close();
    if (path.empty()) return true;
    s.file.open(path, std::ios::app);
    return s.file.is_open();
}

void Log::StartCapture() {
    State().capturing = true;
    State().captured.clear();
}
void Log::StopCapture() { State().capturing = false; }
const std::vector<std::string>& Log::Captured() { return State().captured; }
bool Log::Contains(const std::string& line) { return Count(line) > 0; }
// Captured lines are stored escaped, so `line` must be given in its escaped form.
int Log::Count(const std::string& line) {
    const auto& c = State().captured;
    return static_cast<int>(std::count(c.begin(), c.end(), line));
}

}  // namespace ps
