// The stage editor: the author makes a patient, places the target, takes the zoom camera's
// position and the good, sick and miss poses of one body part, and saves the stage as
// Resources/StageFile/Stage_<8 digits>.json under the data folder. Every step reports on the
// status line (and in the debug log).
#pragma once
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "flow/Data4StageFile.h"
#include "platform/Behaviour.h"
#include "platform/Camera.h"
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/SceneObject.h"
#include "platform/Transform.h"
#include "platform/UI.h"
#include "platform/anim/AnimatorOverrideController.h"

namespace ps {

class StageLoader;
class Collider2D;
class MoveHelper4Edit;

class StageEditor : public Behaviour {
public:
    StageEditor();

    // Status lines.
    static constexpr const char* kMsgNoPart = " 아픈 부위가 선택되지 않았습니다.";
    static constexpr const char* kMsgNoData = " 아직 데이터가 없습니다.";
    static constexpr const char* kMsgNotReady = " Ready 상태가 아닙니다.";
    static constexpr const char* kMsgGoodSet = " Good 상태 지정됨";
    static constexpr const char* kMsgSickSet = " Sick 상태 지정됨";
    static constexpr const char* kMsgMissSet = " Miss 상태 지정됨";
    static constexpr const char* kMsgShowGood = " Good 상태 ";
    static constexpr const char* kMsgNoModel = " model or controller is null";
    /// The first status line: every step of authoring a stage, in order.
    static constexpr const char* kMsgStartHint =
        "Stage number, patient (Model, Control), Make, pick a Part, pose it and Take Good, Sick and Miss, "
        "Camera to the zoom view, Ready, drag the target, Save";
    static constexpr const char* kMsgZoomViewOnly = " The target is placed in the zoom view: press Camera first";
    /// Stage numbers the editor writes: eight digits keep the file names in order.
    static constexpr int kMinStageNumber = 1;
    static constexpr int kMaxStageNumber = SwDataFormat::kMaxStageNumber;
    static constexpr float kCircleRadius = 0.25f;  ///< the game's circle at scale 1 (aim panel units)
    static constexpr const char* kPreviewKey = "P";
    static constexpr float kPreviewMoveSeconds = 1.0f;  ///< the game's close-up move

    // References set in the scene.
    Ref<StageLoader> stageLoader;   ///< the scene's loader, in edit mode, reporting back here
    Ref<Collider2D> targetArea;     ///< where the target may go; with its image, off until Ready
    Ref<Camera> uiCam;              ///< turns the pointer into the target plane
    Ref<Camera> mainCam;            ///< the overview camera
    Ref<Camera> zoomCam;            ///< the close-up camera; its position is the stage's zoomCamPos
    Ref<MoveHelper4Edit> moveHelper;
    Ref<Transform> trTarget;        ///< the target marker
    Ref<UIText> txtMsg;             ///< the status line
    Ref<Transform> trCharRootNew;   ///< parent of the patient

    // What the author sets (loading replaces some of it).
    int iStage = 1;                 ///< names the file and fills the record's stage
    bool bSickMotion = false;
    Ref<SceneObject> charModel;     ///< catalogue template; its object name is stored
    std::shared_ptr<const AnimatorOverrideController> charController;  ///< its asset name is stored
    float moveTimeSetting = 0.0f;   ///< the record's moveTime, seconds
    Ref<Transform> trSickObjet;     ///< the body part whose poses are taken; its name is stored

    // Working state.
    bool bReady = false;
    bool bZoomCam = false;          ///< the zoom camera is the view
    Ref<SceneObject> nowChar;       ///< the patient made by MakeCharacter
    Vec2 mPos{0.0f};                ///< last pointer position, screen pixels
    Vec3 targetPos3{0.0f};          ///< last pointer position in the target plane
    float targetZ = 0.0f;           ///< the marker's z, taken on the first frame
    Vec2 targetPos{0.0f};           ///< the chosen target point
    Vec3 zoomCamPos{0.0f};          ///< the zoom camera's world position as last taken
    Vec3 okPos{0.0f}, okRot{0.0f}, okScale{0.0f};
    Vec3 sickPos{0.0f}, sickRot{0.0f}, sickScale{0.0f};
    Vec3 missPos{0.0f}, missRot{0.0f}, missScale{0.0f};
    std::vector<Vec2> targetList;   ///< points of a multi-target stage, as loaded
    int pathNumber = 0;             ///< as loaded; written back unchanged

    // On-screen controls for the values above (set in the scene; any may be missing).
    Ref<UIText> txtStage, txtModel, txtController, txtMoveTime, txtPart, txtInfo;
    Ref<UIText> txtStageRange;      ///< the stages the game plays, and where iStage falls
    Ref<UIToggle> tglSickMotion;
    /// Panels of the editor: a press that starts on one works the panel, not the marker.
    std::vector<Ref<UIRect>> rcPanels;

    // Buttons.
    /// The P key: the close-up as the game plays it (the move in, the circle at the stage's
    /// size), then the status line says where the circle lands against the spot.
    void BtnOn_Preview();
    void BtnOn_Ready();
    void BtnOn_CamToggle();
    void BtnOn_MakeCharacter();
    void BtnOn_ShowGood();
    /// Puts the captured sick pose back on the body part (after Take Good or Show Good).
    void BtnOn_ShowSick();
    void BtnOn_ReadyGood();
    void BtnOn_ReadySick();
    void BtnOn_ReadyMiss();
    void BtnOn_Save();
    void BtnOn_Load();

    /// The loader has a record for iStage: the editor takes it up.
    void FinLoadStageData();

    /// Moves the marker while the pointer is held in the target area (every frame while Ready).
    void RefreshTargetPos();
    /// Replaces the patient with a new one made from charModel and charController; false (and
    /// the old patient kept) when either is missing.
    bool MakeCharacter();
    void DelCharacter();
    /// Writes the stage file; false (with the reason on the status line) when nothing was written.
    bool SaveToFile();
    /// What a save would store that the author may not mean: a patient changed without Make,
    /// poses never taken, a target that puts the circle off the spot. Empty when there is
    /// nothing to warn about; `kinds` gets the same without the figures that move.
    std::string SaveWarnings(std::string* kinds = nullptr) const;
    /// The line about the stage number: the range the game plays and where iStage falls in it.
    std::string StageRangeText(const std::set<int>& stageFiles) const;
    /// The patient stands as in play: idle, with the sick-motion layer when bSickMotion is set.
    void ShowPlayPose();
    /// Replaces the status line.
    void SetMsg(const std::string& str);

    // Authoring controls.
    /// Stage number by `delta`, kept within kMinStageNumber..kMaxStageNumber.
    void StepStage(int delta);
    /// Next (+1) or previous (-1) catalogue model; the controller follows when one is named
    /// after the model ("Kid" takes "Kid_Controller").
    void CycleModel(int dir);
    void CycleController(int dir);
    /// Move time by `delta` seconds, never below zero.
    void StepMoveTime(float delta);
    void SetSickMotion(bool on);
    /// Next or previous "Spot_" part of the patient, through "none".
    void CyclePart(int dir);
    /// Selects the patient's part of that name; none when the name is empty or not found.
    void SelectPart(const std::string& name);
    /// Changes the part's uniform scale by `delta` (not below kMinPartScale).
    void NudgePartScale(float delta);
    /// Turns the part about its local z by `degrees`.
    void NudgePartRotZ(float degrees);
    /// The patient's "Spot_" parts, depth-first.
    std::vector<Transform*> PoseParts() const;

    static constexpr float kMinPartScale = 0.01f;

    void OnFirstFrame() override;
    void OnFrame() override;
    void OnLateFrame() override;

private:
    bool CircleOffSpot(float& off) const;  // panel units from the target to the spot as seen
    void FinishPreview();
    bool previewing_ = false;
    double previewEnds_ = 0;
    void RefreshLabels();
    bool PointerOnPanel(const Vec2& p) const;
    Vec3 zoomHome_{0.0f};         // where the scene put the zoom camera
    bool pressOnPanel_ = false;   // the pointer went down on a panel
    int labelStage_ = kMinStageNumber - 1;  // stage number the file check below is for
    bool labelFileExists_ = false;
    std::set<int> labelStageFiles_;          // stage numbers with a file, read with the file check
    std::string madeModel_, madeController_;  // what the shown patient was made from
    std::string pendingWarnings_;             // shown by a Save; the next Save with them saves
    bool warnedOutsideZoom_ = false;          // once per press
};

}  // namespace ps
