// The shipped models and controllers: every patient template has what the patient code relies
// on, every controller drives its model, the hand reaches the point in time, and broken files
// are reported once and left out.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorOverrideController.h"
#include "platform/anim/ControllerLibrary.h"
#include "platform/anim/ModelLibrary.h"
#include "platform/nav/NavAgent.h"
#include "platform/physics/CapsuleCollider.h"
#include "support/SceneTest.h"
#include "patient/PatientTemplate.h"

namespace ps {
namespace {

// Each name serves as a model name and, with "_Controller" added, as a controller name, so a new
// entry needs both.
const std::vector<std::string> kPatients = {"ChubbyMan", "Grandma", "Kid", "OldMan", "TallWoman"};
// The 17 joints a patient's skin is bound to. Their number matters as well as their names, because
// the bone count is compared with the size of this list.
const std::vector<std::string> kJoints = {"Hips", "Spine", "Chest", "Neck", "Head", "L_UpperArm", "L_LowerArm",
                                          "L_Hand", "R_UpperArm", "R_LowerArm", "R_Hand", "L_UpperLeg",
                                          "L_LowerLeg", "L_Foot", "R_UpperLeg", "R_LowerLeg", "R_Foot"};

// Searches depth first, testing a node before its children, so the starting node itself can match
// and the first of several equal names wins. Returns null when no node matches.
Transform* FindDeep(Transform& t, const std::string& name) {
    if (t.gameObject()->name == name) return &t;
    for (Transform* c : t.Children())
        if (Transform* f = FindDeep(*c, name)) return f;
    return nullptr;
}

// Hangs a chain of `length` new nodes under the scene's root (its last node `length` levels
// down), or, with `loop`, a chain whose last node leads back to its first.
void Chain(nlohmann::json& j, int length, bool loop) {
    // Taken before anything is added, so the new nodes get the indices first to first + length - 1
    // and can name each other before they exist.
    const int first = static_cast<int>(j["nodes"].size());
    // Only the open chain is hung under the scene. A looped one stays unreachable from the scene's
    // root, so finding it takes a check that looks at more than the scene's own tree.
    if (!loop) j["nodes"][j["scenes"][0]["nodes"][0].get<int>()]["children"].push_back(first);
    for (int i = 0; i < length; ++i) {
        nlohmann::json node = {{"name", "Link" + std::to_string(i)}};
        // The braces make a one-element array. With first = 10 and length = 3 the links are 10 to
        // 11, 11 to 12 and 12 back to 10.
        node["children"] = {i + 1 < length ? first + i + 1 : first};
        // The line above has already pointed the last node back at the first, so an open chain
        // must drop that link or it would be a cycle.
        if (i + 1 == length && !loop) node.erase("children");
        j["nodes"].push_back(node);
    }
}

// Gives each test a scene of its own and empties both libraries afterwards, so a model or a
// failure remembered from one test's data folder does not answer for the next.
class ModelLibraryTest : public test::SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        SceneManager::CreateScene("T");
    }
    void TearDown() override {
        // Mirrors the set-up order: what was loaded goes while the base fixture is still up, and
        // the base is torn down last.
        ModelLibrary::Clear();
        ControllerLibrary::Clear();
        SceneTest::TearDown();
    }

    // A live copy of a model's template, playing `controller`.
    SceneObject* Spawn(const std::string& model, const std::string& controller) {
        SceneObject* tpl = BuildPatientTemplate(model);
        // EXPECT rather than ASSERT, because an ASSERT returns without a value and so cannot be
        // used in a function that returns a pointer. Callers check for null themselves.
        EXPECT_TRUE(tpl) << model;
        if (!tpl) return nullptr;
        SceneObject* obj = SceneObject::Instantiate(*tpl);
        // The controller goes on the copy's Animator, not the template's. If it cannot be loaded
        // the test fails, but the object is still returned.
        obj->GetComponent<Animator>()->runtimeController = ControllerLibrary::Load(controller);
        EXPECT_TRUE(obj->GetComponent<Animator>()->runtimeController) << controller;
        return obj;
    }

    // The shipped hand model's glTF, to spoil or change copies of.
    static nlohmann::json HandJson() {
        // The path depends on the current data folder, so tests that switch folders must call this
        // before SetDataFolder. A file that cannot be opened gives empty text, on which parse
        // throws.
        std::ifstream in(Resources::PathOf("Models/Hand.gltf"));
        std::stringstream ss;
        ss << in.rdbuf();
        return nlohmann::json::parse(ss.str());
    }
};

// Takes each patient through the template first and the loaded model second: components and
// skeleton are checked on the one, clips and their events on the other.
TEST_F(ModelLibraryTest, EveryPatientTemplateCarriesWhatThePatientCodeUses) {
    for (const std::string& name : kPatients) {
        SCOPED_TRACE(name);
        SceneObject* tpl = BuildPatientTemplate(name);
        // A failed ASSERT ends the whole test, not just this turn of the loop, so later patients
        // go unchecked until this one builds.
        ASSERT_TRUE(tpl);
        EXPECT_EQ(tpl->name, name);
        EXPECT_FALSE(tpl->ActiveSelf());
        EXPECT_EQ(tpl->tag, "Player");
        EXPECT_TRUE(tpl->GetComponent<Animator>());
        EXPECT_TRUE(tpl->GetComponent<NavAgent>());
        auto* capsule = tpl->GetComponent<CapsuleCollider>();
        ASSERT_TRUE(capsule);
        EXPECT_GT(capsule->height, 1.0f);
        EXPECT_LT(capsule->height, 2.0f);
        // A capsule 1.6 high must have its centre near 0.8, which puts its lower end at height 0,
        // within 0.05.
        EXPECT_NEAR(capsule->center.y, capsule->height / 2, 0.05f);  // feet on the root

        auto skinned = tpl->GetComponentsInChildren<SkinnedMeshRenderer>(true);
        ASSERT_EQ(skinned.size(), 1u);
        // An exact match: an extra bone in the skin fails here just as a missing one does.
        EXPECT_EQ(skinned[0]->bones.size(), kJoints.size());
        // A bone entry is a reference that can be empty, so the count alone does not show that
        // each one leads to a node.
        for (const auto& b : skinned[0]->bones) EXPECT_TRUE(b.Get());
        EXPECT_LT(skinned[0]->SkinnedMesh()->TriangleCount(), 6000u);
        for (const std::string& j : kJoints) EXPECT_TRUE(FindDeep(tpl->transform(), j)) << j;
        for (const char* spot : {"Spot_Head", "Spot_Belly", "Spot_Hand_R", "Spot_Knee_L"})
            EXPECT_TRUE(FindDeep(tpl->transform(), spot)) << spot;

        auto model = ModelLibrary::Load(name);
        for (const char* clip : {"walk_in", "stop", "idle_loop", "sick", "win", "pain", "walk_out", "sick4edit"})
            EXPECT_TRUE(model->Clip(clip)) << clip;
        for (const char* walk : {"walk_in", "walk_out"}) {
            const auto& events = model->Clip(walk)->events;
            ASSERT_EQ(events.size(), 2u) << walk;
            for (const AnimationEvent& e : events) {
                EXPECT_EQ(e.method, "OnStep");
                EXPECT_GT(e.floatParameter, 0.3f);
                EXPECT_LT(e.floatParameter, 2.0f);
            }
        }
    }
}

// Checks the base controller's layers and parameters first, then that each patient's override
// swaps every base clip for the clip of the same name in that patient's model.
TEST_F(ModelLibraryTest, EachPatientControllerOverridesTheBaseWithItsModelsClips) {
    // The cast gives null both when nothing was loaded and when the controller is of another kind,
    // so one ASSERT covers both.
    auto base = std::dynamic_pointer_cast<const AnimatorController>(ControllerLibrary::Load("Patient_Base"));
    ASSERT_TRUE(base);
    // The sick state plays on layer 1, so a base with a single layer is not enough.
    ASSERT_GE(base->layers.size(), 2u);
    for (const char* trigger : {"walk_enter", "walk_stop", "stop_walk", "idle_loop", "walk_out", "reaction"}) {
        const int i = base->ParameterIndex(trigger);
        ASSERT_GE(i, 0) << trigger;
        EXPECT_EQ(base->parameters[size_t(i)].type, ParameterType::Trigger) << trigger;
    }
    // These are Bools because they must hold their value until code changes it, whereas a Trigger
    // is used up when it is taken.
    for (const char* flag : {"walk_out_force", "win", "sick4edit"}) {
        const int i = base->ParameterIndex(flag);
        ASSERT_GE(i, 0) << flag;
        EXPECT_EQ(base->parameters[size_t(i)].type, ParameterType::Bool) << flag;
    }
    for (const std::string& name : kPatients) {
        SCOPED_TRACE(name);
        auto over = std::dynamic_pointer_cast<const AnimatorOverrideController>(ControllerLibrary::Load(name + "_Controller"));
        ASSERT_TRUE(over);
        EXPECT_EQ(over->name, name + "_Controller");
        // Compares addresses, not contents: the override must share the very base object the
        // library hands out. The clip lookups below depend on it, since they pass the base's own
        // clips as keys.
        EXPECT_EQ(&over->BaseController(), base.get());
        auto model = ModelLibrary::Load(name);
        for (const AnimatorLayer& layer : base->layers)
            for (const AnimatorState& st : layer.states) {
                // A state may have no clip, and then there is nothing to override.
                if (!st.clip) continue;
                EXPECT_EQ(over->ClipFor(st.clip), model->Clip(st.clip->name)) << st.name;
            }
    }
}

// Drives one patient through idle, walking in, stopping, winning and walking out. Each parameter
// is set before a Step, since the state is only expected to change when the animator is updated.
TEST_F(ModelLibraryTest, APatientGoesThroughItsStagesStatesOnTheOverviewsParameters) {
    SceneObject* kid = Spawn("Kid", "Kid_Controller");
    ASSERT_TRUE(kid);
    auto* an = kid->GetComponent<Animator>();
    // One update with no parameter set brings the animator into its starting state.
    Step();
    EXPECT_EQ(an->GetCurrentStateName(0), "idle_loop");
    an->SetTrigger("walk_enter");
    Step();
    EXPECT_EQ(an->GetCurrentStateName(0), "walk_in");
    EXPECT_FLOAT_EQ(an->GetCurrentStateLength(0), 0.8f);
    RunFor(1.0);
    an->SetTrigger("walk_stop");
    Step();
    EXPECT_EQ(an->GetCurrentStateName(0), "stop");
    // No trigger is set here: stop has to run out and lead back to idle_loop by itself within 0.6
    // seconds.
    RunFor(0.6);
    EXPECT_EQ(an->GetCurrentStateName(0), "idle_loop");

    // The flag is set before the trigger so that both are seen in the same update: reaction starts
    // the change and win picks which reaction is played.
    an->SetBool("win", true);
    an->SetTrigger("reaction");
    Step();
    EXPECT_EQ(an->GetCurrentStateName(0), "win");
    EXPECT_FLOAT_EQ(an->GetCurrentStateLength(0), 2.0f);
    // Longer than the 2.0 seconds of the win clip, so it has ended by the time idle_loop is
    // triggered.
    RunFor(2.5);
    an->SetTrigger("idle_loop");
    Step();
    EXPECT_EQ(an->GetCurrentStateName(0), "idle_loop");
    EXPECT_FALSE(an->GetTrigger("idle_loop"));  // taken even though it was already idling

    an->SetTrigger("walk_out");
    // Trigger and flag are set together. The trigger must still be used up, and the flag, which
    // stays on, must not push the patient out of walk_out during the next second.
    an->SetBool("walk_out_force", true);
    Step();
    EXPECT_EQ(an->GetCurrentStateName(0), "walk_out");
    EXPECT_FALSE(an->GetTrigger("walk_out"));
    RunFor(1.0);
    EXPECT_EQ(an->GetCurrentStateName(0), "walk_out");
}

// Compares joint rotations just before and just after layer 1 gets full weight, to show that it
// changes the chest and leaves the legs to the walk on layer 0.
TEST_F(ModelLibraryTest, TheSickLayerBendsTheUpperBodyAndAWinRelievesIt) {
    SceneObject* kid = Spawn("Grandma", "Grandma_Controller");
    ASSERT_TRUE(kid);
    auto* an = kid->GetComponent<Animator>();
    Transform* chest = FindDeep(kid->transform(), "Chest");
    Transform* leg = FindDeep(kid->transform(), "L_UpperLeg");
    an->SetTrigger("walk_enter");
    RunFor(0.5);
    // Copied by value, because the transforms go on changing with the next update.
    const Quat plainChest = chest->LocalRotation(), plainLeg = leg->LocalRotation();
    an->SetLayerWeight(1, 1.0f);
    Step();
    // The absolute dot product of two unit quaternions is 1 for equal rotations, and the sign is
    // dropped because q and -q are the same rotation. Below 0.9999 means the chest turned by more
    // than about 1.6 degrees. The leg's bound of 0.99 allows about 16 degrees, room for one step
    // of walking.
    EXPECT_LT(std::abs(glm::dot(chest->LocalRotation(), plainChest)), 0.9999f);  // hunched
    EXPECT_GT(std::abs(glm::dot(leg->LocalRotation(), plainLeg)), 0.99f);        // legs still walk
    EXPECT_EQ(an->GetCurrentStateName(1), "sick");
    // Only the flag is set, with no reaction trigger: layer 1 must react to win on its own.
    an->SetBool("win", true);
    Step();
    EXPECT_EQ(an->GetCurrentStateName(1), "well");
}

// Runs the hand through rest, strike and return for both outcomes. A failed move has to reach the
// point just as exactly as a good one.
TEST_F(ModelLibraryTest, TheHandsNeedleReachesThePointWithinTheImpactTime) {
    for (const char* trigger : {"move", "move_fail"}) {
        SCOPED_TRACE(trigger);
        SceneObject* tpl = ModelLibrary::BuildTemplate("Hand");
        ASSERT_TRUE(tpl);
        EXPECT_FALSE(tpl->GetComponent<NavAgent>());
        SceneObject* point = SceneObject::Create("NeedlePoint");
        // Off the origin on every axis, so a tip that ignored its parent and ended at the world's
        // origin would miss.
        point->transform().SetPosition({1.5f, 2.0f, 0.5f});
        // The hand is made a child of the point, so its animation plays relative to the point,
        // wherever that is placed.
        SceneObject* hand = SceneObject::Instantiate(*tpl, &point->transform());
        auto* an = hand->GetComponent<Animator>();
        an->runtimeController = ControllerLibrary::Load("Hand_Controller");
        Transform* tip = FindDeep(hand->transform(), "NeedleTip");
        ASSERT_TRUE(tip);
        RunFor(0.5);
        EXPECT_GT(glm::length(tip->Position() - point->transform().Position()), 3.0f);  // resting away
        an->SetTrigger(trigger);
        RunFor(1.2);
        EXPECT_LT(glm::length(tip->Position() - point->transform().Position()), 1e-3f);
        an->SetTrigger("out");
        RunFor(1.0);
        EXPECT_EQ(an->GetCurrentStateName(0), "idle");
        EXPECT_GT(glm::length(tip->Position() - point->transform().Position()), 3.0f);
    }
}

// Asks for the same absent model through three entry points and expects a single line, so the
// failure must be remembered across them. The clip and name errors have messages of their own.
TEST_F(ModelLibraryTest, AMissingModelIsReportedOnceAndBuildsNothing) {
    EXPECT_FALSE(ModelLibrary::BuildTemplate("Nobody"));
    EXPECT_FALSE(ModelLibrary::Load("Nobody"));
    EXPECT_FALSE(ModelLibrary::LoadClip("Nobody/walk_in"));
    EXPECT_EQ(LoggedCount("ModelLibrary: Models/Nobody.gltf is missing"), 1);
    EXPECT_FALSE(ModelLibrary::LoadClip("Kid/fly"));
    EXPECT_TRUE(Logged("ModelLibrary: Models/Kid.gltf has no clip 'fly'"));
    EXPECT_FALSE(ModelLibrary::Load("../Kid"));
    EXPECT_TRUE(Logged("ModelLibrary: '../Kid' is not a model name"));
}

// Whether a model's meshes are single-sided is its materials' say, as glTF has it.
TEST_F(ModelLibraryTest, MaterialsSayWhichMeshesAreDoubleSided) {
    const nlohmann::json good = HandJson();
    // The process id keeps test runs going on at the same time out of each other's folder.
    const std::string dir = ::testing::TempDir() + "pinsmith_sides_" + std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(dir);
    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> change;
        bool doubleSided;
    };
    const Case cases[] = {
        {"AsShipped", [](nlohmann::json&) {}, false},
        {"DoubleSidedMaterial", [](nlohmann::json& j) { j["materials"][0]["doubleSided"] = true; }, true},
        {"NoMaterial", [](nlohmann::json& j) {
             // With no material the glTF default applies, which is single-sided.
             for (auto& m : j["meshes"])
                 for (auto& p : m["primitives"]) p.erase("material");
         }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case changes a fresh copy, so changes do not add up from one case to the next.
        nlohmann::json j = good;
        c.change(j);
        const std::string path = dir + c.name + ".gltf";
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before it is loaded.
        std::ofstream(path) << j.dump();
        const auto model = ModelLibrary::LoadFile(path, c.name);
        ASSERT_TRUE(model);
        // Without this the loop below would pass on a model with no meshes.
        ASSERT_FALSE(model->meshes.empty());
        for (const auto& mesh : model->meshes) EXPECT_EQ(mesh->doubleSided, c.doubleSided) << mesh->name;
    }
    std::filesystem::remove_all(dir);
}

// Broken copies of the hand model in a data folder of their own.
TEST_F(ModelLibraryTest, BrokenModelFilesAreReportedOnceNamingTheFile) {
    // Read while the data folder is still the shipped one; further down it is switched to the
    // folder of broken copies.
    const nlohmann::json good = HandJson();

    const std::string dir = ::testing::TempDir() + "pinsmith_models_" + std::to_string(::getpid()) + "/";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "Models");
    // An empty reason means that only the start of the line and the number of reports are checked,
    // not the wording.
    struct Case {
        std::string name;
        std::function<void(nlohmann::json&)> spoil;
        std::string why;
    };
    // The indices follow the layout of the shipped hand file, for example node 1 being 'HandRig'
    // and accessor 3 holding triangle indices. Reordering that file means revising these cases.
    const std::vector<Case> cases = {
        {"BadChild", [](nlohmann::json& j) { j["nodes"][1]["children"] = {99}; }, "node 'HandRig' has a bad child"},
        {"Cycle", [](nlohmann::json& j) { j["nodes"][3]["children"] = {1}; }, "node 1 has two parents"},
        {"BadMesh", [](nlohmann::json& j) { j["nodes"][2]["mesh"] = 7; }, ""},
        {"ShortBuffer", [](nlohmann::json& j) { j["bufferViews"][0]["byteOffset"] = 40000; }, ""},
        {"BadKeys", [](nlohmann::json& j) { j["animations"][0]["samplers"][0]["output"] = j["animations"][0]["samplers"][0]["input"]; }, ""},
        {"ColourPastAccessors", [](nlohmann::json& j) { j["meshes"][0]["primitives"][0]["attributes"]["COLOR_0"] = 99; },
         "mesh 'HandNeedle': colour accessor 99 is missing"},
        {"NormalPastAccessors", [](nlohmann::json& j) { j["meshes"][0]["primitives"][0]["attributes"]["NORMAL"] = 99; },
         "accessor 99 is missing"},
        // 12 * 2^62 wraps to 0: a size check done in plain arithmetic lets this count through.
        {"WrappingCount", [](nlohmann::json& j) { j["accessors"][0]["count"] = (uint64_t(1) << 62) + 1; }, "accessor 0 runs past its buffer"},
        {"WrappingIndexCount", [](nlohmann::json& j) { j["accessors"][3]["count"] = (uint64_t(1) << 63) + 1; }, "accessor 3 runs past its buffer"},
        {"HugeOffset", [](nlohmann::json& j) { j["accessors"][1]["byteOffset"] = UINT64_MAX - 8; }, ""},
        {"UnsignedIntIndexPastBuffer", [](nlohmann::json& j) {
             // 5125 is glTF's unsigned int, 4 bytes wide. 4 * (2^62 + 1) is 2^64 + 4, which wraps
             // to 4 in 64 bits and would look like a tiny accessor.
             j["accessors"][3]["componentType"] = 5125;
             j["accessors"][3]["count"] = (uint64_t(1) << 62) + 1;
         }, "accessor 3 runs past its buffer"},
        {"SignedIndices", [](nlohmann::json& j) { j["accessors"][3]["componentType"] = 5122; }, "index accessor 3 is not of unsigned integers"},
        // Hierarchies deep enough to exhaust the stack of anything that walks them, or its time.
        {"Chain129", [](nlohmann::json& j) { Chain(j, 129, false); }, "the node tree is deeper than 128 levels"},
        {"Chain100000", [](nlohmann::json& j) { Chain(j, 100000, false); }, "the node tree is deeper than 128 levels"},
        {"LongCycle", [](nlohmann::json& j) { Chain(j, 300, true); }, "the node tree has a cycle"},
        // The parser is never handed nesting this deep.
        {"DeepJson", [](nlohmann::json& j) { j["extras"] = "DEEP"; }, "JSON nests deeper than 64 levels"},
    };
    for (const Case& c : cases) {
        nlohmann::json j = good;
        c.spoil(j);
        std::string text = j.dump();
        // The nesting is put into the finished text, so the test need not build such a deep JSON
        // value itself. The 6 characters replaced are DEEP and its two quotes, leaving 20000
        // arrays one inside another.
        if (const size_t at = text.find("\"DEEP\""); at != std::string::npos)
            text.replace(at, 6, std::string(20000, '[') + std::string(20000, ']'));
        std::ofstream(dir + "Models/" + c.name + ".gltf") << text;
    }
    // At the cap the model loads.
    nlohmann::json deepest = good;
    // One link fewer than Chain129, so the two together pin down the limit exactly.
    Chain(deepest, 128, false);
    std::ofstream(dir + "Models/Chain128.gltf") << deepest.dump();
    std::ofstream(dir + "Models/NotJson.gltf") << "{ this is not";
    std::ofstream(dir + "Models/Hand.gltf") << good.dump();
    // The time is a string and there is no method, so the event cannot be used.
    std::ofstream(dir + "Models/Hand.events.json") << R"({"move": [{"time": "soon"}]})";
    Resources::SetDataFolder(dir);
    // Forgets earlier results, so that Hand is read from the new folder and not answered from
    // memory.
    ModelLibrary::Clear();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ModelLibrary::Load(c.name));
        // The second request must fail from memory: reading the file again would add a second line
        // and break the count below.
        EXPECT_FALSE(ModelLibrary::Load(c.name));
        const std::string prefix = "ModelLibrary: Models/" + c.name + ".gltf is malformed (";
        int n = 0;
        for (const std::string& line : Log::Captured()) {
            // rfind with position 0 can only match at the very start, so this skips lines that do
            // not begin with the prefix.
            if (line.rfind(prefix, 0) != 0) continue;
            ++n;
            if (!c.why.empty()) {
                EXPECT_EQ(line, prefix + c.why + ")");
            }
        }
        EXPECT_EQ(n, 1);
    }
    EXPECT_FALSE(ModelLibrary::Load("NotJson"));
    EXPECT_TRUE(ModelLibrary::Load("Chain128"));
    // A broken sidecar costs the events, not the model.
    auto hand = ModelLibrary::Load("Hand");
    ASSERT_TRUE(hand);
    // The clip itself must still be there; only its list of events is empty.
    EXPECT_TRUE(hand->Clip("move")->events.empty());
    EXPECT_TRUE(Logged("ModelLibrary: Models/Hand.events.json is malformed (an event of 'move' lacks a time or a method); its clips have no events"));
    std::filesystem::remove_all(dir);
}

// The browser's warm-up loads a model in two calls: it ends as Load would, with the same
// cached model or the same one line, and Load then neither parses nor reports it again.
TEST_F(ModelLibraryTest, AStagedLoadEndsAsLoadWould) {
    // Both hand copies are read before the data folder is switched, because HandJson reads from
    // the current one.
    nlohmann::json badChild = HandJson();
    badChild["nodes"][1]["children"] = {99};
    const std::string dir = ::testing::TempDir() + "pinsmith_staged_" + std::to_string(::getpid()) + "/";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "Models");
    std::ofstream(dir + "Models/Hand.gltf") << HandJson().dump();
    std::ofstream(dir + "Models/Hand.events.json") << R"({"move": [{"time": 0.5, "method": "Poke"}]})";
    std::ofstream(dir + "Models/BadChild.gltf") << badChild.dump();
    std::ofstream(dir + "Models/NotJson.gltf") << "{ this is not";
    Resources::SetDataFolder(dir);
    ModelLibrary::Clear();
    struct Case {
        const char* name;
        int calls;         // Step calls that were true, plus the last
        bool loads;
        const char* line;  // the one line reported, if any
    };
    // Hand and BadChild are readable JSON and so reach the second call, where BadChild fails. The
    // other three are finished in the first. NotJson has no line to compare, but its single report
    // is still counted.
    const Case cases[] = {
        {"Hand", 2, true, nullptr},
        {"BadChild", 2, false, "ModelLibrary: Models/BadChild.gltf is malformed (node 'HandRig' has a bad child)"},
        {"NotJson", 1, false, nullptr},
        {"Nobody", 1, false, "ModelLibrary: Models/Nobody.gltf is missing"},
        {"../Hand", 1, false, "ModelLibrary: '../Hand' is not a model name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Captured lines pile up over the cases, so each case counts only those added after this
        // point.
        const size_t before = Log::Captured().size();
        ModelLibrary::StagedLoad staged(c.name);
        // Starts at 1 to count the last call, the one that returns false. For Hand, Step gives
        // true and then false, which makes 2.
        int calls = 1;
        while (staged.Step()) ++calls;
        EXPECT_FALSE(staged.Step()) << "done stays done";
        EXPECT_EQ(calls, c.calls);
        const size_t lines = Log::Captured().size() - before;
        // Building a std::string makes this compare the text rather than two pointers.
        EXPECT_EQ(lines, c.name == std::string("Hand") ? 0u : 1u);
        if (c.line) {
            EXPECT_EQ(LoggedCount(c.line), 1);
        }
        const auto first = ModelLibrary::Load(c.name);
        EXPECT_EQ(first != nullptr, c.loads);
        // For the failing names both sides are null, so the line count below is what shows that
        // the failure was remembered.
        EXPECT_EQ(ModelLibrary::Load(c.name), first) << "cached: the same model";
        EXPECT_EQ(Log::Captured().size() - before, lines) << "nothing reported twice";
    }
    auto hand = ModelLibrary::Load("Hand");
    ASSERT_TRUE(hand);
    // The shipped sidecar is not in this folder, so the one event must be Poke, read during the
    // staged load.
    ASSERT_EQ(hand->Clip("move")->events.size(), 1u) << "the sidecar's events are attached";
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace ps
