// The test bench scenes: each one starts under its --bench name; the model bench makes and
// removes patients on M and D; the look-up bench walks the active hierarchy on O.
#include <algorithm>
#include <string>
#include <vector>

#include "patient/CharDataMgr.h"
#include "platform/anim/Animator.h"
#include "support/SceneTest.h"
#include "tools/testers/TestCharCon.h"
#include "tools/testers/TestCharMgr.h"
#include "tools/testers/TestCode2.h"
#include "tools/testers/TestFind.h"
#include "platform/Camera.h"
#include "platform/Screen.h"

namespace ps {
namespace {

// Drives the bench scenes one frame at a time. A test loads a scene, takes a component from it,
// sends keys and then checks the component's fields, the hierarchy and the captured log. Input,
// log, quit flag and loaded scenes are reached through static calls, so tests that visit several
// scenes in a loop reset the engine before each load. The patient tests compare what the manager
// remembers with what really hangs under its root. The look-up tests depend on the order of the
// logged lines as well as on the result.
class TestBenchTest : public test::SceneTest {
protected:
    // Press and release both arrive before the single Step, so a bench must react to a key that is
    // already up again when its frame runs.
    void Key(const std::string& k) {
        Input::PressKey(k);
        Input::ReleaseKey(k);
        Step();
    }
    // A failed load, a missing object and a missing component all come back as null, so one
    // ASSERT_NE in the caller covers the three. The load has to come first because Find needs the
    // new scene's objects.
    template <class T>
    T* Load(const std::string& scene, const std::string& object) {
        if (!SceneManager::LoadScene(scene)) return nullptr;
        SceneObject* o = SceneObject::Find(object);
        return o ? o->GetComponent<T>() : nullptr;
    }
    // Copies marked as destroyed are left out even if they are still listed as children, so a
    // count taken after D is a count of living patients.
    std::vector<Transform*> Made(const TestCharMgr& m) const {
        std::vector<Transform*> out;
        for (Transform* c : m.trCharRoot->Children())
            if (!c->gameObject()->IsDestroyed()) out.push_back(c);
        return out;
    }
};

TEST_F(TestBenchTest, EveryBenchStartsUnderItsName) {
    for (const char* name : {"TestChar", "TestFind", "TestIK", "TestCode2"}) {
        SCOPED_TRACE(name);
        // Without the reset, objects from the previous bench could satisfy the Find calls below.
        Engine::Reset();
        Log::StartCapture();
        const std::string scene = std::string("Bench_") + name;  // what `--bench NAME` starts
        ASSERT_TRUE(SceneManager::IsRegistered(scene));
        ASSERT_NE(SceneManager::LoadScene(scene), nullptr);
        RunFor(0.5);
        // Only the TestChar bench keeps its component on an object with another name. Wrapping one
        // side in std::string compares the text and not two pointers.
        EXPECT_NE(SceneObject::Find(name == std::string("TestChar") ? "TestCharMgr" : name), nullptr);
        EXPECT_NE(SceneObject::Find("Main Camera"), nullptr);
        EXPECT_FALSE(Logged(" Bench: the character catalogue is empty; no patient to show"));
    }
    // Uses the scene left loaded by the last round of the loop, so TestCode2 has to stay last in
    // the list.
    auto* code = SceneObject::Find("TestCode2")->GetComponent<TestCode2>();
    ASSERT_TRUE(code->prfModel);
    EXPECT_FALSE(code->prfModel->ActiveSelf());  // a template, never shown itself
}

// The editor and every bench start without the boot scene; Escape still ends them.
TEST_F(TestBenchTest, EscapeLeavesTheEditorAndEveryBench) {
    for (const char* scene : {"StageEditor", "Bench_CharConMgr", "Bench_TestChar", "Bench_TestFind", "Bench_TestIK",
                              "Bench_TestCode2"}) {
        SCOPED_TRACE(scene);
        Engine::Reset();
        // The previous round ended with a quit request; left standing, it would fail the
        // EXPECT_FALSE below.
        Application::ClearQuit();
        ASSERT_NE(SceneManager::LoadScene(scene), nullptr);
        RunFor(0.1);
        EXPECT_FALSE(Application::QuitRequested());
        Key("Escape");
        EXPECT_TRUE(Application::QuitRequested());
    }
    Application::ClearQuit();
}

// The look-up bench shows what it is about: every shelf and box inside the portrait view.
TEST_F(TestBenchTest, TheFindBenchFramesEveryBox) {
    ASSERT_NE(Load<TestFind>("Bench_TestFind", "TestFind"), nullptr);
    Step();
    Camera* cam = SceneObject::Find("Main Camera")->GetComponent<Camera>();
    ASSERT_NE(cam, nullptr);
    for (const char* path : {"Left", "Left/Box", "Right", "Right/Lid", "Right/Box"}) {
        // The path is resolved from Shelves downwards, which tells the two boxes apart; their bare
        // name would not.
        Transform* t = SceneObject::Find("Shelves")->transform().Find(path);
        ASSERT_NE(t, nullptr) << path;
        const Vec3 p = cam->WorldToScreenPoint(t->Position());
        // The point tested is the object's position, not its outline, so the margin of 40 pixels
        // at the low edges leaves room for the shape around it.
        EXPECT_TRUE(p.x > 40 && p.x < 680 && p.y > 40 && p.y < 1100) << path << " shows at " << p.x << ", " << p.y;
    }
}

TEST_F(TestBenchTest, MMakesAPatientWithTheChosenControllerInItsSickPose) {
    auto* mgr = Load<TestCharMgr>("Bench_TestChar", "TestCharMgr");
    ASSERT_NE(mgr, nullptr);
    // Both lists are indexed with iModel and iCon further down, so an empty one must stop the test
    // here.
    ASSERT_FALSE(mgr->modelList.empty());
    ASSERT_FALSE(mgr->conList.empty());
    Step();
    Key("M");
    EXPECT_EQ(LoggedCount(" -- Make Char"), 1);
    ASSERT_EQ(Made(*mgr).size(), 1u);
    SceneObject* model = mgr->nowModel.Get();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(&model->transform(), Made(*mgr)[0]);
    EXPECT_EQ(model->name, mgr->modelList[mgr->iModel]->name);
    auto* con = model->GetComponent<TestCharCon>();
    ASSERT_NE(con, nullptr);
    EXPECT_EQ(con->charMgr.Get(), mgr);
    auto* anim = model->GetComponent<Animator>();
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(con->animatorMe.Get(), anim);
    EXPECT_EQ(anim->runtimeController, mgr->conList[mgr->iCon]);
    EXPECT_EQ(mgr->nowCon, mgr->conList[mgr->iCon]);
    EXPECT_TRUE(anim->GetBool("sick4edit"));
    // The flag is set in the frame of the key press, but the animator gets time to enter the state
    // before its name is read.
    RunFor(0.5);
    EXPECT_EQ(anim->GetCurrentStateName(0), "sick4edit");
}

TEST_F(TestBenchTest, EachMAddsACopyAndDRemovesOnlyTheLast) {
    auto* mgr = Load<TestCharMgr>("Bench_TestChar", "TestCharMgr");
    ASSERT_NE(mgr, nullptr);
    Key("M");
    SceneObject* first = mgr->nowModel.Get();
    Key("M");
    SceneObject* second = mgr->nowModel.Get();
    ASSERT_EQ(Made(*mgr).size(), 2u);
    EXPECT_NE(first, second);
    // The copies stand in the same place, so only their pointers tell them apart.
    EXPECT_EQ(first->transform().LocalPosition(), second->transform().LocalPosition());

    Key("D");
    ASSERT_EQ(Made(*mgr).size(), 1u);
    EXPECT_EQ(Made(*mgr)[0], &first->transform());
    // The reference is kept, reads null now, and a second D removes nothing more.
    EXPECT_EQ(mgr->nowModel.Get(), nullptr);
    Key("D");
    EXPECT_EQ(Made(*mgr).size(), 1u);

    // Both keys in one frame: made, then destroyed again.
    Input::PressKey("M");
    Input::ReleaseKey("M");
    Input::PressKey("D");
    Input::ReleaseKey("D");
    Step();
    // Two copies from the start plus this one make three. Had D been handled before M, nowModel
    // would still be null, nothing would be destroyed and two patients would remain.
    EXPECT_EQ(LoggedCount(" -- Make Char"), 3);
    EXPECT_EQ(Made(*mgr).size(), 1u);
}

TEST_F(TestBenchTest, MWithAnIndexOutsideTheListsMakesNothing) {
    auto* mgr = Load<TestCharMgr>("Bench_TestChar", "TestCharMgr");
    ASSERT_NE(mgr, nullptr);
    // The size is the first index past the end: with 3 models the valid indices are 0 to 2, and 3
    // must be refused.
    mgr->iModel = static_cast<int>(mgr->modelList.size());
    Key("M");
    EXPECT_TRUE(Logged(" TestCharMgr: no model at index " + std::to_string(mgr->iModel)));
    EXPECT_TRUE(Made(*mgr).empty());
}

TEST_F(TestBenchTest, TestCharConPlaysTheSecondControllerWhenGiven) {
    auto* cat = Load<CharDataMgr>("Bench_TestChar", "CharDataMgr");
    ASSERT_NE(cat, nullptr);
    ASSERT_GE(cat->conList.size(), 2u);
    SceneObject* model = SceneObject::Instantiate(*cat->charList[0].Get(), nullptr);
    auto* con = model->AddComponent<TestCharCon>();
    // No frame runs between AddComponent and SetCon, so the call has to work on a component that
    // was only just added. A second controller wins over the first; null falls back to the first.
    con->SetCon(cat->conList[0], cat->conList[1]);
    EXPECT_EQ(model->GetComponent<Animator>()->runtimeController, cat->conList[1]);
    con->SetCon(cat->conList[0], nullptr);
    EXPECT_EQ(model->GetComponent<Animator>()->runtimeController, cat->conList[0]);
}

TEST_F(TestBenchTest, OFindsTheFirstActiveMatchInHierarchyOrder) {
    auto* find = Load<TestFind>("Bench_TestFind", "TestFind");
    ASSERT_NE(find, nullptr);
    Key("O");
    const std::vector<std::string> expected{" sibling Index:1", " Arr Length:6", " item:Shelves", " item:Left",
                                            " item:Box",        " item:Right",    " item:Lid",     " item:Box"};
    const auto& lines = Log::Captured();
    // The scene may have logged lines of its own earlier, so the comparison starts at the first
    // expected line and then demands an unbroken run.
    auto at = std::find(lines.begin(), lines.end(), expected.front());
    ASSERT_NE(at, lines.end());
    // Keeps at + expected.size() within the captured lines.
    ASSERT_GE(lines.end() - at, static_cast<long>(expected.size()));
    EXPECT_EQ(std::vector<std::string>(at, at + expected.size()), expected);
    // Two active "Box" objects and one hidden: the one under Left comes first.
    ASSERT_TRUE(find->trFind);
    // The search goes by name: it returns another object that is called the same as the target.
    EXPECT_NE(find->trFind.Get(), find->trTargetName.Get());
    EXPECT_EQ(find->trFind->Parent()->gameObject()->name, "Left");
}

TEST_F(TestBenchTest, FindOverAnInactiveOrNamelessHierarchy) {
    auto* find = Load<TestFind>("Bench_TestFind", "TestFind");
    ASSERT_NE(find, nullptr);
    // A name found nowhere clears the earlier result.
    Key("O");
    ASSERT_TRUE(find->trFind);
    // This object exists, but outside trParent, so it also shows that the search stays within that
    // subtree.
    SceneObject* lone = SceneObject::Create("Nowhere");
    find->trTargetName = &lone->transform();
    Key("O");
    EXPECT_FALSE(find->trFind);

    // An inactive root: nothing is walked.
    Log::StartCapture();
    // trFind is already empty from the search before, so the logged length of 0 is the real
    // evidence that nothing was walked.
    find->trParent->gameObject()->SetActive(false);
    Key("O");
    EXPECT_TRUE(Logged(" Arr Length:0"));
    EXPECT_FALSE(find->trFind);
}

}  // namespace
}  // namespace ps
