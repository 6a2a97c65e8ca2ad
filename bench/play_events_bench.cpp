// What the play statistics cost the frame that raises them: the two aimed taps' offsets from
// their windows (worked out in the frame of the tap), and keeping an attempt's event in the
// outbox (one durable commit, in the frame the result panel shows), with the store in memory
// and on disk; plus the frame step of the play scene while a line sweeps, for scale.
// Prints microseconds per tap offset, per event and per frame.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "aim/AimConMgr.h"
#include "flow/GameMgr.h"
#include "flow/PlayEvents.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/LaunchOptions.h"
#include "platform/Log.h"
#include "platform/Outbox.h"
#include "platform/Prefs.h"
#include "platform/Random.h"
#include "platform/Resources.h"
#include "platform/SceneManager.h"
#include "platform/Screen.h"
#include "platform/services/OutboxSender.h"
#include "scenes/GameRegistry.h"
#include "tools/check/CheckStages.h"
#include "flow/GameLaunch.h"

using namespace ps;

namespace {

constexpr int kOffsets = 20000;
constexpr int kEvents = 2000;
constexpr int kFrames = 600;

double Since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

std::string Folder(bool memory) {
    if (memory && ::access("/dev/shm", W_OK) == 0) return "/dev/shm";
    const char* t = std::getenv("TMPDIR");
    return t && *t ? t : "/tmp";
}

// ---- Initialization: the play scene at stage 1, the lines ready ---------------------------

AimConMgr* ReadyAim(const std::string& prefsPath) {
    Engine::Reset();
    RegisterGame();
    Screen::SetSize(720, 1280);
    std::remove(prefsPath.c_str());
    if (!Prefs::Open(prefsPath)) return nullptr;
    Random::Seed(1);
    LaunchOptions::headless = true;
    GameLaunch::startStage = 1;
    Log::StartCapture();
    if (!SceneManager::LoadScene("GamePlay")) return nullptr;
    GameMgr* gm = FindGameMgr();
    if (!gm) return nullptr;
    Ref<AimConMgr> aim = gm->aimConMgr;
    for (int i = 0; i < 60 * 40 && !(aim && aim->bMoveLine); ++i) Engine::Step(Engine::kFixedStep);
    return aim && aim->bMoveLine ? aim.Get() : nullptr;
}

// ---- Loop --------------------------------------------------------------------------------

double UsPerOffset(AimConMgr& aim) {
    double sink = 0;
    const auto t = std::chrono::steady_clock::now();
    for (int i = 0; i < kOffsets; ++i) sink += aim.TapOffsetAt(i % 2, 0.5 + (i % 97) * 0.05).value_or(0);
    const double us = Since(t) * 1e6 / kOffsets;
    if (sink == 12345.678) std::printf(" ");  // keeps the work
    return us;
}

double UsPerEvent() {
    const PlayAttempt a{1, AttemptOutcome::Pain, {-12.0, 40.0}, false, true};
    Outbox::SetLimit(kEvents * 2);
    const auto t = std::chrono::steady_clock::now();
    for (int i = 0; i < kEvents; ++i)
        if (!PlayEvents::RaiseAttempt(a)) return -1;
    return Since(t) * 1e6 / kEvents;
}

double UsPerFrame() {
    Input::PressPointer(Vec2(360, 640));
    Input::ReleasePointer(Vec2(360, 640));  // the first tap: the vertical line sweeps
    const auto t = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) Engine::Step(Engine::kFixedStep);
    return Since(t) * 1e6 / kFrames;
}

}  // namespace

// ---- De-initialization and figures --------------------------------------------------------

int main() {
    Resources::SetDataFolder(PINSMITH_SOURCE_ASSETS);
    setenv(CollectorSettings::kUrlEnv, "http://127.0.0.1:9/events", 1);  // never reached: nothing sends
    const std::string name = "/pinsmith_play_events_bench_" + std::to_string(::getpid()) + ".db";
    for (bool memory : {true, false}) {
        const std::string path = Folder(memory) + name;
        AimConMgr* aim = ReadyAim(path);
        if (!aim) {
            std::fprintf(stderr, "play_events_bench: stage 1's aim never became ready\n");
            return 1;
        }
        const double offset = UsPerOffset(*aim);
        const double event = UsPerEvent();
        const double frame = UsPerFrame();
        Engine::Reset();
        Prefs::Close();
        std::remove(path.c_str());
        if (event < 0) {
            std::fprintf(stderr, "play_events_bench: an attempt's event was not kept\n");
            return 1;
        }
        const char* where = memory ? "memory" : "disk";
        if (memory) std::printf("us_per_tap_offset=%.2f\n", offset);
        std::printf("us_per_attempt_event_store_in_%s=%.1f (store in %s)\n", where, event, Folder(memory).c_str());
        std::printf("us_per_frame_sweeping_store_in_%s=%.1f (a headless frame of the play scene while a line sweeps, for scale)\n", where, frame);
    }
    return 0;
}
