// A small play scene for the patient tests: a passive GameMgr with its Skip and result
// objects, a catalogue holding the real Kid model with a code-built controller whose clip
// lengths and step speeds the tests know, and the real character scene loaded beside it.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "flow/Data4StageFile.h"
#include "flow/GameMgr.h"
#include "patient/CharCon2.h"
#include "patient/CharCon2Mgr.h"
#include "feedback/SoundMgr.h"
#include "patient/CharDataMgr.h"
#include "platform/anim/AnimatorController.h"
#include "platform/anim/AnimatorOverrideController.h"
#include "platform/anim/ModelLibrary.h"
#include "support/SceneTest.h"
#include "patient/PatientTemplate.h"

namespace ps::test {

/// Clip lengths (s) and step speeds (m/s) of the test controller.
struct TestClips {
    static constexpr float kWalk = 1.0f;
    static constexpr float kStop = 0.5f;
    static constexpr float kIdle = 1.2f;
    static constexpr float kWin = 1.7f;
    static constexpr float kPain = 1.3f;
    static constexpr float kWalkInStep = 0.7f;
    static constexpr float kWalkOutStep = 0.55f;
};

inline std::shared_ptr<AnimationClip> MakeClip(const std::string& name, float length, float stepSpeed = 0) {
    auto c = std::make_shared<AnimationClip>();
    c->name = name;
    c->length = length;
    if (stepSpeed > 0) c->events = {{0.25f * length, "OnStep", stepSpeed}, {0.75f * length, "OnStep", stepSpeed}};
    c->Finish();
    return c;
}

/// Triggers walk_enter, walk_stop, idle_loop, walk_out, reaction; bools win, walk_out_force,
/// sick4edit; layer 1 "sick" with weight 0.
inline std::shared_ptr<AnimatorController> MakeTestController() {
    auto g = std::make_shared<AnimatorController>();
    g->name = "KidBase_Test";
    const char* triggers[] = {"walk_enter", "walk_stop", "idle_loop", "walk_out", "reaction"};
    for (const char* t : triggers) g->parameters.push_back({t, ParameterType::Trigger});
    for (const char* b : {"win", "walk_out_force", "sick4edit"}) g->parameters.push_back({b, ParameterType::Bool});
    auto p = [&](const char* n) { return g->ParameterIndex(n); };

    AnimatorLayer base;
    base.name = "Base";
    auto state = [](const char* n, std::shared_ptr<AnimationClip> clip, bool loop) {
        AnimatorState s;
        s.name = n;
        s.clip = std::move(clip);
        s.loop = loop;
        return s;
    };
    base.states = {state("idle_loop", MakeClip("idle_loop", TestClips::kIdle), true),
                   state("walk_in", MakeClip("walk_in", TestClips::kWalk, TestClips::kWalkInStep), true),
                   state("stop", MakeClip("stop", TestClips::kStop), false),
                   state("win", MakeClip("win", TestClips::kWin), false),
                   state("pain", MakeClip("pain", TestClips::kPain), false),
                   state("walk_out", MakeClip("walk_out", TestClips::kWalk, TestClips::kWalkOutStep), true)};
    auto to = [](int dest, std::vector<TransitionCondition> c) {
        StateTransition t;
        t.destination = dest;
        t.conditions = std::move(c);
        return t;
    };
    StateTransition back;  // every one-shot returns to idle when it has played
    back.destination = 0;
    back.hasExitTime = true;
    back.exitTime = 1.0f;
    for (int s : {2, 3, 4}) base.states[size_t(s)].transitions.push_back(back);
    base.anyStateTransitions = {
        to(1, {{p("walk_enter"), ConditionMode::If}}),
        to(2, {{p("walk_stop"), ConditionMode::If}}),
        to(0, {{p("idle_loop"), ConditionMode::If}}),
        to(3, {{p("reaction"), ConditionMode::If}, {p("win"), ConditionMode::If}}),
        to(4, {{p("reaction"), ConditionMode::If}, {p("win"), ConditionMode::IfNot}}),
        to(5, {{p("walk_out"), ConditionMode::If}}),
    };
    AnimatorLayer sick;
    sick.name = "Sick";
    sick.defaultWeight = 0.0f;
    sick.states = {state("sick", MakeClip("sick", 1.0f), true)};
    g->layers = {base, sick};
    return g;
}

/// A stage record for the Kid with the test controller and a pose on Spot_Knee_R.
inline SwDataFormat::Data4StageFile KidRecord() {
    SwDataFormat::Data4StageFile r;
    r.stage = 1;
    r.targetPosition = {0.2f, -1.0f};
    r.bSickMotion = true;
    r.charModel = "Kid";
    r.charController = "Kid_Test";
    r.SetOkData("Spot_Knee_R", {0, -0.035f, 0.046f}, {0, 0, 0}, {0.01f, 0.01f, 0.01f});
    r.SetSickData({0, -0.035f, 0.046f}, {0, 0, 10}, {1.5f, 1.5f, 1.5f});
    r.SetMissData({0, -0.035f, 0.046f}, {0, 0, -20}, {2.2f, 2.2f, 2.2f});
    return r;
}

/// One log line and the clocks when it was first seen (after the frame that wrote it).
struct Seen {
    double game = -1;
    double real = -1;
    bool Yes() const { return real >= 0; }
};

class PatientTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        Scene* play = SceneManager::CreateScene("PlayTest");
        SceneObject* gmObj = SceneObject::Create("GameMgr", nullptr, play);
        gm = gmObj->AddComponent<GameMgr>();
        gm->goBtnSkip = SceneObject::Create("Skip", nullptr, play);
        gm->goPanBtn = SceneObject::Create("PanBtn", nullptr, play);
        gm->goBtnRetry = SceneObject::Create("Retry", &gm->goPanBtn->transform(), play);
        gm->goBtnSkip->SetActive(false);

        SceneObject* catObj = SceneObject::Create("CharDataMgr", nullptr, play);
        catalogue = catObj->AddComponent<CharDataMgr>();
        kid = BuildPatientTemplate("Kid", &catObj->transform(), play);
        ASSERT_NE(kid, nullptr);
        catalogue->charList.push_back(kid);
        auto over = std::make_shared<AnimatorOverrideController>();
        over->name = "Kid_Test";
        over->baseController = MakeTestController();
        catalogue->conList.push_back(over);

        SceneObject* sndObj = SceneObject::Create("SoundMgr", nullptr, play);
        auto* snd = sndObj->AddComponent<SoundMgr>();
        snd->myAs = sndObj->AddComponent<AudioSource>();
        snd->acWin = std::make_shared<AudioClip>(AudioClip{"win", "", 1.0f});
        snd->acMiss = std::make_shared<AudioClip>(AudioClip{"miss", "", 1.0f});
        Step();  // GameMgr's first frame runs its own (empty) stage set-up
    }

    /// Loads the character scene for `record`; the director sets up at once.
    CharCon2Mgr* StartStage(const SwDataFormat::Data4StageFile& record, const std::string& scene = "CharScene_F") {
        gm->nowStageData = record;
        sceneName_ = scene;
        if (!SceneManager::LoadScene(scene, LoadMode::Additive)) return nullptr;
        SceneObject* o = SceneObject::Find("CharCon2Mgr");
        director = o ? o->GetComponent<CharCon2Mgr>() : nullptr;
        return director;
    }

    /// Steps one frame and notes the clocks of every log line and sound written in it.
    void Tick() {
        Step();
        const Seen now{Time::time, Time::realtimeSinceStartup};
        const auto& lines = Log::Captured();
        for (; scanned_ < lines.size(); ++scanned_) seen_[lines[scanned_]].push_back(now);
        const auto& sounds = AudioSource::Recorded();
        for (; heard_ < sounds.size(); ++heard_) seen_["sound:" + sounds[heard_].clip].push_back(now);
    }
    /// Starts the log capture and the notes afresh.
    void ResetLog() {
        Log::StartCapture();
        scanned_ = 0;
        seen_.clear();
    }
    /// Runs until `line` has been logged `count` times in all.
    bool RunUntilLogged(const std::string& line, double limitSeconds, size_t count = 1) {
        const double end = Time::realtimeSinceStartup + limitSeconds;
        while (seen_[line].size() < count && Time::realtimeSinceStartup < end) Tick();
        return seen_[line].size() >= count;
    }
    void RunTicks(double seconds) {
        const double end = Time::realtimeSinceStartup + seconds - 1e-6;
        while (Time::realtimeSinceStartup < end) Tick();
    }
    /// When `line` was logged for the `n`-th time (0 first); not Yes() when it was not.
    Seen At(const std::string& line, size_t n = 0) {
        const auto& v = seen_[line];
        return n < v.size() ? v[n] : Seen{};
    }
    size_t Times(const std::string& line) { return seen_[line].size(); }

    /// Unloads the character scene and steps until it is gone.
    void EndStage() {
        SceneManager::UnloadSceneAsync(sceneName_);
        for (int i = 0; i < 10 && SceneManager::GetSceneByName(sceneName_); ++i) Tick();
        director = nullptr;
    }

    /// Runs the stage until the close-up has handed over to the aim.
    bool RunToAim(double limit = 20) { return RunUntilLogged("---FinCharEnter", limit); }

    SceneObject* Patient() const {
        return director && director->trChar ? director->trChar->gameObject() : nullptr;
    }

    static constexpr double kFrame = 1.0 / 60.0;
    GameMgr* gm = nullptr;
    CharDataMgr* catalogue = nullptr;
    SceneObject* kid = nullptr;
    CharCon2Mgr* director = nullptr;

private:
    std::string sceneName_ = "CharScene_F";
    size_t scanned_ = 0;
    size_t heard_ = 0;
    std::map<std::string, std::vector<Seen>> seen_;
};

}  // namespace ps::test
