/*
 * Plays a base controller's states with other clips put in place of its own, and builds such a
 * controller from JSON. Replacements are found by the base clip's name in a short list that
 * SetClip keeps to one entry per name. FromJson fills that list from "model" first and "clips"
 * second, so a clip named explicitly wins over the one the model supplied.
 */
#include "platform/anim/AnimatorOverrideController.h"

#include <nlohmann/json.hpp>

#include "platform/DataFile.h"

namespace ps {
namespace {

// BaseController returns a reference and so needs an object even without a base. This one has no
// layers or parameters and is not destroyed, so the reference stays valid through shutdown.
const AnimatorController& EmptyController() {
    static const AnimatorController* empty = new AnimatorController;
    return *empty;
}

}  // namespace

const AnimatorController& AnimatorOverrideController::BaseController() const {
    return baseController ? *baseController : EmptyController();
}

std::shared_ptr<const AnimationClip> AnimatorOverrideController::ClipFor(
    const std::shared_ptr<const AnimationClip>& clip) const {
    if (!clip) return clip;
    // The first entry with the name decides. An entry holding null falls back to the base's clip.
    for (const auto& [name, replacement] : overrides)
        if (name == clip->name) return replacement ? replacement : clip;
    return clip;
}

void AnimatorOverrideController::SetClip(const std::string& baseClipName, std::shared_ptr<const AnimationClip> clip) {
    for (auto& entry : overrides)
        if (entry.first == baseClipName) {
            entry.second = std::move(clip);
            return;
        }
    overrides.emplace_back(baseClipName, std::move(clip));
}

std::shared_ptr<AnimatorOverrideController> AnimatorOverrideController::FromJson(
    const std::string& text, const std::string& assetName, const BaseResolver& bases,
    const AnimatorController::ClipResolver& clips, std::string* error) {
    // Returns a nullptr that converts to the function's shared_ptr result, so a failure is one
    // return statement.
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return nullptr;
    };
    using json = nlohmann::json;
    if (JsonNestsDeeper(text)) return fail(JsonDepthWhy());
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return fail("not a JSON object");
    if (!doc.contains("base") || !doc["base"].is_string()) return fail("no 'base' controller");
    const std::string baseName = doc["base"].get<std::string>();
    auto base = bases ? bases(baseName) : nullptr;
    if (!base) return fail("base controller '" + baseName + "' is not available");

    auto o = std::make_shared<AnimatorOverrideController>();
    o->name = assetName;
    o->baseController = base;
    // "model": every clip of the base that the model has a clip of the same name for.
    if (doc.contains("model")) {
        if (!doc["model"].is_string()) return fail("'model' is not a string");
        const std::string model = doc["model"].get<std::string>();
        bool any = false;
        for (const AnimatorLayer& layer : base->layers)
            for (const AnimatorState& st : layer.states) {
                if (!st.clip) continue;
                // For model "Kid" and a base clip "walk_in" this asks for "Kid/walk_in". A clip
                // the model lacks is skipped and the base's stays in use; it is an error only when
                // no clip matches.
                if (auto clip = clips ? clips(model + "/" + st.clip->name) : nullptr) {
                    o->SetClip(st.clip->name, clip);
                    any = true;
                }
            }
        if (!any) return fail("model '" + model + "' has none of the base's clips");
    }
    if (doc.contains("clips")) {
        if (!doc["clips"].is_object()) return fail("'clips' is not an object");
        // Unlike "model", each reference here must resolve, or the whole document is refused. The
        // slot name is not compared with the base's clips, so an entry that matches none of them
        // has no effect.
        for (const auto& [slot, ref] : doc["clips"].items()) {
            if (!ref.is_string()) return fail("clip for '" + slot + "' is not a string");
            auto clip = clips ? clips(ref.get<std::string>()) : nullptr;
            if (!clip) return fail("no clip '" + ref.get<std::string>() + "'");
            o->SetClip(slot, clip);
        }
    }
    return o;
}

}  // namespace ps
