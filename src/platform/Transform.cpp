/*
 * Keeps each pose relative to the parent and works out world values on demand by walking up the
 * parents. No world value is cached, so a moved parent shows in its descendants at once, at a cost
 * that grows with depth. World setters convert into the current parent's space and store the local
 * result. The hierarchy is held twice, as a parent pointer and as an entry in the parent's child
 * list or the scene's root list, and both must change together.
 */
#include "platform/Transform.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/Scene.h"
#include "platform/SceneObject.h"

namespace ps {

void Transform::SetLocalPosition(const Vec3& p) { localPosition_ = p; }

void Transform::SetLocalRotation(const Quat& q) {
    // Normalizing keeps repeated products of rotations from drifting off unit length. The Euler
    // angles are derived anew, so they can differ from the ones first set.
    localRotation_ = glm::normalize(q);
    localEuler_ = EulerFromQuat(localRotation_);
}

void Transform::SetLocalEulerAngles(const Vec3& e) {
    // The angles are kept as given, so 370 degrees reads back as 370 although the quaternion
    // matches 10 degrees.
    localEuler_ = e;
    localRotation_ = QuatFromEuler(e);
}

void Transform::SetLocalScale(const Vec3& s) { localScale_ = s; }

Vec3 Transform::Position() const { return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_; }

void Transform::SetPosition(const Vec3& p) { localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p; }

Quat Transform::Rotation() const { return parent_ ? parent_->Rotation() * localRotation_ : localRotation_; }

void Transform::SetRotation(const Quat& q) {
    // The inverse goes on the left because world rotation is parent times local.
    SetLocalRotation(parent_ ? glm::inverse(parent_->Rotation()) * q : q);
}

Vec3 Transform::EulerAngles() const {
    // Keep the angles as set where no parent turns them.
    if (!parent_) return localEuler_;
    return EulerFromQuat(Rotation());
}

void Transform::SetEulerAngles(const Vec3& e) {
    if (!parent_) {
        SetLocalEulerAngles(e);
        return;
    }
    SetRotation(QuatFromEuler(e));
}

// Multiplies axis by axis: a parent scale of (2, 2, 2) and a local (0.5, 1, 1) give (1, 2, 2).
Vec3 Transform::LossyScale() const { return parent_ ? parent_->LossyScale() * localScale_ : localScale_; }

Vec3 Transform::Forward() const { return Rotation() * Vec3(0, 0, 1); }
Vec3 Transform::Right() const { return Rotation() * Vec3(1, 0, 0); }
Vec3 Transform::Up() const { return Rotation() * Vec3(0, 1, 0); }

Mat4 Transform::LocalMatrix() const {
    // Built as translate * rotate * scale, so a point is scaled first, then turned, then moved.
    Mat4 m = glm::translate(Mat4(1.0f), localPosition_);
    m *= glm::mat4_cast(localRotation_);
    m = glm::scale(m, localScale_);
    return m;
}

Mat4 Transform::LocalToWorld() const { return parent_ ? parent_->LocalToWorld() * LocalMatrix() : LocalMatrix(); }
Mat4 Transform::WorldToLocal() const { return glm::inverse(LocalToWorld()); }
Vec3 Transform::TransformPoint(const Vec3& p) const { return Vec3(LocalToWorld() * Vec4(p, 1.0f)); }
Vec3 Transform::InverseTransformPoint(const Vec3& p) const { return Vec3(WorldToLocal() * Vec4(p, 1.0f)); }
Vec3 Transform::TransformDirection(const Vec3& d) const { return Rotation() * d; }

void Transform::Translate(const Vec3& delta, Space space) {
    SetPosition(Position() + (space == Space::Self ? Rotation() * delta : delta));
}

void Transform::Rotate(const Vec3& e, Space space) {
    // Multiplying on the right turns about the object's own axes, on the left about the world's.
    if (space == Space::Self)
        SetLocalRotation(localRotation_ * QuatFromEuler(e));
    else
        SetRotation(QuatFromEuler(e) * Rotation());
}

void Transform::LookAt(const Vec3& target, const Vec3& up) {
    const Vec3 dir = target - Position();
    // A target at the object's own position gives no direction to normalize, so the rotation stays
    // as it is.
    if (glm::length(dir) < 1e-6f) return;
    SetRotation(glm::quatLookAtLH(glm::normalize(dir), up));
}

Transform* Transform::Find(const std::string& path) const {
    const auto slash = path.find('/');
    const std::string head = path.substr(0, slash);
    for (Transform* c : children_) {
        if (c->owner_->name != head) continue;
        if (slash == std::string::npos) return c;
        // Siblings may share a name: when "a/b" finds no "b" under the first "a", the search goes
        // on with the next "a".
        if (Transform* deeper = c->Find(path.substr(slash + 1))) return deeper;
    }
    return nullptr;
}

int Transform::GetSiblingIndex() const {
    const auto& list = parent_ ? parent_->children_ : owner_->scene()->Roots();
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? 0 : static_cast<int>(it - list.begin());
}

void Transform::SetSiblingIndex(int index) {
    auto& list = parent_ ? parent_->children_ : owner_->scene()->roots_;
    auto it = std::find(list.begin(), list.end(), this);
    if (it == list.end()) return;
    list.erase(it);
    // Clamped after the erase, so the index is the final place: moving A to 1 in [A, B, C] gives
    // [B, A, C].
    index = std::clamp(index, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + index, this);
}

void Transform::SetAsLastSibling() { SetSiblingIndex(1 << 30); }

bool Transform::IsChildOf(const Transform* other) const {
    // The walk starts at this transform, so it counts as a child of itself; SetParent relies on
    // that to refuse itself as parent.
    for (const Transform* t = this; t; t = t->parent_)
        if (t == other) return true;
    return false;
}

Transform* Transform::Root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

// Adds to the new list without leaving the old one, so Detach must come first. A negative or too
// large index appends.
void Transform::Attach(Transform* parent, int index) {
    parent_ = parent;
    auto& list = parent ? parent->children_ : owner_->scene()->roots_;
    if (index < 0 || index > static_cast<int>(list.size())) index = static_cast<int>(list.size());
    list.insert(list.begin() + index, this);
}

void Transform::Detach() {
    auto& list = parent_ ? parent_->children_ : owner_->scene()->roots_;
    auto it = std::find(list.begin(), list.end(), this);
    if (it != list.end()) list.erase(it);
    parent_ = nullptr;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    if (parent && parent->IsChildOf(this)) return;  // would make a cycle
    const bool wasActive = owner_->ActiveInHierarchy();
    // The world pose has to be read before Detach, while the old parent still contributes to it.
    const Vec3 pos = Position();
    const Quat rot = Rotation();
    const Vec3 scale = LossyScale();
    Detach();
    // Moved between Detach and Attach, so the object has already left the old scene's root list,
    // which is found through its owner's scene.
    if (parent && parent->owner_->scene() != owner_->scene()) owner_->MoveToScene(parent->owner_->scene());
    Attach(parent, -1);
    if (worldPositionStays) {
        SetPosition(pos);
        SetRotation(rot);
        const Vec3 ps = parent ? parent->LossyScale() : Vec3(1.0f);
        // A world scale of 2 under a parent scale of 4 becomes 0.5 locally. On an axis where the
        // parent's scale is 0 the world value is stored undivided.
        localScale_ = Vec3(ps.x != 0 ? scale.x / ps.x : scale.x, ps.y != 0 ? scale.y / ps.y : scale.y,
                           ps.z != 0 ? scale.z / ps.z : scale.z);
    }
    const bool nowActive = owner_->ActiveInHierarchy();
    // Hooks run when the effective state flips, such as an active object moved under an inactive
    // parent, and are held back while the scene is being built.
    if (wasActive != nowActive && !owner_->scene()->IsBuilding()) owner_->PropagateActivation(nowActive);
}

}  // namespace ps
