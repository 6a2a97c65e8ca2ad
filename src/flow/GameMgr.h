// Runs the game from one stage to the next: set-up, the character scene, the target and the
// aim, the needle, the skin fades, the result panel and the move to the next stage.
#pragma once
#include <functional>
#include <memory>
#include <vector>
#include <string>

#include "flow/Data4StageFile.h"
#include "platform/AsyncOperation.h"
#include "platform/Behaviour.h"
#include "platform/Coroutine.h"
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/SceneObject.h"
#include "platform/UI.h"

namespace ps {

class AimConMgr;
class CharCon2Mgr;
class FacebookMgr;
class NeedleCon;
class StageLoader;

class GameMgr : public Behaviour {
public:
    GameMgr();

    // Set by the scene.
    Ref<StageLoader> stageLoader;
    Ref<AimConMgr> aimConMgr;
    Ref<NeedleCon> needleCon;
    Ref<FacebookMgr> fbMgr;      ///< looked up on "FaceBookSdkMgr" (else "FaceBookSdkMgr2") when unset
    Ref<Transform> trTargetPos;  ///< the target marker; its object carries TargetPosImage
    Ref<UIImage> imgBgSkin;      ///< backdrop skin overlay
    Ref<UIImage> imgCoverSkin;   ///< cover skin overlay
    Ref<SceneObject> goPanBtn;   ///< result panel with Next and Retry
    Ref<SceneObject> goBtnRetry;
    Ref<SceneObject> goBtnNext;  ///< never switched by code: shows whenever the panel does
    Ref<SceneObject> goBtnSkip;
    Ref<UIText> txtLevel;        ///< the current stage number
    Ref<SceneObject> goNoStage;  ///< full-screen message shown when no stage can be played
    Ref<UIText> txtNoStage;      ///< its text: which stages failed
    int beginStage = 1;          ///< the stage that follows the last one
    int maxStage = 1;            ///< the highest stage number

    // The current stage.
    int nowStage = 1;
    Vec2 nowTargetPos{0, 0};
    float targetZ = 0;           ///< the marker's world z, read at every set-up
    bool bNowWin = false;
    bool bNowSky = false;        ///< the last shot missed the body too
    SwDataFormat::Data4StageFile nowStageData;
    Ref<CharCon2Mgr> charCon2Mgr;
    std::string charSceneName = "CharScene_F";  ///< the character scene loaded for every stage

    /// StageLoader: the record is in; the character scene is requested.
    void FinLoadStageData(const Vec2& targetPos);
    /// The patient director is set up; the Skip button shows.
    void SetCharConMgr(CharCon2Mgr* mgr);
    /// The close-up has started: the target marker and the aim follow.
    void FinCharEnter();
    /// The aim's outcome; the needle flies to `pos`.
    void ShowAcupunture(bool win, const Vec2& pos, bool sky);
    /// The needle is done: skins fade, aim hides, the director zooms out.
    void FinNeedleAni();
    void ShowSkipBtn();
    /// The patient has gone: result recorded (unless already), result panel shown.
    void FinReaction();
    /// The player may be leaving: a result the shot has decided but FinReaction has not yet
    /// recorded is recorded now; FinReaction then records nothing more. Otherwise nothing.
    void RecordDecidedResult();
    void BtnOnNext();
    void BtnOnRetry();
    void BtnOnSkip();

    /// Stage set-up for nowStage. A stage whose file cannot be used falls back to beginStage
    /// without saving over the stored stage; when that fails too a full-screen message names
    /// the stages that failed and the flow stops there.
    void InitData();

    /// Per-step methods of the skin fades: alpha = num / 100.
    void FadeValue(int num);
    void FadeValueCover(int num);

    static constexpr float kShowTargetDelaySeconds = 1.0f;
    static constexpr float kAimDelaySeconds = 0.1f;
    static constexpr float kFadeSeconds = 0.5f;
    static constexpr float kSkipTimeScale = 3.0f;

    /// A panel over the game that takes taps while `blocking` says so (the scene adds it).
    void AddInputBlocker(std::function<bool()> blocking);
    /// True while some panel over the game takes the taps: the aim leaves them alone.
    bool InputBlocked() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnFirstFrame() override;

private:
    enum class Result { None, Decided, RecordedOnLeave };
    /// The stage's result into the progress, and its level event on a new highest win.
    void RecordResult();
    Co CoShowBgSkin();
    Co CoShowTargetPos();
    Co CoHideBgSkin();
    Co CoUnloadChar(bool next);
    /// Waits (the page's loading bar up) until the stage's patient and the navigation library
    /// have arrived, then loads the character scene.
    Co CoWaitForPatient(std::string model, bool patientHere);
    void LoadCharScene();
    /// Reads nowStage's file and, when it can be played and `save` is set, first saves the
    /// progress for it; false when the file is unusable (nothing is saved then).
    bool SaveAndLoadStage(bool save);
    /// Stops everything the current stage still runs, so the next one starts as a fresh one.
    void CancelStage();
    void StartFade(float from, float to, const char* method);
    void FindFbMgr();
    /// The play statistics' record of the attempt that just ended.
    void RaiseAttemptEvent();
    void Missing(const char* what) const;

    std::vector<std::function<bool()>> inputBlockers_;
    Result result_ = Result::None;  // of the current stage
    std::shared_ptr<AsyncOperation> charLoad_;  // the character scene's load, while on its way
    bool waitingForPatient_ = false;
    bool skipped_ = false;  // Skip was pressed in this attempt
    bool retry_ = false;    // this attempt followed Retry
};

}  // namespace ps
