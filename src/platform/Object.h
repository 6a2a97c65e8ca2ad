// Base of everything the engine owns, and the weak handle other objects hold to it.
#pragma once
#include <concepts>
#include <cstddef>
#include <memory>

namespace ps {

/// An engine-owned thing (scene object or component). Copies get a life of their own.
class Object {
public:
    Object() = default;
    Object(const Object&) : life_(std::make_shared<char>(0)) {}
    Object& operator=(const Object&) { return *this; }
    virtual ~Object() = default;

    /// Token that expires when this object is deleted; weak handles watch it.
    const std::shared_ptr<char>& LifeToken() const { return life_; }

private:
    std::shared_ptr<char> life_ = std::make_shared<char>(0);
};

/// A weak handle: reads as null once the target has been destroyed.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : ptr_(p) {
        if (p) life_ = p->LifeToken();
    }
    /// Only widening conversions are implicit; narrowing goes through RefCast, which checks.
    template <class U>
        requires std::convertible_to<U*, T*>
    Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.Get())) {}

    /// The target, or null when unset or destroyed.
    T* Get() const { return life_.expired() ? nullptr : ptr_; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const Ref& o) const { return Get() == o.Get(); }
    bool operator==(const T* p) const { return Get() == p; }
    void Reset() { *this = Ref(); }

private:
    T* ptr_ = nullptr;
    std::weak_ptr<char> life_;
};

/// A handle to the same target as `r` when it is a `T`; null otherwise (or once it is gone).
template <class T, class U>
Ref<T> RefCast(const Ref<U>& r) {
    return Ref<T>(dynamic_cast<T*>(r.Get()));
}

}  // namespace ps
