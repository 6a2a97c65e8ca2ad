/*
 * Builds one stage from a chosen model, controller, target and set of poses, writes it as a JSON
 * record, and takes a saved record back into the same fields. Button handlers change those fields,
 * the patient and the cameras; OnFrame handles the pointer and the preview, and OnLateFrame copies
 * the fields to the labels. The patient in nowChar and its chosen part in trSickObjet belong
 * together, so MakeCharacter renews both. A pose needs a part, and a part needs a patient.
 * BtnOn_Save refuses until bReady is set, and holds back once when SaveWarnings has something to
 * say.
 */
#include "tools/editor/StageEditor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "aim/TargetPosImage.h"
#include "flow/Data4StageFile.h"
#include "flow/StageLoader.h"
#include "patient/CharDataMgr.h"
#include "platform/Input.h"
#include "platform/anim/Animator.h"
#include "platform/JsonRecord.h"
#include "platform/Log.h"
#include "platform/Mesh.h"
#include "platform/Resources.h"
#include "platform/Time.h"
#include "tween/Tween.h"
#include "platform/physics/Collider2D.h"
#include "tools/editor/CharCon4Edit.h"
#include "tools/editor/MoveHelper4Edit.h"

namespace fs = std::filesystem;

namespace ps {

namespace {

// PoseParts lists objects whose names start with this. SelectPart goes by the full name and does
// not ask for the prefix.
constexpr const char* kPartPrefix = "Spot_";

std::string Vec3Text(const Vec3& v) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.3f, %.3f, %.3f)", double(v.x), double(v.y), double(v.z));
    return buf;
}

std::string Vec2Text(const Vec2& v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%.3f, %.3f)", double(v.x), double(v.y));
    return buf;
}

// An exact comparison is enough, since it looks for vectors still at their initial zero, not for
// small ones.
bool IsZero(const Vec3& v) { return v == Vec3(0.0f); }

// -0 reads back from JSON as 0; adding zero turns it into 0 before it is stored.
Vec3 Tidy(const Vec3& v) { return v + Vec3(0.0f); }

// The area's image is whatever draws on the collider's object.
void ShowArea(Collider2D* area, bool on) {
    if (!area) return;
    // The collider and its picture switch together, so the author sees the area just while it can
    // be hit.
    area->SetEnabled(on);
    SceneObject* o = area->gameObject();
    if (auto* r = o->GetComponent<MeshRenderer>()) r->SetEnabled(on);
    if (auto* img = o->GetComponent<UIImage>()) img->SetEnabled(on);
}

void CollectParts(Transform& t, std::vector<Transform*>& out) {
    // An inactive object hides its whole subtree, so parts below it are not listed.
    if (!t.gameObject()->ActiveInHierarchy()) return;
    // Searching backwards from position 0 can match at the start alone: "Spot_Arm" passes,
    // "MySpot_Arm" does not.
    if (t.gameObject()->name.rfind(kPartPrefix, 0) == 0) out.push_back(&t);
    for (Transform* ch : t.Children()) CollectParts(*ch, out);
}

// The first active object of that name, depth-first from the root (as the game finds the part).
Transform* FindPart(Transform& t, const std::string& name) {
    // Inactive branches are passed over here as in CollectParts, so an active object of the same
    // name further on can still be found.
    if (!t.gameObject()->ActiveInHierarchy()) return nullptr;
    if (t.gameObject()->name == name) return &t;
    for (Transform* ch : t.Children())
        if (Transform* hit = FindPart(*ch, name)) return hit;
    return nullptr;
}

// Position of `current` in `size` entries moved by `dir`, wrapping; -1 (none) starts at an end.
int Cycle(int current, int dir, int size) {
    if (size <= 0) return -1;
    // With nothing current, a step forward takes the first entry and a step back the last.
    if (current < 0) return dir >= 0 ? 0 : size - 1;
    // The remainder of a negative number is negative or zero in C++, hence the second addition:
    // stepping back from 0 in 3 entries gives -1, then 2.
    return ((current + dir) % size + size) % size;
}

}  // namespace

StageEditor::StageEditor() {
    Expose("BtnOn_Ready", &StageEditor::BtnOn_Ready);
    Expose("BtnOn_CamToggle", &StageEditor::BtnOn_CamToggle);
    Expose("BtnOn_MakeCharacter", &StageEditor::BtnOn_MakeCharacter);
    Expose("BtnOn_ShowGood", &StageEditor::BtnOn_ShowGood);
    Expose("BtnOn_ShowSick", &StageEditor::BtnOn_ShowSick);
    Expose("BtnOn_ReadyGood", &StageEditor::BtnOn_ReadyGood);
    Expose("BtnOn_ReadySick", &StageEditor::BtnOn_ReadySick);
    Expose("BtnOn_ReadyMiss", &StageEditor::BtnOn_ReadyMiss);
    Expose("BtnOn_Save", &StageEditor::BtnOn_Save);
    Expose("BtnOn_Load", &StageEditor::BtnOn_Load);
    Expose("FinLoadStageData", &StageEditor::FinLoadStageData);
}

void StageEditor::OnFirstFrame() {
    // The marker's depth comes from the scene. Dragging and loading set its x and y and put this z
    // back.
    if (Transform* t = trTarget.Get()) targetZ = t->Position().z;
    else Log::Write(" StageEditor: trTarget is not set; the target cannot be placed");
    // Matches bReady, which starts false.
    ShowArea(targetArea.Get(), false);
    // Has to be read before a load moves the camera, because FinLoadStageData falls back on it for
    // a stage without a position of its own.
    if (Camera* zoom = zoomCam.Get()) zoomHome_ = zoom->transform().Position();
}

void StageEditor::OnFrame() {
    // Where a press starts decides what a drag works: a panel, or the marker.
    if (Input::PointerPressed()) pressOnPanel_ = PointerOnPanel(Input::PointerPosition());
    // Runs after the press test above, so the first frame of a press already knows whether it
    // began on a panel.
    if (bReady) RefreshTargetPos();
    if (Input::KeyReleased(kPreviewKey)) BtnOn_Preview();
    // The end is told by the clock, not by a signal from the tween.
    if (previewing_ && Time::time >= previewEnds_) FinishPreview();
}

// Late in the frame, so the labels show what the buttons and the pointer changed in OnFrame.
void StageEditor::OnLateFrame() { RefreshLabels(); }

// --- Buttons -------------------------------------------------------------------------------

void StageEditor::BtnOn_Ready() {
    bReady = !bReady;
    ShowArea(targetArea.Get(), bReady);
    // Taken on switching Ready off as well as on. SaveToFile reads the camera once more, so the
    // file gets the position at the time of saving.
    if (Camera* zoom = zoomCam.Get()) zoomCamPos = zoom->transform().Position();
    SetMsg(std::string("Ready:") + (bReady ? "True" : "False"));
}

void StageEditor::BtnOn_CamToggle() {
    bZoomCam = !bZoomCam;
    // The two cameras are set to opposite states, which keeps one view on screen when both exist.
    if (Camera* zoom = zoomCam.Get()) zoom->SetEnabled(bZoomCam);
    if (Camera* cam = mainCam.Get()) cam->SetEnabled(!bZoomCam);
    if (MoveHelper4Edit* helper = moveHelper.Get()) helper->SelectZoomCam(bZoomCam);
}

void StageEditor::BtnOn_MakeCharacter() { MakeCharacter(); }

// Puts the taken good pose on the part and leaves the stored values alone. The test compares a
// squared length with 1e-10, so the position must lie at least 0.00001 from the part's local
// origin.
void StageEditor::BtnOn_ShowGood() {
    Transform* part = trSickObjet.Get();
    // SetMsg returns nothing, so returning its call reports and leaves in one statement; the other
    // handlers do the same.
    if (!part) return SetMsg(kMsgNoPart);
    // Only the position tells whether a good pose was ever taken.
    if (glm::dot(okPos, okPos) < 1e-10f) return SetMsg(kMsgNoData);
    part->SetLocalPosition(okPos);
    part->SetLocalEulerAngles(okRot);
    part->SetLocalScale(okScale);
    SetMsg(kMsgShowGood);
}

void StageEditor::BtnOn_ShowSick() {
    Transform* part = trSickObjet.Get();
    if (!part) return SetMsg(kMsgNoPart);
    // A taken pose has a scale; all zero means Take Sick was never pressed.
    if (IsZero(sickScale)) return SetMsg(kMsgNoData);
    part->SetLocalPosition(sickPos);
    part->SetLocalEulerAngles(sickRot);
    part->SetLocalScale(sickScale);
    SetMsg(" Sick 상태 ");
}

void StageEditor::BtnOn_ReadyGood() {
    Transform* part = trSickObjet.Get();
    if (!part) return SetMsg(kMsgNoPart);
    // These are local values, relative to the part's parent, and go back through the matching
    // local setters.
    okPos = Tidy(part->LocalPosition());
    okRot = Tidy(part->LocalEulerAngles());
    okScale = Tidy(part->LocalScale());
    SetMsg(kMsgGoodSet);
}

void StageEditor::BtnOn_ReadySick() {
    Transform* part = trSickObjet.Get();
    if (!part) return SetMsg(kMsgNoPart);
    sickPos = Tidy(part->LocalPosition());
    sickRot = Tidy(part->LocalEulerAngles());
    sickScale = Tidy(part->LocalScale());
    SetMsg(kMsgSickSet);
}

void StageEditor::BtnOn_ReadyMiss() {
    Transform* part = trSickObjet.Get();
    if (!part) return SetMsg(kMsgNoPart);
    missPos = Tidy(part->LocalPosition());
    missRot = Tidy(part->LocalEulerAngles());
    missScale = Tidy(part->LocalScale());
    SetMsg(kMsgMissSet);
}

void StageEditor::BtnOn_Save() {
    if (!bReady) return SetMsg(kMsgNotReady);
    // What the author may not mean is said first; the same Save again means it.
    std::string kinds;
    // The full text is for the author; the kinds, which leave out the changing distance, are for
    // comparing with the last press.
    const std::string warnings = SaveWarnings(&kinds);
    // Compared by kind: the circle's offset follows the patient's idle sway between two presses.
    if (!warnings.empty() && kinds != pendingWarnings_) {
        // Remembers what the author has now been told. If the next press finds other kinds of
        // warning, it is held back too.
        pendingWarnings_ = kinds;
        return SetMsg(" Not saved: " + warnings + ". Press Save again to save anyway");
    }
    // Forgotten once a save goes ahead, so a later Save with the same warnings is held back again.
    pendingWarnings_.clear();
    SaveToFile();
}

// Where the game's circle would sit against the spot: the spot seen from the close-up camera,
// on the aim panel, against the target.
bool StageEditor::CircleOffSpot(float& off) const {
    const Camera* zoom = zoomCam.Get();
    const Camera* ui = uiCam.Get();
    const Transform* part = trSickObjet.Get();
    if (!zoom || !ui || !part) return false;
    const Vec3 seen = zoom->WorldToScreenPoint(part->Position());
    // The z of a screen point is its depth before the camera; at zero or less the spot is not in
    // view and has no place on the panel.
    if (seen.z <= 0) return false;
    // Both cameras share screen pixels, so the pixel where the zoom camera sees the spot can be
    // read as a point on the aim panel. Depth does not matter here, since the distance uses x and
    // y.
    const Vec3 onPanel = ui->ScreenToWorldPoint(Vec3(seen.x, seen.y, 0.0f));
    off = glm::distance(Vec2(onPanel.x, onPanel.y), targetPos);
    return true;
}

void StageEditor::BtnOn_Preview() {
    Camera* zoom = zoomCam.Get();
    if (!zoom) return SetMsg(" Preview: the editor has no zoom camera");
    // As the game closes in: from the room camera's place to the stage's close-up in a second,
    // the circle at the stage's size.
    const Vec3 closeUp = zoom->transform().Position();
    // Ends a tween still running on this camera, so that two moves do not pull on it at once.
    Tween::Stop(zoom->gameObject());
    // Without a main camera the move starts where it ends, and the view stays still for that
    // second.
    if (Camera* cam = mainCam.Get()) zoom->transform().SetPosition(cam->transform().Position());
    // Goes through the button's own handler, so both cameras, bZoomCam and the move helper change
    // together.
    if (!bZoomCam) BtnOn_CamToggle();
    Tween::MoveTo(zoom->gameObject(), {{"position", closeUp}, {"time", kPreviewMoveSeconds}, {"easeType", EaseType::Linear}});
    if (Transform* marker = trTarget.Get()) marker->SetLocalScale(Vec3(TargetPosImage::ScaleForStage(iStage)));
    // OnFrame compares this with the same clock and calls FinishPreview once the move has had its
    // time.
    previewEnds_ = Time::time + kPreviewMoveSeconds;
    previewing_ = true;
    SetMsg(" Preview: stage " + std::to_string(iStage) + "'s close-up");
}

void StageEditor::FinishPreview() {
    // Cleared before the early return below, so one preview reports one time.
    previewing_ = false;
    float off = 0;
    // The base radius is 0.25 at scale 1; a stage scale of 0.8 would make it 0.2.
    const float radius = kCircleRadius * TargetPosImage::ScaleForStage(iStage);
    if (!CircleOffSpot(off)) return SetMsg(" Preview: no body part chosen, so no spot to land on");
    char buf[160];
    // A distance equal to the radius counts as on the spot. SaveWarnings draws the line at the
    // same place, warning when the distance is greater.
    std::snprintf(buf, sizeof buf, " Preview: the circle lands %.2f from the spot, %s (radius %.2f)", double(off),
                  off <= radius ? "on it" : "off it", double(radius));
    SetMsg(buf);
}

// Collects the warnings in a fixed order and joins them into one text. It changes no editor state,
// so BtnOn_Save can ask before the save and SaveToFile again after it.
std::string StageEditor::SaveWarnings(std::string* kinds) const {
    std::vector<std::string> said;
    bool offSpot = false;
    const SceneObject* model = charModel.Get();
    // Without a model or controller the save itself fails and says why.
    if (!model || !charController) return "";
    // Compares names with those MakeCharacter noted. Choosing another model and coming back to the
    // first one leaves nothing to warn about.
    if (!nowChar) {
        said.push_back("no patient was made (press Make)");
    } else if (model->name != madeModel_ || charController->name != madeController_) {
        said.push_back("the patient was changed without Make");
    }
    // Poses are written for a chosen part alone, so without one there is nothing to check.
    if (trSickObjet) {
        std::string never;
        auto add = [&never](const char* name) { never += never.empty() ? name : std::string(", ") + name; };
        // A pose counts as never taken when position, rotation and scale are all zero. A part
        // taken unturned at its local origin still has its scale and is not reported.
        if (IsZero(okPos) && IsZero(okRot) && IsZero(okScale)) add("good");
        if (IsZero(sickPos) && IsZero(sickRot) && IsZero(sickScale)) add("sick");
        if (IsZero(missPos) && IsZero(missRot) && IsZero(missScale)) add("miss");
        if (!never.empty()) said.push_back("poses never taken: " + never);
        float off = 0;
        const float radius = kCircleRadius * TargetPosImage::ScaleForStage(iStage);
        // When the distance cannot be worked out, CircleOffSpot returns false and this warning is
        // left out.
        if (CircleOffSpot(off) && off > radius) {
            char buf[160];
            std::snprintf(buf, sizeof buf, "the circle would land %.2f off the spot (its radius is %.2f)", double(off),
                          double(radius));
            said.push_back(buf);
            offSpot = true;
        }
    }
    std::string out;
    for (const std::string& w : said) out += (out.empty() ? "" : "; ") + w;
    // Cuts the text where the circle warning begins and puts fixed words there: "poses never
    // taken: miss; the circle would land 0.40 off..." becomes "poses never taken: miss; off the
    // spot". The searched words must match the format above, and that warning must stay last,
    // since all that follows is cut.
    if (kinds) *kinds = offSpot ? out.substr(0, out.rfind("the circle would land")) + "off the spot" : out;
    return out;
}

void StageEditor::BtnOn_Load() {
    // Success is not reported here; FinLoadStageData sets the status line when it takes the record
    // up.
    StageLoader* loader = stageLoader.Get();
    if (!loader) return SetMsg(" Load failed: the editor has no stage loader");
    // The loader logs why a file cannot be used; the status line must not keep an old success.
    if (!loader->LoadStageData(iStage))
        SetMsg(" Load failed: stage " + std::to_string(iStage) + " has no usable stage file");
}

// --- Loading -------------------------------------------------------------------------------

void StageEditor::FinLoadStageData() {
    StageLoader* loader = stageLoader.Get();
    if (!loader) {
        Log::Write(" StageEditor: FinLoadStageData without a stage loader");
        return;
    }
    // A copy, so the steps below work on a record of their own and not on the loader's.
    const SwDataFormat::Data4StageFile rec = loader->data4Stage;

    targetPos = rec.targetPosition;
    // The stage's own close-up position comes along, so loading and saving again keeps it;
    // a stage without one shows the scene's zoom camera position.
    zoomCamPos = IsZero(rec.zoomCamPos) ? zoomHome_ : rec.zoomCamPos;
    // The camera itself has to move, because SaveToFile reads its position and not the stored
    // zoomCamPos.
    if (Camera* zoom = zoomCam.Get()) zoom->transform().SetPosition(zoomCamPos);
    targetPos3 = Vec3(rec.targetPosition.x, rec.targetPosition.y, targetZ);
    if (Transform* t = trTarget.Get()) t->SetPosition(targetPos3);

    CharDataMgr* catalogue = CharDataMgr::Instance();
    // Unless the catalogue supplies both model and controller, MakeCharacter below makes nothing
    // and SaveToFile refuses.
    charModel = catalogue ? catalogue->GetCharModel(rec.charModel) : nullptr;
    charController = catalogue ? catalogue->GetController(rec.charController) : nullptr;
    moveTimeSetting = rec.moveTime;

    // The rest of the record comes along too: saving a loaded stage must not drop its poses.
    bSickMotion = rec.bSickMotion;
    okPos = rec.okPos, okRot = rec.okRot, okScale = rec.okScale;
    sickPos = rec.sickPos, sickRot = rec.sickRot, sickScale = rec.sickScale;
    missPos = rec.missPos, missRot = rec.missRot, missScale = rec.missScale;
    targetList = rec.targetList;
    pathNumber = rec.pathNumber;

    // Comes after the model, controller and bSickMotion are set: the patient is made from the
    // first two, and ShowPlayPose reads the third. MakeCharacter tries to keep the earlier part
    // selected, so SelectPart then puts the record's part in its place.
    if (MakeCharacter()) {
        SelectPart(rec.trName);
        if (Transform* part = trSickObjet.Get()) {
            part->SetLocalPosition(sickPos);
            part->SetLocalEulerAngles(sickRot);
            part->SetLocalScale(sickScale);
        }
    }
    SetMsg(" file load :" + std::to_string(iStage));
}

// --- Target --------------------------------------------------------------------------------

void StageEditor::RefreshTargetPos() {
    // A new press may show the zoom view message again; while the pointer stays down it is shown
    // once.
    if (Input::PointerPressed()) warnedOutsideZoom_ = false;
    // A drag that began on a panel never moves the marker, even after the pointer has left the
    // panel.
    if (!Input::PointerHeld() || pressOnPanel_) return;
    Camera* cam = uiCam.Get();
    Collider2D* area = targetArea.Get();
    if (!cam || !area) return;
    mPos = Input::PointerPosition();
    // This follows the pointer outside the area too. The chosen point, targetPos, changes after
    // both checks below have passed.
    targetPos3 = cam->ScreenToWorldPoint(Vec3(mPos.x, mPos.y, 0.0f));
    const Vec2 p(targetPos3.x, targetPos3.y);
    // Tested before the view, so a press outside the area brings no message.
    if (!area->OverlapPoint(p)) return;
    // The game reads the target through the zoom camera: placed over the main view it would
    // mark another spot of the body.
    if (!bZoomCam) {
        if (!warnedOutsideZoom_) SetMsg(kMsgZoomViewOnly);
        warnedOutsideZoom_ = true;
        return;
    }
    targetPos = p;
    // The converted point has a depth of its own; the marker keeps the one it had in the scene.
    targetPos3.z = targetZ;
    if (Transform* t = trTarget.Get()) t->SetPosition(targetPos3);
}

bool StageEditor::PointerOnPanel(const Vec2& p) const {
    for (const Ref<UIRect>& r : rcPanels) {
        const UIRect* rect = r.Get();
        // An unset or hidden panel does not block the marker.
        if (rect && rect->gameObject()->ActiveInHierarchy() && rect->ScreenRect().Contains(p)) return true;
    }
    return false;
}

// --- Patient -------------------------------------------------------------------------------

bool StageEditor::MakeCharacter() {
    SceneObject* model = charModel.Get();
    // Checked before the old patient is touched, so a refusal leaves it standing.
    if (!model || !charController) {
        Log::Write(kMsgNoModel);
        SetMsg(kMsgNoModel);
        return false;
    }
    Transform* parent = trCharRootNew.Get();
    if (!parent) {
        Log::Write(" StageEditor: trCharRootNew is not set; the patient goes under the editor");
        parent = &transform();
    }
    // The same body part stays selected on the new patient.
    const Transform* oldPart = trSickObjet.Get();
    // The name is copied because the object that holds it is destroyed a few lines below.
    const std::string keepPart = oldPart ? oldPart->gameObject()->name : std::string();

    DelCharacter();
    SceneObject* copy = SceneObject::Instantiate(*model, parent);
    nowChar = copy;
    // SaveWarnings compares these with the current choice to tell whether the patient on screen is
    // still the one to be stored.
    madeModel_ = model->name;
    madeController_ = charController->name;
    auto* hook = copy->AddComponent<CharCon4Edit>();
    hook->stageEditor = this;
    // With no second controller given, SetCon uses the first.
    hook->SetCon(charController, nullptr);
    ShowPlayPose();
    SelectPart(keepPart);
    SetMsg("Make Character:" + model->name);
    return true;
}

void StageEditor::DelCharacter() {
    // Destroys the patient but leaves trSickObjet as it is; MakeCharacter follows up with
    // SelectPart, which sets the part anew.
    if (SceneObject* old = nowChar.Get()) SceneObject::Destroy(old);
    nowChar.Reset();
}

// --- Saving --------------------------------------------------------------------------------

bool StageEditor::SaveToFile() {
    // Checks all it needs first, then fills the record and writes it. BtnOn_Save has dealt with
    // Ready and the warnings by then; this method tests neither before writing.
    SceneObject* model = charModel.Get();
    if (!model || !charController) {
        SetMsg(" Save failed: model or controller is null");
        return false;
    }
    // The file name is built from the number alone; the range keeps it a plain stage name.
    if (iStage < kMinStageNumber || iStage > kMaxStageNumber) {
        SetMsg(" Save failed: stage number " + std::to_string(iStage) + " is outside " + std::to_string(kMinStageNumber) +
               "-" + std::to_string(kMaxStageNumber));
        return false;
    }
    const std::string& data = Resources::DataFolder();
    // An empty data folder would turn the folder into /Resources/StageFile at the file system root.
    if (data.empty()) {
        SetMsg(" Save failed: no data folder is set");
        return false;
    }
    const std::string folder = data + "/Resources/StageFile";
    std::error_code ec;
    // The form with an error code does not throw; a folder that cannot be examined counts as
    // missing. The folder is not created here.
    if (!fs::is_directory(folder, ec)) {
        Log::Write(" StageEditor: no folder " + folder + "; nothing saved");
        SetMsg(" Save failed: no folder Resources/StageFile in the data folder");
        return false;
    }
    const std::string fileName = SwDataFormat::StageFileName(iStage) + ".json";
    const std::string path = folder + "/" + fileName;

    // The camera's present place is what gets stored, so moves made with the keys after Ready are
    // included.
    if (Camera* zoom = zoomCam.Get()) zoomCamPos = zoom->transform().Position();

    SwDataFormat::Data4StageFile rec;
    rec.stage = iStage;
    rec.pathNumber = pathNumber;
    rec.targetPosition = targetPos;
    rec.bSickMotion = bSickMotion;
    rec.zoomCamPos = zoomCamPos;
    rec.charModel = model->name;
    rec.charController = charController->name;
    rec.moveTime = moveTimeSetting;
    rec.targetList = targetList;
    const Transform* part = trSickObjet.Get();
    // With no part chosen, the name and the nine pose vectors stay as the new record has them, and
    // poses still held in the editor are not written.
    if (part) {
        rec.trName = part->gameObject()->name;
        rec.okPos = okPos, rec.okRot = okRot, rec.okScale = okScale;
        rec.sickPos = sickPos, rec.sickRot = sickRot, rec.sickScale = sickScale;
        rec.missPos = missPos, rec.missRot = missRot, rec.missScale = missScale;
    }
    const std::string text = ToJson(rec);

    // Written beside the file and renamed over it: a failed write leaves the old stage whole.
    const std::string temp = folder + "/." + fileName + ".tmp";
    bool written = false;
    {
        // Binary mode keeps line ends as they are in the text, and truncation clears what an
        // earlier failed write may have left under this name.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (out) {
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            // Closing flushes the buffer, so a full disk may show up no sooner than here; the
            // stream's state is therefore read afterwards.
            out.close();
            written = !out.fail();
        }
    }
    // Both names lie in one folder, so the rename does not have to cross file systems.
    if (written) fs::rename(temp, path, ec);
    // After a failed write ec is still clear from the folder check, so the log adds a system
    // message for a failed rename alone.
    if (!written || ec) {
        std::error_code ignore;
        // Uses its own error code, since ec is still needed for the log line.
        fs::remove(temp, ignore);
        Log::Write(" StageEditor: cannot write " + path + (ec ? " (" + ec.message() + ")" : std::string()));
        SetMsg(" Save failed: cannot write " + fileName);
        return false;
    }

    if (const std::string warnings = SaveWarnings(); !warnings.empty())
        Log::Write(" StageEditor: stage " + std::to_string(iStage) + " saved although " + warnings);
    // One below the lowest stage number, so it cannot equal the stage just saved, and
    // RefreshLabels reads the folder again.
    labelStage_ = kMinStageNumber - 1;  // look at the folder again
    Log::Write(" StageEditor: wrote " + path);
    SetMsg("Save Stage:" + std::to_string(iStage));
    return true;
}

void StageEditor::SetMsg(const std::string& str) {
    // The log gets the message even when no status text is set in the scene.
    if (UIText* t = txtMsg.Get()) t->text = str;
    Log::Write("[StageEditor]" + str);
}

// --- Authoring controls --------------------------------------------------------------------

void StageEditor::StepStage(int delta) {
    // The sum is made in a wider type, so a large step cannot overflow before it is clamped: 1 - 5
    // gives -4 and ends at 1.
    const long long n = static_cast<long long>(iStage) + delta;
    iStage = static_cast<int>(std::clamp<long long>(n, kMinStageNumber, kMaxStageNumber));
}

void StageEditor::CycleModel(int dir) {
    CharDataMgr* catalogue = CharDataMgr::Instance();
    if (!catalogue) return;
    const auto& list = catalogue->charList;
    // Stays -1 when the chosen model is not in the catalogue, and Cycle then starts from one end
    // of the list.
    int current = -1;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == charModel.Get()) current = static_cast<int>(i);
    const int next = Cycle(current, dir, static_cast<int>(list.size()));
    if (next < 0) return SetMsg(" The catalogue holds no models");
    // Changes the choice alone. The patient on screen stays as it was until MakeCharacter runs.
    charModel = list[static_cast<size_t>(next)];
    if (SceneObject* m = charModel.Get())
        if (auto con = catalogue->GetController(m->name + "_Controller")) charController = con;
}

void StageEditor::CycleController(int dir) {
    CharDataMgr* catalogue = CharDataMgr::Instance();
    if (!catalogue) return;
    const auto& list = catalogue->conList;
    int current = -1;
    // Compares the pointers, not the names: two controllers of one name are different entries.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == charController) current = static_cast<int>(i);
    const int next = Cycle(current, dir, static_cast<int>(list.size()));
    if (next < 0) return SetMsg(" The catalogue holds no controllers");
    charController = list[static_cast<size_t>(next)];
}

void StageEditor::StepMoveTime(float delta) {
    // Whole hundredths, so repeated steps do not drift.
    const float v = std::max(0.0f, moveTimeSetting + delta);
    // Rounding goes through whole numbers: 0.30 + 0.05 becomes 35 and then 0.35, while 0.02 - 0.05
    // has already been raised to 0.
    moveTimeSetting = std::round(v * 100.0f) / 100.0f;
}

void StageEditor::SetSickMotion(bool on) {
    // Set before the call, which reads it. Without a patient the flag is kept, and MakeCharacter
    // applies it later.
    bSickMotion = on;
    ShowPlayPose();
}

// The patient as the player meets it at the close-up: standing idle, with the sick-motion layer
// when the stage has it (not a pose held for editing, which the player never sees), so a target
// is put where the game will look for the spot.
void StageEditor::ShowPlayPose() {
    SceneObject* patient = nowChar.Get();
    if (!patient) return;
    // The held sick pose is let go first; a patient lacking the hook or the Animator skips that
    // step.
    if (auto* hook = patient->GetComponent<CharCon4Edit>()) hook->ShowSick(false);
    if (Animator* anim = patient->GetComponent<Animator>()) anim->SetLayerWeight(1, bSickMotion ? 1.0f : 0.0f);
}

// Collected afresh on each call. The pointers belong to the current patient, so they must not be
// kept past DelCharacter.
std::vector<Transform*> StageEditor::PoseParts() const {
    std::vector<Transform*> parts;
    if (SceneObject* ch = nowChar.Get()) CollectParts(ch->transform(), parts);
    return parts;
}

void StageEditor::CyclePart(int dir) {
    const std::vector<Transform*> parts = PoseParts();
    if (parts.empty()) return SetMsg(" No body parts: press MakeCharacter first");
    int current = -1;
    for (size_t i = 0; i < parts.size(); ++i)
        if (parts[i] == trSickObjet.Get()) current = static_cast<int>(i);
    // Slot 0 is "none", so a stage can be saved without poses.
    const int slots = static_cast<int>(parts.size()) + 1;
    // A part's slot is its index plus one. With 3 parts there are 4 slots: stepping back from
    // "none" gives -1, then slot 3, which is the part at index 2.
    const int slot = ((current + 1 + dir) % slots + slots) % slots;
    trSickObjet = slot == 0 ? nullptr : parts[static_cast<size_t>(slot - 1)];
}

void StageEditor::SelectPart(const std::string& name) {
    // Cleared first, so an empty or unknown name leaves no part selected, not the earlier one.
    trSickObjet.Reset();
    if (name.empty()) return;
    SceneObject* ch = nowChar.Get();
    Transform* found = ch ? FindPart(ch->transform(), name) : nullptr;
    if (!found) {
        Log::Write(" StageEditor: the patient has no part named \"" + name + "\"; no part selected");
        return;
    }
    trSickObjet = found;
}

void StageEditor::NudgePartScale(float delta) {
    Transform* part = trSickObjet.Get();
    if (!part) return SetMsg(kMsgNoPart);
    // The same amount is added on each axis, so a part with unequal axes keeps their differences
    // until one reaches the minimum.
    Vec3 s = part->LocalScale() + Vec3(delta);
    s = glm::max(s, Vec3(kMinPartScale));
    // Kept to thousandths, so repeated steps do not pile up rounding errors.
    part->SetLocalScale(glm::round(s * 1000.0f) / 1000.0f);
}

void StageEditor::NudgePartRotZ(float degrees) {
    Transform* part = trSickObjet.Get();
    if (!part) return SetMsg(kMsgNoPart);
    Vec3 e = part->LocalEulerAngles();
    // Brings the angle into -180 to 180 degrees: 170 + 15 is 185 and is stored as -175.
    e.z = std::remainder(e.z + degrees, 360.0f);
    part->SetLocalEulerAngles(e);
}

std::string StageEditor::StageRangeText(const std::set<int>& files) const {
    // Counts up from 1 to the first missing number. Files 1, 2, 3 and 5 give 3, as stage 5 lies
    // behind the gap.
    int count = 0;
    while (files.count(count + 1)) ++count;
    const std::string n = std::to_string(iStage);
    if (count <= 0)
        return iStage == 1 ? "The game has no stages yet: stage 1 is its first"
                           : "Gap: the game has no stage 1 yet, so it never reaches stage " + n;
    const std::string range = "the game plays stages 1-" + std::to_string(count);
    if (iStage <= count) return "Stage " + n + " is one of them: " + range;
    if (iStage == count + 1) return "Stage " + n + " is new and comes after " + std::to_string(count) + ": " + range;
    // The missing numbers before this one, as runs between the files present (never walked
    // number by number: a stage may be far off).
    std::string missing;
    // Adds one run of missing numbers, as "4" or "6-9". Two files in a row give a start beyond the
    // end, and nothing is added.
    auto run = [&](int from, int to) {
        if (from > to) return;
        if (!missing.empty()) missing += ", ";
        missing += from == to ? std::to_string(from) : std::to_string(from) + "-" + std::to_string(to);
    };
    int next = count + 1;
    // Visits the files after the unbroken range and below iStage. With files 1, 2, 3 and 5 and
    // stage 7, the loop adds 4 and moves on to 6.
    for (auto it = files.upper_bound(count); it != files.end() && *it < iStage; ++it) {
        run(next, *it - 1);
        next = *it + 1;
    }
    // The stretch from the last file up to iStage; in that example it adds 6, which makes the list
    // "4, 6".
    run(next, iStage - 1);
    return "Gap: " + range + " and never reaches " + n + " (no stage " + missing + ")";
}

void StageEditor::RefreshLabels() {
    if (UIText* t = txtStage.Get()) {
        // Shown beside the number, so an existing stage is never replaced unawares.
        if (iStage != labelStage_) {
            // Noted at once, so the disk is read when the stage number changes or after a save,
            // not in each frame.
            labelStage_ = iStage;
            std::error_code ec;
            labelFileExists_ = fs::is_regular_file(
                Resources::DataFolder() + "/Resources/StageFile/" + SwDataFormat::StageFileName(iStage) + ".json", ec);
            // Emptied first, because the loop below adds to the set and files may have gone since
            // the last look.
            labelStageFiles_.clear();
            for (const auto& [file, number] : StageLoader::ListStageFiles())
                if (number > 0) labelStageFiles_.insert(number);
        }
        t->text = std::to_string(iStage) + (labelFileExists_ ? " (saved)" : "");
    }
    if (UIText* t = txtStageRange.Get()) t->text = StageRangeText(labelStageFiles_);
    if (UIText* t = txtModel.Get()) t->text = charModel ? charModel->name : "(none)";
    if (UIText* t = txtController.Get()) t->text = charController ? charController->name : "(none)";
    if (UIText* t = txtMoveTime.Get()) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.2f s", double(moveTimeSetting));
        t->text = buf;
    }
    // An unset reference is tested before its name is read, and shows as "(none)".
    if (UIText* t = txtPart.Get()) t->text = trSickObjet ? trSickObjet->gameObject()->name : "(none)";
    if (UIText* t = txtInfo.Get()) {
        const Camera* zoom = zoomCam.Get();
        t->text = std::string(bZoomCam ? "Zoom view" : "Main view") + "   zoom " +
                  (zoom ? Vec3Text(zoom->transform().Position()) : std::string("-")) + "   target " + Vec2Text(targetPos);
    }
    // Set without notifying, so this refresh is not taken for a click by the author.
    if (UIToggle* tgl = tglSickMotion.Get()) tgl->SetIsOnWithoutNotify(bSickMotion);
}

}  // namespace ps
