// The behaviour on the stage's patient: the three poses of its sore spot, the win and loss
// reactions with sound and caption, and the baking of its body into collision meshes.
#pragma once
#include <memory>
#include <string>

#include "flow/Data4StageFile.h"
#include "platform/Behaviour.h"
#include "platform/Coroutine.h"
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Transform.h"
#include "platform/anim/Animator.h"

namespace ps {

class CharCon2Mgr;

class CharCon2 : public Behaviour {
public:
    CharCon2();

    Ref<CharCon2Mgr> charConMgr;   ///< the director; found on "CharCon2Mgr" when unset
    Ref<Animator> animatorMe;      ///< the Animator on this object
    Ref<Transform> trTargetObject; ///< the pose part; set only when the record names one we have
    Vec3 okPos{0.0f}, okRot{0.0f}, okScale{1.0f};
    Vec3 sickPos{0.0f}, sickRot{0.0f}, sickScale{1.0f};
    Vec3 missPos{0.0f}, missRot{0.0f}, missScale{1.0f};
    bool bMissCheck = false;       ///< true from the start of a loss reaction on
    bool bSickMotion = false;      ///< the controller's reaction parameters are used
    bool bSickDataTarget = false;  ///< the record has a pose part and the patient has it

    /// Enable-time set-up: finds the director and the Animator when not set.
    void InitData();
    void SetMgr(CharCon2Mgr* mgr) { charConMgr = mgr; }
    /// Plays `con2` when given, else `con`.
    void SetCon(std::shared_ptr<const RuntimeAnimatorController> con,
                std::shared_ptr<const RuntimeAnimatorController> con2);
    /// Takes the pose part and the poses from the record and puts on the sick pose.
    void SetOkSickData(const SwDataFormat::Data4StageFile& SData);
    void SetSickState();
    void SetOkState();
    void SetMissState();
    /// Starts the win or loss reaction and arms the exit trigger at the entry marker.
    void ShowReaction(bool win);
    /// Bakes every skinned mesh's current pose into a mesh collider on the "char_mesh" layer.
    void SetMeshCollider();
    /// Three independent draws in [0.5, 3.0], logged.
    Vec3 GetRandomScale();

    void OnEnable() override { InitData(); }
    void OnTriggerEnter(Collider& other) override;

    static constexpr float kReactionDelaySeconds = 0.5f;
    static constexpr int kThrobCount = 5;
    static constexpr float kThrobSeconds = 0.2f;
    static constexpr float kWinTailSeconds = 0.5f;
    static constexpr float kScaleMin = 0.5f;
    static constexpr float kScaleMax = 3.0f;

private:
    Co CoShowWin();
    Co CoShowMiss();
    Co CoShowReaction(bool win);
    void ApplyPose(const Vec3& pos, const Vec3& rot, const Vec3& scale);
};

/// Depth-first from `root` (root first) over active objects: the first named `name`.
Transform* FindActiveByName(Transform& root, const std::string& name);

}  // namespace ps
