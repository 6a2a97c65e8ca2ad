/*
 * Keeps ownership of a scene's objects in a flat list, while their order comes from walking the
 * root transforms.
 */
#include "platform/Scene.h"

#include <algorithm>

#include "platform/SceneObject.h"

namespace ps {

Scene::~Scene() = default;

std::vector<SceneObject*> Scene::AllObjects() const {
    std::vector<SceneObject*> out;
    // Roots and children are pushed in reverse so that the first one is popped first, giving
    // parents before children in sibling order.
    std::vector<Transform*> stack(roots_.rbegin(), roots_.rend());
    while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        out.push_back(t->gameObject());
        const auto& kids = t->Children();
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
    }
    return out;
}

SceneObject* Scene::Adopt(std::unique_ptr<SceneObject> obj) {
    SceneObject* raw = obj.get();
    objects_.push_back(std::move(obj));
    return raw;
}

// Gives ownership to the caller, or null when this scene does not hold the object. The root list
// is not touched.
std::unique_ptr<SceneObject> Scene::Release(SceneObject* obj) {
    auto it = std::find_if(objects_.begin(), objects_.end(), [&](auto& p) { return p.get() == obj; });
    if (it == objects_.end()) return nullptr;
    std::unique_ptr<SceneObject> out = std::move(*it);
    objects_.erase(it);
    return out;
}

}  // namespace ps
