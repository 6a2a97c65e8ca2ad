/*
 * Looks up templates and controllers by exact name or by index, and completes late patients on
 * demand. AddLate stores a build step under a name, and Ready runs it once ModelLibrary no longer
 * reports that name as pending. A late patient's name should therefore go through Ready before the
 * look-ups can find it.
 */
#include "patient/CharDataMgr.h"

#include "platform/Log.h"
#include "platform/anim/ModelLibrary.h"

namespace ps {

namespace {

// Negative indices are out of range too: same line, nothing returned.
bool InRange(int index, size_t count) {
    if (index >= 0 && static_cast<size_t>(index) < count) return true;
    Log::Write(CharDataMgr::kIndexOverLine);
    return false;
}

}  // namespace

SceneObject* CharDataMgr::GetCharModel(const std::string& name) const {
    for (const Ref<SceneObject>& t : charList)
        if (SceneObject* o = t.Get(); o && o->name == name) return o;
    return nullptr;
}

std::shared_ptr<const AnimatorOverrideController> CharDataMgr::GetController(const std::string& name) const {
    for (const auto& c : conList)
        if (c && c->name == name) return c;
    return nullptr;
}

void CharDataMgr::AddLate(const std::string& name, std::function<void()> build) {
    late_.push_back({name, std::move(build)});
}

bool CharDataMgr::Ready(const std::string& name) {
    for (auto it = late_.begin(); it != late_.end(); ++it) {
        if (it->name != name) continue;
        if (ModelLibrary::Pending(name)) return false;
        // The step is moved out and its entry erased before it runs, so a build that calls AddLate
        // cannot upset this iterator, and a second Ready does not build again.
        std::function<void()> build = std::move(it->build);
        late_.erase(it);
        if (build) build();
        return true;
    }
    // A name that was never added late also counts as ready, even if no list holds it.
    return true;
}

SceneObject* CharDataMgr::GetCharModel(int index) const {
    if (!InRange(index, charList.size())) return nullptr;
    return charList[static_cast<size_t>(index)].Get();
}

std::shared_ptr<const AnimatorOverrideController> CharDataMgr::GetController(int index) const {
    if (!InRange(index, conList.size())) return nullptr;
    return conList[static_cast<size_t>(index)];
}

}  // namespace ps
