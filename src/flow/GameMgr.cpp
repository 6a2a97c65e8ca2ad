#include "flow/GameMgr.h"

#include <string>

#include "aim/AimConMgr.h"
#include "aim/NeedleCon.h"
#include "aim/TargetPosImage.h"
#include "feedback/FxMgr.h"
#include "feedback/MusicMgr.h"
#include "flow/PlayEvents.h"
#include "flow/StageLoader.h"
#include "patient/CharCon2Mgr.h"
#include "patient/CharDataMgr.h"
#include "platform/LaunchOptions.h"
#include "platform/LeaveHook.h"
#include "platform/Log.h"
#include "platform/nav/NavMesh.h"
#include "platform/Prefs.h"
#include "platform/Resources.h"
#include "platform/Scene.h"
#include "platform/SceneManager.h"
#include "platform/Time.h"
#include "progress/PlayData.h"
#include "services/FacebookMgr.h"
#include "tween/Tween.h"
#include "flow/GameLaunch.h"

namespace ps {

GameMgr::GameMgr() {
    Expose("FadeValue", &GameMgr::FadeValue);
    Expose("FadeValueCover", &GameMgr::FadeValueCover);
    Expose("FinCharEnter", &GameMgr::FinCharEnter);
    Expose("FinNeedleAni", &GameMgr::FinNeedleAni);
    Expose("ShowSkipBtn", &GameMgr::ShowSkipBtn);
    Expose("FinReaction", &GameMgr::FinReaction);
    Expose("BtnOnNext", &GameMgr::BtnOnNext);
    Expose("BtnOnRetry", &GameMgr::BtnOnRetry);
    Expose("BtnOnSkip", &GameMgr::BtnOnSkip);
}

void GameMgr::Missing(const char* what) const { Log::Write(std::string(" GameMgr: ") + what + " is not set"); }

void GameMgr::FindFbMgr() {
    SceneObject* o = SceneObject::Find("FaceBookSdkMgr");
    if (!o) o = SceneObject::Find("FaceBookSdkMgr2");
    fbMgr = o ? o->GetComponent<FacebookMgr>() : nullptr;
    if (!fbMgr) Log::Write(" GameMgr: no FacebookMgr on FaceBookSdkMgr or FaceBookSdkMgr2; level events are not sent");
}

void GameMgr::OnEnable() {
    // A result the needle has decided is the player's even when the page closes before the
    // result panel: it is recorded at once then, and only once.
    Ref<GameMgr> self(this);
    LeaveHook::Set(this, [self] {
        if (GameMgr* gm = self.Get()) gm->RecordDecidedResult();
    });
}

void GameMgr::OnDisable() { LeaveHook::Clear(this); }

void GameMgr::OnFirstFrame() {
    if (!fbMgr) FindFbMgr();
    PlayData* pd = PlayData::Instance();
    if (pd) pd->LoadPlayerData();
    nowStage = pd ? pd->GetLastStage() : 1;
    if (GameLaunch::startStage > 0) {
        Log::Write(" GameMgr: starting at stage " + std::to_string(GameLaunch::startStage) + " (--stage)");
        nowStage = GameLaunch::startStage;
    }
    InitData();
    if (MusicMgr* mm = MusicMgr::Instance()) mm->CallBgm_01();
}

bool GameMgr::SaveAndLoadStage(bool save) {
    StageLoader* loader = stageLoader.Get();
    if (!loader) {
        Missing("stageLoader");
        return false;
    }
    // A stage that cannot be played saves nothing: the stored resume point is kept. The file
    // is read once; the loader uses what was read.
    SwDataFormat::Data4StageFile record;
    std::string problem;
    const bool playable = StageLoader::ReadStageFile(nowStage, record, &problem);
    PlayData* pd = PlayData::Instance();
    if (pd && playable) {
        pd->iNowStage = nowStage;
        if (save) {
            pd->iLastStage = nowStage;
            pd->SavePlayrData();
        }
    }
    return loader->UseStageData(nowStage, playable, std::move(record), problem);  // logs why when it cannot be used
}

void GameMgr::InitData() {
    bool loaded = SaveAndLoadStage(true);
    const int failedStage = nowStage;
    if (!loaded && nowStage != beginStage) {
        Log::Write(" GameMgr: stage " + std::to_string(nowStage) + " cannot be played; going on at stage " +
                   std::to_string(beginStage));
        nowStage = beginStage;
        // A stand-in, not the player's choice: the stored stage stays until this one is played.
        loaded = SaveAndLoadStage(false);
    }

    if (Transform* marker = trTargetPos.Get()) {
        targetZ = marker->Position().z;
        marker->gameObject()->SetActive(false);
    } else {
        Missing("trTargetPos");
    }
    AimConMgr* aim = aimConMgr.Get();
    if (aim) aim->HideTouchMsg();
    else Missing("aimConMgr");
    bNowWin = false;
    bNowSky = false;
    skipped_ = false;
    PlayEvents::NoteStage(nowStage);
    result_ = Result::None;
    if (goPanBtn) goPanBtn->SetActive(false);
    if (aim) aim->InitData();
    if (UIText* label = txtLevel.Get()) label->text = std::to_string(nowStage);
    if (FxMgr* fx = FxMgr::Instance()) {
        fx->HideBlackGrad();
        fx->StopAllFx();
    }

    if (!loaded) {
        const std::string which = failedStage == nowStage ? std::to_string(nowStage)
                                                          : std::to_string(failedStage) + " / " + std::to_string(nowStage);
        Log::Write(" GameMgr: no playable stage (" + which + "); the flow stops here");
        const std::string stages = failedStage == nowStage
                                       ? "Stage " + which + " failed to load."
                                       : "Stage " + std::to_string(failedStage) + " and stage " + std::to_string(nowStage) + " failed to load.";
        if (UIText* t = txtNoStage.Get()) t->text = "No stage can be played\n\n" + stages + "\nThe log says why.";
    }
    if (goNoStage) goNoStage->SetActive(!loaded);
}

void GameMgr::FinLoadStageData(const Vec2& targetPos) {
    Log::Write(" --- Fin Load Stage Data");
    nowTargetPos = targetPos;
    if (StageLoader* loader = stageLoader.Get()) nowStageData = loader->data4Stage;
    CharDataMgr* catalogue = CharDataMgr::Instance();
    const bool patientHere = !catalogue || catalogue->Ready(nowStageData.charModel);
    if (!patientHere || !NavMesh::LibraryReady()) {
        StartSequence(CoWaitForPatient(nowStageData.charModel, patientHere));
        return;
    }
    LoadCharScene();
}

void GameMgr::LoadCharScene() { charLoad_ = SceneManager::LoadSceneAsync(charSceneName, LoadMode::Additive); }

Co GameMgr::CoWaitForPatient(std::string model, bool patientHere) {
    Log::Write(patientHere ? std::string(" GameMgr: waiting for the navigation library to arrive")
                           : " GameMgr: waiting for " + model + " to arrive");
    waitingForPatient_ = true;
    Resources::NoteWaiting(true);
    for (;;) {
        CharDataMgr* catalogue = CharDataMgr::Instance();
        patientHere = patientHere || !catalogue || catalogue->Ready(model);
        if (patientHere && NavMesh::LibraryReady()) break;
        co_await NextFrame();
    }
    waitingForPatient_ = false;
    Resources::NoteWaiting(false);
    LoadCharScene();
}

void GameMgr::SetCharConMgr(CharCon2Mgr* mgr) {
    charCon2Mgr = mgr;
    Resources::NoteSettled();  // the stage plays: the browser may fetch the later stages' files
    if (goBtnSkip) goBtnSkip->SetActive(true);
}

void GameMgr::FinCharEnter() {
    Log::Write("---FinCharEnter");
    StartSequence(CoShowBgSkin());
}

Co GameMgr::CoShowBgSkin() {
    co_await WaitForSeconds(kShowTargetDelaySeconds);
    StartSequence(CoShowTargetPos());
}

Co GameMgr::CoShowTargetPos() {
    co_await WaitForEndOfFrame();
    if (Transform* marker = trTargetPos.Get()) {
        marker->SetPosition(Vec3(nowTargetPos.x, nowTargetPos.y, targetZ));
        marker->gameObject()->SetActive(true);
    }
    co_await WaitForSeconds(kAimDelaySeconds);
    if (AimConMgr* aim = aimConMgr.Get()) aim->ReadyMoveLine();
    else Missing("aimConMgr");
}

void GameMgr::ShowAcupunture(bool win, const Vec2& pos, bool sky) {
    Log::Write(" -- Show Acupunture");
    bNowWin = win;
    bNowSky = sky;
    if (result_ == Result::None) result_ = Result::Decided;
    if (NeedleCon* needle = needleCon.Get()) needle->ShotNeedleNew(ToVec3(pos), sky);
    else Missing("needleCon");
}

void GameMgr::FinNeedleAni() { StartSequence(CoHideBgSkin()); }

void GameMgr::StartFade(float from, float to, const char* method) {
    Tween::ValueTo(gameObject(), TweenArgs{{"from", from}, {"to", to}, {"time", kFadeSeconds}, {"onUpdate", method}});
}

void GameMgr::FadeValue(int num) {
    if (UIImage* img = imgBgSkin.Get()) img->SetAlpha(num * 0.01f);
}

void GameMgr::FadeValueCover(int num) {
    if (UIImage* img = imgCoverSkin.Get()) img->SetAlpha(num * 0.01f);
}

Co GameMgr::CoHideBgSkin() {
    StartFade(0, 100, "FadeValueCover");
    co_await WaitForSeconds(kFadeSeconds);
    if (NeedleCon* needle = needleCon.Get()) needle->SetIdle();
    if (Transform* marker = trTargetPos.Get())
        if (auto* image = marker->gameObject()->GetComponent<TargetPosImage>()) image->HideTargetCircle();
    if (AimConMgr* aim = aimConMgr.Get()) aim->HideLineCon();
    StartFade(100, 0, "FadeValue");
    StartFade(100, 0, "FadeValueCover");
    co_await WaitForSeconds(kFadeSeconds);
    CharCon2Mgr* director = charCon2Mgr.Get();
    if (!director) {
        // A character scene whose director never registers (the earlier one) has no second
        // half: the stage ends on the shot, with the result panel as after a reaction.
        Log::Write(" GameMgr: no patient director for the zoom-out; the stage ends on the shot");
        FinReaction();
        co_return;
    }
    director->bWin = bNowWin;
    director->StartSequence(director->CoZoomOut(bNowWin));
}

void GameMgr::ShowSkipBtn() {
    if (goBtnSkip) goBtnSkip->SetActive(true);
}

void GameMgr::FinReaction() {
    Time::timeScale = 1.0f;
    if (goBtnSkip) goBtnSkip->SetActive(false);
    {
        // The result, its level event and the attempt's play event are one write: a kill
        // keeps all of them or none (a result recorded on leaving went first, on its own).
        Prefs::Group oneWrite;
        if (result_ != Result::RecordedOnLeave) RecordResult();
        result_ = Result::None;
        RaiseAttemptEvent();
    }
    if (goPanBtn) goPanBtn->SetActive(true);
    if (goBtnRetry) goBtnRetry->SetActive(!bNowWin);
}

void GameMgr::RaiseAttemptEvent() {
    PlayAttempt a;
    a.stage = nowStage;
    a.outcome = bNowWin ? AttemptOutcome::Win : bNowSky ? AttemptOutcome::Miss : AttemptOutcome::Pain;
    if (AimConMgr* aim = aimConMgr.Get()) {
        a.tapMs[0] = aim->tapOffsetMs[0];
        a.tapMs[1] = aim->tapOffsetMs[1];
    }
    a.skipped = skipped_;
    a.retry = retry_;
    PlayEvents::RaiseAttempt(a);
}

void GameMgr::RecordDecidedResult() {
    if (result_ != Result::Decided) return;
    RecordResult();
    result_ = Result::RecordedOnLeave;
}

void GameMgr::RecordResult() {
    PlayData* pd = PlayData::Instance();
    if (!pd) return;
    // The result and its level event are one write: a kill keeps both or neither.
    Prefs::Group oneWrite;
    pd->RecordResult(nowStage, bNowWin);
    if (bNowWin && pd->iMaxStage == nowStage) {
        Log::Write(" clear Event");
        if (FacebookMgr* fb = fbMgr.Get()) fb->ClearLevel(nowStage);
        else Missing("fbMgr");
    }
}

void GameMgr::BtnOnNext() {
    Log::Write("Next");
    retry_ = false;
    if (goPanBtn) goPanBtn->SetActive(false);
    CancelStage();
    StartSequence(CoUnloadChar(true));
}

void GameMgr::BtnOnRetry() {
    Log::Write("Retry");
    retry_ = true;
    if (goPanBtn) goPanBtn->SetActive(false);
    CancelStage();
    StartSequence(CoUnloadChar(false));
}

// The testers' panel can change the stage at any moment. Whatever the old stage still has
// under way would otherwise run on into the new one: a delayed impact, a sweeping line, a
// paused ring tween, a completion action released when its patient is unloaded.
void GameMgr::CancelStage() {
    // First, so that nothing stopped or unloaded below can run the old stage's action.
    Tween::DropPendingAction();
    StopAllSequences();
    if (waitingForPatient_) {
        waitingForPatient_ = false;
        Resources::NoteWaiting(false);
    }
    result_ = Result::None;
    Tween::Stop(gameObject());  // the skin fades, left where a finished stage leaves them
    FadeValue(0);
    FadeValueCover(0);

    if (charLoad_ && !charLoad_->isDone) SceneManager::CancelLoad(charLoad_);
    charLoad_.reset();
    // Frozen until its unload: no sequence, delayed call, tween, walk or trigger of it runs.
    if (Scene* scene = SceneManager::GetSceneByName(charSceneName)) {
        const std::vector<Transform*> roots = scene->Roots();
        for (Transform* root : roots) root->gameObject()->SetActive(false);
    }
    charCon2Mgr = nullptr;

    if (NeedleCon* needle = needleCon.Get()) needle->CancelShot();
    if (Transform* marker = trTargetPos.Get())
        if (auto* image = marker->gameObject()->GetComponent<TargetPosImage>()) image->CancelFx();
    if (AimConMgr* aim = aimConMgr.Get()) {
        aim->InitData();
        aim->HideLineCon();
        aim->HideTouchMsg();
    }
    if (FxMgr* fx = FxMgr::Instance()) fx->HideAllText();
    if (goBtnSkip) goBtnSkip->SetActive(false);
}

void GameMgr::BtnOnSkip() {
    Log::Write("Skip");
    skipped_ = true;
    if (goBtnSkip) goBtnSkip->SetActive(false);
    Time::timeScale = kSkipTimeScale;
}

Co GameMgr::CoUnloadChar(bool next) {
    if (SceneManager::GetSceneByName(charSceneName)) co_await WaitForOperation(SceneManager::UnloadSceneAsync(charSceneName));
    if (next) ++nowStage;
    if (nowStage > maxStage) nowStage = beginStage;
    InitData();
}

void GameMgr::AddInputBlocker(std::function<bool()> blocking) {
    if (blocking) inputBlockers_.push_back(std::move(blocking));
}

bool GameMgr::InputBlocked() const {
    for (const auto& blocking : inputBlockers_)
        if (blocking()) return true;
    return false;
}

}  // namespace ps
