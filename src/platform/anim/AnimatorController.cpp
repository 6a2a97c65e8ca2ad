/*
 * Turns a controller's JSON text into an AnimatorController and finds its parameters and states by
 * name. FromJson reads the parameters before the layers, because a condition is resolved to a
 * parameter index while it is parsed. Within a layer the states come before the transitions, whose
 * targets become indices into that layer's states. The parse helpers stop at the first problem,
 * pass the reason up and return false; FromJson then returns null, so a half-filled controller
 * does not reach its caller.
 */
#include "platform/anim/AnimatorController.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/DataFile.h"

namespace ps {
namespace {

using json = nlohmann::json;

// Returns false so that a parser can report and leave in one statement. With a null `error` the
// reason is dropped.
bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

// An absent key is a success that leaves `out` alone, so the default already in the field stands.
// The finite check comes after the narrowing to float: 1e39 fits a double but not a float, and is
// refused.
bool ReadNumber(const json& j, const char* key, float& out, std::string* error, const std::string& where) {
    if (!j.contains(key)) return true;
    if (!j[key].is_number()) return Fail(error, where + ": '" + key + "' is not a number");
    out = j[key].get<float>();
    if (!std::isfinite(out)) return Fail(error, where + ": '" + key + "' is not finite");
    return true;
}

// "name" holds the trigger or is true, "!name" is false, "name>0.5" / "name<0.5" compare a float.
bool ParseCondition(const AnimatorController& c, const std::string& text, TransitionCondition& out, std::string* error,
                    const std::string& where) {
    std::string name = text;
    out.mode = ConditionMode::If;
    // A leading '!' is tested before this position is used, so "!speed>1" is looked up as a
    // parameter named "speed>1". Names are not trimmed either: "speed > 1" looks for "speed" with
    // a trailing space.
    const size_t cmp = text.find_first_of("<>");
    if (!text.empty() && text[0] == '!') {
        out.mode = ConditionMode::IfNot;
        name = text.substr(1);
    } else if (cmp != std::string::npos) {
        out.mode = text[cmp] == '>' ? ConditionMode::Greater : ConditionMode::Less;
        name = text.substr(0, cmp);
        try {
            size_t used = 0;
            const std::string number = text.substr(cmp + 1);
            out.threshold = std::stof(number, &used);
            // stof stops at the first character it cannot use: "0.5x" gives used 3 against a size
            // of 4. The throw joins the path that stof's own exceptions take for empty or
            // out-of-range text.
            if (used != number.size() || !std::isfinite(out.threshold)) throw std::invalid_argument("tail");
        } catch (const std::exception&) {
            return Fail(error, where + ": bad threshold in '" + text + "'");
        }
    }
    out.parameter = c.ParameterIndex(name);
    if (out.parameter < 0) return Fail(error, where + ": no parameter '" + name + "'");
    const ParameterType type = c.parameters[size_t(out.parameter)].type;
    const bool compares = out.mode == ConditionMode::Greater || out.mode == ConditionMode::Less;
    // Refuses both mismatches at once: a bool or trigger with '<' or '>', and a float named
    // without a comparison.
    if (compares != (type == ParameterType::Float))
        return Fail(error, where + ": '" + text + "' does not fit the parameter's type");
    if (type == ParameterType::Trigger && out.mode == ConditionMode::IfNot)
        return Fail(error, where + ": a trigger cannot be negated ('" + text + "')");
    return true;
}

// Needs the parameters already in `c`, and `states` already checked to be objects with string
// names, since value() throws on anything but an object. ParseLayer's first loop sees to the
// latter.
bool ParseTransition(const AnimatorController& c, const json& states, const json& j, StateTransition& out,
                     std::string* error, const std::string& where) {
    if (!j.is_object()) return Fail(error, where + ": a transition is not an object");
    if (!j.contains("to") || !j["to"].is_string()) return Fail(error, where + ": a transition has no 'to'");
    const std::string to = j["to"].get<std::string>();
    // The loop runs on after a match, which is harmless because ParseLayer has refused duplicate
    // names. A state may name itself, and `destination` stays -1 when nothing matches.
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].value("name", std::string()) == to) out.destination = int(i);
    if (out.destination < 0) return Fail(error, where + ": no state '" + to + "'");
    if (j.contains("when")) {
        if (!j["when"].is_array()) return Fail(error, where + ": 'when' is not a list");
        for (const json& w : j["when"]) {
            if (!w.is_string()) return Fail(error, where + ": a condition is not a string");
            TransitionCondition cond;
            if (!ParseCondition(c, w.get<std::string>(), cond, error, where)) return false;
            out.conditions.push_back(cond);
        }
    }
    // The presence of the key turns the exit time on. Any finite value is accepted, so 2.5 is as
    // valid as 0.9.
    if (j.contains("exitTime")) {
        out.hasExitTime = true;
        if (!ReadNumber(j, "exitTime", out.exitTime, error, where)) return false;
    }
    if (!ReadNumber(j, "duration", out.durationSeconds, error, where)) return false;
    if (out.durationSeconds < 0) return Fail(error, where + ": negative duration");
    // With neither, nothing would hold the transition back, since a list of zero conditions is met
    // at once.
    if (!out.hasExitTime && out.conditions.empty())
        return Fail(error, where + ": a transition to '" + to + "' needs a condition or an exit time");
    return true;
}

// Fills a local layer and appends it to `c` as the last step, so a layer that fails is not added.
// `index` serves the messages and the fallback name: the second layer is "Layer 1" when it has no
// name of its own.
bool ParseLayer(AnimatorController& c, const json& j, size_t index, const AnimatorController::ClipResolver& clips,
                std::string* error) {
    std::string where = "layer " + std::to_string(index);
    if (!j.is_object()) return Fail(error, where + " is not an object");
    AnimatorLayer layer;
    layer.name = "Layer " + std::to_string(index);
    if (j.contains("name")) {
        if (!j["name"].is_string()) return Fail(error, where + ": 'name' is not a string");
        layer.name = j["name"].get<std::string>();
    }
    where = "layer '" + layer.name + "'";
    if (!ReadNumber(j, "weight", layer.defaultWeight, error, where)) return false;
    // Requiring one state also keeps the default state index of 0 valid for a layer without a
    // "default" key.
    if (!j.contains("states") || !j["states"].is_array() || j["states"].empty())
        return Fail(error, where + " has no states");
    const json& states = j["states"];
    for (const json& s : states) {
        if (!s.is_object() || !s.contains("name") || !s["name"].is_string())
            return Fail(error, where + ": a state has no name");
        AnimatorState st;
        st.name = s["name"].get<std::string>();
        // Names must be unique within the layer because transitions and "default" refer to states
        // by name. Two layers may use the same name.
        for (const AnimatorState& other : layer.states)
            if (other.name == st.name) return Fail(error, where + ": two states named '" + st.name + "'");
        const std::string sw = where + ", state '" + st.name + "'";
        if (s.contains("clip")) {
            if (!s["clip"].is_string()) return Fail(error, sw + ": 'clip' is not a string");
            const std::string ref = s["clip"].get<std::string>();
            if (ref.find('/') == std::string::npos) {
                // A bare name is a slot: an empty clip that an override fills.
                auto slot = std::make_shared<AnimationClip>();
                // AnimatorOverrideController::ClipFor matches on this name, so it is what an
                // override document must use to fill the slot.
                slot->name = ref;
                st.clip = slot;
            } else {
                // Without a resolver every reference with a '/' counts as not found and fails the
                // layer. A state with no "clip" key at all is valid and keeps a null clip.
                st.clip = clips ? clips(ref) : nullptr;
                if (!st.clip) return Fail(error, sw + ": no clip '" + ref + "'");
            }
        }
        if (!ReadNumber(s, "speed", st.speed, error, sw)) return false;
        if (s.contains("loop")) {
            if (!s["loop"].is_boolean()) return Fail(error, sw + ": 'loop' is not true or false");
            st.loop = s["loop"].get<bool>();
        }
        layer.states.push_back(std::move(st));
    }
    // Transitions after every state is known, so they may point forward.
    for (size_t i = 0; i < states.size(); ++i) {
        // The first loop pushed one state per JSON element, so index i means the same state in
        // `states` and `layer.states`.
        const json& s = states[i];
        if (!s.contains("transitions")) continue;
        if (!s["transitions"].is_array()) return Fail(error, where + ": 'transitions' is not a list");
        for (const json& t : s["transitions"]) {
            StateTransition tr;
            if (!ParseTransition(c, states, t, tr, error, where + ", state '" + layer.states[i].name + "'")) return false;
            // The order of the list is kept, as it decides which transition is tried first.
            layer.states[i].transitions.push_back(std::move(tr));
        }
    }
    if (j.contains("any")) {
        if (!j["any"].is_array()) return Fail(error, where + ": 'any' is not a list");
        for (const json& t : j["any"]) {
            StateTransition tr;
            if (!ParseTransition(c, states, t, tr, error, where + ", any state")) return false;
            layer.anyStateTransitions.push_back(std::move(tr));
        }
    }
    if (j.contains("default")) {
        if (!j["default"].is_string()) return Fail(error, where + ": 'default' is not a state name");
        // Replaces the usual 0 with a not-found mark, so that an unknown name is told apart from
        // the first state.
        layer.defaultState = -1;
        for (size_t i = 0; i < layer.states.size(); ++i)
            if (layer.states[i].name == j["default"].get<std::string>()) layer.defaultState = int(i);
        if (layer.defaultState < 0) return Fail(error, where + ": no default state '" + j["default"].get<std::string>() + "'");
    }
    c.layers.push_back(std::move(layer));
    return true;
}

// Appends each parameter as soon as it is read, which lets ParameterIndex catch a duplicate
// earlier in the same list.
bool ParseParameters(AnimatorController& c, const json& j, std::string* error) {
    if (!j.is_array()) return Fail(error, "'parameters' is not a list");
    for (const json& p : j) {
        if (!p.is_object() || !p.contains("name") || !p["name"].is_string())
            return Fail(error, "a parameter has no name");
        AnimatorParameter param;
        param.name = p["name"].get<std::string>();
        if (c.ParameterIndex(param.name) >= 0) return Fail(error, "two parameters named '" + param.name + "'");
        const std::string where = "parameter '" + param.name + "'";
        // value() throws when the key holds another type, so that case is refused first. A missing
        // type becomes an empty string and ends in the last branch as an error.
        if (p.contains("type") && !p["type"].is_string()) return Fail(error, where + ": 'type' is not a string");
        const std::string type = p.value("type", std::string());
        if (type == "trigger") {
            param.type = ParameterType::Trigger;
        } else if (type == "bool") {
            param.type = ParameterType::Bool;
            if (p.contains("default")) {
                if (!p["default"].is_boolean()) return Fail(error, where + ": 'default' is not true or false");
                param.defaultBool = p["default"].get<bool>();
            }
        } else if (type == "float") {
            param.type = ParameterType::Float;
            if (!ReadNumber(p, "default", param.defaultFloat, error, where)) return false;
        } else {
            return Fail(error, where + ": type '" + type + "' is not trigger, bool or float");
        }
        c.parameters.push_back(std::move(param));
    }
    return true;
}

}  // namespace

int AnimatorController::ParameterIndex(const std::string& parameterName) const {
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == parameterName) return int(i);
    return -1;
}

// A layer out of range gives -1, just like an unknown name. The test for a negative layer has to
// come before the cast to size_t.
int AnimatorController::StateIndex(int layer, const std::string& stateName) const {
    if (layer < 0 || size_t(layer) >= layers.size()) return -1;
    const auto& states = layers[size_t(layer)].states;
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].name == stateName) return int(i);
    return -1;
}

std::shared_ptr<AnimatorController> AnimatorController::FromJson(const std::string& text, const std::string& assetName,
                                                                 const ClipResolver& clips, std::string* error) {
    // The depth check works on the raw text, so it can refuse a document before a tree is built
    // from it.
    if (JsonNestsDeeper(text)) {
        Fail(error, JsonDepthWhy());
        return nullptr;
    }
    // The last argument turns exceptions off; bad syntax gives a discarded value, tested next.
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        Fail(error, "not a JSON object");
        return nullptr;
    }
    auto c = std::make_shared<AnimatorController>();
    c->name = assetName;
    // "parameters" may be left out. Transitions can then use exit times alone, as no condition
    // would find its parameter.
    if (doc.contains("parameters") && !ParseParameters(*c, doc["parameters"], error)) return nullptr;
    if (!doc.contains("layers") || !doc["layers"].is_array() || doc["layers"].empty()) {
        Fail(error, "no layers");
        return nullptr;
    }
    for (size_t i = 0; i < doc["layers"].size(); ++i)
        if (!ParseLayer(*c, doc["layers"][i], i, clips, error)) return nullptr;
    return c;
}

}  // namespace ps
