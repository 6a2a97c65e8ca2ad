// The page around the browser build (web/index.html): its size, safe area, vibration, file
// store and end screen. Every call is cheap and safe when the page offers nothing.
#pragma once
#include <string>
#include <vector>

namespace ps::page {

/// The largest 9:16 box that fits the page, CSS pixels; false when the page has no size yet.
bool FitSize(int& width, int& height);
/// Insets of that box left uncovered by notches and bars, CSS pixels.
struct Insets {
    float left = 0, bottom = 0, right = 0, top = 0;
};
Insets SafeInsets();
/// Alternating on/off milliseconds, starting with on; an empty list stops.
void Vibrate(const std::vector<int>& onOffMs);
/// Copies the files under the persistent folder to the browser's store.
void SyncFiles();
/// Tells the page a frame was drawn at `gameSeconds` of the game's real-time clock (the first
/// one takes the loading bar away).
void FrameShown(double gameSeconds);
/// Tells the page the game ended with `code`.
void Ended(int code);
/// Seconds since the page's loader appeared; 0 when the page does not say.
double LoaderSeconds();
/// True while the page is still fetching the data file at `fullPath` into the file system.
bool Pending(const std::string& fullPath);
/// The game waits for a pending file (true) or goes on (false): the page shows its loading bar.
void Waiting(bool waiting);
/// A stage is set up and playing: the page may fetch the files still to come.
void Settled();

/// True once the player has touched, clicked or typed on the page (sound may start).
bool Gestured();

/// Tells the page which scene is now the active one.
void SceneShown(const std::string& name);
/// Tells the page whether the game asks the screen to stay awake.
void KeepAwake(bool on);

}  // namespace ps::page
