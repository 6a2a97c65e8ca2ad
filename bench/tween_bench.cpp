// 10,000 float value tweens, each handing its value to a per-step method of its own
// object, stepped for 600 frames; the same workload in the tweeny library, in the same run.
// Prints nanoseconds per tween-step for both, the ratio ours/tweeny and the heap
// allocations per tween-step once the tweens are running. Target: ratio at most 1.0, no
// allocations. tweeny is only the yardstick here; the game never links it.
#include <benchmark/benchmark.h>

#include <cstdint>  // before tweeny, whose headers use the fixed-width types unqualified
#include <tweeny/tweeny.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/Scene.h"
#include "platform/SceneManager.h"
#include "platform/SceneObject.h"
#include "platform/Time.h"
#include "tween/Tween.h"

// Counts heap allocations while `g_counting` is on.
namespace {
bool g_counting = false;
long long g_allocs = 0;
}  // namespace

void* operator new(std::size_t n) {
    if (g_counting) ++g_allocs;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr int kTweens = 10000;
constexpr int kFrames = 600;
constexpr float kSeconds = 3600.0f;  // long enough that no tween ends while measured

struct Sink : ps::Behaviour {
    Sink() { Expose("OnValue", &Sink::OnValue); }
    void OnValue(float v) { sum += v; }
    double sum = 0;
};

// A receiver of its own on the heap, as each of our tweens has its own behaviour.
struct TweenySink {
    double sum = 0;
};

// Initialization: one object with a sink per tween, tweens begun.
void SetUpOurs() {
    ps::Engine::Reset();
    ps::SceneManager::CreateScene("Bench");
    for (int i = 0; i < kTweens; ++i) {
        ps::SceneObject* o = ps::SceneObject::Create("v" + std::to_string(i));
        o->AddComponent<Sink>();
        ps::Tween::ValueTo(o, {{"from", 0}, {"to", 1000}, {"time", kSeconds}, {"onUpdate", "OnValue"}});
    }
    ps::Engine::Step();  // the tweens begin
    ps::Time::deltaTime = ps::Engine::kFixedStep;
}

// Main loop: the engine's tween phase, once per frame.
void RunOurs() {
    for (int f = 0; f < kFrames; ++f) ps::Tween::StepAll();
}

// tweeny counts time in whatever unit it is given: frames here, one step per frame.
std::vector<tweeny::tween<float>> MakeTweeny(std::vector<std::unique_ptr<TweenySink>>& sinks) {
    sinks.clear();
    std::vector<tweeny::tween<float>> tweens;
    tweens.reserve(kTweens);
    const int frames = static_cast<int>(kSeconds * 60);
    for (int i = 0; i < kTweens; ++i) {
        sinks.push_back(std::make_unique<TweenySink>());
        TweenySink* s = sinks.back().get();
        tweens.push_back(tweeny::from(0.0f).to(1000.0f).during(frames).via(tweeny::easing::linear));
        tweens.back().onStep([s](float v) {
            s->sum += v;
            return false;
        });
    }
    return tweens;
}

void RunTweeny(std::vector<tweeny::tween<float>>& tweens) {
    for (int f = 0; f < kFrames; ++f)
        for (auto& t : tweens) t.step(1);
}

void BM_OursValueTweens(benchmark::State& state) {
    SetUpOurs();
    for (auto _ : state) RunOurs();
    state.SetItemsProcessed(state.iterations() * kTweens * kFrames);
    // De-initialization
    ps::Engine::Reset();
}
BENCHMARK(BM_OursValueTweens)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(7)->ReportAggregatesOnly(true);

void BM_TweenyValueTweens(benchmark::State& state) {
    std::vector<std::unique_ptr<TweenySink>> sinks;
    auto tweens = MakeTweeny(sinks);
    for (auto _ : state) RunTweeny(tweens);
    benchmark::DoNotOptimize(sinks.data());
    state.SetItemsProcessed(state.iterations() * kTweens * kFrames);
}
BENCHMARK(BM_TweenyValueTweens)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(7)->ReportAggregatesOnly(true);

// Keeps the console output and remembers nanoseconds per tween-step of each benchmark:
// the median of the repetitions (a single run when repetitions are turned off).
class Recorder : public benchmark::ConsoleReporter {
public:
    Recorder() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (!median && r.run_type != Run::RT_Iteration) continue;
            const std::string name = r.run_name.function_name;
            if (!median && nsPerStep.count(name)) continue;  // a median, once there, wins
            // Milliseconds per 600-frame pass.
            nsPerStep[name] = r.GetAdjustedRealTime() * 1e6 / (static_cast<double>(kTweens) * kFrames);
        }
    }
    std::map<std::string, double> nsPerStep;
};

double AllocsPerStep(const std::function<void()>& run) {
    g_allocs = 0;
    g_counting = true;
    run();
    g_counting = false;
    return static_cast<double>(g_allocs) / (static_cast<double>(kTweens) * kFrames);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Recorder rec;
    benchmark::RunSpecifiedBenchmarks(&rec);

    // Allocations once running, outside the timed runs.
    SetUpOurs();
    const double oursAllocs = AllocsPerStep(RunOurs);
    ps::Engine::Reset();
    std::vector<std::unique_ptr<TweenySink>> sinks;
    auto tweens = MakeTweeny(sinks);
    const double tweenyAllocs = AllocsPerStep([&] { RunTweeny(tweens); });

    auto find = [&](const std::string& name) {
        auto it = rec.nsPerStep.find(name);
        return it == rec.nsPerStep.end() ? -1.0 : it->second;
    };
    const double ours = find("BM_OursValueTweens");
    const double theirs = find("BM_TweenyValueTweens");
    std::printf("ours_ns_per_tween_step=%.3f\n", ours);
    std::printf("tweeny_ns_per_tween_step=%.3f\n", theirs);
    std::printf("ours_heap_allocs_per_tween_step=%g\n", oursAllocs);
    std::printf("tweeny_heap_allocs_per_tween_step=%g\n", tweenyAllocs);
    if (ours > 0 && theirs > 0) std::printf("tween_step_ratio_vs_tweeny=%.3f\n", ours / theirs);
    benchmark::Shutdown();
    return 0;
}
