// The animation component on a small hand-made rig: transitions, triggers, layer blending,
// state lengths, override controllers, clip events and the time scale.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include <unistd.h>

#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorOverrideController.h"
#include "platform/anim/ControllerLibrary.h"
#include "support/SceneTest.h"

namespace ps {
namespace {

// Records every OnStep it hears.
class StepLog : public Behaviour {
public:
    // The two lists run in parallel: entry i of both belongs to the same call, and the times are
    // game time, so they follow Time::timeScale.
    std::vector<float> speeds;
    std::vector<double> times;
    StepLog() { Expose("OnStep", &StepLog::OnStep); }
    // A copy has to expose the handler for itself too, bound to its own OnStep; it also takes over
    // the entries recorded so far.
    StepLog(const StepLog& o) : Behaviour(o), speeds(o.speeds), times(o.times) { Expose("OnStep", &StepLog::OnStep); }
    void OnStep(float s) {
        speeds.push_back(s);
        times.push_back(Time::time);
    }
};

// A clip that turns `target` about y from `fromDegrees` to `degrees` over `length` seconds.
std::shared_ptr<AnimationClip> TurnClip(const std::string& name, const std::string& target, float degrees, float length,
                                        float fromDegrees = 0.0f) {
    auto c = std::make_shared<AnimationClip>();
    c->name = name;
    AnimationChannel ch;
    ch.target = target;
    ch.path = ChannelPath::Rotation;
    // No length is set by hand; it follows from the last key. Between the two keys the yaw runs
    // evenly, so 0 to 90 degrees over 1 s gives 27 degrees at 0.3 s.
    ch.times = {0.0f, length};
    const Quat a = glm::angleAxis(glm::radians(fromDegrees), Vec3(0, 1, 0));
    const Quat b = glm::angleAxis(glm::radians(degrees), Vec3(0, 1, 0));
    // Channel values hold a quaternion as x, y, z, w, which is not the argument order of glm's
    // quaternion constructor, so the parts are written out one by one.
    ch.values = {Vec4(a.x, a.y, a.z, a.w), Vec4(b.x, b.y, b.z, b.w)};
    c->channels.push_back(ch);
    c->Finish();
    return c;
}

// A clip that holds `target` at `position`, `length` seconds long.
std::shared_ptr<AnimationClip> HoldClip(const std::string& name, const std::string& target, Vec3 position, float length) {
    auto c = std::make_shared<AnimationClip>();
    c->name = name;
    AnimationChannel ch;
    ch.target = target;
    ch.path = ChannelPath::Translation;
    ch.times = {0.0f, length};
    // Two equal keys keep the pose constant while the second key still gives the clip its length.
    // A test can then read the position at whatever moment it likes.
    ch.values = {Vec4(position, 0), Vec4(position, 0)};
    c->channels.push_back(ch);
    c->Finish();
    return c;
}

float YawDegrees(const Transform& t) {
    // A turn by t about y takes (0, 0, 1) to (sin t, 0, cos t), so atan2 of x and z gives t back:
    // 90 degrees turns it to (1, 0, 0), which reads as 90. The result lies between -180 and 180.
    const Vec3 f = t.LocalRotation() * Vec3(0, 0, 1);
    return glm::degrees(std::atan2(f.x, f.z));
}

// A root called Rig carries the animator, and its child Bone is the target that the clips name.
// Clips a, b and c hold the bone at x = 1, 2 and 3, so its position tells which clip is playing.
// Tests add their own clips to the map before they build a controller from JSON.
class AnimatorTest : public test::SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        SceneManager::CreateScene("T");
        root = SceneObject::Create("Rig");
        // Only a pointer to the transform is kept; the scene object it belongs to must stay alive
        // for the whole test.
        bone = &SceneObject::Create("Bone", &root->transform())->transform();
        animator = root->AddComponent<Animator>();
        clips["Rig/a"] = HoldClip("a", "Bone", {1, 0, 0}, 1.0f);
        clips["Rig/b"] = HoldClip("b", "Bone", {2, 0, 0}, 1.0f);
        // Twice as long as the others, so length and exit time tests can tell it from a and b.
        clips["Rig/c"] = HoldClip("c", "Bone", {3, 0, 0}, 2.0f);
        clips["Rig/turn"] = TurnClip("turn", "Bone", 90.0f, 1.0f);
    }

    // Builds a controller from JSON, resolving its clip references through the clips map at this
    // moment, so clips added later are not seen. A document that is refused fails the test with
    // the parser's reason, but the call still returns the null pointer.
    std::shared_ptr<AnimatorController> Controller(const std::string& text) {
        std::string err;
        auto c = AnimatorController::FromJson(
            text, "Test", [this](const std::string& ref) -> std::shared_ptr<const AnimationClip> {
                auto it = clips.find(ref);
                return it == clips.end() ? nullptr : it->second;
            },
            &err);
        EXPECT_TRUE(c) << err;
        return c;
    }

    std::string State(int layer = 0) { return animator->GetCurrentStateName(layer); }

    SceneObject* root = nullptr;
    Transform* bone = nullptr;
    Animator* animator = nullptr;
    std::map<std::string, std::shared_ptr<const AnimationClip>> clips;
};

// Three states a -> b -> c, each transition on one condition; the parameters cover every kind.
const char* kChain = R"({
  "parameters": [{"name": "go", "type": "trigger"}, {"name": "flag", "type": "bool"},
                 {"name": "level", "type": "float", "default": 0}],
  "layers": [{"name": "Base", "states": [
    {"name": "a", "clip": "Rig/a", "transitions": [{"to": "b", "when": ["go"]}, {"to": "c", "when": ["flag"]},
                                                   {"to": "c", "when": ["level>0.5"]}]},
    {"name": "b", "clip": "Rig/b", "transitions": [{"to": "c", "when": ["go"]}, {"to": "a", "when": ["level<-1"]}]},
    {"name": "c", "clip": "Rig/c"}]}]})";

TEST_F(AnimatorTest, TransitionsFollowTriggersBoolsAndFloats) {
    struct Case {
        const char* what;
        std::function<void(Animator&)> act;
        const char* expected;
    };
    // All cases start in "a", the first state listed. The threshold is strict: 0.5 does not
    // satisfy "level>0.5" while 0.7 does. A trigger that is reset before the frame leaves no
    // trace.
    const std::vector<Case> cases = {
        {"nothing set", [](Animator&) {}, "a"},
        {"trigger", [](Animator& a) { a.SetTrigger("go"); }, "b"},
        {"bool true", [](Animator& a) { a.SetBool("flag", true); }, "c"},
        {"float above", [](Animator& a) { a.SetFloat("level", 0.7f); }, "c"},
        {"float at threshold", [](Animator& a) { a.SetFloat("level", 0.5f); }, "a"},
        {"trigger then reset", [](Animator& a) { a.SetTrigger("go"); a.ResetTrigger("go"); }, "a"},
    };
    for (const Case& c : cases) {
        // A newly built controller for each case starts with default parameters and in its first
        // state. Taking it away again and stepping once lets the animator drop the old state
        // before the next case.
        animator->runtimeController = Controller(kChain);
        c.act(*animator);
        Step();
        EXPECT_EQ(State(), c.expected) << c.what;
        animator->runtimeController = nullptr;
        Step();
    }
}

TEST_F(AnimatorTest, ATriggerIsConsumedByOneTransitionOnly) {
    animator->runtimeController = Controller(kChain);
    animator->SetTrigger("go");
    // About 30 frames, far more than the chain needs to run on to "c" if the trigger were still
    // raised after the first transition.
    RunFor(0.5);
    // a -> b took it; b -> c, which needs it too, never fires.
    EXPECT_EQ(State(), "b");
    EXPECT_FALSE(animator->GetTrigger("go"));
    animator->SetTrigger("go");
    Step();
    EXPECT_EQ(State(), "c");
}

TEST_F(AnimatorTest, AnUnusedTriggerStaysRaisedUntilATransitionTakesIt) {
    animator->runtimeController = Controller(kChain);
    // The flag is used to reach "c" so that "go" has not been touched yet when it is raised there.
    animator->SetBool("flag", true);
    Step();
    ASSERT_EQ(State(), "c");
    animator->SetTrigger("go");  // c has no way out
    RunFor(0.5);
    EXPECT_TRUE(animator->GetTrigger("go"));
}

TEST_F(AnimatorTest, ExitTimeWaitsForTheSourceStateToPlayOut) {
    animator->runtimeController = Controller(R"({"layers": [{"states": [
        {"name": "a", "clip": "Rig/c", "loop": false, "transitions": [{"to": "b", "exitTime": 1.0}]},
        {"name": "b", "clip": "Rig/b"}]}]})");
    // The clip lasts 2 s, so after 1.9 s the state stands at 0.95 of its length, short of the exit
    // time of 1.0. The next 0.2 s carry it past the end.
    RunFor(1.9);
    EXPECT_EQ(State(), "a");
    RunFor(0.2);
    EXPECT_EQ(State(), "b");
}

TEST_F(AnimatorTest, LayerOneBlendsOverLayerZeroByItsWeight) {
    clips["Rig/flat"] = TurnClip("flat", "Bone", 0.0f, 1.0f);
    // Start and end angle are both 90, so this pose does not depend on the clip's time and only
    // the layer weight can change the result.
    clips["Rig/hold90"] = TurnClip("hold90", "Bone", 90.0f, 1.0f, 90.0f);
    animator->runtimeController = Controller(R"({"layers": [
        {"name": "Base", "states": [{"name": "s", "clip": "Rig/flat"}]},
        {"name": "Over", "weight": 0, "states": [{"name": "t", "clip": "Rig/hold90"}]}]})");
    // Pairs of weight and expected yaw. Between a base at 0 and an upper layer at 90 degrees,
    // weight 0.5 gives 45; weight 2 is clamped to 1 and gives 90.
    const std::vector<std::pair<float, float>> cases = {{0.0f, 0.0f}, {0.5f, 45.0f}, {1.0f, 90.0f}, {2.0f, 90.0f}};
    for (auto [weight, yaw] : cases) {
        animator->SetLayerWeight(1, weight);
        Step();
        EXPECT_NEAR(YawDegrees(*bone), yaw, 0.5f) << "weight " << weight;
        EXPECT_FLOAT_EQ(animator->GetLayerWeight(1), std::min(weight, 1.0f));
    }
    // Layer 0 is always fully weighted.
    animator->SetLayerWeight(0, 0.0f);
    EXPECT_FLOAT_EQ(animator->GetLayerWeight(0), 1.0f);
}

TEST_F(AnimatorTest, CurrentStateLengthIsClipLengthOverSpeed) {
    // The same 2 s clip is used twice: at normal speed it counts as 2 s, at speed 4 as 2 / 4 = 0.5
    // s. A state without a clip has length 0.
    animator->runtimeController = Controller(R"({"parameters": [{"name": "next", "type": "trigger"}],
      "layers": [{"states": [
        {"name": "slow", "clip": "Rig/c", "transitions": [{"to": "fast", "when": ["next"]}]},
        {"name": "fast", "clip": "Rig/c", "speed": 4, "transitions": [{"to": "empty", "when": ["next"]}]},
        {"name": "empty"}]}]})");
    // No frame has run since the controller was assigned, so the query itself must already know
    // the starting state.
    EXPECT_FLOAT_EQ(animator->GetCurrentStateLength(0), 2.0f);
    animator->SetTrigger("next");
    Step();
    EXPECT_FLOAT_EQ(animator->GetCurrentStateLength(0), 0.5f);
    // The first transition used up the trigger, so it must be raised again for the second.
    animator->SetTrigger("next");
    Step();
    EXPECT_FLOAT_EQ(animator->GetCurrentStateLength(0), 0.0f);

    // The controller has only layer 0. Asking for another one answers 0 and logs, instead of
    // failing.
    EXPECT_FLOAT_EQ(animator->GetCurrentStateLength(1), 0.0f);
    EXPECT_TRUE(Logged("Animator: layer 1 is out of range on 'Rig'"));
}

TEST_F(AnimatorTest, TheLengthReadAfterTheFrameIsTheNewStates) {
    // A trigger set by a sequence is taken in the same frame, before end-of-frame waits resume.
    animator->runtimeController = Controller(kChain);
    // A value no state length can have: if the sequence never resumed, the check below would still
    // find -1.
    float length = -1;
    class Probe : public Behaviour {};
    auto* probe = root->AddComponent<Probe>();
    // The pointers are passed as arguments, not captured. A coroutine copies its parameters into
    // its own frame, while captures would live in the temporary lambda, which is gone by the time
    // the wait resumes.
    probe->StartSequence([](Animator* a, float* out) -> Co {
        a->SetTrigger("go");
        co_await WaitForEndOfFrame();
        *out = a->GetCurrentStateLength(0);
    }(animator, &length));
    Step();
    EXPECT_EQ(State(), "b");
    EXPECT_FLOAT_EQ(length, 1.0f);
}

TEST_F(AnimatorTest, AnOverrideControllerPlaysItsOwnClipsUnderTheBasesStates) {
    // The bare clip name "a" is not in the clips map, yet the document is accepted: the state gets
    // an empty slot of that name, which an override can fill.
    auto base = Controller(R"({"parameters": [{"name": "go", "type": "trigger"}],
      "layers": [{"states": [{"name": "one", "clip": "a", "transitions": [{"to": "two", "when": ["go"]}]},
                             {"name": "two", "clip": "Rig/b"}]}]})");
    auto over = std::make_shared<AnimatorOverrideController>();
    over->name = "Over";
    over->baseController = base;
    // Overrides are keyed by the name of the base's clip, not by the state, which is called "one".
    over->SetClip("a", clips["Rig/c"]);

    animator->runtimeController = over;
    Step();
    EXPECT_EQ(State(), "one");
    EXPECT_FLOAT_EQ(bone->LocalPosition().x, 3.0f);     // c's pose, not the empty slot's
    EXPECT_FLOAT_EQ(animator->GetCurrentStateLength(0), 2.0f);
    animator->SetTrigger("go");                         // the base's parameters and transitions
    Step();
    EXPECT_EQ(State(), "two");
    EXPECT_FLOAT_EQ(bone->LocalPosition().x, 2.0f);     // not overridden: the base's own clip

    // The base alone plays its slot, which animates nothing.
    animator->runtimeController = base;
    // Staying at 9 shows two things: the empty slot writes no pose, and the new controller began
    // again in "one", since "two" would have moved the bone to x = 2.
    bone->SetLocalPosition({9, 0, 0});
    Step();
    EXPECT_FLOAT_EQ(bone->LocalPosition().x, 9.0f);
}

TEST_F(AnimatorTest, AClipEventFiresOncePerPassWithItsFloat) {
    // A copy of the held pose, to which the events are added before the controller is built.
    auto walk = std::make_shared<AnimationClip>(*HoldClip("walk", "Bone", {0, 0, 0}, 0.8f));
    walk->events = {{0.2f, "OnStep", 0.77f}, {0.6f, "OnStep", 0.77f}};
    walk->Finish();
    clips["Rig/walk"] = walk;
    auto* log = root->AddComponent<StepLog>();
    animator->runtimeController = Controller(R"({"layers": [{"states": [
        {"name": "walk", "clip": "Rig/walk", "loop": true}]}]})");
    // Each pass of 0.8 s crosses both events, so three passes make six calls.
    RunFor(2.4);  // three passes
    ASSERT_EQ(log->speeds.size(), 6u);
    for (float s : log->speeds) EXPECT_FLOAT_EQ(s, 0.77f);
    // An event is heard in the first frame that reaches its time, so it may come up to one frame
    // late. The sixth call belongs to the third pass: 2 * 0.8 + 0.6 = 2.2 s.
    EXPECT_NEAR(log->times[0], 0.2, 1.0 / 60 + 1e-6);
    EXPECT_NEAR(log->times[5], 2.2, 1.0 / 60 + 1e-6);

    // Coarse frames still see every crossing once: three times faster, a third of the frames.
    log->speeds.clear();
    // Each frame now advances the clip by 3 / 60 = 0.05 s. The 0.8 s of real time again cover
    // three passes, so the count must be six as before.
    Time::timeScale = 3.0f;
    RunFor(0.8);  // 2.4 s of game time
    EXPECT_EQ(log->speeds.size(), 6u);
}

TEST_F(AnimatorTest, AnEventOfAClipThatDoesNotLoopFiresOnlyOnce) {
    auto once = std::make_shared<AnimationClip>(*HoldClip("once", "Bone", {0, 0, 0}, 0.5f));
    // The event sits exactly on the clip's end, where a state that does not loop comes to rest. It
    // has to fire on arrival and not again in the frames that follow.
    once->events = {{0.5f, "OnStep", 2.0f}};
    clips["Rig/once"] = once;
    auto* log = root->AddComponent<StepLog>();
    animator->runtimeController = Controller(R"({"layers": [{"states": [
        {"name": "s", "clip": "Rig/once", "loop": false}]}]})");
    RunFor(3.0);
    // Comparing the whole list checks the number of calls and the value passed in one go.
    EXPECT_EQ(log->speeds, std::vector<float>{2.0f});
}

TEST_F(AnimatorTest, AnEventWithoutAReceiverIsReportedOnce) {
    auto walk = std::make_shared<AnimationClip>(*HoldClip("walk", "Bone", {0, 0, 0}, 0.5f));
    // No StepLog is added to the rig here, so nothing can receive the event. The animator has to
    // report that once and then stay quiet however long it runs.
    walk->events = {{0.1f, "OnStep", 1.0f}};
    clips["Rig/walk"] = walk;
    animator->runtimeController = Controller(R"({"layers": [{"states": [{"name": "w", "clip": "Rig/walk"}]}]})");
    RunFor(2.0);
    EXPECT_EQ(LoggedCount("Animator: clip event 'OnStep' of 'walk' has no receiver on 'Rig'"), 1);
}

TEST_F(AnimatorTest, AnimationFollowsTheTimeScale) {
    animator->runtimeController = Controller(R"({"layers": [{"states": [
        {"name": "turn", "clip": "Rig/turn", "loop": false}]}]})");
    Time::timeScale = 3.0f;
    RunFor(0.1);  // 0.3 s of game time
    // 0.3 s into a turn of 90 degrees per second.
    EXPECT_NEAR(YawDegrees(*bone), 27.0f, 0.5f);
    Time::timeScale = 0.0f;
    // RunFor counts real time, so a second goes by here while game time stands still, and the pose
    // must not move.
    RunFor(1.0);
    EXPECT_NEAR(YawDegrees(*bone), 27.0f, 0.5f);
    EXPECT_NEAR(animator->GetCurrentStateNormalizedTime(0), 0.3f, 1e-3f);
}

TEST_F(AnimatorTest, ACrossFadeBlendsFromTheOldPose) {
    animator->runtimeController = Controller(R"({"parameters": [{"name": "go", "type": "trigger"}],
      "layers": [{"states": [{"name": "one", "clip": "Rig/a", "transitions": [{"to": "two", "when": ["go"], "duration": 0.5}]},
                             {"name": "two", "clip": "Rig/c"}]}]})");
    Step();
    animator->SetTrigger("go");
    Step();
    EXPECT_TRUE(animator->IsInTransition(0));
    // Halfway through the 0.5 s fade from x = 1 to x = 3 the bone should be near 2. The bounds of
    // 1.5 and 2.5 leave room for a frame more or less.
    RunFor(0.25);
    const float mid = bone->LocalPosition().x;
    EXPECT_GT(mid, 1.5f);
    EXPECT_LT(mid, 2.5f);
    // By now 0.55 s have passed since the fade began, so it is over and the bone takes the new
    // clip's pose exactly.
    RunFor(0.3);
    EXPECT_FALSE(animator->IsInTransition(0));
    EXPECT_FLOAT_EQ(bone->LocalPosition().x, 3.0f);
}

TEST_F(AnimatorTest, UnknownParametersAndMissingControllersChangeNothing) {
    // The rig has no controller yet. The call is logged and has no effect later: the controller
    // assigned next still starts with "go" lowered.
    animator->SetTrigger("go");
    EXPECT_TRUE(Logged("Animator: 'Rig' has no controller (parameter 'go')"));
    animator->runtimeController = Controller(kChain);
    animator->SetTrigger("nope");
    // If this call raised the trigger in spite of the type mismatch, the animator would move to
    // "b", and the state check below would catch it.
    animator->SetBool("go", true);  // a trigger, not a bool
    Step();
    EXPECT_TRUE(Logged("Animator: parameter 'nope' does not exist in 'Test' on 'Rig'"));
    EXPECT_TRUE(Logged("Animator: parameter 'go' of 'Test' is of another type"));
    EXPECT_EQ(State(), "a");
    EXPECT_FALSE(animator->GetBool("flag"));
}

TEST_F(AnimatorTest, AControllerMadeInCodeWithAnEmptyLayerIsReportedAndPlaysNothing) {
    auto c = std::make_shared<AnimatorController>();
    c->name = "Hollow";
    c->parameters.push_back({"go", ParameterType::Trigger});
    // Only the layer's name is given, so it has no states. A JSON document like that is refused on
    // loading, but a controller built in code skips those checks, and the animator itself has to
    // cope.
    c->layers.push_back({"Base"});
    animator->runtimeController = c;
    bone->SetLocalPosition({4, 0, 0});
    animator->SetTrigger("go");
    // About twelve frames, so a report made in every frame would show up in the count.
    RunFor(0.2);
    EXPECT_EQ(LoggedCount("Animator: controller 'Hollow' on 'Rig' has a layer without states"), 1);
    // The whole controller is left unplayed: no layers are set up, lengths read 0, and the bone
    // keeps the position it was given.
    EXPECT_EQ(animator->LayerCount(), 0);
    EXPECT_FLOAT_EQ(animator->GetCurrentStateLength(0), 0.0f);
    EXPECT_EQ(bone->LocalPosition(), Vec3(4, 0, 0));
}

TEST_F(AnimatorTest, MalformedControllerDocumentsAreRefusedWithAReason) {
    // Each document is paired with the exact reason expected. A layer without a name is called
    // 'Layer 0' after its index. The last two differ in where the number fails: 1e999 is too large
    // even for a double, so the JSON itself is rejected, while 1e300 parses and is refused only
    // because it does not fit a float.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[1, 2]", "not a JSON object"},
        {"{", "not a JSON object"},
        {R"({"layers": []})", "no layers"},
        {R"({"layers": [{"states": []}]})", "layer 'Layer 0' has no states"},
        {R"({"layers": [{"states": [{"name": "a", "transitions": [{"to": "zz", "exitTime": 1}]}]}]})", "layer 'Layer 0', state 'a': no state 'zz'"},
        {R"({"layers": [{"states": [{"name": "a", "transitions": [{"to": "a", "when": ["x"]}]}]}]})", "layer 'Layer 0', state 'a': no parameter 'x'"},
        {R"({"layers": [{"states": [{"name": "a", "transitions": [{"to": "a"}]}]}]})", "layer 'Layer 0', state 'a': a transition to 'a' needs a condition or an exit time"},
        {R"({"layers": [{"states": [{"name": "a", "clip": "Rig/missing"}]}]})", "layer 'Layer 0', state 'a': no clip 'Rig/missing'"},
        {R"({"layers": [{"states": [{"name": "a"}, {"name": "a"}]}]})", "layer 'Layer 0': two states named 'a'"},
        {R"({"parameters": [{"name": "p", "type": "int"}], "layers": [{"states": [{"name": "a"}]}]})", "parameter 'p': type 'int' is not trigger, bool or float"},
        {R"({"parameters": [{"name": "p", "type": "trigger"}], "layers": [{"states": [{"name": "a", "transitions": [{"to": "a", "when": ["!p"]}]}]}]})", "layer 'Layer 0', state 'a': a trigger cannot be negated ('!p')"},
        {R"({"parameters": [{"name": "p", "type": "bool"}], "layers": [{"states": [{"name": "a", "transitions": [{"to": "a", "when": ["p>1"]}]}]}]})", "layer 'Layer 0', state 'a': 'p>1' does not fit the parameter's type"},
        // A key of the wrong type was read with a default and threw instead of failing the file.
        {R"({"layers": [{"name": 5, "states": [{"name": "a"}]}]})", "layer 0: 'name' is not a string"},
        {R"({"parameters": [{"name": "p", "type": 3}], "layers": [{"states": [{"name": "a"}]}]})", "parameter 'p': 'type' is not a string"},
        {R"({"parameters": [{"name": "p", "type": "float"}], "layers": [{"states": [{"name": "a", "transitions": [{"to": "a", "when": ["p>1e99"]}]}]}]})", "layer 'Layer 0', state 'a': bad threshold in 'p>1e99'"},
        {R"({"layers": [{"weight": 1e999, "states": [{"name": "a"}]}]})", "not a JSON object"},
        {R"({"layers": [{"weight": 1e300, "states": [{"name": "a"}]}]})", "layer 'Layer 0': 'weight' is not finite"},
    };
    for (const auto& [text, why] : cases) {
        std::string err;
        // The lookup finds no clip at all. That matters only for the document that names
        // 'Rig/missing'; the others have no clip reference and must fail for their own reason.
        auto c = AnimatorController::FromJson(text, "Bad", [](const std::string&) { return nullptr; }, &err);
        EXPECT_FALSE(c) << text;
        EXPECT_EQ(err, why) << text;
    }
}

TEST_F(AnimatorTest, AMissingOrBrokenControllerFileIsLoggedOnceAndYieldsNothing) {
    // The process id keeps test processes that run at the same time out of each other's folder.
    const std::string dir = ::testing::TempDir() + "pinsmith_controllers_" + std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(dir + "Controllers");
    // The stream is a temporary, so it is closed at the end of the statement and the file is
    // complete before anything loads it.
    std::ofstream(dir + "Controllers/Broken.json") << R"({"layers": [{"states": [{"name": 1}]}]})";
    std::ofstream(dir + "Controllers/Orphan.json") << R"({"base": "Nowhere"})";
    Resources::SetDataFolder(dir);
    // The library remembers earlier results, so it is emptied after the folder changes; otherwise
    // answers from the previous folder could be returned.
    ControllerLibrary::Clear();

    EXPECT_FALSE(ControllerLibrary::Load("Missing"));
    // The failure is remembered as well: the second request also yields nothing, but adds no
    // second line to the log.
    EXPECT_FALSE(ControllerLibrary::Load("Missing"));
    EXPECT_EQ(LoggedCount("ControllerLibrary: Controllers/Missing.json is missing"), 1);
    EXPECT_FALSE(ControllerLibrary::Load("Broken"));
    EXPECT_TRUE(Logged("ControllerLibrary: Controllers/Broken.json is malformed (layer 'Layer 0': a state has no name)"));
    // This file is valid JSON, but it builds on a base controller that is not in the folder, so it
    // cannot be used either.
    EXPECT_FALSE(ControllerLibrary::Load("Orphan"));
    EXPECT_TRUE(Logged("ControllerLibrary: Controllers/Orphan.json is malformed (base controller 'Nowhere' is not available)"));
    // Names come from the files in the folder, without their extension, whether or not they could
    // be loaded. "Missing" was asked for but has no file, so it is not listed.
    EXPECT_EQ(ControllerLibrary::Names(), (std::vector<std::string>{"Broken", "Orphan"}));
    // The library outlives this test, so the failures remembered here are dropped before the next
    // one runs.
    ControllerLibrary::Clear();
}

}  // namespace
}  // namespace ps
