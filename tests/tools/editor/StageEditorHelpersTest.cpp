// The editor's helpers on small fixture scenes: the zoom camera's key nudges, the numbered
// target markers and the patient's editing hook.
#include <gtest/gtest.h>

#include <set>

#include "platform/Camera.h"
#include "platform/UI.h"
#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorController.h"
#include "platform/anim/AnimatorOverrideController.h"
#include "support/SceneTest.h"
#include "tools/editor/CharCon4Edit.h"
#include "tools/editor/MoveHelper4Edit.h"
#include "tools/editor/StageEditor.h"
#include "tools/editor/UIItem4TargetList.h"
#include "tools/editor/UITargetList4Edit.h"

namespace ps::test {
namespace {

// Compares the components one by one, so a failure names the axis that is off. The tolerance of
// 1e-5 leaves room for float rounding when a move has gone through a rotation; positions that were
// never rotated are compared exactly elsewhere.
void ExpectNear3(const Vec3& a, const Vec3& b, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}

// --- MoveHelper4Edit -----------------------------------------------------------------------

class StageEditorMoveHelperTest : public SceneTest {
protected:
    // The helper's selected object and its zoom camera are set to the same object, because the
    // keys act only while the two match. The step of 0.1 is the number all the expected moves
    // below are written with.
    void SetUp() override {
        SceneTest::SetUp();
        SceneManager::CreateScene("T");
        cam = SceneObject::Create("CharZoomCam")->AddComponent<Camera>();
        cam->transform().SetPosition(start);
        helper = SceneObject::Create("MoveHelper4Edit")->AddComponent<MoveHelper4Edit>();
        helper->goNowSelected2 = cam->gameObject();
        helper->zoomCam = cam;
        helper->moveAmount = 0.1f;
    }
    // Puts all the keys down before the single Step, so the helper meets them together in one
    // frame. The tests count on a press lasting for that frame only: a key still down in the next
    // case would add its own 0.1 to that case's move.
    void Press(const std::set<std::string>& keys) {
        for (const std::string& k : keys) Input::PressKey(k);
        Step();
    }
    // Different from zero on each axis, so a helper that set the position instead of adding to it
    // would be caught.
    const Vec3 start{0.5f, 1.0f, -2.0f};
    Camera* cam = nullptr;
    MoveHelper4Edit* helper = nullptr;
};

TEST_F(StageEditorMoveHelperTest, KeysMoveTheZoomCameraAlongItsOwnAxes) {
    struct Case {
        std::set<std::string> keys;
        Vec3 euler;         // the camera's turn
        Vec3 localMove;     // expected move in the camera's own axes
        const char* line;   // one of the lines logged
    };
    const Case cases[] = {
        {{"I"}, {0, 0, 0}, {0, 0.1f, 0}, "Move Up"},
        {{"K"}, {0, 0, 0}, {0, -0.1f, 0}, "Move Down"},
        {{"J"}, {0, 0, 0}, {-0.1f, 0, 0}, "Move Left"},
        {{"L"}, {0, 0, 0}, {0.1f, 0, 0}, "Move Right"},
        {{"U"}, {0, 0, 0}, {0, 0, 0.1f}, "Move Forward"},
        {{"O"}, {0, 0, 0}, {0, 0, -0.1f}, "Move Back"},
        // Turned a quarter about its view axis, "up" is its own up, not the world's.
        {{"I"}, {0, 0, 90}, {0, 0.1f, 0}, "Move Up"},
        {{"U"}, {0, 90, 0}, {0, 0, 0.1f}, "Move Forward"},
        {{"I", "K"}, {0, 0, 0}, {0, 0, 0}, "Move Down"},
        {{"I", "L"}, {0, 0, 30}, {0.1f, 0.1f, 0}, "Move Right"},
    };
    for (const Case& c : cases) {
        // Capture starts anew for each case because several cases expect the same line, such as
        // "Move Up", and each has to log its own.
        Log::StartCapture();
        // Moves add up, so the camera goes back to the start before each case is measured.
        cam->transform().SetPosition(start);
        cam->transform().SetLocalEulerAngles(c.euler);
        Press(c.keys);
        const Vec3 want = start + cam->transform().Rotation() * c.localMove;
        ExpectNear3(cam->transform().Position(), want, c.line);
        EXPECT_TRUE(Logged(c.line)) << c.line;
    }
    // An independent check of the turned case: own up of a camera turned 90° about z is world -x.
    cam->transform().SetPosition(start);
    // The loop works out its expectation with the camera's own Rotation(), so a mistake in that
    // rotation could shift both sides alike. Here the expected world move is written by hand.
    cam->transform().SetLocalEulerAngles({0, 0, 90});
    Press({"I"});
    ExpectNear3(cam->transform().Position(), start + Vec3(-0.1f, 0, 0), "turned up");
}

// The keys work only when the selected object is the zoom camera. Each way of breaking that match
// is tried: another object selected, nothing selected, and no zoom camera set. Positions are
// compared exactly, since nothing may have been added to them.
TEST_F(StageEditorMoveHelperTest, OnlyTheZoomCameraIsEverMoved) {
    SceneObject* other = SceneObject::Create("Other");
    other->transform().SetPosition({3, 3, 3});
    // The cast gives both entries the same pointer type, which the braced list needs in order to
    // be deduced.
    for (SceneObject* chosen : {other, static_cast<SceneObject*>(nullptr)}) {
        Log::StartCapture();
        helper->goNowSelected2 = chosen;
        Press({"I", "J"});
        EXPECT_EQ(cam->transform().Position(), start);
        EXPECT_EQ(other->transform().Position(), Vec3(3, 3, 3));
        EXPECT_FALSE(Logged("Move Up"));
    }
    // The selection is made valid again first, so the missing zoom camera is the only reason left
    // for the keys to do nothing.
    helper->goNowSelected2 = cam->gameObject();
    helper->zoomCam = nullptr;
    Press({"I"});
    EXPECT_EQ(cam->transform().Position(), start) << "no zoom camera set: nothing to compare with";
}

// The helper copies the event system's selection into goNowSelected during a frame, hence a Step
// after each change, and a cleared selection must come through as null. This is a different field
// from goNowSelected2, which decides whether the keys move the camera.
TEST_F(StageEditorMoveHelperTest, FollowsTheSelectedElementAndIgnoresTheCameraSwitch) {
    SceneObject* button = SceneObject::Create("Button");
    EventSystem::SetSelected(button);
    Step();
    EXPECT_EQ(helper->goNowSelected.Get(), button);
    EventSystem::SetSelected(nullptr);
    Step();
    EXPECT_EQ(helper->goNowSelected.Get(), nullptr);

    // Switching the view away from the zoom camera must leave the key handling alone: L still
    // moves it by 0.1, along world x because the camera is not turned.
    helper->SelectZoomCam(false);
    Press({"L"});
    ExpectNear3(cam->transform().Position(), start + Vec3(0.1f, 0, 0), "keys work whatever the view");
}

// --- UITargetList4Edit ---------------------------------------------------------------------

class StageEditorTargetListTest : public SceneTest {
protected:
    // Builds a camera, a canvas with a root for the markers, and an inactive template, then wires
    // them to the list. The closing Step has to come after the wiring, because the list reads its
    // targetZ from the root on its first frame.
    void SetUp() override {
        SceneTest::SetUp();
        SceneManager::CreateScene("T");
        SceneObject* camObj = SceneObject::Create("UI_Cam");
        camObj->transform().SetPosition({0, 0, -10});
        uiCam = camObj->AddComponent<Camera>();
        uiCam->orthographic = true;
        uiCam->orthographicSize = 5;

        SceneObject* canvas = SceneObject::Create("Canvas");
        canvas->AddComponent<UICanvas>();
        canvas->AddComponent<UIRect>()->Stretch();
        SceneObject* root = SceneObject::Create("Root", &canvas->transform());
        root->AddComponent<UIRect>()->Stretch();
        // A depth other than zero, so that a marker placed without the root's z would be noticed.
        root->transform().SetPosition({0, 0, 0.5f});

        tmpl = SceneObject::Create("Item", &root->transform());
        tmpl->AddComponent<UIRect>()->sizeDelta = {40, 40};
        SceneObject* label = SceneObject::Create("Index", &tmpl->transform());
        label->AddComponent<UIRect>()->Stretch();
        auto* item = tmpl->AddComponent<UIItem4TargetList>();
        item->txtIndex = label->AddComponent<UIText>();
        item->uiCam = uiCam;
        // The template is switched off, so AddTarget has to switch on each marker it makes from
        // it.
        tmpl->SetActive(false);

        editor = SceneObject::Create("StageEditor")->AddComponent<StageEditor>();
        list = SceneObject::Create("UITargetList4Edit")->AddComponent<UITargetList4Edit>();
        list->stageEditor = editor;
        list->trTargetRoot = &root->transform();
        list->prfTarget = tmpl;
        Step();
    }
    // Gives "(none)" for a marker without a label, so the comparison fails readably instead of
    // dereferencing null.
    static std::string Number(UIItem4TargetList* it) { return it->txtIndex ? it->txtIndex->text : "(none)"; }

    Camera* uiCam = nullptr;
    SceneObject* tmpl = nullptr;
    StageEditor* editor = nullptr;
    UITargetList4Edit* list = nullptr;
};

// A marker takes x and y from its point and z from the root: (-0.5, 0.25) becomes (-0.5, 0.25,
// 0.5). The number shown is the one passed in, not the position in the list.
TEST_F(StageEditorTargetListTest, AddedMarkersStandOnTheirPointsWithTheirNumbers) {
    EXPECT_EQ(list->targetZ, 0.5f) << "taken from the root on the first frame";
    list->AddTarget({1.0f, -2.0f}, 1);
    list->AddTarget({-0.5f, 0.25f}, 2);
    ASSERT_EQ(list->targetItemList.size(), 2u);
    UIItem4TargetList* second = list->targetItemList[1].Get();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->transform().Position(), Vec3(-0.5f, 0.25f, 0.5f));
    EXPECT_EQ(second->index, 2);
    EXPECT_EQ(Number(second), "2");
    EXPECT_EQ(second->targetZ, 0.5f);
    EXPECT_TRUE(second->gameObject()->ActiveSelf());
    // The marker's rectangle shows where its world point is on screen.
    const Vec3 s = uiCam->WorldToScreenPoint(second->transform().Position());
    const Vec2 c = second->gameObject()->GetComponent<UIRect>()->ScreenRect().Center();
    EXPECT_NEAR(c.x, s.x, 0.5f);
    EXPECT_NEAR(c.y, s.y, 0.5f);
    EXPECT_FALSE(tmpl->ActiveSelf()) << "the template stays a template";
}

// Points and markers are paired by their place in the list: the first point moves the first
// marker, the second point the second. The editor owns the points, so the test changes them there
// and then asks for a refresh.
TEST_F(StageEditorTargetListTest, RefreshMovesEachMarkerToItsPoint) {
    list->AddTarget({0, 0}, 1);
    list->AddTarget({0, 0}, 2);
    UIItem4TargetList* a = list->targetItemList[0].Get();
    UIItem4TargetList* b = list->targetItemList[1].Get();

    list->RefreshTarget();
    EXPECT_EQ(a->transform().Position(), Vec3(0, 0, 0.5f)) << "an empty list changes nothing";

    editor->targetList = {{1.5f, 2.0f}, {-1.0f, -3.0f}};
    list->RefreshTarget();
    EXPECT_EQ(a->transform().Position(), Vec3(1.5f, 2.0f, 0.5f));
    EXPECT_EQ(b->transform().Position(), Vec3(-1.0f, -3.0f, 0.5f));

    // More points than markers: the markers there are move, the rest is reported once.
    editor->targetList = {{0.1f, 0.1f}, {0.2f, 0.2f}, {0.3f, 0.3f}};
    // Refreshed twice on purpose: the mismatch stays the same, yet the count below allows only one
    // log line.
    list->RefreshTarget();
    list->RefreshTarget();
    EXPECT_EQ(b->transform().Position(), Vec3(0.2f, 0.2f, 0.5f));
    EXPECT_EQ(LoggedCount(" UITargetList4Edit: 3 points but 2 markers; the rest are not shown"), 1);
}

TEST_F(StageEditorTargetListTest, ClearDestroysEveryMarker) {
    list->ClearTarget();
    EXPECT_TRUE(list->targetItemList.empty()) << "clearing nothing is fine";
    list->AddTarget({0, 0}, 1);
    list->AddTarget({1, 1}, 2);
    // These references are taken before the clearing, as the list no longer leads to the markers
    // afterwards. The list must be empty at once, while the markers themselves are checked only
    // after a frame has run.
    Ref<UIItem4TargetList> a = list->targetItemList[0];
    Ref<UIItem4TargetList> b = list->targetItemList[1];
    list->ClearTarget();
    EXPECT_TRUE(list->targetItemList.empty());
    Step();
    EXPECT_FALSE(a);
    EXPECT_FALSE(b);
    EXPECT_TRUE(tmpl) << "the template is not a marker";
}

// Two ways to have no usable template: an object without the marker component, and no object at
// all. Either way the log line carries the number of the target that is not shown, and the first
// case also checks that no entry is left in the list.
TEST_F(StageEditorTargetListTest, ABrokenTemplateMakesNoMarker) {
    list->prfTarget = SceneObject::Create("Plain");
    list->AddTarget({0, 0}, 1);
    EXPECT_TRUE(list->targetItemList.empty());
    EXPECT_TRUE(Logged(" UITargetList4Edit: the marker template has no UIItem4TargetList; target 1 not shown"));
    list->prfTarget = nullptr;
    list->AddTarget({0, 0}, 2);
    EXPECT_TRUE(Logged(" UITargetList4Edit: no marker template or parent; target 2 not shown"));
}

// --- CharCon4Edit --------------------------------------------------------------------------

std::shared_ptr<AnimatorController> SickEditController() {
    // The smallest controller the hook can work with: the "sick4edit" switch it sets, and one
    // layer with a single state. The state and the layer are filled in before being pushed,
    // because push_back stores a copy and later changes would not reach it.
    auto g = std::make_shared<AnimatorController>();
    g->name = "EditBase";
    g->parameters.push_back({"sick4edit", ParameterType::Bool});
    AnimatorLayer base;
    base.name = "Base";
    AnimatorState idle;
    idle.name = "idle_loop";
    base.states.push_back(idle);
    g->layers.push_back(base);
    return g;
}

class StageEditorCharHookTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        SceneManager::CreateScene("T");
        base = SickEditController();
        // Built through a non-const pointer and then handed to con, which points to const and
        // could not be filled in afterwards.
        auto o = std::make_shared<AnimatorOverrideController>();
        o->name = "Edit_Controller";
        o->baseController = base;
        con = o;
    }
    std::shared_ptr<AnimatorController> base;
    std::shared_ptr<const AnimatorOverrideController> con;
};

// The Animator is added before the hook, because the hook looks for it when it is enabled. The
// controller checks compare pointers, so the Animator must hold the very controller it was given.
// With null as the second argument the first is used; otherwise the second replaces it.
TEST_F(StageEditorCharHookTest, GivesThePatientItsControllerAndHoldsTheSickPose) {
    SceneObject* patient = SceneObject::Create("Kid");
    Animator* anim = patient->AddComponent<Animator>();
    auto* hook = patient->AddComponent<CharCon4Edit>();
    EXPECT_EQ(hook->animatorMe.Get(), anim) << "found when enabled";

    hook->SetCon(con, nullptr);
    EXPECT_EQ(anim->runtimeController, con);
    hook->ShowSick(true);
    EXPECT_TRUE(anim->GetBool("sick4edit"));
    hook->ShowSick(false);
    EXPECT_FALSE(anim->GetBool("sick4edit"));

    auto other = SickEditController();
    hook->SetCon(con, other);
    EXPECT_EQ(anim->runtimeController, other) << "the second controller wins when given";

    auto* editor = SceneObject::Create("StageEditor")->AddComponent<StageEditor>();
    hook->SetMgr(editor);
    EXPECT_EQ(hook->stageEditor.Get(), editor);
}

// Without an Animator, SetCon and ShowSick must both return normally and each log its own line
// with the object's name, so an author can tell which patient is incomplete.
TEST_F(StageEditorCharHookTest, WithoutAnAnimatorItSaysSoAndCarriesOn) {
    SceneObject* patient = SceneObject::Create("Statue");
    auto* hook = patient->AddComponent<CharCon4Edit>();
    hook->SetCon(con, nullptr);
    hook->ShowSick(true);
    EXPECT_TRUE(Logged(" CharCon4Edit: \"Statue\" has no Animator; no controller set"));
    EXPECT_TRUE(Logged(" CharCon4Edit: \"Statue\" has no Animator; no sick pose"));
}

}  // namespace
}  // namespace ps::test
