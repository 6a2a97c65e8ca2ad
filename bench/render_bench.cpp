// Frame cost of the windowed backend: the game's "GamePlay" scene (a whole frame: simulation,
// CPU skinning and drawing) against a plain window that draws one full-screen textured quad a
// frame. Both windows are 720x1280 with vsync off and are measured in alternating rounds in one
// process, so a change in the machine's load cannot tilt the ratio; each frame waits for the
// GPU, so the times are whole frames. Prints the median frame times, their ratio and the
// resident memory with the plain window alone and with the game loaded too.
// RENDER_BENCH_SHOT=file.png saves a picture of the measured scene.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/Prefs.h"
#include "platform/Random.h"
#include "platform/Resources.h"
#include "platform/SceneManager.h"
#include "platform/backend/sdl/SdlBackend.h"
#include "scenes/GameRegistry.h"

using namespace ps;

namespace {

// ---- Initialization -------------------------------------------------------------------------

constexpr int kSettleFrames = 120;  // the character scene's load, the patient's entry, first uploads
constexpr int kRounds = 6;
constexpr int kFramesPerRound = 50;

struct Result {
    double medianMs = 0, p90Ms = 0;
};
Result gPlain, gGame;
double gEmptyRssMb = 0, gGameRssMb = 0;
bool gMeasured = false;
SdlBackend* gBackend = nullptr;  // drawn in the engine's render phase

double ResidentMb() {
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == "VmRSS:") {
            double kb = 0;
            in >> kb;
            return kb / 1024.0;
        }
        in.ignore(256, '\n');
    }
    return 0;
}

Result Summarise(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    Result r;
    r.medianMs = ms[ms.size() / 2];
    r.p90Ms = ms[ms.size() * 9 / 10];
    return r;
}

// Waits until the GPU has finished the frame (reading one pixel back), so a frame's time is whole.
void FinishGpu() { Screenshot::Capture({0, 0, 1, 1}); }

void UseOffscreenWithoutDisplay() {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
}

TextureHandle Checker(GlRenderer& renderer) {
    std::vector<uint8_t> checker(512 * 512 * 4);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            uint8_t* p = &checker[static_cast<size_t>(y * 512 + x) * 4];
            const bool on = ((x / 32) + (y / 32)) % 2 == 0;
            p[0] = on ? 230 : 40;
            p[1] = on ? 200 : 90;
            p[2] = on ? 150 : 160;
            p[3] = 255;
        }
    return renderer.CreateTexture(512, 512, checker.data());
}

template <class Frame>
double TimeMs(Frame&& frame) {
    const auto t0 = std::chrono::steady_clock::now();
    frame();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// ---- Loop -----------------------------------------------------------------------------------

void BM_GameAgainstPlainQuad(benchmark::State& state) {
    UseOffscreenWithoutDisplay();
    // The plain quad: a window and renderer of its own, as bare as a frame gets.
    SdlWindow plainWindow;
    WindowDef def;
    def.vsync = false;
    GlRenderer plainRenderer;
    if (!plainWindow.Open(def) || !plainWindow.HasGl() || !plainRenderer.Init()) {
        state.SkipWithError("no GL window here");
        return;
    }
    const TextureHandle tex = Checker(plainRenderer);
    const IntRect area = plainWindow.GameArea();
    const Vec2 size{static_cast<float>(area.width), static_cast<float>(area.height)};
    auto plainFrame = [&] {
        plainWindow.PumpEvents();
        plainRenderer.BeginFrame(plainWindow.DrawableWidth(), plainWindow.DrawableHeight(), area, size);
        UiQuad q = UiQuad::FromRect({0, 0, size.x, size.y});
        q.texture = tex;
        plainRenderer.DrawUiQuad(q);
        plainRenderer.EndFrame();
        FinishGpu();
        plainWindow.Present();
    };
    for (int i = 0; i < kFramesPerRound; ++i) plainFrame();
    gEmptyRssMb = ResidentMb();

    // The game, in the backend's own window.
    Engine::Reset();
    Random::Seed(1234);
    Resources::SetDataFolder(PINSMITH_SOURCE_ASSETS);
    const std::string prefs = "/tmp/pinsmith_render_bench.db";
    std::remove(prefs.c_str());
    Prefs::Open(prefs);
    SdlBackend backend(def);
    BackendOptions o;
    o.fixedStep = true;
    auto closeAll = [&] {
        gBackend = nullptr;
        Engine::Reset();
        backend.Shutdown();
        Prefs::Close();
        std::remove(prefs.c_str());
        plainWindow.MakeCurrent();
        plainRenderer.Shutdown();
        plainWindow.Close();
    };
    if (!backend.Init(o) || !backend.IsDrawing()) {
        state.SkipWithError("no GL window for the game here");
        closeAll();
        return;
    }
    auto gameFrame = [&] {
        backend.PollEvents();
        Engine::Step(backend.FrameDelta());
        FinishGpu();
        backend.Present();
    };
    gBackend = &backend;
    Engine::RegisterSystem(Phase::Render, "render-bench", [] {
        if (gBackend) gBackend->Render();
    });
    RegisterGame();
    if (!SceneManager::LoadScene("GamePlay")) {
        state.SkipWithError("no GamePlay scene");
        closeAll();
        return;
    }
    for (int i = 0; i < kSettleFrames; ++i) gameFrame();
    // RENDER_BENCH_SHOT=file.png keeps a picture of what was measured.
    if (const char* shot = std::getenv("RENDER_BENCH_SHOT")) Screenshot::WritePng(shot, backend.Capture());

    std::vector<double> plainMs, gameMs;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            plainWindow.MakeCurrent();
            for (int i = 0; i < kFramesPerRound; ++i) plainMs.push_back(TimeMs(plainFrame));
            backend.Window().MakeCurrent();
            for (int i = 0; i < kFramesPerRound; ++i) gameMs.push_back(TimeMs(gameFrame));
        }
    }
    gPlain = Summarise(plainMs);
    gGame = Summarise(gameMs);
    gGameRssMb = ResidentMb();
    gMeasured = true;
    state.counters["plain_median_ms"] = gPlain.medianMs;
    state.counters["game_median_ms"] = gGame.medianMs;
    backend.Window().MakeCurrent();
    closeAll();
}
BENCHMARK(BM_GameAgainstPlainQuad)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();

    // ---- Summary --------------------------------------------------------------------------
    if (!gMeasured) {
        std::printf("\nrender_bench: the run was skipped; no ratio\n");
        benchmark::Shutdown();
        return 0;
    }
    std::printf("\nGamePlay (simulation and drawing) against one textured quad; %d frames each at 720x1280 in %d "
                "alternating rounds, vsync off\n",
                kRounds * kFramesPerRound, kRounds);
    std::printf("%-22s %12s %12s\n", "", "median ms", "p90 ms");
    std::printf("%-22s %12.3f %12.3f\n", "plain textured quad", gPlain.medianMs, gPlain.p90Ms);
    std::printf("%-22s %12.3f %12.3f\n", "game scene", gGame.medianMs, gGame.p90Ms);
    std::printf("resident memory: plain window %.1f MB, with the game %.1f MB (%.2fx)\n", gEmptyRssMb, gGameRssMb,
                gEmptyRssMb > 0 ? gGameRssMb / gEmptyRssMb : 0.0);
    std::printf("ratio (game / plain median): %.2fx\n", gGame.medianMs / gPlain.medianMs);
    benchmark::Shutdown();
    return 0;
}
