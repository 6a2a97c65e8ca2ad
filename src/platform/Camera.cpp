/*
 * Converts between screen pixels and world space, builds the view and projection matrices, and
 * tracks which cameras are enabled. The enable and disable hooks keep one shared list, which
 * AllCameras filters and sorts by depth and Main searches. Conversions go through PixelRect and
 * Aspect, so they follow the current screen size and viewport on each call.
 */
#include "platform/Camera.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/Engine.h"
#include "platform/SceneObject.h"

namespace ps {
namespace {
// Allocated once and never freed, so the list stays usable while other statics are destroyed at
// exit.
std::vector<Camera*>& Enabled() {
    static std::vector<Camera*>* v = new std::vector<Camera*>;
    return *v;
}
void Drop(Camera* c) {
    auto& v = Enabled();
    v.erase(std::remove(v.begin(), v.end(), c), v.end());
}
}  // namespace

void Camera::OnEnable() {
    // Dropping first keeps a camera in the list once and moves a re-enabled one to the end, which
    // decides the order among equal depths.
    Drop(this);
    Enabled().push_back(this);
}
void Camera::OnDisable() { Drop(this); }
void Camera::OnDestroy() { Drop(this); }

Rect Camera::PixelRect() const {
    return Rect{viewport.x * Screen::width, viewport.y * Screen::height, viewport.width * Screen::width,
                viewport.height * Screen::height};
}

void Camera::SetSize(float size) {
    if (!std::isfinite(size) || size <= 0.0f) return;
    orthographicSize = size;
    // A size of 7.9 gives 2·atan(1), a field of view of 90 degrees.
    if (!orthographic) fieldOfView = glm::degrees(2.0f * std::atan(size / kSizeDepth));
}

float Camera::Aspect() const {
    const Rect r = PixelRect();
    return r.height > 0 ? r.width / r.height : 1.0f;
}

// Left-handed: x right, y up, z into the screen, so the picture matches the world's layout.
Mat4 Camera::Projection() const {
    const float a = Aspect();
    if (orthographic) {
        const float h = orthographicSize;
        return glm::orthoLH_NO(-h * a, h * a, -h, h, nearClip, farClip);
    }
    return glm::perspectiveLH_NO(glm::radians(fieldOfView), a, nearClip, farClip);
}

Mat4 Camera::View() const {
    const Transform& t = transform();
    const Vec3 p = t.Position();
    return glm::lookAtLH(p, p + t.Forward(), t.Up());
}

Vec3 Camera::ScreenToWorldPoint(const Vec3& s) const {
    const Rect r = PixelRect();
    // Maps pixels to -1..1 across the viewport: in a rect starting at 0 and 800 wide, x = 600
    // gives 0.5. An empty rect gives the centre.
    const float nx = r.width > 0 ? (s.x - r.x) / r.width * 2.0f - 1.0f : 0.0f;
    const float ny = r.height > 0 ? (s.y - r.y) / r.height * 2.0f - 1.0f : 0.0f;
    const Transform& t = transform();
    const float a = Aspect();
    if (orthographic)
        return t.Position() + t.Right() * (nx * orthographicSize * a) + t.Up() * (ny * orthographicSize) + t.Forward() * s.z;
    const float th = std::tan(glm::radians(fieldOfView) * 0.5f);
    // The offsets grow with s.z, so at depth 0 every pixel gives the camera's own position.
    return t.Position() + t.Forward() * s.z + t.Right() * (nx * th * a * s.z) + t.Up() * (ny * th * s.z);
}

Vec3 Camera::WorldToScreenPoint(const Vec3& w) const {
    const Rect r = PixelRect();
    const Transform& t = transform();
    const Vec3 d = w - t.Position();
    const float z = glm::dot(d, t.Forward());
    const float x = glm::dot(d, t.Right());
    const float y = glm::dot(d, t.Up());
    const float a = Aspect();
    float nx, ny;
    if (orthographic) {
        nx = x / (orthographicSize * a);
        ny = y / orthographicSize;
    } else {
        const float th = std::tan(glm::radians(fieldOfView) * 0.5f);
        // Keeps the division finite at the camera's plane; the returned z stays unclamped and is
        // negative behind the camera.
        const float zz = std::fabs(z) > 1e-6f ? z : 1e-6f;
        nx = x / (th * a * zz);
        ny = y / (th * zz);
    }
    return {r.x + (nx + 1.0f) * 0.5f * r.width, r.y + (ny + 1.0f) * 0.5f * r.height, z};
}

Ray Camera::ScreenPointToRay(const Vec2& s) const {
    if (orthographic) {
        const Vec3 o = ScreenToWorldPoint(Vec3(s, nearClip));
        return {o, transform().Forward()};
    }
    const Vec3 o = transform().Position();
    // Depth 1 serves only to get a direction; depth 0 would leave a zero vector to normalise.
    const Vec3 p = ScreenToWorldPoint(Vec3(s, 1.0f));
    return {o, glm::normalize(p - o)};
}

std::vector<Camera*> Camera::AllCameras() {
    std::vector<Camera*> v;
    for (Camera* c : Enabled())
        if (c->IsActiveAndEnabled()) v.push_back(c);
    std::stable_sort(v.begin(), v.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
    return v;
}

Camera* Camera::Main() {
    for (Camera* c : AllCameras())
        if (c->gameObject()->CompareTag("MainCamera")) return c;
    return nullptr;
}

}  // namespace ps
