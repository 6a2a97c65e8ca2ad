/*
 * Wraps five file readers in functions of one shape, bytes in and accepted or not out, and lists
 * them in a table by name. The corpus test walks the whole table through Targets, while the fuzzer
 * entry picks one row through Find. The controller readers also need clips and a base controller,
 * so Clips and Base supply small ones built in memory.
 */
#include "fuzz/FuzzTargets.h"

#include "feedback/XmlLoader.h"
#include "flow/Data4StageFile.h"
#include "flow/StageLoader.h"
#include "platform/InputScript.h"
#include "platform/anim/AnimatorController.h"
#include "platform/anim/AnimatorOverrideController.h"
#include "platform/anim/GltfImport.h"

namespace ps::fuzz {
namespace {

bool StageRecord(const std::string& bytes) {
    SwDataFormat::Data4StageFile record;
    std::string problem;
    return StageLoader::ParseStageText(bytes, record, &problem);
}

// A list without entries counts as refused, so a seed needs at least one.
bool WordList(const std::string& bytes) { return !XmlLoader::ParseList(bytes, "XML/Fuzz").empty(); }

bool Script(const std::string& bytes) {
    InputScript script;
    std::string error;
    return script.Parse(bytes, &error) && !script.Events().empty();
}

// Clip references "M/<clip>" resolve to a clip with one key; others to nothing.
std::shared_ptr<const AnimationClip> Clips(const std::string& ref) {
    // rfind with position 0 matches only at the start: "M/walk" yields a clip named "walk", while
    // "idle" yields null.
    if (ref.rfind("M/", 0) != 0) return nullptr;
    auto clip = std::make_shared<AnimationClip>();
    clip->name = ref.substr(2);
    AnimationChannel ch;
    ch.target = "Root";
    ch.times = {0.0f, 1.0f};
    ch.values = {Vec4(0.0f), Vec4(1.0f)};
    clip->channels.push_back(ch);
    clip->Finish();
    return clip;
}

std::shared_ptr<const AnimatorController> Base(const std::string& name) {
    static const std::shared_ptr<const AnimatorController> base = AnimatorController::FromJson(
        R"({"parameters":[{"name":"go","type":"trigger"}],"layers":[{"states":[{"name":"idle","clip":"idle"},)"
        R"({"name":"walk","clip":"M/walk","transitions":[{"to":"idle","exitTime":1}]}],)"
        R"("any":[{"to":"walk","when":["go"]}]}]})",
        "Base", &Clips, nullptr);
    return name == "Base" ? base : nullptr;
}

bool Controller(const std::string& bytes) {
    std::string error;
    // Stored first so that both readers run on each input; joined directly by ||, a success here
    // would skip the override reader.
    const bool plain = AnimatorController::FromJson(bytes, "Fuzz", &Clips, &error) != nullptr;
    return AnimatorOverrideController::FromJson(bytes, "Fuzz", &Base, &Clips, &error) != nullptr || plain;
}

bool Gltf(const std::string& bytes) {
    std::string error;
    // A folder that does not exist: side-by-side buffers are never found.
    auto model = ImportGltfFromMemory(bytes, "/nonexistent/pinsmith-fuzz", "Fuzz", &error);
    if (!model) return false;
    // Accepted models are also sampled before, at, between and past the ends of each clip.
    for (const auto& clip : model->clips)
        for (const AnimationChannel& ch : clip->channels)
            for (float t : {-1.0f, 0.0f, 0.5f * clip->length, clip->length, clip->length + 1.0f}) ch.Sample(t);
    return true;
}

}  // namespace

const std::vector<NamedTarget>& Targets() {
    static const std::vector<NamedTarget> targets = {
        {"stage_record", &StageRecord}, {"word_list", &WordList}, {"input_script", &Script},
        {"controller", &Controller},    {"gltf", &Gltf},
    };
    return targets;
}

Target Find(const std::string& name) {
    for (const NamedTarget& t : Targets())
        if (name == t.name) return t.run;
    return nullptr;
}

}  // namespace ps::fuzz
