// The catalogue a patient is made from: model templates and the override controllers that
// drive them, looked up by the names a stage record carries. Lives in the play scene so it
// outlasts every character scene loaded beside it.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Behaviour.h"
#include "platform/Object.h"
#include "platform/SceneObject.h"
#include "platform/SingleInstance.h"
#include "platform/anim/AnimatorOverrideController.h"

namespace ps {

class CharDataMgr : public Behaviour, public SingleInstance<CharDataMgr> {
public:
    static constexpr const char* kNullLine = " CharDataMgr is null";
    static constexpr const char* kIndexOverLine = "   --- index over count";

    /// Model templates (inactive trees); each one's object name is its catalogue name.
    std::vector<Ref<SceneObject>> charList;
    /// Override controllers; each one's asset name is its catalogue name.
    std::vector<std::shared_ptr<const AnimatorOverrideController>> conList;

    /// First template whose object name equals `name` exactly; null when none.
    SceneObject* GetCharModel(const std::string& name) const;
    /// First controller whose asset name equals `name` exactly; null when none.
    std::shared_ptr<const AnimatorOverrideController> GetController(const std::string& name) const;
    /// Template at `index`; null (and one log line) when the index is out of range.
    SceneObject* GetCharModel(int index) const;
    /// Controller at `index`; null (and one log line) when the index is out of range.
    std::shared_ptr<const AnimatorOverrideController> GetController(int index) const;

    /// A patient whose model file is still on its way: `build` adds its template and its
    /// controller to the lists once the file is there.
    void AddLate(const std::string& name, std::function<void()> build);
    /// False while `name` is a late patient whose file has not arrived; true otherwise, after
    /// building its template and controller when the file has just come.
    bool Ready(const std::string& name);

    void OnCreate() override { RegisterSingle(this); }

private:
    struct Late {
        std::string name;
        std::function<void()> build;
    };
    std::vector<Late> late_;
};

}  // namespace ps
