// Writes a session's input as an input script, frame by frame, so that the session replays
// headless with `--script FILE --seed N`. Called once per engine step, after the input of the
// step is in and before the step runs.
//
// What is written: a tap (press and release within one step) with its position; a press and a
// release in different steps as "press x y" and "release x y"; a release that completes a click
// on a button, as "click NAME" when that name finds the same button; a key at the step it
// comes up (what the game reads). Each event's time is the middle of its step, so the replay
// feeds it to the same step. Positions are written in the 720 x 1280 screen of headless runs.
// Not written: pointer moves without a press or release, keys whose names hold blanks.
#pragma once
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/Object.h"

namespace ps {

class UISelectable;

class InputRecorder {
public:
    InputRecorder();
    ~InputRecorder();
    InputRecorder(const InputRecorder&) = delete;
    InputRecorder& operator=(const InputRecorder&) = delete;

    /// Starts a recording in every file of `paths` (replacing them), headed by the seed, `notes`
    /// as comment lines and the replay command with `replayFlags`. A file that cannot be
    /// written is logged and left out; false when none could be opened.
    bool Open(const std::vector<std::string>& paths, unsigned seed, const std::string& replayFlags,
              const std::vector<std::string>& notes = {});
    bool IsOpen() const { return !files_.empty(); }

    /// Takes the input of the step about to run.
    void Capture();
    /// Ends the recording with the session's length in real seconds and closes the files.
    void Close();

    /// The line that heads a recording and carries its seed ("# seed 1234").
    static std::string SeedLine(unsigned seed);
    /// The line that ends it ("# end 12.500000": real seconds the session ran).
    static std::string EndLine(double seconds);

private:
    void Write(const std::string& line);
    std::string Position() const;
    std::string ButtonName(UISelectable* hit) const;

    std::vector<std::unique_ptr<std::ofstream>> files_;
    Ref<UISelectable> pressedOn_;  // the button under the latest press
};

}  // namespace ps
