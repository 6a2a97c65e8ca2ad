// The stage editor scene driven headless: buttons clicked by name, the target dragged with
// the pointer, files written into a throw-away data folder and read back through the loader.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "aim/AimConMgr.h"
#include "flow/Data4StageFile.h"
#include "flow/StageLoader.h"
#include "patient/CharDataMgr.h"
#include "platform/JsonRecord.h"
#include "platform/anim/Animator.h"
#include "platform/physics/Collider2D.h"
#include "platform/text/GlyphCache.h"
#include "support/SceneTest.h"
#include "support/Skips.h"
#include "tools/editor/CharCon4Edit.h"
#include "tools/editor/StageEditor.h"

namespace fs = std::filesystem;

namespace ps::test {
namespace {

using SwDataFormat::Data4StageFile;

// A data folder of its own: the source models and controllers, an empty stage folder.
class StageEditorTest : public SceneTest {
public:
    // The folder name carries the process id, suite and test name, so test processes running side
    // by side never share a stage folder. Stage files a test wants the editor to find at start
    // must be put in place between this set-up and OpenEditor.
    void SetUp() override {
        SceneTest::SetUp();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("pinsmith_editor_") + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name();
        // Parameterised tests have slashes in their names, such as
        // "Cases/StageEditorSaveFailureTest" and "WritesNothingAndSaysWhy/NotReady". Left in, a
        // slash would split the name into nested folders instead of one folder directly under the
        // temp directory.
        for (char& c : name)
            if (c == '/') c = '_';
        data = fs::path(::testing::TempDir()) / name;
        // A folder left by an aborted run with the same name would bring old stage files along and
        // shift the editor's starting stage. Creating the stage folder afterwards also creates the
        // data folder itself, which the links below need.
        fs::remove_all(data);
        fs::create_directories(StageDir());
        const fs::path source = PINSMITH_SOURCE_ASSETS;
        // Models and controllers are links to the source assets, not copies, so a test must not
        // write below them. Removing the data folder later deletes the links and leaves what they
        // point to.
        fs::create_directory_symlink(source / "Models", data / "Models");
        fs::create_directory_symlink(source / "Controllers", data / "Controllers");
        Resources::SetDataFolder(data.string());
    }
    // The ReadOnlyFolder case takes the write permission off the stage folder, so it is given back
    // before the removal, which could not delete the entries otherwise. The error-code overloads
    // report a failure through ec instead of throwing, for instance when a test has replaced or
    // removed the folder.
    void TearDown() override {
        SceneTest::TearDown();
        std::error_code ec;
        fs::permissions(StageDir(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(data, ec);
    }

    fs::path StageDir() const { return data / "Resources" / "StageFile"; }
    // Numbers are padded to eight digits: stage 7 is Stage_00000007.json, while 100000000 already
    // has nine digits and gives Stage_100000000.json.
    fs::path StagePath(int n) const { return StageDir() / (SwDataFormat::StageFileName(n) + ".json"); }
    // A real copy, unlike the linked model folders, so saving over the stage cannot reach the
    // source assets. The copy throws if the stage already exists in the test folder, so call it
    // once per number.
    void CopySourceStage(int n) {
        fs::copy_file(fs::path(PINSMITH_SOURCE_ASSETS) / "Resources" / "StageFile" / StagePath(n).filename(), StagePath(n));
    }
    // Directory iteration has no defined order, hence the sort before lists are compared. A folder
    // that cannot be opened gives an empty list rather than an exception.
    std::vector<std::string> StageDirEntries() const {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(StageDir(), ec)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Binary mode keeps the bytes as they are on disk. A missing file reads as an empty string, so
    // callers that compare contents first assert that the text is not empty.
    static std::string ReadFile(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // Loads the scene and runs one frame before looking the editor up. An ASSERT in a helper
    // returns from the helper alone, so after a failure here the test body still goes on. Calling
    // it again in the same test points ed at the editor found after the new load.
    void OpenEditor() {
        ASSERT_NE(SceneManager::LoadScene("StageEditor"), nullptr);
        Step();
        SceneObject* o = SceneObject::Find("StageEditor");
        ASSERT_NE(o, nullptr);
        ed = o->GetComponent<StageEditor>();
        ASSERT_NE(ed, nullptr);
        ASSERT_NE(ed->uiCam.Get(), nullptr);
    }
    // The fallback text makes a missing label show up as a readable mismatch in the failing
    // comparison instead of a null dereference.
    std::string Status() const { return ed->txtMsg ? ed->txtMsg->text : std::string("(no label)"); }
    std::string Label(const std::string& name) const {
        SceneObject* o = SceneObject::Find(name);
        UIText* t = o ? o->GetComponent<UIText>() : nullptr;
        return t ? t->text : std::string("(no label ") + name + ")";
    }
    // The failed assertion names the button, but like the other helpers it does not stop the
    // calling test.
    void ClickOk(const std::string& name) { ASSERT_TRUE(Click(name)) << name; }
    // The label is read before each click, so nothing is pressed when it already shows the wanted
    // text. The limit of 20 clicks ends the loop if the text never comes up, and the assertion
    // then reports the last label seen.
    void ClickUntilLabel(const std::string& button, const std::string& label, const std::string& want) {
        for (int i = 0; i < 20 && Label(label) != want; ++i) ClickOk(button);
        ASSERT_EQ(Label(label), want);
    }

    /// Screen pixels of a point of the target plane.
    Vec2 Screen(const Vec2& world) const {
        // Projects through uiCam with the point placed at z = 0. TargetOnSpot goes through zoomCam
        // instead, because there the start is a point on the patient and not on the target plane.
        const Vec3 s = ed->uiCam->WorldToScreenPoint(Vec3(world, 0.0f));
        return {s.x, s.y};
    }
    /// Press at the first point, drag through the rest, release at the last.
    void Drag(const std::vector<Vec2>& worldPoints) {
        // A frame runs after the press, after each move and after the release, so the editor sees
        // every point by itself. The list must not be empty; a single point is a tap, pressed and
        // released at the same place.
        Input::PressPointer(Screen(worldPoints.front()));
        Step();
        for (size_t i = 1; i < worldPoints.size(); ++i) {
            Input::SetPointer(Screen(worldPoints[i]));
            Step();
        }
        Input::ReleasePointer(Screen(worldPoints.back()));
        Step();
    }
    // Includes the depth, so it is compared with Vec3(targetPos, targetZ) to check that marker and
    // stored target agree.
    Vec3 MarkerPos() const { return ed->trTarget->Position(); }
    // In the zoom view, a tap where the zoom camera shows the chosen part: the target on the spot.
    void TargetOnSpot() {
        // Needs Ready pressed and a body part chosen beforehand, since the area takes the pointer
        // only while Ready is on. It switches to the zoom view if necessary and leaves the editor
        // there. The part's position is projected to pixels, and those same pixels are tapped.
        if (!ed->bZoomCam) ClickOk("CamToggle");
        ASSERT_NE(ed->trSickObjet.Get(), nullptr);
        const Vec3 seen = ed->zoomCam->WorldToScreenPoint(ed->trSickObjet->Position());
        Input::PressPointer({seen.x, seen.y});
        Step();
        Input::ReleasePointer({seen.x, seen.y});
        Step();
    }
    // A save that warns first that the target is off the spot, and saves on the second press.
    void SaveOffSpot() {
        // The first press must only warn; the second, with nothing changed in between, goes
        // through. The final status is left for the caller to check.
        ClickOk("Save");
        EXPECT_NE(Status().find("the circle would land"), std::string::npos) << Status();
        ClickOk("Save");
    }

    // Root of the throw-away folder, set in SetUp and deleted in TearDown.
    fs::path data;
    // Null until OpenEditor has run. The component belongs to its scene object, so it is not
    // deleted here.
    StageEditor* ed = nullptr;
};

// Callers that check a dragged target pass 0.01, because the point has gone to screen pixels and
// back and does not return exactly.
void ExpectNear2(const Vec2& a, const Vec2& b, float tol = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
}

// Walks the panel once from choosing the model to saving, then builds the expected record by hand
// from the buttons pressed. The clicks are cumulative, so adding or moving one changes the numbers
// expected further down.
TEST_F(StageEditorTest, AuthorsAStageThroughThePanelAndTheLoaderReadsEveryFieldBack) {
    OpenEditor();
    EXPECT_EQ(ed->iStage, 1) << "an empty stage folder starts at stage 1";
    ClickUntilLabel("ModelNext", "txtModel", "TallWoman");
    EXPECT_EQ(Label("txtController"), "TallWoman_Controller") << "the controller follows the model";

    ClickOk("MakeCharacter");
    SceneObject* patient = ed->nowChar.Get();
    ASSERT_NE(patient, nullptr);
    EXPECT_EQ(patient->name, "TallWoman");
    EXPECT_EQ(patient->transform().Parent(), ed->trCharRootNew.Get());
    auto* hook = patient->GetComponent<CharCon4Edit>();
    ASSERT_NE(hook, nullptr);
    EXPECT_EQ(hook->stageEditor.Get(), ed);
    Animator* anim = patient->GetComponent<Animator>();
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->runtimeController, ed->charController);
    // The patient stands as the player will see it: no pose held for editing, the sick-motion
    // layer as the stage sets it.
    EXPECT_FALSE(anim->GetBool("sick4edit"));
    // The clicks below are toggles, so their meaning depends on starting with sick motion on. Two
    // clicks here return it to on, and a third one further down leaves it off for the saved
    // record.
    ASSERT_TRUE(ed->bSickMotion);
    EXPECT_EQ(anim->GetLayerWeight(1), 1.0f);
    ClickOk("SickMotion");
    EXPECT_EQ(anim->GetLayerWeight(1), 0.0f) << "sick motion off: the idle patient";
    ClickOk("SickMotion");
    EXPECT_EQ(anim->GetLayerWeight(1), 1.0f);
    EXPECT_EQ(Status(), "Make Character:TallWoman");

    ClickOk("Ready");
    EXPECT_EQ(Status(), "Ready:True");
    EXPECT_TRUE(ed->targetArea->IsEnabled());
    // The target is placed in the zoom view, where the game reads it.
    const Vec3 zoomHome = ed->zoomCam->transform().Position();
    ClickOk("CamToggle");
    EXPECT_TRUE(ed->zoomCam->IsEnabled());
    EXPECT_FALSE(ed->mainCam->IsEnabled());
    // Three different points in one drag: the target must end at the last one, not at the press.
    Drag({{0.3f, -0.4f}, {0.1f, -0.5f}, {0.42f, -0.61f}});
    ExpectNear2(ed->targetPos, {0.42f, -0.61f}, 0.01f);
    EXPECT_EQ(MarkerPos(), Vec3(ed->targetPos, ed->targetZ)) << "the marker sits on the chosen point";

    // The editor opened on stage 1, so six steps up give stage 7.
    for (int i = 0; i < 6; ++i) ClickOk("StageUp");
    EXPECT_EQ(Label("txtStage"), "7");
    // One step is half a second, so 4.0 follows from a start of 3.5.
    ClickOk("MoveTimeUp");
    EXPECT_EQ(ed->moveTimeSetting, 4.0f);
    ClickOk("SickMotion");
    EXPECT_FALSE(ed->bSickMotion);

    // The zoom camera goes up one nudge from where the scene put it.
    Input::PressKey("I");
    Step();
    const Vec3 zoom = ed->zoomCam->transform().Position();
    EXPECT_NEAR(zoom.y - zoomHome.y, 0.02f, 1e-5f);
    EXPECT_TRUE(Logged("Move Up"));

    ClickUntilLabel("PartNext", "txtPart", "Spot_Belly");
    Transform* part = ed->trSickObjet.Get();
    ASSERT_NE(part, nullptr);
    const Vec3 rest = part->LocalPosition();
    EXPECT_NEAR(rest.x, 0.035f, 1e-3f) << "the woman's belly spot at rest";
    // Scale moves by 0.1 and rotation by 5 degrees a click, from a rest scale of 0.01. Five up and
    // one turn give the sick pose, 0.51 and 5. Undoing them gives the good pose, 0.01 and 0.
    // Twenty up and two turns back give the miss pose, 2.01 and -10.
    for (int i = 0; i < 5; ++i) ClickOk("ScaleUp");
    ClickOk("RotUp");
    ClickOk("ReadySick");
    EXPECT_EQ(Status(), StageEditor::kMsgSickSet);
    for (int i = 0; i < 5; ++i) ClickOk("ScaleDown");
    ClickOk("RotDown");
    ClickOk("ReadyGood");
    EXPECT_EQ(Status(), StageEditor::kMsgGoodSet);
    for (int i = 0; i < 20; ++i) ClickOk("ScaleUp");
    ClickOk("RotDown");
    ClickOk("RotDown");
    ClickOk("ReadyMiss");
    EXPECT_EQ(Status(), StageEditor::kMsgMissSet);

    SaveOffSpot();  // the target was dragged before the part was chosen
    EXPECT_EQ(Status(), "Save Stage:7");
    EXPECT_EQ(StageDirEntries(), std::vector<std::string>{"Stage_00000007.json"}) << "one file, no leftovers";

    Data4StageFile want;
    want.stage = 7;
    // Taken from the editor, because the exact value depends on the pixel conversion. The drag
    // above has already checked it against the intended point.
    want.targetPosition = ed->targetPos;
    want.bSickMotion = false;
    // Ready was pressed before the camera was nudged, so this expects the file to hold the nudged
    // position and not the one from the moment of Ready.
    want.zoomCamPos = zoom;
    want.charModel = "TallWoman";
    want.charController = "TallWoman_Controller";
    want.moveTime = 4.0f;
    want.trName = "Spot_Belly";
    // The scale and rotation buttons leave the position alone, so the three poses share the rest
    // position.
    want.okPos = want.sickPos = want.missPos = rest;
    want.okRot = Vec3(0.0f);
    want.sickRot = Vec3(0, 0, 5);
    // The angle is stored as -10 and not wrapped round to 350.
    want.missRot = Vec3(0, 0, -10);
    want.okScale = Vec3(0.01f);
    want.sickScale = Vec3(0.51f);
    want.missScale = Vec3(2.01f);

    Data4StageFile got;
    std::string problem;
    ASSERT_TRUE(StageLoader::ReadStageFile(7, got, &problem)) << problem;
    // The whole record, so a field the editor forgets to write fails here.
    EXPECT_EQ(got, want) << ToJson(got) << "\n" << ToJson(want);

    // Compact UTF-8 without a byte-order mark, exactly the record's own serialisation.
    const std::string text = ReadFile(StagePath(7));
    EXPECT_EQ(text, ToJson(got));
    EXPECT_EQ(text.find('\n'), std::string::npos);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.front(), '{');
}

// Loads the play room beside the editor and compares the two set-ups: where the patient stands,
// where the zoom camera starts and its field of view. The last part checks that a target placed by
// eye in the editor agrees with the geometry of the aim.
TEST_F(StageEditorTest, TheEditorSeesThePatientAsThePlayCloseUpDoes) {
    OpenEditor();
    const Vec3 zoomHome = ed->zoomCam->transform().Position();
    Scene* room = SceneManager::LoadScene("CharScene_F", LoadMode::Additive);
    ASSERT_NE(room, nullptr);
    // With two scenes loaded at once a name may occur in both, so the search is kept to the room's
    // own objects. The first match is returned, or null if there is none.
    auto inRoom = [room](const std::string& name) -> SceneObject* {
        for (SceneObject* o : room->AllObjects())
            if (o->name == name) return o;
        return nullptr;
    };
    SceneObject* centre = inRoom("PosCenter");
    SceneObject* playZoom = inRoom("CharZoomCam");
    ASSERT_NE(centre, nullptr);
    ASSERT_NE(playZoom, nullptr);
    // The patient stands where the walk-in ends (x = 0), turned to the front.
    const Vec3 c = centre->transform().Position();
    // Only height and depth come from PosCenter; the sideways position is zero because that is
    // where the walk-in stops.
    EXPECT_EQ(ed->trCharRootNew->Position(), Vec3(0.0f, c.y, c.z));
    EXPECT_EQ(ed->trCharRootNew->LocalEulerAngles(), Vec3(0, 180, 0));
    EXPECT_EQ(zoomHome, playZoom->transform().Position()) << "a stage without a zoom position uses this one";
    // The close-up gives the zoom camera the main camera's size, hence its field of view.
    SceneObject* playMain = inRoom("Main Camera");
    ASSERT_NE(playMain, nullptr);
    EXPECT_FLOAT_EQ(ed->zoomCam->fieldOfView, playMain->GetComponent<Camera>()->fieldOfView);

    // A target put where the zoom camera shows the spot is where the aim looks for it.
    ClickOk("MakeCharacter");
    ClickUntilLabel("PartNext", "txtPart", "Spot_Belly");
    ClickOk("CamToggle");
    ClickOk("Ready");
    const Vec3 spot = ed->trSickObjet->Position();
    const Vec3 seen = ed->zoomCam->WorldToScreenPoint(spot);
    Input::PressPointer({seen.x, seen.y});
    Step();
    Input::ReleasePointer({seen.x, seen.y});
    Step();
    // The ray from the zoom camera to the spot is extended to the aim's panel by similar
    // triangles: the sideways and upward offsets grow by panel depth over spot depth. A spot at
    // half the panel's depth has its offsets doubled. Using rel.z as the depth relies on the
    // camera looking along the z axis.
    const Vec3 rel = spot - ed->zoomCam->transform().Position();
    ExpectNear2(ed->targetPos, Vec2(rel.x, rel.y) * (AimConMgr::kPanelDepth / rel.z), 0.01f);
}

// Saves stage 1 twice, first with a part and its three poses, then with no part, and compares the
// two records.
TEST_F(StageEditorTest, SavingAgainReplacesTheFileAndANoPartSaveCarriesNoPoses) {
    OpenEditor();
    ClickOk("MakeCharacter");
    ClickOk("PartNext");
    ASSERT_NE(ed->trSickObjet.Get(), nullptr);
    // With all three poses taken and the target on the spot, the editor has nothing to warn about,
    // so a single Save is enough here.
    ClickOk("ReadyGood");
    ClickOk("ReadySick");
    ClickOk("ReadyMiss");
    ClickOk("Ready");
    EXPECT_EQ(Label("txtStage"), "1");
    TargetOnSpot();
    ClickOk("Save");
    EXPECT_EQ(Label("txtStage"), "1 (saved)") << "the panel tells a stage that has a file";
    Data4StageFile first;
    ASSERT_TRUE(StageLoader::ReadStageFile(1, first, nullptr));
    EXPECT_FALSE(first.trName.empty());
    // Makes sure the first file did carry a pose. Otherwise the comparison with the emptied record
    // below would prove nothing.
    EXPECT_NE(first.sickScale, Vec3(0.0f));

    // Back to "none": the poses taken earlier stay out of the file.
    while (ed->trSickObjet) ClickOk("PartNext");
    EXPECT_EQ(Label("txtPart"), "(none)");
    ClickOk("Save");
    EXPECT_EQ(Status(), "Save Stage:1");
    Data4StageFile second;
    ASSERT_TRUE(StageLoader::ReadStageFile(1, second, nullptr));
    // The expected second record is the first one with the part name and the nine pose vectors
    // emptied, so a change in another field, such as the target or camera, fails too.
    Data4StageFile noPoses = first;
    noPoses.trName = "";
    noPoses.okPos = noPoses.okRot = noPoses.okScale = Vec3(0.0f);
    noPoses.sickPos = noPoses.sickRot = noPoses.sickScale = Vec3(0.0f);
    noPoses.missPos = noPoses.missRot = noPoses.missScale = Vec3(0.0f);
    EXPECT_EQ(second, noPoses) << ToJson(second) << "\n" << ToJson(noPoses);
    EXPECT_EQ(StageDirEntries().size(), 1u);
}

TEST_F(StageEditorTest, LoadingAStageShowsItAndSavingItUnchangedGivesTheSameRecord) {
    // Copied before the editor opens, because the starting stage is picked from the files present:
    // with 1 and 2 there, it is 3.
    CopySourceStage(1);
    CopySourceStage(2);
    Data4StageFile original;
    ASSERT_TRUE(StageLoader::ReadStageFile(2, original, nullptr));
    // These guard the source asset. If stage 2 named no part or had no zoom position, the checks
    // after Load could pass without testing anything.
    ASSERT_FALSE(original.trName.empty());
    ASSERT_NE(original.zoomCamPos, Vec3(0.0f));

    OpenEditor();
    EXPECT_EQ(ed->iStage, 3) << "a fresh editor starts on the first stage without a file";
    ClickOk("MakeCharacter");
    // A Ref turns false once its object is destroyed, which is how the test sees below that the
    // old patient is really gone and not merely unselected.
    Ref<SceneObject> before = ed->nowChar;
    // From stage 3 one step down to stage 2, the stage read into the original record above.
    ClickOk("StageDown");
    ClickOk("Load");
    EXPECT_EQ(Status(), " file load :2");
    EXPECT_FALSE(before) << "the old patient is replaced";
    ASSERT_NE(ed->nowChar.Get(), nullptr);
    EXPECT_EQ(ed->nowChar->name, original.charModel);
    EXPECT_EQ(ed->charController->name, original.charController);
    EXPECT_EQ(ed->moveTimeSetting, original.moveTime);
    EXPECT_EQ(ed->targetPos, original.targetPosition);
    EXPECT_EQ(MarkerPos(), Vec3(original.targetPosition, ed->targetZ));
    EXPECT_EQ(ed->zoomCam->transform().Position(), original.zoomCamPos) << "Ready was never pressed";
    EXPECT_EQ(ed->bSickMotion, original.bSickMotion);
    ASSERT_NE(ed->trSickObjet.Get(), nullptr);
    EXPECT_EQ(ed->trSickObjet->gameObject()->name, original.trName);
    EXPECT_EQ(ed->trSickObjet->LocalScale(), original.sickScale) << "the part shows its sick pose";

    // A save is refused until Ready is on, and loading does not switch it on. The single Save that
    // follows also shows that a freshly loaded stage raises no warning about the patient or its
    // poses.
    ClickOk("Ready");
    ClickOk("Save");
    EXPECT_EQ(Status(), "Save Stage:2");
    Data4StageFile again;
    ASSERT_TRUE(StageLoader::ReadStageFile(2, again, nullptr));
    EXPECT_EQ(again, original) << ToJson(again) << "\n" << ToJson(original);
}

TEST_F(StageEditorTest, LoadingAStageWithoutZoomPositionShowsTheScenesZoomCamera) {
    OpenEditor();
    // The zoom position is left at its default, which stands for "none given". The part name is
    // left empty as well.
    Data4StageFile rec;
    rec.stage = 4;
    rec.charModel = "Kid";
    rec.charController = "Kid_Controller";
    rec.targetPosition = {0.5f, 0.25f};
    // The temporary stream is destroyed at the end of the statement, so the text is flushed and
    // the file closed before Load reads it.
    std::ofstream(StagePath(4), std::ios::binary) << ToJson(rec);

    const Vec3 home = ed->zoomCam->transform().Position();
    // Without this move the camera would already be at home, and the check after Load would hold
    // even if Load did nothing to it.
    Input::PressKey("K");  // away from home first
    Step();
    ASSERT_NE(ed->zoomCam->transform().Position(), home);
    ed->iStage = 4;
    ClickOk("Load");
    EXPECT_EQ(Status(), " file load :4");
    EXPECT_EQ(ed->zoomCam->transform().Position(), home);
    EXPECT_EQ(ed->trSickObjet.Get(), nullptr) << "the record names no part";
}

TEST_F(StageEditorTest, LoadingAMissingOrBrokenStageLeavesTheEditorAsItWas) {
    OpenEditor();
    // Cut off after a key, so the file exists but does not parse. Stage 99 covers the other case,
    // a file that is not there.
    std::ofstream(StagePath(5), std::ios::binary) << "{\"stage\":5,\"charModel\":";
    ClickOk("MakeCharacter");
    Ref<SceneObject> patient = ed->nowChar;
    const Vec2 target = ed->targetPos;
    // Both failures give the same status line; the more exact reason goes to the log. The patient,
    // its reference and the target must come through unchanged each time.
    for (int stage : {99, 5}) {
        ed->iStage = stage;
        ClickOk("Load");
        EXPECT_EQ(Status(), " Load failed: stage " + std::to_string(stage) + " has no usable stage file");
        EXPECT_TRUE(patient) << stage;
        EXPECT_EQ(ed->nowChar, patient);
        EXPECT_EQ(ed->targetPos, target);
    }
    EXPECT_TRUE(Logged(" --- Stage file StageFile/Stage_00000099 cannot be used: no such file"));
}

// The record itself is valid, so Load reports success in the status line. Only making the
// character fails, which shows in the log, and the patient already standing is kept.
TEST_F(StageEditorTest, ALoadedStageNamingAModelTheCatalogueLacksKeepsThePatient) {
    OpenEditor();
    Data4StageFile rec;
    rec.stage = 6;
    rec.charModel = "Nobody";
    rec.charController = "Kid_Controller";
    std::ofstream(StagePath(6), std::ios::binary) << ToJson(rec);
    ClickOk("MakeCharacter");
    Ref<SceneObject> patient = ed->nowChar;
    ed->iStage = 6;
    ClickOk("Load");
    EXPECT_TRUE(Logged(StageEditor::kMsgNoModel));
    EXPECT_EQ(Status(), " file load :6");
    EXPECT_TRUE(patient);
    EXPECT_EQ(ed->nowChar, patient);
}

// One way for a save to fail. The test first brings the editor to a state that would save, then
// arrange breaks one condition, so the status can be put down to that condition.
struct SaveFailure {
    // Also the last part of the generated test name, so it must be unique in the table and made of
    // letters and digits.
    const char* what;
    std::function<void(StageEditorTest&)> arrange;
    std::string status;  // the status line starts with this
    bool needsUser;      // relies on file permissions, which root ignores
};

const SaveFailure kSaveFailures[] = {
    {"NotReady", [](StageEditorTest& t) { t.ClickOk("Ready"); }, StageEditor::kMsgNotReady, false},
    {"NoModel", [](StageEditorTest& t) { t.ed->charModel = nullptr; }, " Save failed: model or controller is null", false},
    {"NoController", [](StageEditorTest& t) { t.ed->charController = nullptr; }, " Save failed: model or controller is null",
     false},
    {"StageZero", [](StageEditorTest& t) { t.ed->iStage = 0; }, " Save failed: stage number 0 is outside 1-100000000", false},
    {"NegativeStage", [](StageEditorTest& t) { t.ed->iStage = -3; }, " Save failed: stage number -3 is outside", false},
    {"NoStageFolder",
     [](StageEditorTest& t) {
         // A regular file takes the folder's name, so the path exists but is not a directory. The
         // test then has no folder entries to compare.
         fs::remove_all(t.StageDir());
         std::ofstream(t.StageDir()) << "not a folder";
     },
     " Save failed: no folder ", false},
    {"NoDataFolder", [](StageEditorTest&) { Resources::SetDataFolder(""); }, " Save failed: no data folder is set", false},
    {"FileNameTakenByAFolder", [](StageEditorTest& t) { fs::create_directory(t.StagePath(1)); }, " Save failed: cannot write ",
     false},
    {"ReadOnlyFolder",
     [](StageEditorTest& t) { fs::permissions(t.StageDir(), fs::perms::owner_read | fs::perms::owner_exec); },
     " Save failed: cannot write ", true},
    // A folder nobody may create files in, root included, so this case runs for every user.
    {"FolderNobodyCanWrite",
     [](StageEditorTest& t) {
         // The real folder goes first because the link needs its name. The proc file system
         // refuses new files even to root, while the path still counts as a directory, so the
         // check for leftover files runs here too.
         fs::remove_all(t.StageDir());
         fs::create_directory_symlink("/proc/sys/kernel", t.StageDir());
     },
     " Save failed: cannot write ", false},
};

// The parameter is an index into kSaveFailures, so a row added to the table becomes a test without
// further changes.
class StageEditorSaveFailureTest : public StageEditorTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(StageEditorSaveFailureTest, WritesNothingAndSaysWhy) {
    const SaveFailure& c = kSaveFailures[GetParam()];
    // Checked before the scene is opened, as root would be able to write and the expected failure
    // would not happen.
    if (c.needsUser && geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    OpenEditor();
    ClickOk("MakeCharacter");
    ed->iStage = 1;
    ClickOk("Ready");
    c.arrange(*this);
    std::error_code ec;
    // The snapshot is taken after arrange, since arrange may itself add an entry, as
    // FileNameTakenByAFolder does, or replace the folder altogether.
    const bool folder = fs::is_directory(StageDir(), ec);
    const auto entries = folder ? StageDirEntries() : std::vector<std::string>{};
    ClickOk("Save");
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. Rows can therefore leave out the varying end of a message, such as a path.
    EXPECT_EQ(Status().rfind(c.status, 0), 0u) << Status();
    EXPECT_TRUE(Logged("[StageEditor]" + Status())) << "the reason is in the log too";
    // Asks for a regular file and not for mere existence, because one case deliberately puts a
    // folder at this path.
    EXPECT_FALSE(fs::is_regular_file(StagePath(1), ec)) << "nothing written";
    // With an empty data folder, joining the paths carelessly would give an absolute path from the
    // file system root. This covers that for the NoDataFolder case.
    EXPECT_FALSE(fs::exists("/Resources/StageFile/Stage_00000001.json", ec)) << "nothing outside the data folder";
    if (folder) {
        EXPECT_EQ(StageDirEntries(), entries) << "no temporary file left";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StageEditorSaveFailureTest, ::testing::Range<size_t>(0, std::size(kSaveFailures)),
                         [](const ::testing::TestParamInfo<size_t>& info) { return kSaveFailures[info.param].what; });

// Saves stage 3 once, blocks the temporary file, changes the target and saves again. The first
// file must stay byte for byte the same.
TEST_F(StageEditorTest, AFailedSaveKeepsTheOldFileWhole) {
    OpenEditor();
    ClickOk("MakeCharacter");
    ClickOk("Ready");
    ed->iStage = 3;
    ClickOk("Save");
    const std::string before = ReadFile(StagePath(3));
    ASSERT_FALSE(before.empty());
    // The temporary file's place is taken, so the new text cannot be written.
    fs::create_directory(StageDir() / ".Stage_00000003.json.tmp");
    // The target can be moved only in the zoom view. Moving it makes the second record differ from
    // the first, so an overwritten file could not pass as an untouched one.
    ClickOk("CamToggle");
    Drag({{1.0f, 1.0f}});
    ClickOk("Save");
    EXPECT_EQ(Status().rfind(" Save failed: cannot write ", 0), 0u) << Status();
    EXPECT_EQ(ReadFile(StagePath(3)), before);
}

TEST_F(StageEditorTest, MakeCharacterWithoutModelOrControllerKeepsThePreviousPatient) {
    OpenEditor();
    ClickOk("MakeCharacter");
    Ref<SceneObject> patient = ed->nowChar;
    ASSERT_TRUE(patient);
    // The first pass takes away the model, the second the controller. Both are put back at the end
    // of a pass, so just one is missing at a time.
    for (int missing = 0; missing < 2; ++missing) {
        auto model = ed->charModel;
        auto controller = ed->charController;
        if (missing == 0) ed->charModel = nullptr;
        else ed->charController = nullptr;
        Log::StartCapture();
        ClickOk("MakeCharacter");
        EXPECT_TRUE(Logged(StageEditor::kMsgNoModel)) << missing;
        EXPECT_EQ(Status(), StageEditor::kMsgNoModel);
        EXPECT_TRUE(patient);
        EXPECT_EQ(ed->nowChar, patient);
        ed->charModel = model;
        ed->charController = controller;
    }
}

TEST_F(StageEditorTest, PoseButtonsNeedABodyPartAndShowGoodNeedsAGoodPose) {
    OpenEditor();
    // No patient has been made yet, so there is no part to work on. The buttons must say so and
    // record nothing, which the two zero checks after the loop confirm.
    for (const char* button : {"ReadyGood", "ReadySick", "ReadyMiss", "ShowGood", "ScaleUp", "RotUp"}) {
        ClickOk(button);
        EXPECT_EQ(Status(), StageEditor::kMsgNoPart) << button;
    }
    EXPECT_EQ(ed->okPos, Vec3(0.0f));
    EXPECT_EQ(ed->sickScale, Vec3(0.0f));

    ClickOk("MakeCharacter");
    ClickOk("PartNext");
    Transform* part = ed->trSickObjet.Get();
    ASSERT_NE(part, nullptr);
    const Vec3 restScale = part->LocalScale();
    // A part is chosen but no good pose taken, so the stored scale is still zero. Applying it
    // would shrink the part to nothing, hence the check that its scale is unchanged.
    ClickOk("ShowGood");
    EXPECT_EQ(Status(), StageEditor::kMsgNoData);
    EXPECT_EQ(part->LocalScale(), restScale);

    ClickOk("ScaleUp");
    ClickOk("RotUp");
    ClickOk("ReadyGood");
    const Vec3 goodScale = part->LocalScale();
    const Vec3 goodRot = part->LocalEulerAngles();
    ClickOk("ScaleUp");
    ClickOk("RotUp");
    // Confirms the part has left the good pose, so that ShowGood has something to restore.
    ASSERT_NE(part->LocalScale(), goodScale);
    ClickOk("ShowGood");
    EXPECT_EQ(Status(), StageEditor::kMsgShowGood);
    EXPECT_EQ(part->LocalScale(), goodScale);
    EXPECT_EQ(part->LocalEulerAngles(), goodRot);
}

// The selection is carried over by name when the patient is replaced. The old patient may have a
// part of the same name, so the test also checks whose child the selected one is.
TEST_F(StageEditorTest, TheBodyPartStaysSelectedOnANewPatient) {
    OpenEditor();
    ClickOk("MakeCharacter");
    ClickUntilLabel("PartNext", "txtPart", "Spot_Knee_L");
    ClickUntilLabel("ModelNext", "txtModel", "Kid");
    ClickOk("MakeCharacter");
    ASSERT_NE(ed->trSickObjet.Get(), nullptr);
    EXPECT_EQ(ed->trSickObjet->gameObject()->name, "Spot_Knee_L");
    EXPECT_TRUE(ed->trSickObjet->IsChildOf(&ed->nowChar->transform())) << "on the new patient, not the old one";
}

TEST_F(StageEditorTest, TheMarkerFollowsOnlyAPointerHeldInsideTheAreaWhileReady) {
    OpenEditor();
    const Vec3 start = MarkerPos();
    ClickOk("CamToggle");
    Drag({{0.5f, 0.5f}});
    EXPECT_EQ(MarkerPos(), start) << "not Ready yet";

    ClickOk("Ready");
    Drag({{0.5f, 0.5f}});
    EXPECT_NEAR(MarkerPos().x, 0.5f, 0.01f);

    // Dragging out of the area leaves the marker at the last point inside (the area ends at x = 2.5).
    Drag({{2.0f, 0.2f}, {2.3f, 0.2f}, {2.7f, 0.2f}, {2.6f, 0.3f}});
    // The last two points, at x = 2.7 and 2.6, lie past the edge at 2.5, so the point at 2.3 is
    // the last one taken, although the pointer is released elsewhere.
    EXPECT_NEAR(MarkerPos().x, 2.3f, 0.01f);
    EXPECT_NEAR(ed->targetPos.x, 2.3f, 0.01f);
    const Vec2 kept = ed->targetPos;

    // A press that starts on a panel works the panel, whatever it slides over.
    SceneObject* panel = SceneObject::Find("PanBottom");
    ASSERT_NE(panel, nullptr);
    const Rect r = panel->GetComponent<UIRect>()->ScreenRect();
    // Screen y grows upwards, so this is five pixels in from the panel's left and top edges. The
    // pointer then slides to the middle of the aim area, where a press begun there would have
    // moved the target.
    Input::PressPointer({r.x + 5, r.y + r.height - 5});
    Step();
    Input::SetPointer(Screen({0.0f, 0.0f}));
    Step();
    Input::ReleasePointer(Screen({0.0f, 0.0f}));
    Step();
    EXPECT_EQ(ed->targetPos, kept);

    // Ready is a toggle: this second press turns it off and disables the area, so the next tap
    // must leave the target where it was.
    ClickOk("Ready");
    EXPECT_EQ(Status(), "Ready:False");
    EXPECT_FALSE(ed->targetArea->IsEnabled());
    Drag({{-1.0f, -1.0f}});
    EXPECT_EQ(ed->targetPos, kept);
}

TEST_F(StageEditorTest, ReadyTakesTheZoomCameraPositionAndCamToggleSwapsTheCameras) {
    OpenEditor();
    EXPECT_TRUE(ed->mainCam->IsEnabled());
    EXPECT_FALSE(ed->zoomCam->IsEnabled());
    EXPECT_FALSE(ed->targetArea->IsEnabled()) << "the area waits for Ready";
    const std::string statusBefore = Status();
    ClickOk("CamToggle");
    EXPECT_TRUE(ed->bZoomCam);
    EXPECT_TRUE(ed->zoomCam->IsEnabled());
    EXPECT_FALSE(ed->mainCam->IsEnabled());
    EXPECT_EQ(Status(), statusBefore) << "the toggle leaves the status line alone";
    // Moves the zoom camera before Ready, so the position taken there differs from the scene's own
    // and the comparison means something.
    Input::PressKey("L");
    Step();
    ClickOk("Ready");
    EXPECT_EQ(ed->zoomCamPos, ed->zoomCam->transform().Position());
    ClickOk("CamToggle");
    EXPECT_TRUE(ed->mainCam->IsEnabled());
    EXPECT_FALSE(ed->zoomCam->IsEnabled());
}

// The aim reaches y ±4: the views keep to the band between the panels, so a target anywhere
// in its reach shows and can be placed, near the top and the bottom too.
TEST_F(StageEditorTest, TheWholeAimAreaShowsBetweenThePanelsAndTakesTheTarget) {
    OpenEditor();
    ClickOk("MakeCharacter");
    ClickOk("CamToggle");
    ClickOk("Ready");
    // The aim area ends at x = 2.5 and y = 4 either way, so these four points lie a tenth of a
    // unit inside its corners.
    for (const Vec2 corner : {Vec2(-2.4f, -3.9f), Vec2(2.4f, 3.9f), Vec2(-2.4f, 3.9f), Vec2(2.4f, -3.9f)}) {
        const Vec2 px = Screen(corner);
        EXPECT_GT(px.y, 354.0f) << "above the bottom panel: " << corner.x << ", " << corner.y;
        // The screen is 720 by 1280 pixels. The top panel takes 336 and the bottom one 354, which
        // leaves y between 354 and 944 for the view.
        EXPECT_LT(px.y, 1280.0f - 336.0f) << "below the top panel: " << corner.x << ", " << corner.y;
        EXPECT_GT(px.x, 0.0f);
        EXPECT_LT(px.x, 720.0f);
        Drag({corner});
        ExpectNear2(ed->targetPos, corner, 0.01f);
    }
    EXPECT_NE(SceneObject::Find("GameScreenFrame"), nullptr) << "the player's screen is marked";
}

// P plays the close-up as the game does: from the room camera to the stage's zoom position in
// a second, the circle at the stage's size; then says where the circle lands against the spot.
TEST_F(StageEditorTest, PreviewPlaysTheCloseUpAndSaysWhereTheCircleLands) {
    OpenEditor();
    ClickOk("MakeCharacter");
    ClickUntilLabel("PartNext", "txtPart", "Spot_Belly");
    ClickOk("Ready");
    // Puts the target on the spot first, so the preview has to report a hit before the target is
    // moved aside.
    TargetOnSpot();
    const Vec3 closeUp = ed->zoomCam->transform().Position();
    ClickOk("CamToggle");  // back to the room view: the preview takes the zoom view itself
    Input::PressKey("P");
    Input::ReleaseKey("P");
    Step();
    EXPECT_TRUE(ed->zoomCam->IsEnabled());
    EXPECT_FALSE(ed->mainCam->IsEnabled());
    EXPECT_GT(glm::distance(ed->zoomCam->transform().Position(), closeUp), 0.3f) << "it starts from the room camera";
    // The circle's radius is 0.25 times this scale: 0.25 x 1.95 = 0.4875, which the status lines
    // below show as 0.49.
    EXPECT_FLOAT_EQ(ed->trTarget->LocalScale().x, 1.95f) << "stage 1's circle";
    // A little longer than the one-second move, so the camera has arrived and the result has been
    // reported.
    RunFor(1.1);
    EXPECT_LT(glm::distance(ed->zoomCam->transform().Position(), closeUp), 1e-4f);
    // The patient sways a little in its idle (with sick motion) while the camera moves in.
    EXPECT_EQ(Status().rfind(" Preview: the circle lands 0.", 0), 0u) << Status();
    // The distance itself varies with the sway, so the status is matched in two pieces: a distance
    // starting with "0." and the verdict with the radius.
    EXPECT_NE(Status().find("from the spot, on it (radius 0.49)"), std::string::npos) << Status();

    // A target beside the spot: the preview says so.
    ed->targetPos.x += 1.2f;
    // The target is now 1.2 units aside, well beyond the radius of 0.49 even with the patient's
    // sway.
    Input::PressKey("P");
    Input::ReleaseKey("P");
    RunFor(1.1);
    EXPECT_NE(Status().find("from the spot, off it (radius 0.49)"), std::string::npos) << Status();
}

TEST_F(StageEditorTest, FieldControlsKeepTheirValuesInRange) {
    OpenEditor();
    // Ten down from stage 1 would be -9, which is held at 1.
    ClickOk("StageDown10");
    EXPECT_EQ(ed->iStage, 1) << "never below stage 1";
    ed->iStage = 100000000 - 3;
    // Ten up from three below the limit would pass it by seven, so the number stops at the limit.
    ClickOk("StageUp10");
    EXPECT_EQ(ed->iStage, 100000000) << "the same limit as --stage";
    ed->StepStage(2000000000);
    EXPECT_EQ(ed->iStage, 100000000) << "no overflow";

    ed->moveTimeSetting = 0.3f;
    // A step of 0.5 down from 0.3 would give -0.2, which is held at zero. Seven steps up from
    // there give exactly 3.5.
    ClickOk("MoveTimeDown");
    EXPECT_EQ(ed->moveTimeSetting, 0.0f);
    for (int i = 0; i < 7; ++i) ClickOk("MoveTimeUp");
    EXPECT_EQ(ed->moveTimeSetting, 3.5f);

    // Models and controllers wrap around the catalogue, both ways.
    CharDataMgr* catalogue = CharDataMgr::Peek();
    ASSERT_NE(catalogue, nullptr);
    const size_t n = catalogue->charList.size();
    // With a single model, stepping either way would land on the same one and the wrap-around
    // could not be seen.
    ASSERT_GT(n, 1u);
    SceneObject* first = ed->charModel.Get();
    ClickOk("ModelPrev");
    EXPECT_EQ(ed->charModel.Get(), catalogue->charList.back().Get());
    // From the last model, n steps go once round the whole list and end on the last again. One
    // more step reaches the first.
    for (size_t i = 0; i < n; ++i) ClickOk("ModelNext");
    EXPECT_EQ(ed->charModel.Get(), catalogue->charList.back().Get());
    ClickOk("ModelNext");
    EXPECT_EQ(ed->charModel.Get(), first);
    auto con = ed->charController;
    ClickOk("ControllerNext");
    EXPECT_NE(ed->charController, con);
    ClickOk("ControllerPrev");
    EXPECT_EQ(ed->charController, con);
    EXPECT_EQ(ed->charModel.Get(), first) << "the controller does not drag the model along";

    // No patient was made in this test, so there are no parts to step through and the status must
    // name the missing step.
    ClickOk("PartNext");
    EXPECT_EQ(Status(), " No body parts: press MakeCharacter first");
}

// The first status line names every step, in the order an author takes them.
TEST_F(StageEditorTest, TheStartHintNamesEveryStep) {
    OpenEditor();
    const std::string hint = Status();
    EXPECT_EQ(hint, StageEditor::kMsgStartHint);
    // Each search starts where the previous word was found, so the words must come in this order.
    // When a word is missing the position stays put, and the remaining words are still checked.
    size_t at = 0;
    for (const char* step : {"Stage number", "patient", "Make", "Part", "Take Good", "zoom view", "Ready", "drag", "Save"}) {
        const size_t found = hint.find(step, at);
        EXPECT_NE(found, std::string::npos) << step << " (in order) in: " << hint;
        if (found != std::string::npos) at = found;
    }
    UIText* status = ed->txtMsg.Get();
    EXPECT_TRUE(status->wrap && status->bestFit) << "the long hint wraps and shrinks into the status box";
}

// The game reads the target through the zoom camera, so it is placed only in the zoom view.
TEST_F(StageEditorTest, TheTargetIsPlacedOnlyInTheZoomView) {
    OpenEditor();
    ClickOk("MakeCharacter");
    ClickOk("Ready");
    const Vec3 start = MarkerPos();
    // Two points make three frames, press, move and release, so a warning repeated per frame would
    // be counted more than once below.
    Drag({{0.5f, 0.5f}, {0.6f, 0.4f}});
    EXPECT_EQ(MarkerPos(), start) << "the main view places nothing";
    EXPECT_EQ(ed->targetPos, Vec2(0.0f));
    EXPECT_EQ(Status(), StageEditor::kMsgZoomViewOnly);
    EXPECT_EQ(LoggedCount("[StageEditor]" + std::string(StageEditor::kMsgZoomViewOnly)), 1) << "said once per press";

    ClickOk("CamToggle");
    Drag({{0.5f, 0.5f}, {0.6f, 0.4f}});
    ExpectNear2(ed->targetPos, {0.6f, 0.4f}, 0.01f);
}

TEST_F(StageEditorTest, TheSickPoseShowsAgainAfterTakeGood) {
    OpenEditor();
    ClickOk("MakeCharacter");
    // ShowSick is tried in three states: with no part chosen, with a part but no sick pose taken,
    // and with the pose stored.
    ClickOk("ShowSick");
    EXPECT_EQ(Status(), StageEditor::kMsgNoPart);
    ClickUntilLabel("PartNext", "txtPart", "Spot_Belly");
    ClickOk("ShowSick");
    EXPECT_EQ(Status(), StageEditor::kMsgNoData) << "no sick pose taken yet";
    Transform* part = ed->trSickObjet.Get();
    for (int i = 0; i < 5; ++i) ClickOk("ScaleUp");
    ClickOk("ReadySick");
    const Vec3 sick = part->LocalScale();
    // Brings the scale back down before the good pose is taken, so the two poses differ and
    // showing one cannot be mistaken for the other.
    for (int i = 0; i < 5; ++i) ClickOk("ScaleDown");
    ClickOk("ReadyGood");
    ASSERT_NE(part->LocalScale(), sick);
    ClickOk("ShowSick");
    EXPECT_EQ(part->LocalScale(), sick);
    EXPECT_EQ(Status(), " Sick 상태 ");
    ClickOk("ShowGood");
    EXPECT_EQ(part->LocalScale(), ed->okScale);
}

TEST_F(StageEditorTest, ThePartLabelShowsTheWholeName) {
    OpenEditor();
    ClickOk("MakeCharacter");
    ClickUntilLabel("PartNext", "txtPart", "Spot_Shoulder_L");
    UIText* label = ed->txtPart.Get();
    GlyphCache cache;
    const FontHandle font = cache.AddFontSet(GlyphCache::FindSystemFonts(false));
    // Measuring needs a real font. Without one the test is skipped, except on CI, as the macro's
    // name says.
    if (font == 0) PS_SKIP_UNLESS_CI("no system font (fonts-dejavu-core)");
    TextDraw d;
    d.text = label->text;
    d.rect = label->gameObject()->GetComponent<UIRect>()->ScreenRect();
    d.fontSize = label->fontSize;
    d.font = font;
    // If the label did not shrink to fit, the size worked out below would not be the size it is
    // drawn at.
    ASSERT_TRUE(label->bestFit) << "drawn at a size that fits";
    d.fontSize = cache.FitFontSize(d, label->minFontSize);
    // Half a pixel is allowed for rounding in the measured width.
    EXPECT_LE(cache.Measure(d).x, d.rect.width + 0.5f) << "the whole name, not cut by the next button";
}

// A Save that would store what the author may not mean says so first; the same Save again saves.
TEST_F(StageEditorTest, SavingAnUnmadeChangeOrUntakenPosesAsksForASecondSave) {
    struct Case {
        const char* what;
        std::function<void(StageEditorTest&)> arrange;
        const char* says;
    };
    const Case cases[] = {
        {"model changed without Make", [](StageEditorTest& t) { t.ClickOk("ModelNext"); }, "the patient was changed without Make"},
        {"controller changed without Make", [](StageEditorTest& t) { t.ClickOk("ControllerNext"); },
         "the patient was changed without Make"},
        {"a part with poses never taken",
         [](StageEditorTest& t) {
             // Takes the sick pose alone, so the warning must list exactly the other two.
             t.ClickOk("PartNext");
             t.ClickOk("ReadySick");
         },
         "poses never taken: good, miss"},
    };
    // Opens the editor anew for each case, so a change or warning from the previous case cannot
    // count towards this one. The stage file is removed first so that its absence after the first
    // Save means something.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(StagePath(5));
        OpenEditor();
        ed->iStage = 5;
        ClickOk("MakeCharacter");
        ClickOk("Ready");
        c.arrange(*this);
        ClickOk("Save");
        EXPECT_NE(Status().find(c.says), std::string::npos) << Status();
        EXPECT_EQ(Status().rfind(" Not saved: ", 0), 0u) << Status();
        EXPECT_FALSE(fs::exists(StagePath(5)));
        // Nothing has changed since the warning, so the repeated Save counts as the author's
        // consent.
        ClickOk("Save");
        EXPECT_EQ(Status(), "Save Stage:5");
        EXPECT_TRUE(fs::exists(StagePath(5)));
    }
    // Made and fully posed: one Save saves.
    fs::remove(StagePath(5));
    OpenEditor();
    ed->iStage = 5;
    ClickOk("MakeCharacter");
    ClickOk("PartNext");
    // Taking a pose stores the part as it stands, so the three poses may be identical; what
    // matters to Save is that each has been taken.
    for (const char* take : {"ReadyGood", "ReadySick", "ReadyMiss"}) ClickOk(take);
    ClickOk("Ready");
    TargetOnSpot();
    ClickOk("Save");
    EXPECT_EQ(Status(), "Save Stage:5");

    // The target a unit beside the spot: the circle (radius 0.25 x 1.75 at stage 5) misses it.
    fs::remove(StagePath(5));
    ed->targetPos.x += 1.0f;
    ClickOk("Save");
    const std::string said = Status();
    const size_t at = said.find("the circle would land ");
    ASSERT_NE(at, std::string::npos) << said;
    // The phrase searched for is 22 characters long, so the number begins right after it, and stof
    // stops at the space behind it. The tolerance leaves room for the pixel rounding of the tap
    // and the patient's sway.
    EXPECT_NEAR(std::stof(said.substr(at + 22)), 1.0f, 0.05f) << said;
    // The radius is 0.25 x 1.75 = 0.4375, shown as 0.44.
    EXPECT_NE(said.find(" off the spot (its radius is 0.44)"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(StagePath(5)));
    ClickOk("Save");
    EXPECT_EQ(Status(), "Save Stage:5");
}

// The highest number the editor goes to is one it saves (and --stage takes).
TEST_F(StageEditorTest, TheHighestStageNumberSaves) {
    // Poses and target are complete here so that no warning steps in, and a single Save tests the
    // number alone.
    OpenEditor();
    ed->iStage = 100000000;
    ClickOk("MakeCharacter");
    ClickOk("PartNext");
    for (const char* take : {"ReadyGood", "ReadySick", "ReadyMiss"}) ClickOk(take);
    ClickOk("Ready");
    TargetOnSpot();
    ClickOk("Save");
    EXPECT_EQ(Status(), "Save Stage:100000000");
    EXPECT_TRUE(fs::exists(StageDir() / "Stage_100000000.json"));
}

// The range played is the unbroken run of files from stage 1. The label tells whether the chosen
// number is inside it, directly after it, or beyond a gap.
TEST_F(StageEditorTest, TheStageNumberShowsTheRangeTheGamePlaysAndWarnsAboutAGap) {
    for (int n = 1; n <= 3; ++n) CopySourceStage(n);
    OpenEditor();
    struct Case {
        int stage;
        const char* says;
    };
    const Case cases[] = {
        {2, "Stage 2 is one of them: the game plays stages 1-3"},
        {4, "Stage 4 is new and comes after 3: the game plays stages 1-3"},
        {5, "Gap: the game plays stages 1-3 and never reaches 5 (no stage 4)"},
        {9, "Gap: the game plays stages 1-3 and never reaches 9 (no stage 4-8)"},
    };
    // The number is set directly on the editor, so a frame has to run before the label is read.
    for (const Case& c : cases) {
        ed->iStage = c.stage;
        Step();
        EXPECT_EQ(Label("txtStageRange"), c.says);
    }
    // The missing numbers are the ones with no file: a file after the gap is not one of them,
    // and a far number is told in runs, not walked to.
    CopySourceStage(6);
    struct Far {
        int stage;
        const char* says;
    };
    // With files 1-3 and 6, stage 9 lacks 4-5 and 7-8. For stage 100000000 the second run goes
    // from 7 to 99999999, which has to be worked out from the existing files, since trying each
    // number would take far too long.
    for (const Far& c : {Far{7, "Gap: the game plays stages 1-3 and never reaches 7 (no stage 4-5)"},
                         Far{9, "Gap: the game plays stages 1-3 and never reaches 9 (no stage 4-5, 7-8)"},
                         Far{100000000, "Gap: the game plays stages 1-3 and never reaches 100000000 (no stage 4-5, 7-99999999)"}}) {
        ed->iStage = c.stage;
        Step();
        EXPECT_EQ(Label("txtStageRange"), c.says);
    }
    // Stage 6 is taken away so that only 1-3 are left before stage 4 is saved.
    fs::remove(StagePath(6));

    // Saving the next stage moves the range on.
    ed->iStage = 4;
    ClickOk("MakeCharacter");
    ClickOk("Ready");
    ClickOk("Save");
    ASSERT_EQ(Status(), "Save Stage:4");
    // The label is brought up to date by a frame, so the new file shows in the range after this
    // step.
    Step();
    EXPECT_EQ(Label("txtStageRange"), "Stage 4 is one of them: the game plays stages 1-4");
}

}  // namespace
}  // namespace ps::test
