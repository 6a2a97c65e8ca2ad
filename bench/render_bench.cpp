// Frame cost of the windowed backend: the game's "GamePlay" scene (a whole frame: simulation,
// CPU skinning and drawing) against a plain window that draws one full-screen textured quad a
// frame. Both run 720x1280 with vsync off and wait for the GPU each frame, so the times are
// whole frames. Prints the median frame times, their ratio and the resident memory after each
// run (plain first, in the same process). RENDER_BENCH_SHOT=file.png saves a picture of the
// measured scene.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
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

constexpr int kWarmupFrames = 30;
constexpr int kFrames = 300;

struct Result {
    double medianMs = 0, p90Ms = 0, rssMb = 0;
};
std::map<std::string, Result> gResults;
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
    r.rssMb = ResidentMb();
    return r;
}

// Waits until the GPU has finished the frame (reading one pixel back), so a frame's time is whole.
void FinishGpu() { Screenshot::Capture({0, 0, 1, 1}); }

void UseOffscreenWithoutDisplay() {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
}

// ---- Loop -----------------------------------------------------------------------------------

void BM_PlainQuadFrame(benchmark::State& state) {
    UseOffscreenWithoutDisplay();
    SdlWindow window;
    WindowDef def;
    def.vsync = false;
    GlRenderer renderer;
    if (!window.Open(def) || !window.HasGl() || !renderer.Init()) {
        state.SkipWithError("no GL window here");
        return;
    }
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
    const TextureHandle tex = renderer.CreateTexture(512, 512, checker.data());
    const IntRect area = window.GameArea();
    const Vec2 size{static_cast<float>(area.width), static_cast<float>(area.height)};
    auto frame = [&] {
        window.PumpEvents();
        renderer.BeginFrame(window.DrawableWidth(), window.DrawableHeight(), area, size);
        UiQuad q = UiQuad::FromRect({0, 0, size.x, size.y});
        q.texture = tex;
        renderer.DrawUiQuad(q);
        renderer.EndFrame();
        FinishGpu();
        window.Present();
    };
    for (int i = 0; i < kWarmupFrames; ++i) frame();
    std::vector<double> ms;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        frame();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(s);
        ms.push_back(s * 1000.0);
    }
    gResults["plain"] = Summarise(ms);
    state.counters["median_ms"] = gResults["plain"].medianMs;
    state.counters["rss_MB"] = gResults["plain"].rssMb;
    renderer.Shutdown();
    window.Close();
}
BENCHMARK(BM_PlainQuadFrame)->Iterations(kFrames)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_GameSceneFrame(benchmark::State& state) {
    UseOffscreenWithoutDisplay();
    Engine::Reset();
    Random::Seed(1234);
    Resources::SetDataFolder(PINSMITH_SOURCE_ASSETS);
    const std::string prefs = "/tmp/pinsmith_render_bench.db";
    std::remove(prefs.c_str());
    Prefs::Open(prefs);
    WindowDef def;
    def.vsync = false;
    SdlBackend backend(def);
    BackendOptions o;
    o.fixedStep = true;
    if (!backend.Init(o) || !backend.IsDrawing()) {
        state.SkipWithError("no GL window here");
        return;
    }
    gBackend = &backend;
    Engine::RegisterSystem(Phase::Render, "render-bench", [] {
        if (gBackend) gBackend->Render();
    });
    RegisterGame();
    if (!SceneManager::LoadScene("GamePlay")) {
        state.SkipWithError("no GamePlay scene");
        backend.Shutdown();
        return;
    }
    // Let the scene settle: the character scene's load, the patient's entry, first uploads.
    for (int i = 0; i < kWarmupFrames * 4; ++i) {
        backend.PollEvents();
        Engine::Step(backend.FrameDelta());
        backend.Present();
    }
    // RENDER_BENCH_SHOT=file.png keeps a picture of what was measured.
    if (const char* shot = std::getenv("RENDER_BENCH_SHOT")) Screenshot::WritePng(shot, backend.Capture());
    std::vector<double> ms;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        backend.PollEvents();
        Engine::Step(backend.FrameDelta());
        FinishGpu();
        backend.Present();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(s);
        ms.push_back(s * 1000.0);
    }
    gResults["game"] = Summarise(ms);
    state.counters["median_ms"] = gResults["game"].medianMs;
    state.counters["rss_MB"] = gResults["game"].rssMb;
    gBackend = nullptr;
    Engine::Reset();
    backend.Shutdown();
    Prefs::Close();
    std::remove(prefs.c_str());
}
BENCHMARK(BM_GameSceneFrame)->Iterations(kFrames)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();

    // ---- Summary --------------------------------------------------------------------------
    const auto plain = gResults.find("plain");
    const auto game = gResults.find("game");
    if (plain == gResults.end() || game == gResults.end()) {
        std::printf("\nrender_bench: a run was skipped; no ratio\n");
        benchmark::Shutdown();
        return 0;
    }
    std::printf("\nGamePlay (simulation and drawing) against one textured quad; %d frames each at 720x1280, vsync off\n",
                kFrames);
    std::printf("%-22s %12s %12s %12s\n", "", "median ms", "p90 ms", "RSS MB");
    std::printf("%-22s %12.3f %12.3f %12.1f\n", "plain textured quad", plain->second.medianMs, plain->second.p90Ms,
                plain->second.rssMb);
    std::printf("%-22s %12.3f %12.3f %12.1f\n", "game scene", game->second.medianMs, game->second.p90Ms,
                game->second.rssMb);
    std::printf("ratio (game / plain median): %.2fx\n", game->second.medianMs / plain->second.medianMs);
    benchmark::Shutdown();
    return 0;
}
