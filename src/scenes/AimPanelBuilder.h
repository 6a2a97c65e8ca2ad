// Builds the play scene's aim panel: the UI camera "UI_Cam", the two lines and the cross with
// their limit and start markers, the hint panel, the target area with its 2D collider, the
// target marker with circle and ring, "TargetArea_Test" and the needle rig with its hand.
#pragma once

namespace ps {

class Scene;
class GameMgr;
class SettingsMgr;
class AimConMgr;
class NeedleCon;
class TargetPosImage;
class Transform;
class Camera;

/// Orthographic half-height S of "UI_Cam". A zoom camera that lines up with the aim uses a
/// vertical field of view of 2·atan(S / 7.9) and looks along +z.
constexpr float kAimCamSize = 5.0f;
/// World z of "UI_Cam". The panel's lines and cross lie in the plane z = 0 in front of it; every
/// visible part of the panel is on the layer "UI", which only "UI_Cam" draws (room cameras
/// leave that layer out of their culling masks).
constexpr float kAimCamZ = -10.0f;
/// Half the sweep of each line: the vertical line runs over x in ±kAimLimitX, the horizontal
/// one over y in ±kAimLimitY (UI camera world units).
constexpr float kAimLimitX = 2.5f;
constexpr float kAimLimitY = 4.0f;
/// World z of the target marker (the needle's impact depth), just behind the lines.
constexpr float kAimMarkerZ = 0.5f;

/// What BuildAimPanel made, for the scene builder to hand to GameMgr.
struct AimPanelParts {
    AimConMgr* aimConMgr = nullptr;
    NeedleCon* needleCon = nullptr;
    TargetPosImage* targetPosImage = nullptr;
    Transform* trTargetPos = nullptr;  ///< the marker's transform (GameMgr places and shows it)
    Camera* uiCam = nullptr;
};

/// Creates the aim objects as roots of `scene` (call from the scene's builder). `gameMgr` and
/// `settingsMgr` may be null: the references are then left for the caller to set (the marker
/// finds "GameMgr" by itself; the aim treats a missing settings panel as closed).
AimPanelParts BuildAimPanel(Scene& scene, GameMgr* gameMgr, SettingsMgr* settingsMgr);

/// The orthographic "UI_Cam" of the aim panel (also used by the stage editor), as a root of `scene`.
Camera* MakeUiCamera(Scene& scene);

}  // namespace ps
