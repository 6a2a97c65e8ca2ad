// The three-tap aim of one stage: a vertical line sweeps until the first tap fixes x, a
// horizontal line sweeps until the next fixes y, then the point is tested against the target
// area and, by a ray into the character scene, against the patient's body.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/Audio.h"
#include "platform/Behaviour.h"
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/SceneObject.h"
#include "platform/UI.h"

namespace ps {

class GameMgr;
class TargetPosImage;
class SettingsMgr;
class Collider2D;

/// The aim's state.
enum class LineState : int32_t { None = 0, ToRight = 1, ToLeft = 2, ToDown = 3, ToUp = 4, FinAim = 5 };

/// "None", "ToRight", ... as written in the log.
const char* LineStateName(LineState s);

class AimConMgr : public Behaviour {
public:
    AimConMgr();

    // Set by the scene.
    Ref<GameMgr> gameMgr;
    Ref<Collider2D> colTargetArea;     ///< the red target area, for the point test
    Ref<TargetPosImage> targetArea;    ///< the marker whose ring stops at the last tap
    Ref<SettingsMgr> settingsMgr;      ///< while its bOpened is true the aim ignores the pointer
    std::shared_ptr<AudioClip> acTouch;  ///< played on every release the aim takes
    Ref<SceneObject> goPanLineCon;     ///< holds the two lines and the cross
    Ref<Transform> trVLine;            ///< vertical line, moves along x
    Ref<Transform> trHLine;            ///< horizontal line, moves along y
    Ref<Transform> trCross;            ///< shown at the fixed x once the horizontal line runs
    Ref<SceneObject> goTouchMsg;       ///< hint panel
    Ref<UIText> txtTouch;              ///< hint text
    Ref<SceneObject> goPanLineMax;     ///< hidden at initialisation
    Ref<Transform> trVLeft, trVRight;  ///< limits of the vertical line
    Ref<Transform> trHTop, trHBottom;  ///< limits of the horizontal line
    Ref<Transform> trVStart, trHStart; ///< resting places of the lines

    // Taken from the markers at initialisation (world units of the aim panel).
    Vec3 posLeft{0.0f}, posRight{0.0f}, posTop{0.0f}, posBottom{0.0f};
    Vec3 posLeftStart{0.0f}, posTopStart{0.0f};

    Vec2 myPos{0.0f};          ///< the chosen point: x from the vertical line, y from the horizontal
    float fMoveTimeR = 3.0f;   ///< seconds per leg of the vertical sweep
    float fMoveTimeD = 4.0f;   ///< seconds per leg of the horizontal sweep
    LineState nowLState = LineState::None;
    LineState lastLState = LineState::None;
    bool bMoveLine = false;    ///< the aim takes pointer releases
    bool bGetPos = false;      ///< a tap stopped a line; the chained mover skips one completion
    /// The two aimed taps of this attempt (0: vertical line, 1: horizontal), in ms from the
    /// middle of the line's tap window on the pass it was on (early negative); nothing when
    /// not tapped yet or when that pass never crosses the circle.
    std::optional<double> tapOffsetMs[2];

    const std::string strTab1 = "Tap to start aiming !";
    const std::string strTab2 = "Tap when the line is in the red target area.";
    const std::string strTab3 = "Tap again when the aim is in the red target area for acupuncture.";

    /// Back to None with both lines at rest; sweep times for the current stage.
    void InitData();
    void HideTouchMsg();
    /// Shows the lines and starts taking taps; the hint panel only for a first-time player.
    void ReadyMoveLine();
    void HideLineCon();

    /// Sweep times from the stage number, with floors of 1.5 s and 2.0 s.
    void ReCalcMoveTime();
    /// Acts on a pointer release of this frame.
    void CheckLineMove();
    /// The tap-driven mover: ping-pong sweeps, a tap freezes the line where it stands.
    void SetStateBy(LineState state);
    /// Runs both tests and hands the outcome to the stage flow.
    void FinAimMove();
    /// True when the UI camera's line through the point, replayed from the zoom camera, hits
    /// the body within 10 units.
    bool HitOnMesh();
    /// True when the point lies in the target area's 2D collider.
    bool HitOnTarget();

    /// The chained mover (linear legs linked through completion actions); nothing starts it.
    void SetState(LineState state);
    void FinTweenMove();

    /// Where a line of the current stage stands `t` seconds of sweep after the tap that started
    /// it, as its tween moves it (0: vertical, x; 1: horizontal, y).
    float SweepAt(int line, double t) const;
    /// The tap offset (see tapOffsetMs) of a tap `t` seconds into the sweep of `line`.
    std::optional<double> TapOffsetAt(int line, double t);

    static constexpr float kRayLength = 10.0f;      ///< body ray, world units
    static constexpr float kPanelDepth = 7.9f;      ///< UI camera to the plane of the aim point

    void OnFrame() override;

private:
    bool SettingsOpen();
    void TakeLine(Transform* line, float& out, int axis);
    bool warnedNoSettings_ = false;
    double sweepSeconds_ = 0;  ///< game time the running line's tween has been stepped
    float sweepStep_ = 0;      ///< the step its tween took after this behaviour's last frame
    bool sweepStarted_ = false;  ///< a line was started in this frame
    void RestartSweep();
};

}  // namespace ps
