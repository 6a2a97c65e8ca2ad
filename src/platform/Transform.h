// Placement of a scene object: parent, children in sibling order, local and world pose.
#pragma once
#include <string>
#include <vector>

#include "platform/Math.h"
#include "platform/Object.h"

namespace ps {

class SceneObject;

enum class Space { Self, World };

/// Referenced across objects as Ref<Transform>; lives and dies with its object.
class Transform : public Object {
public:
    explicit Transform(SceneObject* owner) : owner_(owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    SceneObject* gameObject() const { return owner_; }

    // Local pose, relative to the parent.
    const Vec3& LocalPosition() const { return localPosition_; }
    void SetLocalPosition(const Vec3& p);
    const Quat& LocalRotation() const { return localRotation_; }
    void SetLocalRotation(const Quat& q);
    /// Local Euler degrees (Z, then X, then Y); as set when set directly.
    const Vec3& LocalEulerAngles() const { return localEuler_; }
    void SetLocalEulerAngles(const Vec3& e);
    const Vec3& LocalScale() const { return localScale_; }
    void SetLocalScale(const Vec3& s);

    // World pose.
    Vec3 Position() const;
    void SetPosition(const Vec3& p);
    Quat Rotation() const;
    void SetRotation(const Quat& q);
    Vec3 EulerAngles() const;
    void SetEulerAngles(const Vec3& e);
    /// World scale, ignoring rotation shear.
    Vec3 LossyScale() const;

    Vec3 Forward() const;
    Vec3 Right() const;
    Vec3 Up() const;

    Mat4 LocalMatrix() const;
    Mat4 LocalToWorld() const;
    Mat4 WorldToLocal() const;
    Vec3 TransformPoint(const Vec3& p) const;
    Vec3 InverseTransformPoint(const Vec3& p) const;
    Vec3 TransformDirection(const Vec3& d) const;

    /// Moves along the object's own axes (Space::Self) or the world's.
    void Translate(const Vec3& delta, Space space = Space::Self);
    void Rotate(const Vec3& eulerDegrees, Space space = Space::Self);
    /// Turns so that forward points at `target`.
    void LookAt(const Vec3& target, const Vec3& up = Vec3(0, 1, 0));

    // Hierarchy.
    Transform* Parent() const { return parent_; }
    /// Re-parents; keeps the world pose when `worldPositionStays`. Null makes it a root.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    int ChildCount() const { return static_cast<int>(children_.size()); }
    /// The child at `index`, or null when out of range.
    const std::vector<Transform*>& Children() const { return children_; }
    /// Direct child with this name, or a path "a/b/c"; null when none.
    Transform* Find(const std::string& path) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    bool IsChildOf(const Transform* other) const;
    Transform* Root();

private:
    friend class SceneObject;
    friend class Scene;
    friend class Engine;
    void Attach(Transform* parent, int index);
    void Detach();

    SceneObject* owner_;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    Vec3 localPosition_{0.0f};
    Quat localRotation_{1, 0, 0, 0};
    Vec3 localEuler_{0.0f};
    Vec3 localScale_{1.0f};
};

}  // namespace ps
