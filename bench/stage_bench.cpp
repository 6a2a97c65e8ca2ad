// Headless play cost: the golden run's first two stages (stage 1 won, stage 2 lost, Retry and the
// retried stage's walk-in), played from the boot scene by its input script in one process,
// several rounds. Prints the simulated seconds per wall second (`headless_realtime_factor=`,
// the target is 500 or more), microseconds per frame, the time by engine phase and the heap
// allocations per frame: over every frame, and in steady play (frames that write no log line,
// so nothing starts, loads or ends in them).
//
// The preferences store syncs every write to disk, and how long a sync takes is the disk's
// business, not the frame's: the measured rounds keep their store in a memory-backed folder
// (/dev/shm when there is one). One more round with the store in the temp folder prints
// `headless_realtime_factor_disk_store=`, the same play paying for its syncs.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/InputScript.h"
#include "platform/LaunchOptions.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "platform/Random.h"
#include "platform/Resources.h"
#include "platform/SceneManager.h"
#include "platform/Screen.h"
#include "platform/Time.h"
#include "scenes/GameRegistry.h"

// ---- Allocation counter ---------------------------------------------------------------------

namespace {
std::atomic<long long> gAllocations{0};
}

void* operator new(std::size_t n) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

using namespace ps;

namespace {

// ---- Initialization -------------------------------------------------------------------------

constexpr int kRounds = 5;
// Stage 1 ends with Next at 28.1 s, stage 2's miss with Retry at 50.9 s; the retried patient
// has walked in by 58 s.
constexpr double kRoundSeconds = 58.0;
constexpr unsigned kSeed = 11;
const char* const kScript = PINSMITH_SOURCE_ASSETS "/../tests/golden/stages.txt";

struct Round {
    double wallSeconds = 0;
    long long frames = 0;
    long long allocations = 0;
    long long steadyFrames = 0;
    long long steadyAllocations = 0;
    long long steadyFramesAllocating = 0;
    long long steadyMax = 0;
    std::vector<std::string> log;
};

// ---- Loop -----------------------------------------------------------------------------------

bool PlayRound(const std::string& prefsPath, Round& r, PhaseClock& clock) {
    Engine::Reset();
    RegisterGame();
    Screen::SetSize(720, 1280);
    std::remove(prefsPath.c_str());
    if (!Prefs::Open(prefsPath)) return false;
    Random::Seed(kSeed);
    LaunchOptions::headless = true;
    InputScript script;
    std::string error;
    if (!script.Load(kScript, &error)) {
        std::fprintf(stderr, "stage_bench: %s\n", error.c_str());
        return false;
    }
    Log::StartCapture();
    if (!SceneManager::LoadScene("Boot")) {
        std::fprintf(stderr, "stage_bench: no scene named 'Boot'\n");
        return false;
    }
    const long long frames = static_cast<long long>(kRoundSeconds / Engine::kFixedStep);
    Engine::AttachPhaseClock(&clock);
    const auto start = std::chrono::steady_clock::now();
    for (long long i = 0; i < frames; ++i) {
        const size_t lines = Log::Captured().size();
        const long long before = gAllocations.load(std::memory_order_relaxed);
        script.Apply(Time::realtimeSinceStartup + Engine::kFixedStep);
        Engine::Step(Engine::kFixedStep);
        const long long made = gAllocations.load(std::memory_order_relaxed) - before;
        r.allocations += made;
        if (Log::Captured().size() == lines) {
            ++r.steadyFrames;
            r.steadyAllocations += made;
            r.steadyFramesAllocating += made > 0;
            r.steadyMax = std::max(r.steadyMax, made);
        }
    }
    r.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Engine::AttachPhaseClock(nullptr);
    r.frames = frames;
    r.log = Log::Captured();
    Log::StopCapture();
    Engine::Reset();
    Prefs::Close();
    std::remove(prefsPath.c_str());
    return true;
}

// A folder whose files live in memory, else the temp folder.
std::string MemoryFolder() {
    if (::access("/dev/shm", W_OK) == 0) return "/dev/shm";
    const char* t = std::getenv("TMPDIR");
    return t && *t ? t : "/tmp";
}

std::string TempFolder() {
    const char* t = std::getenv("TMPDIR");
    return t && *t ? t : "/tmp";
}

bool Contains(const std::vector<std::string>& log, const std::string& line) {
    return std::find(log.begin(), log.end(), line) != log.end();
}

}  // namespace

int main() {
    Resources::SetDataFolder(PINSMITH_SOURCE_ASSETS);
    const std::string name = "/pinsmith_stage_bench_" + std::to_string(::getpid()) + ".db";
    std::vector<Round> rounds(kRounds);
    PhaseClock clock;
    for (Round& r : rounds)
        if (!PlayRound(MemoryFolder() + name, r, clock)) return 1;
    Round disk;
    PhaseClock diskClock;
    if (!PlayRound(TempFolder() + name, disk, diskClock)) return 1;
    rounds.push_back(disk);

    // Every round must have played the same game, and the game it was meant to.
    for (const Round& r : rounds)
        if (r.log != rounds[0].log) {
            std::fprintf(stderr, "stage_bench: the rounds did not play the same game\n");
            return 1;
        }
    for (const char* line : {"   Hit char_mesh", " overap point", "Retry", " CamLink Trigger Enter"})
        if (!Contains(rounds[0].log, line)) {
            std::fprintf(stderr, "stage_bench: the round never logged \"%s\"; the script no longer plays it\n", line);
            return 1;
        }

    // ---- Report ---------------------------------------------------------------------------------
    // The first round warms caches (models, controllers, files); the rest are measured.
    double wall = 0, steadyAllocs = 0;
    long long frames = 0, allocs = 0, steadyFrames = 0, steadyAllocating = 0, steadyMax = 0;
    for (size_t i = 1; i + 1 < rounds.size(); ++i) {
        const Round& r = rounds[i];
        wall += r.wallSeconds;
        frames += r.frames;
        allocs += r.allocations;
        steadyFrames += r.steadyFrames;
        steadyAllocs += double(r.steadyAllocations);
        steadyAllocating += r.steadyFramesAllocating;
        steadyMax = std::max(steadyMax, r.steadyMax);
    }
    const double simulated = double(frames) * Engine::kFixedStep;
    std::printf("rounds=%d (first one warms up; store in %s), frames per round=%lld, simulated seconds per round=%.1f\n",
                kRounds, MemoryFolder().c_str(), rounds[0].frames, kRoundSeconds);
    std::printf("headless_realtime_factor=%.1f\n", simulated / wall);
    std::printf("headless_realtime_factor_disk_store=%.1f (one round, store in %s)\n",
                double(disk.frames) * Engine::kFixedStep / disk.wallSeconds, TempFolder().c_str());
    std::printf("us_per_frame=%.2f\n", wall * 1e6 / double(frames));
    std::printf("phase_us_per_frame (the store-in-memory rounds, warm-up included):");
    double total = 0;
    for (double s : clock.seconds) total += s;
    for (Phase p : kFrameOrder) {
        const double s = clock.seconds[static_cast<size_t>(p)];
        if (s * 1e6 / double(clock.frames) >= 0.05)
            std::printf(" %s=%.2f (%.0f%%)", PhaseName(p), s * 1e6 / double(clock.frames), 100.0 * s / total);
    }
    std::printf("\n");
    std::printf("allocations_per_frame=%.2f\n", double(allocs) / double(frames));
    std::printf("steady_allocations_per_frame=%.3f (%lld steady frames, %lld of them allocating, at most %lld)\n",
                steadyAllocs / double(steadyFrames), steadyFrames, steadyAllocating, steadyMax);
    return 0;
}
