// Per-frame cost of walking patients: animation (two layers, clip events), CPU skinning and the
// navigation agent, for one patient and for twenty, on one core at the fixed 1/60 s step.
// Prints microseconds per frame and the share of a 16.7 ms frame after the usual table.
// Target: one patient under 2 % of the frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/Mesh.h"
#include "platform/SceneManager.h"
#include "platform/SceneObject.h"
#include "platform/Time.h"
#include "platform/anim/Animator.h"
#include "platform/anim/ControllerLibrary.h"
#include "platform/anim/ModelLibrary.h"
#include "platform/anim/SkinnedMeshRenderer.h"
#include "platform/Resources.h"
#include "platform/nav/NavAgent.h"
#include "platform/nav/NavMeshSurface.h"
#include "patient/PatientTemplate.h"

namespace {

using namespace ps;

const char* const kModels[] = {"ChubbyMan", "Grandma", "Kid", "OldMan", "TallWoman"};

// Sets the agent's speed from the walk clip's steps, as the game does.
struct StepSpeed : Behaviour {
    StepSpeed() { Expose("OnStep", &StepSpeed::OnStep); }
    void OnStep(float s) { gameObject()->GetComponent<NavAgent>()->speed = s; }
};

// A 6 m by 10 m room and `count` patients pacing its length.
std::vector<NavAgent*> BuildRoom(int count) {
    Engine::Reset();
    Resources::SetDataFolder(PINSMITH_SOURCE_ASSETS);
    SceneManager::CreateScene("Bench");
    SceneObject* floor = SceneObject::Create("Floor");
    floor->AddComponent<MeshRenderer>()->mesh = MakeBoxMesh({6, 0.1f, 10});
    floor->transform().SetPosition({0, -0.05f, 0});
    floor->AddComponent<NavMeshSurface>();
    SceneObject* shelf = SceneObject::Create("Templates");
    std::vector<NavAgent*> agents;
    for (int i = 0; i < count; ++i) {
        const std::string model = kModels[i % 5];
        SceneObject* tpl = shelf->transform().Find(model) ? shelf->transform().Find(model)->gameObject()
                                                           : BuildPatientTemplate(model, &shelf->transform());
        SceneObject* p = SceneObject::Instantiate(*tpl);
        p->transform().SetPosition({-2.5f + 0.25f * float(i), 0, -4.5f});
        p->AddComponent<StepSpeed>();
        auto* an = p->GetComponent<Animator>();
        an->runtimeController = ControllerLibrary::Load(model + "_Controller");
        an->SetLayerWeight(1, 1.0f);
        an->SetTrigger("walk_enter");
        auto* agent = p->GetComponent<NavAgent>();
        agent->SetDestination({p->transform().Position().x, 0, 4.5f});
        agents.push_back(agent);
    }
    Engine::Step();
    return agents;
}

// Turns agents that arrived back the other way.
void KeepWalking(const std::vector<NavAgent*>& agents) {
    for (NavAgent* a : agents)
        if (!a->HasPath()) {
            const Vec3 p = a->transform().Position();
            a->SetDestination({p.x, 0, p.z > 0 ? -4.5f : 4.5f});
        }
}

// Only the character systems, as the engine runs them in its navigation and animation phases.
void BM_CharacterSystems(benchmark::State& state) {
    // Initialization
    const auto agents = BuildRoom(int(state.range(0)));
    Time::deltaTime = Engine::kFixedStep;
    // Skinned as a window draws them: every mesh, every frame.
    std::vector<SkinnedMeshRenderer*> skins;
    for (NavAgent* a : agents)
        for (SkinnedMeshRenderer* r : a->gameObject()->GetComponentsInChildren<SkinnedMeshRenderer>()) skins.push_back(r);
    // Main loop
    for (auto _ : state) {
        NavAgent::StepAll();
        Animator::StepAll();
        for (SkinnedMeshRenderer* r : skins) r->Skin();
        KeepWalking(agents);
    }
    // De-initialization
    Engine::Reset();
}
BENCHMARK(BM_CharacterSystems)->Arg(1)->Arg(20)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// The whole engine frame around them, colliders and all (headless: nothing is drawn).
void BM_EngineFrame(benchmark::State& state) {
    // Initialization
    const auto agents = BuildRoom(int(state.range(0)));
    // Main loop
    for (auto _ : state) {
        Engine::Step(Engine::kFixedStep);
        KeepWalking(agents);
    }
    // De-initialization
    Engine::Reset();
}
BENCHMARK(BM_EngineFrame)->Arg(1)->Arg(20)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// The console table, then one line per run: microseconds per frame and share of the frame.
class ShareReporter : public benchmark::ConsoleReporter {
public:
    using ConsoleReporter::ConsoleReporter;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred || r.time_unit != benchmark::kMicrosecond) continue;
            const double us = r.GetAdjustedCPUTime();
            lines_.push_back(r.benchmark_name() + ": " + Format(us) + " us per frame, " + Format(us / 167.0) +
                             " % of a 16.7 ms frame");
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const std::string& l : lines_) std::printf("%s\n", l.c_str());
    }

private:
    static std::string Format(double v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.2f", v);
        return buf;
    }
    std::vector<std::string> lines_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    ShareReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
