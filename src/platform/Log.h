// The debug log: one line per call, sent to the console, a file and test captures.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace ps {

class Log {
public:
    /// Writes one line to every sink, control characters escaped (see EscapeControls).
    static void Write(const std::string& line);
    /// Console sink for headless runs: each line prefixed "[sss.mmm] " with real time.
    static void EnableConsole(bool on);
    static bool ConsoleEnabled();
    /// Also append every line to this file (empty path closes it). False when it cannot be opened.
    static bool OpenFile(const std::string& path);
    /// Starts capturing lines in memory (tests); clears what was captured before.
    static void StartCapture();
    static void StopCapture();
    /// The lines captured since StartCapture.
    static const std::vector<std::string>& Captured();
    /// True when some captured line equals `line` exactly.
    static bool Contains(const std::string& line);
    /// Number of captured lines equal to `line`.
    static int Count(const std::string& line);
};

}  // namespace ps
