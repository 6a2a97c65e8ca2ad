// The generated patients, hand and sounds: what the loaders and the scenes rely on. Models are
// read through the game's own loader, so these check what the game sees.
// Regenerate with scripts/gen_models.py and scripts/gen_sounds.py when these fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/Math.h"
#include "platform/anim/ModelLibrary.h"
#include "support/Winding.h"

namespace ps {
namespace {

// Both folders end in a slash because callers append a bare file name and its extension.
const std::string kModels = std::string(PINSMITH_SOURCE_ASSETS) + "/Models/";
const std::string kSounds = std::string(PINSMITH_SOURCE_ASSETS) + "/Sounds/";

// The skin must list exactly these 17 names. They are compared as sets, so their order here is
// free, and a spot's parent must be one of them too.
const std::vector<std::string> kJoints = {
    "Hips",       "Spine",      "Chest",      "Neck",       "Head",       "L_UpperArm", "L_LowerArm", "L_Hand",     "R_UpperArm",
    "R_LowerArm", "R_Hand",     "L_UpperLeg", "L_LowerLeg", "L_Foot",     "R_UpperLeg", "R_LowerLeg", "R_Foot"};
const std::vector<std::string> kSpots = {"Spot_Head",   "Spot_Neck",  "Spot_Shoulder_L", "Spot_Shoulder_R", "Spot_Back",
                                         "Spot_Belly",  "Spot_Hand_R", "Spot_Knee_L",    "Spot_Knee_R"};
const std::vector<std::string> kPatientClips = {"walk_in", "stop", "idle_loop", "sick", "win", "pain", "walk_out", "sick4edit"};
// Hips belongs here because it is the root of the skeleton: a channel on it would carry the legs
// along.
const std::set<std::string> kLegJoints = {"Hips", "L_UpperLeg", "L_LowerLeg", "L_Foot", "R_UpperLeg", "R_LowerLeg", "R_Foot"};
// Limits the sum over the mesh nodes of one patient, spots included, not each mesh by itself.
constexpr int kMaxTrianglesPerModel = 6000;

// A file that cannot be opened gives an empty string, which ReadWav then reports as not being a
// RIFF/WAVE file.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A model read by the game's own loader (importer and clip events), with the look-ups the checks need.
struct Model {
    // Null when loading failed. The look-ups below use it unchecked, so the fixtures assert it in
    // SetUp before a test body runs.
    std::shared_ptr<const ModelAsset> asset;

    explicit Model(const std::string& name) : asset(ModelLibrary::LoadFile(kModels + name + ".gltf", name)) {}

    // Gives the index of the first node with this name, or -1. Callers must rule out -1 before
    // indexing, since size_t(-1) is a huge number.
    int NodeByName(const std::string& name) const {
        for (size_t i = 0; i < asset->nodes.size(); ++i)
            if (asset->nodes[i].name == name) return static_cast<int>(i);
        return -1;
    }
    // A root gives an empty name, which is not in kJoints, so a spot without a parent fails the
    // bone check.
    std::string ParentName(int node) const {
        const int p = asset->nodes[size_t(node)].parent;
        return p < 0 ? "" : asset->nodes[size_t(p)].name;
    }
};

// The result points into the clip's own channel list, so the clip must outlive it. Null means that
// nothing drives this property of the target.
const AnimationChannel* FindChannel(const AnimationClip& clip, const std::string& target, ChannelPath path) {
    for (const auto& ch : clip.channels)
        if (ch.target == target && ch.path == path) return &ch;
    return nullptr;
}

// Every clip: keys strictly in time order, one value per key, targets that exist, unit rotations.
void ExpectClipWellFormed(const Model& m, const AnimationClip& clip) {
    for (const auto& ch : clip.channels) {
        EXPECT_GE(m.NodeByName(ch.target), 0) << clip.name << ": channel targets " << ch.target;
        // A failed ASSERT leaves only this function: the calling test carries on with its next
        // check.
        ASSERT_FALSE(ch.times.empty()) << clip.name;
        // A glTF cubic spline key stores an in-tangent, a value and an out-tangent, so 4 keys need
        // 12 entries.
        const size_t perKey = ch.interpolation == Interpolation::CubicSpline ? 3 : 1;
        EXPECT_EQ(ch.values.size(), ch.times.size() * perKey) << clip.name << ": one value per key";
        // is_sorted accepts equal neighbours, so adjacent_find has to catch them: times 0, 0.5,
        // 0.5 pass the first check and fail the second.
        EXPECT_TRUE(std::is_sorted(ch.times.begin(), ch.times.end()) &&
                    std::adjacent_find(ch.times.begin(), ch.times.end()) == ch.times.end())
            << clip.name << ": key times must rise";
        for (const Vec4& v : ch.values) EXPECT_TRUE(IsFinite(Vec3(v)) && std::isfinite(v.w)) << clip.name;
        if (ch.path != ChannelPath::Rotation) continue;
        for (const Vec4& q : ch.values) EXPECT_NEAR(glm::length(q), 1.0f, 1e-3f) << clip.name << ": rotation keys are unit quaternions";
    }
}

// ---------------------------------------------------------------------------
// Patients

struct PatientCase {
    std::string name;
    double minHeight, maxHeight;  // metres, top of the head
};

// GoogleTest finds this by the argument's type and prints the patient's name in messages instead
// of the raw bytes of the struct.
void PrintTo(const PatientCase& c, std::ostream* os) { *os << c.name; }

// Each test below runs once per patient in the list at the end of this section, with the model
// loaded anew for each run.
class PatientModelTest : public ::testing::TestWithParam<PatientCase> {
protected:
    void SetUp() override {
        model_ = std::make_unique<Model>(GetParam().name);
        // A fatal failure in SetUp keeps the test body from running, so A() is not reached with a
        // null asset.
        ASSERT_TRUE(model_->asset) << GetParam().name << " does not load (see the log line)";
    }
    const Model& M() const { return *model_; }
    const ModelAsset& A() const { return *model_->asset; }

private:
    std::unique_ptr<Model> model_;
};

TEST_P(PatientModelTest, SkinnedBodyAndSkeletonAreTheSceneRootsAndSkinCoversTheSkeleton) {
    // glTF ignores the parents of a skinned mesh: it stands at the root, beside the skeleton.
    std::vector<std::string> roots;
    // Compared as a vector, so the order counts as well: Body first, then Hips.
    for (int n : A().roots) roots.push_back(A().nodes[size_t(n)].name);
    EXPECT_EQ(roots, (std::vector<std::string>{"Body", "Hips"}));
    const int body = M().NodeByName("Body");
    ASSERT_GE(body, 0);
    EXPECT_EQ(A().nodes[size_t(body)].parent, -1);

    ASSERT_EQ(A().skinJoints.size(), 1u);
    int skinnedNodes = 0;
    // Each node that has both a mesh and a skin adds 1. Spots have a mesh but no skin and add 0.
    for (const auto& n : A().nodes) skinnedNodes += n.mesh >= 0 && n.skin >= 0;
    EXPECT_EQ(skinnedNodes, 1);
    const auto skin = A().SkinFor(A().nodes[size_t(body)].mesh, A().nodes[size_t(body)].skin);
    ASSERT_TRUE(skin) << "Body is not skinned";
    // Sets ignore order but also hide repeats: a skin with Hips twice would have 18 entries and
    // still match. The size check that follows catches that.
    EXPECT_EQ(std::set<std::string>(skin->jointNames.begin(), skin->jointNames.end()),
              std::set<std::string>(kJoints.begin(), kJoints.end()));
    EXPECT_EQ(skin->jointNames.size(), kJoints.size()) << "a joint listed twice";
    EXPECT_EQ(skin->inverseBind.size(), skin->jointNames.size());
}

TEST_P(PatientModelTest, EverySpotIsASmallUnskinnedMeshOnABone) {
    const std::set<std::string> joints(kJoints.begin(), kJoints.end());
    for (const auto& spot : kSpots) {
        const int n = M().NodeByName(spot);
        ASSERT_GE(n, 0) << spot << " missing";
        const ModelNode& node = A().nodes[size_t(n)];
        EXPECT_GE(node.mesh, 0) << spot;
        EXPECT_LT(node.skin, 0) << spot << " must not be skinned: it is posed by the stage";
        // Hanging from a bone makes the spot follow the body as the clips move it.
        EXPECT_TRUE(joints.count(M().ParentName(n))) << spot << " hangs from a non-bone";
        // Hidden until a stage poses it.
        for (int c = 0; c < 3; ++c) EXPECT_LT(node.scale[c], 0.1f) << spot;
    }
}

TEST_P(PatientModelTest, MeshIndicesWeightsAndBoundsAreSound) {
    size_t triangles = 0;
    // Both start far outside any body height, so the first skinned vertex replaces them. A model
    // without one would keep them and fail the height checks.
    float minY = 1e9f, maxY = -1e9f;
    for (const ModelNode& node : A().nodes) {
        if (node.mesh < 0) continue;
        const Mesh& mesh = *A().meshes[size_t(node.mesh)];
        const size_t vertices = mesh.positions.size();
        ASSERT_GT(vertices, 0u) << node.name;
        ASSERT_EQ(mesh.normals.size(), vertices) << node.name << ": every vertex has a normal";
        ASSERT_EQ(mesh.colors.size(), vertices) << node.name << ": every vertex has a colour";
        // ASSERT stops at the first bad normal, where EXPECT could print a line for every vertex.
        for (const Vec3& n : mesh.normals) ASSERT_NEAR(glm::length(n), 1.0f, 1e-3f) << node.name << ": normals are unit length";
        EXPECT_EQ(mesh.indices.size() % 3, 0u);
        triangles += mesh.TriangleCount();
        EXPECT_TRUE(std::all_of(mesh.indices.begin(), mesh.indices.end(), [&](uint32_t i) { return i < vertices; }))
            << "index past the vertex count";
        // Unskinned meshes such as the spots are done here. Their positions are relative to their
        // own node, so they must not count towards the body's height below.
        if (node.skin < 0) continue;
        const auto skin = A().SkinFor(node.mesh, node.skin);
        ASSERT_TRUE(skin) << node.name;
        ASSERT_EQ(skin->joints.size(), vertices);
        ASSERT_EQ(skin->weights.size(), vertices);
        for (size_t v = 0; v < vertices; ++v) {
            const Vec4& w = skin->weights[v];
            for (int k = 0; k < 4; ++k) {
                // A vertex has four joint slots. One with weight 0 does not move it, so its joint
                // index is not checked.
                if (w[k] > 0) {
                    ASSERT_LT(skin->joints[v][k], skin->jointNames.size()) << "vertex " << v;
                }
            }
            // The loader rescales weights to sum to 1; none may be left with nothing (the
            // validator test checks the file's own sums).
            ASSERT_NEAR(w.x + w.y + w.z + w.w, 1.0f, 1e-3f) << "vertex " << v << " has no weight";
            minY = std::min(minY, mesh.positions[v].y);
            maxY = std::max(maxY, mesh.positions[v].y);
        }
    }
    EXPECT_LE(triangles, static_cast<size_t>(kMaxTrianglesPerModel));
    EXPECT_NEAR(minY, 0.0f, 0.01f) << "feet stand on y = 0";
    EXPECT_GE(maxY, GetParam().minHeight);
    EXPECT_LE(maxY, GetParam().maxHeight);
}

// glTF materials are single-sided by default, so the renderer skips these meshes' back faces:
// every face must wind towards its normals, and every surface be closed (open shells such as
// hair carry an inner side), or the body shows holes.
void ExpectFrontsOutward(const ModelAsset& a) {
    for (const ModelNode& node : a.nodes) {
        if (node.mesh < 0) continue;
        const Mesh& mesh = *a.meshes[size_t(node.mesh)];
        EXPECT_FALSE(mesh.doubleSided) << node.name;
        EXPECT_EQ(test::FacesAgainstTheirNormals(mesh), 0) << node.name;
        EXPECT_EQ(test::OpenEdges(mesh), 0) << node.name;
    }
}

TEST_P(PatientModelTest, SingleSidedMeshesFaceOutward) { ExpectFrontsOutward(A()); }

TEST_P(PatientModelTest, AllClipsArePresentWellFormedAndLong) {
    for (const auto& name : kPatientClips) {
        const auto clip = A().Clip(name);
        ASSERT_NE(clip, nullptr) << name << " missing";
        ExpectClipWellFormed(M(), *clip);
        // A clip holding just a single pose at time 0 would have no length and fail here.
        EXPECT_GT(clip->length, 0.2f) << name;
    }
}

TEST_P(PatientModelTest, SickClipMovesOnlyTheUpperBody) {
    // It plays on the layer over the walk: a leg channel there would freeze the legs mid-walk.
    const auto clip = A().Clip("sick");
    ASSERT_NE(clip, nullptr);
    for (const auto& ch : clip->channels) EXPECT_FALSE(kLegJoints.count(ch.target)) << "sick animates " << ch.target;
}

TEST_P(PatientModelTest, LoopingClipsEndWhereTheyStart) {
    for (const char* name : {"walk_in", "walk_out", "idle_loop", "sick"}) {
        const auto clip = A().Clip(name);
        ASSERT_NE(clip, nullptr) << name;
        for (const auto& ch : clip->channels) {
            const Vec4 first = ch.Sample(0.0f), last = ch.Sample(clip->length);
            if (ch.path == ChannelPath::Rotation) {
                // q and -q are the same rotation, so the sign of the dot product is dropped. A
                // value above 0.9999 allows a difference of about 1.6 degrees.
                EXPECT_GT(std::fabs(glm::dot(first, last)), 0.9999f) << name << " " << ch.target;
            } else {
                // Translation and scale use only x, y and z, so w is left out of the sum.
                const Vec4 d = glm::abs(first - last);
                EXPECT_LT(d.x + d.y + d.z, 1e-4f) << name << " " << ch.target;
            }
        }
    }
}

TEST_P(PatientModelTest, StepEventsFallInsideTheWalkClipsWithWalkingSpeeds) {
    for (const char* clipName : {"walk_in", "walk_out"}) {
        const auto clip = A().Clip(clipName);
        ASSERT_NE(clip, nullptr);
        // Key times alone: an event past the last key would stretch the clip's length.
        float keysEnd = 0;
        // Takes the latest key of all channels, as a single channel may stop earlier than the
        // others.
        for (const auto& ch : clip->channels) keysEnd = std::max(keysEnd, ch.times.back());
        ASSERT_FALSE(clip->events.empty()) << clipName << " has no step events (see the log line)";
        for (const auto& e : clip->events) {
            EXPECT_EQ(e.method, "OnStep");
            // The end is excluded: an event exactly on the last key fails.
            EXPECT_TRUE(e.time >= 0 && e.time < keysEnd) << clipName << " event at " << e.time;
            EXPECT_TRUE(e.floatParameter > 0.2f && e.floatParameter < 2.5f) << clipName << " speed " << e.floatParameter;
        }
    }
}

// The name generator puts the patient's name into the test name. The Kid's range ends at 1.35 m,
// below the lowest limit of the others, so a model of the wrong size shows up.
INSTANTIATE_TEST_SUITE_P(Patients, PatientModelTest,
                         ::testing::Values(PatientCase{"ChubbyMan", 1.6, 1.85}, PatientCase{"TallWoman", 1.7, 1.9},
                                           PatientCase{"OldMan", 1.55, 1.8}, PatientCase{"Kid", 0.9, 1.35},
                                           PatientCase{"Grandma", 1.5, 1.75}),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// The needle hand

class HandModelTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_.asset) << "Hand does not load (see the log line)"; }
    // Constructed with the fixture, before SetUp checks it, since the name is fixed and needs no
    // parameter.
    Model m_{"Hand"};
};

TEST_F(HandModelTest, SingleSidedMeshesFaceOutward) { ExpectFrontsOutward(*m_.asset); }

TEST_F(HandModelTest, ClipsForEveryTriggerArePresent) {
    for (const char* name : {"idle", "move", "move_fail", "out"}) {
        const auto clip = m_.asset->Clip(name);
        ASSERT_NE(clip, nullptr) << name;
        ExpectClipWellFormed(m_, *clip);
        EXPECT_GT(clip->length, 0.2f) << name;
    }
}

TEST_F(HandModelTest, NeedleTipReachesTheRootOriginWithinTheImpactDelay) {
    // The impact sounds follow the trigger by 1.2 s: the tip must be on the point by then and stay.
    ASSERT_GE(m_.NodeByName("HandRig"), 0);
    for (const char* name : {"move", "move_fail"}) {
        const auto clip = m_.asset->Clip(name);
        ASSERT_NE(clip, nullptr);
        const AnimationChannel* rig = FindChannel(*clip, "HandRig", ChannelPath::Translation);
        ASSERT_NE(rig, nullptr) << name << " does not move HandRig";
        // The rig's offset from the model's root is the distance measured, so zero means on the
        // point. It is sampled when the sound is due and again at the clip's end.
        for (float t : {1.2f, clip->length}) EXPECT_LT(glm::length(Vec3(rig->Sample(t))), 1e-3f) << name << " at " << t;
        EXPECT_GT(glm::length(Vec3(rig->Sample(0.0f))), 3.0f) << name << " starts off-screen";
    }
    const auto out = m_.asset->Clip("out");
    ASSERT_NE(out, nullptr);
    const AnimationChannel* rig = FindChannel(*out, "HandRig", ChannelPath::Translation);
    ASSERT_NE(rig, nullptr) << "out does not move HandRig";
    // The reverse of the two moves: here the last pose, not the first, must be more than 3 units
    // away.
    EXPECT_GT(glm::length(Vec3(rig->Sample(out->length))), 3.0f) << "out leaves the screen";
}

// ---------------------------------------------------------------------------
// Sounds

struct Wav {
    int format = 0, channels = 0, rate = 0, bits = 0;
    std::vector<int16_t> samples;
    // Empty when the file was read without complaint. Tests assert this before they use the other
    // fields.
    std::string error;
};

// Reads four bytes, lowest first: 22 56 00 00 in hex is 0x5622 = 22050. The uint8_t casts keep a
// char above 0x7F from turning negative and filling the higher bits. The caller must make sure
// that at + 3 lies inside the string.
uint32_t U32(const std::string& s, size_t at) {
    return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 | static_cast<uint8_t>(s[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}
uint16_t U16(const std::string& s, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}

// Checks the 12-byte header, then walks the chunks, picking out the format fields and the samples
// and passing over other kinds. Problems are returned in error rather than failing the test here.
Wav ReadWav(const std::string& path) {
    Wav w;
    const std::string s = ReadFile(path);
    if (s.size() < 12 || s.compare(0, 4, "RIFF") != 0 || s.compare(8, 4, "WAVE") != 0) {
        w.error = "not a RIFF/WAVE file";
        return w;
    }
    // The stored size leaves out the first 8 bytes, the tag and the size itself. A mismatch is
    // noted, but reading goes on.
    if (U32(s, 4) + 8 != s.size()) w.error = "RIFF size does not match the file";
    bool haveData = false;
    // Needs a whole 8-byte chunk header, so a shorter tail ends the walk.
    for (size_t at = 12; at + 8 <= s.size();) {
        const std::string id = s.substr(at, 4);
        const size_t size = U32(s, at + 4);
        // Must come before the reads below: the fields and the memcpy rely on the chunk lying
        // wholly inside the file.
        if (at + 8 + size > s.size()) {
            w.error = "chunk " + id + " runs past the end";
            return w;
        }
        if (id == "fmt " && size >= 16) {
            w.format = U16(s, at + 8);
            w.channels = U16(s, at + 10);
            w.rate = static_cast<int>(U32(s, at + 12));
            w.bits = U16(s, at + 22);
        } else if (id == "data") {
            haveData = true;
            // Two bytes make one sample, so an odd last byte is dropped. The copy keeps the file's
            // low-byte-first order, which fits a little-endian machine.
            w.samples.resize(size / 2);
            std::memcpy(w.samples.data(), s.data() + at + 8, w.samples.size() * 2);
        }
        // RIFF pads chunks to an even length without counting the pad byte: a size of 5 moves on
        // by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    if (!haveData) w.error = "no data chunk";
    return w;
}

struct SoundCase {
    std::string name;
    double minSeconds, maxSeconds;
};

void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.name; }

class SoundFileTest : public ::testing::TestWithParam<SoundCase> {};

TEST_P(SoundFileTest, IsMono16BitAt22050HzWithoutClipping) {
    const Wav w = ReadWav(kSounds + GetParam().name + ".wav");
    ASSERT_TRUE(w.error.empty()) << w.error;
    EXPECT_EQ(w.format, 1) << "PCM";
    EXPECT_EQ(w.channels, 1);
    EXPECT_EQ(w.rate, 22050);
    EXPECT_EQ(w.bits, 16);
    // With one channel a sample is a whole frame, so 11025 samples last 0.5 s.
    const double seconds = static_cast<double>(w.samples.size()) / 22050.0;
    EXPECT_GE(seconds, GetParam().minSeconds);
    EXPECT_LE(seconds, GetParam().maxSeconds);
    int peak = 0;
    // Widening to int first lets -32768 become 32768, which 16 bits cannot hold. That sample then
    // counts as clipped, as 32767 does.
    for (int16_t s : w.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    EXPECT_GT(peak, 3000) << "audible";
    EXPECT_LT(peak, 32767) << "clipped";
}

INSTANTIATE_TEST_SUITE_P(Sounds, SoundFileTest,
                         ::testing::Values(SoundCase{"tap", 0.03, 0.5}, SoundCase{"click", 0.03, 0.5}, SoundCase{"hit", 0.1, 1.0},
                                           SoundCase{"effect", 0.2, 1.5}, SoundCase{"ouch", 0.2, 1.5}, SoundCase{"win", 0.5, 2.5},
                                           SoundCase{"miss", 0.5, 2.5}, SoundCase{"bgm_01", 8.0, 16.0},
                                           SoundCase{"bgm_02", 8.0, 16.0}),
                         [](const auto& info) { return info.param.name; });

// The parameter is only a file name. The same two files also pass through SoundFileTest, which
// checks their format and length.
class MusicLoopTest : public ::testing::TestWithParam<std::string> {};

TEST_P(MusicLoopTest, SeamHasNoClick) {
    const Wav w = ReadWav(kSounds + GetParam() + ".wav");
    ASSERT_TRUE(w.error.empty()) << w.error;
    // The loop below reads up to 16 samples in from either end, so a very short file must stop
    // here.
    ASSERT_GT(w.samples.size(), 64u);
    // Two bytes a sample: 700 KiB is 358400 samples, or about 16.25 s at 22050 Hz.
    EXPECT_LT(w.samples.size() * 2, 700u * 1024u) << "keep the loop small";
    const int first = w.samples.front(), last = w.samples.back();
    EXPECT_LT(std::abs(first), 1000) << "starts near a zero crossing";
    EXPECT_LT(std::abs(last), 1000) << "ends near a zero crossing";
    // Across the seam the wave moves no more than it does between neighbouring samples around it.
    int localStep = 0;
    // Finds the largest of the 15 neighbouring steps at the start and the 15 at the end.
    for (size_t i = 1; i < 16; ++i) {
        localStep = std::max(localStep, std::abs(w.samples[i] - w.samples[i - 1]));
        localStep = std::max(localStep, std::abs(w.samples[w.samples.size() - i] - w.samples[w.samples.size() - i - 1]));
    }
    // The jump from last to first may be one and a half times the largest local step. A step of
    // 200 allows 300, while a nearly silent end with a step of 10 still gets 64 * 3 / 2 = 96.
    EXPECT_LE(std::abs(first - last), std::max(localStep, 64) * 3 / 2);
}

INSTANTIATE_TEST_SUITE_P(Music, MusicLoopTest, ::testing::Values("bgm_01", "bgm_02"));

}  // namespace
}  // namespace ps
