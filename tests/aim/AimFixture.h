// A small play world for the aim, the needle and the marker: the real aim panel from its
// builder, the managers it talks to, a stage flow controller that only holds state (its own
// frame hooks are off), a zoom camera and fixture bodies for the ray.
#pragma once
#include <string>
#include <vector>

#include "aim/AimConMgr.h"
#include "aim/NeedleCon.h"
#include "aim/TargetPosImage.h"
#include "feedback/FxFaceCon.h"
#include "feedback/FxMgr.h"
#include "feedback/SoundMgr.h"
#include "flow/GameMgr.h"
#include "platform/Layers.h"
#include "platform/Mesh.h"
#include "platform/Particles.h"
#include "platform/physics/MeshCollider.h"
#include "progress/PlayData.h"
#include "progress/SettingsData.h"
#include "progress/SettingsMgr.h"
#include "scenes/AimPanelBuilder.h"
#include "support/SceneTest.h"
#include "tween/Tween.h"

namespace ps::test {

class AimWorld : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        scene = SceneManager::CreateScene("AimTest");

        SceneObject* goGm = SceneObject::Create("GameMgr", nullptr, scene);
        gm = goGm->AddComponent<GameMgr>();
        gm->SetEnabled(false);  // state only: the stage flow itself is not under test here
        gm->maxStage = 60;

        settingsData = SceneObject::Create("SettingsData", nullptr, scene)->AddComponent<SettingsData>();
        SceneObject* goSound = SceneObject::Create("SoundMgr", nullptr, scene);
        auto* src = goSound->AddComponent<AudioSource>();
        SoundMgr* snd = goSound->AddComponent<SoundMgr>();
        snd->myAs = src;
        playData = SceneObject::Create("PlayData", nullptr, scene)->AddComponent<PlayData>();
        MakeFxMgr();

        settingsMgr = SceneObject::Create("SettingsMgr", nullptr, scene)->AddComponent<SettingsMgr>();
        settingsMgr->SetEnabled(false);

        parts = BuildAimPanel(*scene, gm, settingsMgr);
        aim = parts.aimConMgr;
        needle = parts.needleCon;
        marker = parts.targetPosImage;
        gm->aimConMgr = aim;
        gm->needleCon = needle;
        gm->trTargetPos = parts.trTargetPos;
        gm->targetZ = parts.trTargetPos->Position().z;
        gm->nowStage = 1;

        zoomCam = SceneObject::Create("CharZoomCam", nullptr, scene);
        zoomCam->transform().SetPosition(Vec3(0, 0, -8));
        Step();  // first-frame hooks (the needle takes its resting place)
    }

    // Stage effects in fx order, each a plain emitter that FxMgr moves and plays.
    void MakeFxMgr() {
        SceneObject* goFx = SceneObject::Create("FxMgr", nullptr, scene);
        fxMgr = goFx->AddComponent<FxMgr>();
        for (const char* name : {"Fx_Ring", "Fx_Rain", "Fx_Success", "Fx_Blood"}) {
            SceneObject* o = SceneObject::Create(name, nullptr, scene);
            auto* ps = o->AddComponent<ParticleEmitter>();
            ps->loop = true;
            auto* con = o->AddComponent<FxFaceCon>();
            con->psMe = ps;
            fxMgr->fxList.push_back(con);
        }
    }
    SceneObject* Fx(FxMgr::fx which) const {
        return fxMgr->fxList[static_cast<size_t>(which) - 1]->gameObject();
    }

    /// A box body with a mesh collider.
    SceneObject* MakeBody(const std::string& name, const Vec3& center, const Vec3& size,
                          const std::string& tag = "char_mesh", int layer = kCharMeshLayer) {
        SceneObject* o = SceneObject::Create(name, nullptr, scene);
        o->tag = tag;
        o->layer = layer;
        o->transform().SetPosition(center);
        o->AddComponent<MeshCollider>()->sharedMesh = MakeBoxMesh(size);
        return o;
    }

    /// Puts the marker on `pos` the way the stage flow does and lets the circle shrink.
    void ShowTarget(Vec2 pos) {
        gm->nowTargetPos = pos;
        parts.trTargetPos->gameObject()->SetActive(false);
        parts.trTargetPos->SetPosition(Vec3(pos.x, pos.y, gm->targetZ));
        parts.trTargetPos->gameObject()->SetActive(true);
        RunFor(0.6);
    }

    /// Stage set-up and the aim made ready, as the stage flow does it.
    void ReadyAim() {
        aim->HideTouchMsg();
        aim->InitData();
        aim->ReadyMoveLine();
    }

    /// Tap sounds recorded so far.
    static int OneShots(const std::string& clip) {
        int n = 0;
        for (const auto& e : AudioSource::Recorded())
            if (e.kind == AudioEvent::Kind::OneShot && e.clip == clip) ++n;
        return n;
    }
    static std::vector<std::string> OneShotOrder() {
        std::vector<std::string> out;
        for (const auto& e : AudioSource::Recorded())
            if (e.kind == AudioEvent::Kind::OneShot) out.push_back(e.clip);
        return out;
    }

    Scene* scene = nullptr;
    GameMgr* gm = nullptr;
    SettingsData* settingsData = nullptr;
    SettingsMgr* settingsMgr = nullptr;
    PlayData* playData = nullptr;
    FxMgr* fxMgr = nullptr;
    AimPanelParts parts;
    AimConMgr* aim = nullptr;
    NeedleCon* needle = nullptr;
    TargetPosImage* marker = nullptr;
    SceneObject* zoomCam = nullptr;
};

}  // namespace ps::test
