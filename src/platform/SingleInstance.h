// The single-instance rule for managers: the first one registers; a newcomer destroys its
// own object; asking while none is registered logs the class's line and returns null.
#pragma once
#include "platform/Log.h"
#include "platform/Object.h"
#include "platform/SceneObject.h"

namespace ps {

/// T must provide `static constexpr const char* kNullLine`.
template <class T>
class SingleInstance {
public:
    /// The registered instance; null (and T::kNullLine logged) when none.
    static T* Instance() {
        T* t = instance_.Get();
        if (!t) Log::Write(T::kNullLine);
        return t;
    }
    /// The registered instance without logging.
    static T* Peek() { return instance_.Get(); }

protected:
    /// Call at creation. False when another is registered: this object is then destroyed.
    static bool RegisterSingle(T* self) {
        if (instance_.Get() && instance_.Get() != self) {
            SceneObject::Destroy(self->gameObject());
            return false;
        }
        instance_ = Ref<T>(self);
        return true;
    }

private:
    static inline Ref<T> instance_;
};

}  // namespace ps
