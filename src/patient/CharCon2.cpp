/*
 * Poses the sore part of one patient and plays its reaction. The stage record supplies the part's
 * name and three poses; without such a part bSickDataTarget is false, and the pose methods and the
 * throbbing do nothing. ShowReaction starts a timed sequence that throbs, settles on a pose, sets
 * off animation, sound and caption, then tells the director through FinShowReaction. SetOkSickData
 * has to run before ShowReaction, since the flags and poses it stores steer that sequence.
 */
#include "patient/CharCon2.h"

#include <cstdio>

#include "feedback/FxMgr.h"
#include "feedback/SoundMgr.h"
#include "patient/CharCon2Mgr.h"
#include "platform/Layers.h"
#include "platform/Log.h"
#include "platform/Random.h"
#include "platform/SceneObject.h"
#include "platform/anim/SkinnedMeshRenderer.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Collider.h"
#include "platform/physics/MeshCollider.h"

namespace ps {

namespace {

std::string VecText(const Vec3& v) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f)", v.x, v.y, v.z);
    return buf;
}

}  // namespace

Transform* FindActiveByName(Transform& root, const std::string& name) {
    // An inactive object hides its whole subtree from the search, even children that would match.
    if (!root.gameObject()->ActiveInHierarchy()) return nullptr;
    if (root.gameObject()->name == name) return &root;
    for (Transform* ch : root.Children())
        if (Transform* hit = FindActiveByName(*ch, name)) return hit;
    return nullptr;
}

CharCon2::CharCon2() {
    Expose("SetSickState", &CharCon2::SetSickState);
    Expose("SetOkState", &CharCon2::SetOkState);
    Expose("SetMissState", &CharCon2::SetMissState);
    Expose("ShowReaction", &CharCon2::ShowReaction);
    Expose("SetMeshCollider", &CharCon2::SetMeshCollider);
}

void CharCon2::InitData() {
    if (!charConMgr) {
        SceneObject* o = SceneObject::Find("CharCon2Mgr");
        charConMgr = o ? o->GetComponent<CharCon2Mgr>() : nullptr;
    }
    if (!animatorMe) animatorMe = gameObject()->GetComponent<Animator>();
}

void CharCon2::SetCon(std::shared_ptr<const RuntimeAnimatorController> con,
                      std::shared_ptr<const RuntimeAnimatorController> con2) {
    Animator* anim = animatorMe.Get();
    if (!anim) {
        Log::Write(" CharCon2: the patient has no Animator; no controller set");
        return;
    }
    anim->runtimeController = con2 ? std::move(con2) : std::move(con);
}

void CharCon2::SetOkSickData(const SwDataFormat::Data4StageFile& SData) {
    // Taken before the early return, because a record without a pose part can still ask for the
    // sick motion.
    bSickMotion = SData.bSickMotion;
    bSickDataTarget = !SData.trName.empty();
    if (!bSickDataTarget) return;
    trTargetObject = FindActiveByName(transform(), SData.trName);
    if (!trTargetObject) {
        Log::Write(" CharCon2: \"" + gameObject()->name + "\" has no object named \"" + SData.trName +
                   "\"; no pose part, no throbbing");
        // Clearing the flag turns the later pose calls into no-ops and leaves the throbbing out of
        // the reaction.
        bSickDataTarget = false;
        return;
    }
    okPos = SData.okPos;
    okRot = SData.okRot;
    okScale = SData.okScale;
    sickPos = SData.sickPos;
    sickRot = SData.sickRot;
    sickScale = SData.sickScale;
    missPos = SData.missPos;
    missRot = SData.missRot;
    missScale = SData.missScale;
    SetSickState();
}

void CharCon2::ApplyPose(const Vec3& pos, const Vec3& rot, const Vec3& scale) {
    Transform* t = trTargetObject.Get();
    if (!bSickDataTarget || !t) return;
    t->SetLocalPosition(pos);
    t->SetLocalEulerAngles(rot);
    t->SetLocalScale(scale);
}

void CharCon2::SetSickState() { ApplyPose(sickPos, sickRot, sickScale); }

void CharCon2::SetOkState() {
    if (!bSickDataTarget) return;
    Log::Write(" Set Ok State");
    ApplyPose(okPos, okRot, okScale);
}

void CharCon2::SetMissState() { ApplyPose(missPos, missRot, missScale); }

void CharCon2::ShowReaction(bool win) {
    // The outcome is set at once, while the "reaction" trigger follows only after the delay and
    // the throbbing, so the controller knows win or loss by then.
    if (bSickMotion)
        if (Animator* anim = animatorMe.Get()) anim->SetBool("win", win);
    if (win) {
        StartSequence(CoShowWin());
    } else {
        StartSequence(CoShowMiss());
        bMissCheck = true;
    }
    CharCon2Mgr* mgr = charConMgr.Get();
    Transform* enter = mgr ? mgr->trEnter.Get() : nullptr;
    BoxCollider* exit = enter ? enter->gameObject()->GetComponent<BoxCollider>() : nullptr;
    // The exit trigger is switched on only now, when the walk-in from that same marker is over.
    if (exit) exit->SetEnabled(true);
    else Log::Write(" CharCon2: no box collider on the entry marker; the walk-out has no exit trigger");
}

Co CharCon2::CoShowWin() { co_await CoShowReaction(true); }

Co CharCon2::CoShowMiss() { co_await CoShowReaction(false); }

// Shared by both outcomes. With a pose part the pose settles after 0.5 + 5 * 0.2 = 1.5 s; without
// one the animation, sound and caption come after 0.5 s.
Co CharCon2::CoShowReaction(bool win) {
    co_await WaitForSeconds(kReactionDelaySeconds);
    if (!win) Log::Write("Miss");
    if (bSickDataTarget && trTargetObject) {
        for (int i = 0; i < kThrobCount; ++i) {
            // The part is looked up on each pass, as it may vanish during a wait. Only the scale
            // changes here; the pose set after the loop replaces the last random one.
            if (Transform* t = trTargetObject.Get()) t->SetLocalScale(GetRandomScale());
            co_await WaitForSeconds(kThrobSeconds);
        }
        if (win) SetOkState();
        else SetMissState();
    }
    Animator* anim = animatorMe.Get();
    if (bSickMotion && anim) anim->SetTrigger("reaction");
    if (win) {
        if (SoundMgr* s = SoundMgr::Instance()) s->CallSfx_Win();
        if (FxMgr* fx = FxMgr::Instance()) fx->ShowSuccessText();
    } else {
        if (SoundMgr* s = SoundMgr::Instance()) s->CallSfx_Miss();
        if (FxMgr* fx = FxMgr::Instance()) fx->ShowOuchText();
    }
    // The state length is read after the frame has ended, not right after the trigger, which the
    // animator has yet to act on at that point.
    co_await WaitForEndOfFrame();
    anim = animatorMe.Get();
    const float length = anim ? anim->GetCurrentStateLength(0) : 0.0f;
    // A 2 s state holds the sequence for 2.5 s on a win and 2 s on a loss. Without an Animator the
    // length counts as 0, so the stage still moves on.
    co_await WaitForSeconds(length + (win ? kWinTailSeconds : 0.0f));
    // This call carries the stage on to the turn away and the walk-out.
    if (CharCon2Mgr* mgr = charConMgr.Get()) mgr->FinShowReaction();
    else Log::Write(" CharCon2: no director to tell the reaction is over");
}

Vec3 CharCon2::GetRandomScale() {
    // Separate statements fix the order of the draws as x, y, z; C++ leaves the order of
    // constructor arguments in parentheses open.
    const float x = Random::Range(kScaleMin, kScaleMax);
    const float y = Random::Range(kScaleMin, kScaleMax);
    const float z = Random::Range(kScaleMin, kScaleMax);
    const Vec3 s(x, y, z);
    Log::Write(" Scale:" + VecText(s));
    return s;
}

void CharCon2::SetMeshCollider() {
    Log::Write(" --- SetMeshCollider !!");
    const int layer = Layers::NameToLayer("char_mesh");
    for (SkinnedMeshRenderer* skin : gameObject()->GetComponentsInChildren<SkinnedMeshRenderer>()) {
        SceneObject* o = skin->gameObject();
        // Only the aim's ray asks about the body: the walk's triggers need not test its triangles.
        o->AddComponent<MeshCollider>()->rayCastOnly = true;
        o->tag = "char_mesh";
        // A negative index means the layer name is unknown; the object then keeps its own layer
        // but still gets the tag.
        if (layer >= 0) o->layer = layer;
        // Each skin gets a mesh of its own, holding the pose of this moment. Later animation does
        // not change it.
        auto baked = std::make_shared<Mesh>();
        skin->BakeMesh(*baked);
        o->GetComponent<MeshCollider>()->sharedMesh = baked;
    }
}

void CharCon2::OnTriggerEnter(Collider& other) {
    if (other.gameObject()->CompareTag("pos_center")) Log::Write("  col :pos_center !!");
}

}  // namespace ps
