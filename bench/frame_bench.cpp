// Frame-step cost with 1,000 active behaviours, each running one timed sequence.
// Prints microseconds per frame; the target is under 100 on one core.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "platform/Engine.h"
#include "platform/Scene.h"
#include "platform/SceneManager.h"
#include "platform/SceneObject.h"
#include "platform/Time.h"

namespace {

struct Ticker : ps::Behaviour {
    int frames = 0;
    void OnFrame() override { ++frames; }
    ps::Co Loop() {
        for (;;) {
            co_await ps::WaitForSeconds(0.05f);
            transform().Translate({0.001f, 0, 0});
        }
    }
    void OnFirstFrame() override { StartSequence(Loop()); }
};

void BM_FrameStep1000(benchmark::State& state) {
    // Initialization
    ps::Engine::Reset();
    ps::SceneManager::CreateScene("Bench");
    for (int i = 0; i < 1000; ++i) ps::SceneObject::Create("t" + std::to_string(i))->AddComponent<Ticker>();
    ps::Engine::Step();
    // Main loop
    for (auto _ : state) ps::Engine::Step(ps::Engine::kFixedStep);
    // The Time column is microseconds per frame.
    // De-initialization
    ps::Engine::Reset();
}
BENCHMARK(BM_FrameStep1000)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
