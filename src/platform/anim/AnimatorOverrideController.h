// A controller that takes its states, transitions and parameters from a base controller and
// plays its own clips in place of the base's, matched by clip name.
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/anim/AnimatorController.h"

namespace ps {

class AnimatorOverrideController : public RuntimeAnimatorController {
public:
    std::shared_ptr<const AnimatorController> baseController;
    /// (base clip name, clip played instead); names without an entry play the base's clip.
    std::vector<std::pair<std::string, std::shared_ptr<const AnimationClip>>> overrides;

    const AnimatorController& BaseController() const override;
    std::shared_ptr<const AnimationClip> ClipFor(const std::shared_ptr<const AnimationClip>& clip) const override;

    /// Sets (or replaces) the clip played for the base clip named `baseClipName`.
    void SetClip(const std::string& baseClipName, std::shared_ptr<const AnimationClip> clip);

    /// Parses an override document {"base": ..., "model": ..., "clips": {...}}; `bases` finds the
    /// base controller by name. Null, with the reason in `error`, when malformed.
    using BaseResolver = std::function<std::shared_ptr<const AnimatorController>(const std::string& name)>;
    static std::shared_ptr<AnimatorOverrideController> FromJson(const std::string& text, const std::string& assetName,
                                                                const BaseResolver& bases,
                                                                const AnimatorController::ClipResolver& clips,
                                                                std::string* error);
};

}  // namespace ps
