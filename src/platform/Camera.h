// A camera: perspective or orthographic, in depth order, with screen/world conversion.
#pragma once
#include <vector>

#include "platform/Component.h"
#include "platform/Layers.h"
#include "platform/Math.h"
#include "platform/Screen.h"

namespace ps {

enum class ClearFlags { Color, DepthOnly, Nothing };

struct Ray {
    Vec3 origin{0.0f};
    Vec3 direction{0, 0, 1};
};

class Camera : public Component {
public:
    bool orthographic = false;
    /// Distance at which a perspective camera's size is half its view height.
    static constexpr float kSizeDepth = 7.9f;

    float orthographicSize = 5.0f;  ///< half the view height in world units; change it through SetSize
    float fieldOfView = 60.0f;      ///< vertical, degrees
    float nearClip = 0.1f;
    float farClip = 100.0f;
    float depth = 0.0f;             ///< drawn in ascending order
    ClearFlags clearFlags = ClearFlags::Color;
    Color backgroundColor{0.2f, 0.25f, 0.3f, 1.0f};
    uint32_t cullingMask = Layers::kAll;
    Rect viewport{0, 0, 1, 1};      ///< normalised

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    /// The camera's size: orthographic, half the view height; perspective, half the view
    /// height at kSizeDepth, so the field of view is 2·atan(size / kSizeDepth).
    float Size() const { return orthographicSize; }
    void SetSize(float size);

    float Aspect() const;
    Mat4 Projection() const;
    Mat4 View() const;
    /// Pixel rect of the viewport on the current screen.
    Rect PixelRect() const;
    /// Screen pixels (origin bottom-left) plus z = distance from the camera → world.
    Vec3 ScreenToWorldPoint(const Vec3& screen) const;
    /// World → screen pixels, z = distance along the view direction.
    Vec3 WorldToScreenPoint(const Vec3& world) const;
    Ray ScreenPointToRay(const Vec2& screen) const;

    /// Enabled cameras on active objects, in depth order (ties in enable order).
    static std::vector<Camera*> AllCameras();
    /// The first enabled camera tagged "MainCamera".
    static Camera* Main();
};

}  // namespace ps
