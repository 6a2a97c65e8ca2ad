// The generated patients, hand and sounds: what the loaders and the scenes rely on.
// Regenerate with scripts/gen_models.py and scripts/gen_sounds.py when these fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

namespace ps {
namespace {

using nlohmann::json;

const std::string kModels = std::string(PINSMITH_SOURCE_ASSETS) + "/Models/";
const std::string kSounds = std::string(PINSMITH_SOURCE_ASSETS) + "/Sounds/";

const std::vector<std::string> kJoints = {
    "Hips",       "Spine",      "Chest",      "Neck",       "Head",       "L_UpperArm", "L_LowerArm", "L_Hand",     "R_UpperArm",
    "R_LowerArm", "R_Hand",     "L_UpperLeg", "L_LowerLeg", "L_Foot",     "R_UpperLeg", "R_LowerLeg", "R_Foot"};
const std::vector<std::string> kSpots = {"Spot_Head",   "Spot_Neck",  "Spot_Shoulder_L", "Spot_Shoulder_R", "Spot_Back",
                                         "Spot_Belly",  "Spot_Hand_R", "Spot_Knee_L",    "Spot_Knee_R"};
const std::vector<std::string> kPatientClips = {"walk_in", "stop", "idle_loop", "sick", "win", "pain", "walk_out", "sick4edit"};
const std::set<std::string> kLegJoints = {"Hips", "L_UpperLeg", "L_LowerLeg", "L_Foot", "R_UpperLeg", "R_LowerLeg", "R_Foot"};
constexpr int kMaxTrianglesPerModel = 6000;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> DecodeBase64(const std::string& text) {
    std::vector<uint8_t> out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '+') v = 62;
        else if (c == '/') v = 63;
        else continue;  // padding
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>((acc >> bits) & 0xFF));
        }
    }
    return out;
}

// A glTF file with its one buffer decoded, read just far enough to check it.
struct Gltf {
    json doc;
    std::vector<uint8_t> bin;
    std::string error;

    explicit Gltf(const std::string& path) {
        doc = json::parse(ReadFile(path), nullptr, false);
        if (doc.is_discarded()) {
            error = "not JSON: " + path;
            return;
        }
        if (!doc.contains("buffers") || doc["buffers"].size() != 1) {
            error = "expected one buffer";
            return;
        }
        const std::string uri = doc["buffers"][0].value("uri", "");
        const auto comma = uri.find(',');
        if (uri.rfind("data:", 0) == 0 && comma != std::string::npos) {
            bin = DecodeBase64(uri.substr(comma + 1));
        } else {
            const std::string raw = ReadFile(path.substr(0, path.rfind('/') + 1) + uri);
            bin.assign(raw.begin(), raw.end());
        }
        if (bin.size() < doc["buffers"][0].value("byteLength", size_t{0})) error = "buffer shorter than its byteLength";
    }

    int NodeByName(const std::string& name) const {
        const auto& nodes = doc["nodes"];
        for (size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i].value("name", "") == name) return static_cast<int>(i);
        return -1;
    }

    std::map<int, int> Parents() const {
        std::map<int, int> parent;
        const auto& nodes = doc["nodes"];
        for (size_t i = 0; i < nodes.size(); ++i)
            for (int c : nodes[i].value("children", std::vector<int>{})) parent[c] = static_cast<int>(i);
        return parent;
    }

    const json* Clip(const std::string& name) const {
        const auto anims = doc.find("animations");
        if (anims == doc.end()) return nullptr;
        for (const auto& a : *anims)
            if (a.value("name", "") == name) return &a;
        return nullptr;
    }

    // Every component of an accessor as doubles; fails the test when it reaches past its view or buffer.
    std::vector<double> Read(int index) const {
        std::vector<double> out;
        const auto& acc = doc["accessors"].at(index);
        const auto& view = doc["bufferViews"].at(acc.at("bufferView").get<int>());
        const std::map<std::string, int> widths = {{"SCALAR", 1}, {"VEC2", 2}, {"VEC3", 3}, {"VEC4", 4}, {"MAT4", 16}};
        const std::map<int, int> sizes = {{5126, 4}, {5125, 4}, {5123, 2}, {5121, 1}};
        const int width = widths.at(acc.at("type").get<std::string>());
        const int type = acc.at("componentType").get<int>();
        const int size = sizes.at(type);
        const size_t count = acc.at("count").get<size_t>();
        const size_t stride = view.value("byteStride", static_cast<size_t>(width * size));
        const size_t viewStart = view.value("byteOffset", size_t{0});
        const size_t viewLength = view.at("byteLength").get<size_t>();
        const size_t start = viewStart + acc.value("byteOffset", size_t{0});
        const size_t end = start + (count ? (count - 1) * stride + width * size : 0);
        EXPECT_LE(end, viewStart + viewLength) << "accessor " << index << " runs past its view";
        EXPECT_LE(viewStart + viewLength, bin.size()) << "view of accessor " << index << " runs past the buffer";
        if (end > viewStart + viewLength || viewStart + viewLength > bin.size()) return out;
        for (size_t i = 0; i < count; ++i) {
            for (int c = 0; c < width; ++c) {
                const uint8_t* p = bin.data() + start + i * stride + c * size;
                if (type == 5126) {
                    float f;
                    std::memcpy(&f, p, 4);
                    out.push_back(f);
                } else if (type == 5125) {
                    uint32_t u;
                    std::memcpy(&u, p, 4);
                    out.push_back(u);
                } else if (type == 5123) {
                    uint16_t u;
                    std::memcpy(&u, p, 2);
                    out.push_back(u);
                } else {
                    out.push_back(*p);
                }
            }
        }
        return out;
    }
};

// Value of a channel at time t, linear between keys (what the animation engine will see).
std::vector<double> SampleChannel(const Gltf& g, const json& clip, int node, const std::string& path, double t) {
    for (const auto& ch : clip["channels"]) {
        if (ch["target"].value("node", -1) != node || ch["target"].value("path", "") != path) continue;
        const auto& smp = clip["samplers"][ch["sampler"].get<int>()];
        const auto times = g.Read(smp["input"].get<int>());
        const auto vals = g.Read(smp["output"].get<int>());
        const size_t w = times.empty() ? 0 : vals.size() / times.size();
        if (w == 0) return {};
        size_t k = 0;
        while (k + 1 < times.size() && times[k + 1] < t) ++k;
        if (k + 1 >= times.size() || t <= times[0]) {
            const size_t at = t <= times[0] ? 0 : times.size() - 1;
            return {vals.begin() + at * w, vals.begin() + (at + 1) * w};
        }
        const double u = std::clamp((t - times[k]) / (times[k + 1] - times[k]), 0.0, 1.0);
        std::vector<double> out(w);
        for (size_t c = 0; c < w; ++c) out[c] = vals[k * w + c] + (vals[(k + 1) * w + c] - vals[k * w + c]) * u;
        return out;
    }
    return {};
}

double ClipLength(const Gltf& g, const json& clip) {
    double length = 0;
    for (const auto& smp : clip["samplers"]) {
        const auto times = g.Read(smp["input"].get<int>());
        if (!times.empty()) length = std::max(length, times.back());
    }
    return length;
}

// Every clip: keys in time order, one output per key, targets that exist.
void ExpectClipWellFormed(const Gltf& g, const json& clip) {
    const std::string name = clip.value("name", "?");
    const size_t nodeCount = g.doc["nodes"].size();
    for (const auto& ch : clip["channels"]) {
        const int node = ch["target"].value("node", -1);
        EXPECT_TRUE(node >= 0 && static_cast<size_t>(node) < nodeCount) << name << ": channel targets node " << node;
        const auto& smp = clip["samplers"].at(ch["sampler"].get<int>());
        const auto times = g.Read(smp["input"].get<int>());
        const auto vals = g.Read(smp["output"].get<int>());
        const std::string path = ch["target"].value("path", "");
        const size_t width = path == "rotation" ? 4 : 3;
        ASSERT_FALSE(times.empty()) << name;
        EXPECT_EQ(vals.size(), times.size() * width) << name << ": one " << path << " per key";
        EXPECT_TRUE(std::is_sorted(times.begin(), times.end()) &&
                    std::adjacent_find(times.begin(), times.end()) == times.end())
            << name << ": key times must rise";
        for (double v : vals) EXPECT_TRUE(std::isfinite(v)) << name;
        if (path == "rotation") {
            for (size_t k = 0; k + 3 < vals.size(); k += 4) {
                const double len = std::sqrt(vals[k] * vals[k] + vals[k + 1] * vals[k + 1] + vals[k + 2] * vals[k + 2] +
                                             vals[k + 3] * vals[k + 3]);
                EXPECT_NEAR(len, 1.0, 1e-3) << name << ": rotation keys are unit quaternions";
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Patients

struct PatientCase {
    std::string name;
    double minHeight, maxHeight;  // metres, top of the head
};

void PrintTo(const PatientCase& c, std::ostream* os) { *os << c.name; }

class PatientModelTest : public ::testing::TestWithParam<PatientCase> {
protected:
    void SetUp() override {
        gltf_ = std::make_unique<Gltf>(kModels + GetParam().name + ".gltf");
        ASSERT_TRUE(gltf_->error.empty()) << gltf_->error;
    }
    const Gltf& G() const { return *gltf_; }

private:
    std::unique_ptr<Gltf> gltf_;
};

TEST_P(PatientModelTest, SkinnedBodyAndSkeletonAreTheSceneRootsAndSkinCoversTheSkeleton) {
    const auto& doc = G().doc;
    // glTF ignores the parents of a skinned mesh: it stands at the root, beside the skeleton.
    std::vector<std::string> roots;
    for (int n : doc["scenes"][doc.value("scene", 0)]["nodes"]) roots.push_back(doc["nodes"][n].value("name", ""));
    EXPECT_EQ(roots, (std::vector<std::string>{"Body", "Hips"}));
    EXPECT_FALSE(G().Parents().count(G().NodeByName("Body")));

    ASSERT_EQ(doc["skins"].size(), 1u);
    const auto& skin = doc["skins"][0];
    std::vector<std::string> joints;
    for (int j : skin["joints"]) joints.push_back(doc["nodes"][j].value("name", ""));
    EXPECT_EQ(std::set<std::string>(joints.begin(), joints.end()), std::set<std::string>(kJoints.begin(), kJoints.end()));
    EXPECT_EQ(G().Read(skin["inverseBindMatrices"].get<int>()).size(), 16 * joints.size());

    int skinnedNodes = 0;
    for (const auto& n : doc["nodes"]) skinnedNodes += n.contains("skin") && n.contains("mesh");
    EXPECT_EQ(skinnedNodes, 1);
}

TEST_P(PatientModelTest, EverySpotIsASmallUnskinnedMeshOnABone) {
    const auto& doc = G().doc;
    const auto parents = G().Parents();
    const std::set<std::string> joints(kJoints.begin(), kJoints.end());
    for (const auto& spot : kSpots) {
        const int n = G().NodeByName(spot);
        ASSERT_GE(n, 0) << spot << " missing";
        const auto& node = doc["nodes"][n];
        EXPECT_TRUE(node.contains("mesh")) << spot;
        EXPECT_FALSE(node.contains("skin")) << spot << " must not be skinned: it is posed by the stage";
        ASSERT_TRUE(parents.count(n)) << spot;
        EXPECT_TRUE(joints.count(doc["nodes"][parents.at(n)].value("name", ""))) << spot << " hangs from a non-bone";
        // Hidden until a stage poses it.
        for (double s : node.value("scale", std::vector<double>{1, 1, 1})) EXPECT_LT(s, 0.1) << spot;
    }
}

TEST_P(PatientModelTest, MeshIndicesWeightsAndBoundsAreSound) {
    const auto& doc = G().doc;
    const size_t jointCount = doc["skins"][0]["joints"].size();
    size_t triangles = 0;
    double minY = 1e9, maxY = -1e9;
    for (size_t n = 0; n < doc["nodes"].size(); ++n) {
        const auto& node = doc["nodes"][n];
        if (!node.contains("mesh")) continue;
        for (const auto& prim : doc["meshes"][node["mesh"].get<int>()]["primitives"]) {
            const auto& attr = prim["attributes"];
            ASSERT_TRUE(attr.contains("POSITION") && attr.contains("NORMAL") && attr.contains("COLOR_0"));
            const auto pos = G().Read(attr["POSITION"].get<int>());
            const size_t vertices = pos.size() / 3;
            EXPECT_EQ(G().Read(attr["COLOR_0"].get<int>()).size() / 4, vertices);
            const auto idx = G().Read(prim["indices"].get<int>());
            EXPECT_EQ(idx.size() % 3, 0u);
            triangles += idx.size() / 3;
            EXPECT_TRUE(std::all_of(idx.begin(), idx.end(), [&](double i) { return i < vertices; }))
                << "index past the vertex count";
            if (!node.contains("skin")) continue;
            ASSERT_TRUE(attr.contains("JOINTS_0") && attr.contains("WEIGHTS_0"));
            const auto js = G().Read(attr["JOINTS_0"].get<int>());
            const auto ws = G().Read(attr["WEIGHTS_0"].get<int>());
            ASSERT_EQ(js.size(), vertices * 4);
            ASSERT_EQ(ws.size(), vertices * 4);
            for (size_t v = 0; v < vertices; ++v) {
                double sum = 0;
                for (int k = 0; k < 4; ++k) {
                    sum += ws[v * 4 + k];
                    if (ws[v * 4 + k] > 0) {
                        ASSERT_LT(js[v * 4 + k], jointCount) << "vertex " << v;
                    }
                }
                ASSERT_NEAR(sum, 1.0, 1e-3) << "vertex " << v;
                minY = std::min(minY, pos[v * 3 + 1]);
                maxY = std::max(maxY, pos[v * 3 + 1]);
            }
        }
    }
    EXPECT_LE(triangles, static_cast<size_t>(kMaxTrianglesPerModel));
    EXPECT_NEAR(minY, 0.0, 0.01) << "feet stand on y = 0";
    EXPECT_GE(maxY, GetParam().minHeight);
    EXPECT_LE(maxY, GetParam().maxHeight);
}

TEST_P(PatientModelTest, AllClipsArePresentWellFormedAndLong) {
    for (const auto& name : kPatientClips) {
        const json* clip = G().Clip(name);
        ASSERT_NE(clip, nullptr) << name << " missing";
        ExpectClipWellFormed(G(), *clip);
        EXPECT_GT(ClipLength(G(), *clip), 0.2) << name;
    }
}

TEST_P(PatientModelTest, SickClipMovesOnlyTheUpperBody) {
    // It plays on the layer over the walk: a leg channel there would freeze the legs mid-walk.
    const json* clip = G().Clip("sick");
    ASSERT_NE(clip, nullptr);
    for (const auto& ch : (*clip)["channels"]) {
        const std::string bone = G().doc["nodes"][ch["target"]["node"].get<int>()].value("name", "");
        EXPECT_FALSE(kLegJoints.count(bone)) << "sick animates " << bone;
    }
}

TEST_P(PatientModelTest, LoopingClipsEndWhereTheyStart) {
    for (const char* name : {"walk_in", "walk_out", "idle_loop", "sick"}) {
        const json* clip = G().Clip(name);
        ASSERT_NE(clip, nullptr) << name;
        const double length = ClipLength(G(), *clip);
        for (const auto& ch : (*clip)["channels"]) {
            const int node = ch["target"]["node"].get<int>();
            const std::string path = ch["target"]["path"].get<std::string>();
            const auto first = SampleChannel(G(), *clip, node, path, 0.0);
            const auto last = SampleChannel(G(), *clip, node, path, length);
            ASSERT_EQ(first.size(), last.size());
            double dotOrDist = 0;
            for (size_t c = 0; c < first.size(); ++c) dotOrDist += path == "rotation" ? first[c] * last[c] : std::fabs(first[c] - last[c]);
            if (path == "rotation") {
                EXPECT_GT(std::fabs(dotOrDist), 0.9999) << name << " node " << node;
            } else {
                EXPECT_LT(dotOrDist, 1e-4) << name << " node " << node;
            }
        }
    }
}

TEST_P(PatientModelTest, StepEventsFallInsideTheWalkClipsWithWalkingSpeeds) {
    const json events = json::parse(ReadFile(kModels + GetParam().name + ".events.json"), nullptr, false);
    ASSERT_FALSE(events.is_discarded());
    for (const char* clipName : {"walk_in", "walk_out"}) {
        const json* clip = G().Clip(clipName);
        ASSERT_NE(clip, nullptr);
        const double length = ClipLength(G(), *clip);
        ASSERT_TRUE(events.contains(clipName) && !events[clipName].empty()) << clipName;
        for (const auto& e : events[clipName]) {
            EXPECT_EQ(e.value("method", ""), "OnStep");
            const double t = e.value("time", -1.0);
            EXPECT_TRUE(t >= 0 && t < length) << clipName << " event at " << t;
            const double speed = e.value("float", 0.0);
            EXPECT_TRUE(speed > 0.2 && speed < 2.5) << clipName << " speed " << speed;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Patients, PatientModelTest,
                         ::testing::Values(PatientCase{"ChubbyMan", 1.6, 1.85}, PatientCase{"TallWoman", 1.7, 1.9},
                                           PatientCase{"OldMan", 1.55, 1.8}, PatientCase{"Kid", 0.9, 1.35},
                                           PatientCase{"Grandma", 1.5, 1.75}),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// The needle hand

class HandModelTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(g_.error.empty()) << g_.error; }
    Gltf g_{kModels + "Hand.gltf"};
};

TEST_F(HandModelTest, ClipsForEveryTriggerArePresent) {
    for (const char* name : {"idle", "move", "move_fail", "out"}) {
        const json* clip = g_.Clip(name);
        ASSERT_NE(clip, nullptr) << name;
        ExpectClipWellFormed(g_, *clip);
        EXPECT_GT(ClipLength(g_, *clip), 0.2) << name;
    }
}

TEST_F(HandModelTest, NeedleTipReachesTheRootOriginWithinTheImpactDelay) {
    // The impact sounds follow the trigger by 1.2 s: the tip must be on the point by then and stay.
    const int rig = g_.NodeByName("HandRig");
    ASSERT_GE(rig, 0);
    for (const char* name : {"move", "move_fail"}) {
        const json* clip = g_.Clip(name);
        ASSERT_NE(clip, nullptr);
        for (double t : {1.2, ClipLength(g_, *clip)}) {
            const auto p = SampleChannel(g_, *clip, rig, "translation", t);
            ASSERT_EQ(p.size(), 3u) << name;
            EXPECT_LT(std::hypot(p[0], p[1], p[2]), 1e-3) << name << " at " << t;
        }
        const auto start = SampleChannel(g_, *clip, rig, "translation", 0.0);
        EXPECT_GT(std::hypot(start[0], start[1], start[2]), 3.0) << name << " starts off-screen";
    }
    const json* out = g_.Clip("out");
    ASSERT_NE(out, nullptr);
    const auto away = SampleChannel(g_, *out, rig, "translation", ClipLength(g_, *out));
    ASSERT_EQ(away.size(), 3u);
    EXPECT_GT(std::hypot(away[0], away[1], away[2]), 3.0) << "out leaves the screen";
}

// ---------------------------------------------------------------------------
// Sounds

struct Wav {
    int format = 0, channels = 0, rate = 0, bits = 0;
    std::vector<int16_t> samples;
    std::string error;
};

uint32_t U32(const std::string& s, size_t at) {
    return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 | static_cast<uint8_t>(s[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}
uint16_t U16(const std::string& s, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}

Wav ReadWav(const std::string& path) {
    Wav w;
    const std::string s = ReadFile(path);
    if (s.size() < 12 || s.compare(0, 4, "RIFF") != 0 || s.compare(8, 4, "WAVE") != 0) {
        w.error = "not a RIFF/WAVE file";
        return w;
    }
    if (U32(s, 4) + 8 != s.size()) w.error = "RIFF size does not match the file";
    bool haveData = false;
    for (size_t at = 12; at + 8 <= s.size();) {
        const std::string id = s.substr(at, 4);
        const size_t size = U32(s, at + 4);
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
            w.samples.resize(size / 2);
            std::memcpy(w.samples.data(), s.data() + at + 8, w.samples.size() * 2);
        }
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
    const double seconds = static_cast<double>(w.samples.size()) / 22050.0;
    EXPECT_GE(seconds, GetParam().minSeconds);
    EXPECT_LE(seconds, GetParam().maxSeconds);
    int peak = 0;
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

class MusicLoopTest : public ::testing::TestWithParam<std::string> {};

TEST_P(MusicLoopTest, SeamHasNoClick) {
    const Wav w = ReadWav(kSounds + GetParam() + ".wav");
    ASSERT_TRUE(w.error.empty()) << w.error;
    ASSERT_GT(w.samples.size(), 64u);
    EXPECT_LT(w.samples.size() * 2, 700u * 1024u) << "keep the loop small";
    const int first = w.samples.front(), last = w.samples.back();
    EXPECT_LT(std::abs(first), 1000) << "starts near a zero crossing";
    EXPECT_LT(std::abs(last), 1000) << "ends near a zero crossing";
    // Across the seam the wave moves no more than it does between neighbouring samples around it.
    int localStep = 0;
    for (size_t i = 1; i < 16; ++i) {
        localStep = std::max(localStep, std::abs(w.samples[i] - w.samples[i - 1]));
        localStep = std::max(localStep, std::abs(w.samples[w.samples.size() - i] - w.samples[w.samples.size() - i - 1]));
    }
    EXPECT_LE(std::abs(first - last), std::max(localStep, 64) * 3 / 2);
}

INSTANTIATE_TEST_SUITE_P(Music, MusicLoopTest, ::testing::Values("bgm_01", "bgm_02"));

}  // namespace
}  // namespace ps
