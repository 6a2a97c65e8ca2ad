/*
 * Turns the bytes of a .gltf or .glb file into a ModelAsset in two stages: ParseFromMemory has
 * tinygltf parse them into a GltfDocument, and BuildFromDocument checks and converts that
 * document. Nodes are read first, then meshes, skins and clips, because the later steps use the
 * node names and the indices checked with them. One Reader goes through all these steps and keeps
 * the words of the first failure; a step that returns false drops the whole model. ParseGltf and
 * BuildGltf turn exceptions into an error text, while ImportGltfFromMemory runs the two stages
 * without that guard.
 */
#include "platform/anim/GltfImport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>

#include <glm/gtc/type_ptr.hpp>
#include <glm/gtx/matrix_decompose.hpp>

// Models carry no textures; images are never decoded, so stb is not needed here.
#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>

#include "platform/DataFile.h"
#include "platform/SizeMath.h"

namespace ps {
namespace {

// Reports success without touching the image, so a model that does name images still loads;
// returning false would make tinygltf fail the whole load.
bool SkipImage(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int, void*) {
    return true;
}

// Side-by-side buffers come from the model's own folder only: a uri in a data file must not
// reach other files (tinygltf also looks in the working folder).
bool Inside(const std::string& file, void* baseDir) {
    const auto& base = *static_cast<const std::filesystem::path*>(baseDir);
    std::error_code ec;
    // Resolving both ".." and symbolic links matters here: a link in the folder that points
    // elsewhere comes out as its target and is then judged by where that lies. The weak form also
    // accepts a path that does not exist.
    const std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::absolute(file, ec), ec);
    // An empty base means the model came without a folder, so no file counts as inside.
    if (ec || base.empty()) return false;
    // With base /data/Models, the file /data/Models/../other.bin resolves to /data/other.bin,
    // whose relative path starts with ".." and is refused. /data/Models/a/b.bin gives a/b.bin and
    // passes. An empty result means that no relative path exists, as between two drives.
    const std::filesystem::path rel = p.lexically_relative(base);
    return !rel.empty() && *rel.begin() != ".." && rel.is_relative();
}

// The folder itself passes Inside as ".", so the test for a regular file is what rules out
// directories.
bool FileInside(const std::string& file, void* baseDir) {
    std::error_code ec;
    return Inside(file, baseDir) && std::filesystem::is_regular_file(file, ec);
}

// Repeats the folder check instead of relying on FileInside having been asked first, then reads
// under the same size cap as the model file itself.
bool ReadInside(std::vector<unsigned char>* out, std::string* err, const std::string& file, void* baseDir) {
    if (!Inside(file, baseDir)) {
        if (err) *err = "not a file of the model's folder";
        return false;
    }
    std::string bytes, why;
    if (ReadDataFile(file, DataFileCap::kModel, bytes, why) != DataFileRead::Ok) {
        if (err) *err = why.empty() ? "not a file of the model's folder" : "cannot be read (" + why + ")";
        return false;
    }
    out->assign(bytes.begin(), bytes.end());
    return true;
}

// The JSON of a .gltf, or the JSON chunk of a .glb (its first chunk).
std::string_view JsonPart(const std::string& bytes, bool binary) {
    if (!binary) return bytes;
    // A .glb starts with a 12-byte file header, then the first chunk's 4-byte length and 4-byte
    // type, so its JSON begins at byte 20. Anything shorter yields an empty view and is left for
    // the loader to refuse.
    if (bytes.size() < 20) return {};
    uint32_t length = 0;
    std::memcpy(&length, bytes.data() + 12, 4);
    // The length comes from the file, but substr cuts it to the bytes that remain, so an overlong
    // value cannot make the view run past the string.
    return std::string_view(bytes).substr(20, length);
}

// Fills the write slot of tinygltf's file callbacks; loading needs no writes, so every request is
// refused.
bool RefuseWrite(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
    if (err) *err = "models are not written here";
    return false;
}

// Checked access to one parsed document, shared by all the Read functions. It holds only a
// reference, so the document must outlive it.
struct Reader {
    const tinygltf::Model& m;
    std::string why;

    // Keeps the first reason and ignores later ones, so the text names the original cause. It
    // returns false so that a reader can fail and leave in one statement.
    bool Fail(const std::string& w) {
        if (why.empty()) why = w;
        return false;
    }

    // Null for an index out of range, including the -1 that stands for an absent accessor; callers
    // turn that into their own message.
    const tinygltf::Accessor* Accessor(int index) const {
        return index >= 0 && size_t(index) < m.accessors.size() ? &m.accessors[size_t(index)] : nullptr;
    }

    // Where the elements of an accessor lie: `count` elements of `elementBytes` bytes, `stride`
    // apart from `first`. Every size comes from the file, so each sum and product is checked.
    struct Span {
        const unsigned char* first = nullptr;
        size_t stride = 0;
        size_t count = 0;
    };
    // Follows accessor, buffer view and buffer, and succeeds only if the last element ends within
    // the view and the view within the buffer. After that, callers may read elementBytes bytes at
    // first + i * stride for each i below count without further checks. For count 0 there is
    // nothing that may be read.
    bool Locate(int index, const tinygltf::Accessor& a, size_t elementBytes, Span& out) {
        const std::string what = "accessor " + std::to_string(index);
        if (a.sparse.isSparse) return Fail("sparse accessors are not supported");
        if (a.bufferView < 0 || size_t(a.bufferView) >= m.bufferViews.size()) return Fail(what + " has no buffer view");
        const tinygltf::BufferView& bv = m.bufferViews[size_t(a.bufferView)];
        if (bv.buffer < 0 || size_t(bv.buffer) >= m.buffers.size()) return Fail("buffer view " + std::to_string(a.bufferView) + " has no buffer");
        const std::vector<unsigned char>& data = m.buffers[size_t(bv.buffer)].data;
        // tinygltf gives the view's own stride, or the packed element size when the view has none,
        // and a negative value for a layout it rejects.
        const int stride = a.ByteStride(bv);
        if (stride <= 0 || elementBytes == 0) return Fail(what + " has a bad layout");
        size_t viewEnd = 0, start = 0;
        if (!AddSize(bv.byteOffset, bv.byteLength, viewEnd) || viewEnd > data.size() ||
            !AddSize(bv.byteOffset, a.byteOffset, start))
            return Fail(what + " runs past its buffer");
        if (a.count > 0) {
            size_t span = 0, end = 0;
            // The last element needs only its own bytes, not a whole stride. Three 12-byte
            // elements at stride 24 take 24 * 2 + 12 = 60 bytes, not 72, so an interleaved view
            // that ends right after its last element is accepted. The enclosing test for a count
            // above zero keeps count - 1 from wrapping round.
            if (!MulSize(size_t(stride), a.count - 1, span) || !AddSize(span, elementBytes, span) ||
                !AddSize(start, span, end) || end > viewEnd)
                return Fail(what + " runs past its buffer");
        }
        out.first = data.data() + start;
        out.stride = size_t(stride);
        out.count = a.count;
        return true;
    }

    // Reads `count` elements of `comps` components as floats (normalised integers scaled to 0..1
    // or -1..1, plain integers as they are).
    bool Floats(int index, int comps, std::vector<float>& out, size_t* countOut = nullptr) {
        // The component count must match exactly, since callers index the result in steps of
        // comps. Values land packed in out whatever the stride in the file; countOut receives the
        // number of elements, not of floats.
        const tinygltf::Accessor* a = Accessor(index);
        if (!a) return Fail("accessor " + std::to_string(index) + " is missing");
        const int have = tinygltf::GetNumComponentsInType(uint32_t(a->type));
        if (have != comps) return Fail("accessor " + std::to_string(index) + " has " + std::to_string(have) + " components, expected " + std::to_string(comps));
        const int csize = tinygltf::GetComponentSizeInBytes(uint32_t(a->componentType));
        if (csize <= 0) return Fail("accessor " + std::to_string(index) + " has a bad layout");
        Span sp;
        if (!Locate(index, *a, size_t(csize) * size_t(comps), sp)) return false;
        out.resize(sp.count * size_t(comps));  // bounded by the buffer, which is already in memory
        for (size_t i = 0; i < sp.count; ++i) {
            const unsigned char* p = sp.first + i * sp.stride;
            for (int c = 0; c < comps; ++c) {
                const unsigned char* q = p + c * csize;
                float v = 0;
                switch (a->componentType) {
                    // Multi-byte values are copied out with memcpy because a byte offset from the
                    // file need not be aligned for the type.
                    case TINYGLTF_COMPONENT_TYPE_FLOAT: std::memcpy(&v, q, 4); break;
                    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: v = float(*q) / (a->normalized ? 255.0f : 1.0f); break;
                    case TINYGLTF_COMPONENT_TYPE_BYTE: {
                        const float s = float(int8_t(*q));
                        // Signed bytes reach one step further below zero than above it: -128 / 127
                        // is about -1.008, so the result is held at -1. The 16-bit case below does
                        // the same with -32768.
                        v = a->normalized ? std::max(s / 127.0f, -1.0f) : s;
                        break;
                    }
                    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                        uint16_t u;
                        std::memcpy(&u, q, 2);
                        v = float(u) / (a->normalized ? 65535.0f : 1.0f);
                        break;
                    }
                    case TINYGLTF_COMPONENT_TYPE_SHORT: {
                        int16_t s;
                        std::memcpy(&s, q, 2);
                        v = a->normalized ? std::max(float(s) / 32767.0f, -1.0f) : float(s);
                        break;
                    }
                    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
                        uint32_t u;
                        std::memcpy(&u, q, 4);
                        v = float(u);
                        break;
                    }
                    default: return Fail("accessor " + std::to_string(index) + " has an unknown component type");
                }
                // Only the float case can bring in NaN or infinity. Refusing them here means that
                // positions, weights, key times and matrices need no such test of their own.
                if (!std::isfinite(v)) return Fail("accessor " + std::to_string(index) + " holds a value that is not finite");
                out[i * size_t(comps) + size_t(c)] = v;
            }
        }
        if (countOut) *countOut = sp.count;
        return true;
    }

    // Fills out with whole numbers from an accessor of unsigned 8-, 16- or 32-bit scalars; signed
    // and float types are refused. Whether an index fits the vertex count is left to ReadMesh.
    bool Indices(int index, std::vector<uint32_t>& out) {
        const tinygltf::Accessor* a = Accessor(index);
        if (!a) return Fail("index accessor is missing");
        if (a->type != TINYGLTF_TYPE_SCALAR) return Fail("bad index accessor");
        if (a->componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT) {
            // Above 2^24 floats lose whole numbers; read these directly.
            Span sp;
            if (!Locate(index, *a, 4, sp)) return false;
            out.resize(sp.count);
            for (size_t i = 0; i < sp.count; ++i) std::memcpy(&out[i], sp.first + i * sp.stride, 4);
            return true;
        }
        if (a->componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE && a->componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT)
            return Fail("index accessor " + std::to_string(index) + " is not of unsigned integers");
        std::vector<float> f;
        if (!Floats(index, 1, f)) return false;
        out.resize(f.size());
        for (size_t i = 0; i < f.size(); ++i) out[i] = uint32_t(f[i]);  // 0..65535 (or 0..1 when normalised)
        return true;
    }
};

// Joint numbers and weights per vertex, kept outside the Mesh until ReadSkins pairs them with a
// skin. Both lists have the same length: zero when no primitive carried them, otherwise the mesh's
// vertex count.
struct MeshSkinAttributes {
    std::vector<glm::u16vec4> joints;
    std::vector<Vec4> weights;
};

// Merges all triangle primitives of a glTF mesh into one vertex list and one index list. Each
// optional attribute list is either empty or, at the end, as long as positions. Returning false
// may leave out half filled, so the caller has to discard it.
bool ReadMesh(Reader& r, const tinygltf::Mesh& gm, Mesh& out, MeshSkinAttributes& skin) {
    out.name = gm.name;
    // glTF materials are single-sided unless they say otherwise, the default material too.
    out.doubleSided = false;
    for (const tinygltf::Primitive& p : gm.primitives) {
        if (p.mode != -1 && p.mode != TINYGLTF_MODE_TRIANGLES) continue;  // lines and points are not drawn
        // One double-sided material among the triangle primitives makes the whole merged mesh
        // double-sided, because the flag is kept per mesh.
        if (p.material >= 0 && size_t(p.material) < r.m.materials.size() && r.m.materials[size_t(p.material)].doubleSided)
            out.doubleSided = true;
        auto attr = [&](const char* key) {
            auto it = p.attributes.find(key);
            return it == p.attributes.end() ? -1 : it->second;
        };
        const int posIndex = attr("POSITION");
        if (posIndex < 0) return r.Fail("mesh '" + gm.name + "' has a primitive without positions");
        std::vector<float> pos, nrm, col, uv, jnt, wgt;
        size_t n = 0;
        if (!r.Floats(posIndex, 3, pos, &n)) return false;
        // Indices are 32-bit: the mesh's vertices must stay countable by them.
        if (n > size_t(UINT32_MAX) - out.positions.size()) return r.Fail("mesh '" + gm.name + "' has too many vertices");
        // Number of vertices from the earlier primitives. It shifts this primitive's indices and
        // is the length to which optional lists are filled before its own values are added.
        const uint32_t base = uint32_t(out.positions.size());
        for (size_t i = 0; i < n; ++i) out.positions.emplace_back(pos[i * 3], pos[i * 3 + 1], pos[i * 3 + 2]);
        if (attr("NORMAL") >= 0) {
            if (!r.Floats(attr("NORMAL"), 3, nrm)) return false;
            if (nrm.size() != n * 3) return r.Fail("mesh '" + gm.name + "': normals do not match positions");
            out.normals.resize(base);
            for (size_t i = 0; i < n; ++i) out.normals.emplace_back(nrm[i * 3], nrm[i * 3 + 1], nrm[i * 3 + 2]);
        }
        if (attr("COLOR_0") >= 0) {
            const tinygltf::Accessor* a = r.Accessor(attr("COLOR_0"));
            if (!a) return r.Fail("mesh '" + gm.name + "': colour accessor " + std::to_string(attr("COLOR_0")) + " is missing");
            const int comps = tinygltf::GetNumComponentsInType(uint32_t(a->type));
            if (comps != 3 && comps != 4) return r.Fail("mesh '" + gm.name + "': colours are neither rgb nor rgba");
            if (!r.Floats(attr("COLOR_0"), comps, col)) return false;
            if (col.size() != n * size_t(comps)) return r.Fail("mesh '" + gm.name + "': colours do not match positions");
            // Fills in white for earlier primitives that had no colours, so entry i still belongs
            // to vertex i. If the first primitive has 4 vertices without colours and the second
            // has 3 with them, the list grows to 4 white entries and then to 7.
            out.colors.resize(base, Vec4(1.0f));
            for (size_t i = 0; i < n; ++i)
                out.colors.emplace_back(col[i * comps], col[i * comps + 1], col[i * comps + 2], comps == 4 ? col[i * 4 + 3] : 1.0f);
        }
        if (attr("TEXCOORD_0") >= 0) {
            if (!r.Floats(attr("TEXCOORD_0"), 2, uv)) return false;
            if (uv.size() != n * 2) return r.Fail("mesh '" + gm.name + "': uvs do not match positions");
            out.uvs.resize(base, Vec2(0.0f));
            for (size_t i = 0; i < n; ++i) out.uvs.emplace_back(uv[i * 2], uv[i * 2 + 1]);
        }
        // Skinning needs both attributes; a primitive with only one of them is treated as having
        // none.
        if (attr("JOINTS_0") >= 0 && attr("WEIGHTS_0") >= 0) {
            if (!r.Floats(attr("JOINTS_0"), 4, jnt) || !r.Floats(attr("WEIGHTS_0"), 4, wgt)) return false;
            if (jnt.size() != n * 4 || wgt.size() != n * 4) return r.Fail("mesh '" + gm.name + "': skin weights do not match positions");
            skin.joints.resize(base, glm::u16vec4(0));
            skin.weights.resize(base, Vec4(0.0f));
            for (size_t i = 0; i < n; ++i) {
                glm::u16vec4 j;
                Vec4 w;
                for (int k = 0; k < 4; ++k) {
                    // Joint numbers arrive as floats, so they are clamped before the cast;
                    // converting a float outside the 16-bit range would be undefined. ReadSkins
                    // later compares the result with the skin's joint count.
                    j[k] = uint16_t(std::clamp(jnt[i * 4 + k], 0.0f, 65535.0f));
                    w[k] = std::max(0.0f, wgt[i * 4 + k]);
                }
                const float sum = w.x + w.y + w.z + w.w;
                skin.joints.push_back(j);
                // Scales the weights to a sum of 1, so 2, 1, 1, 0 becomes 0.5, 0.25, 0.25, 0. A
                // vertex whose weights are all zero keeps zeros, which avoids a division by zero.
                skin.weights.push_back(sum > 0.0f ? w / sum : Vec4(0.0f));
            }
        }
        std::vector<uint32_t> idx;
        if (p.indices >= 0) {
            if (!r.Indices(p.indices, idx)) return false;
        } else {
            // A primitive without indices uses its vertices in order, three to a triangle, so it
            // gets the indices 0 to n - 1 and goes through the same checks.
            idx.resize(n);
            for (size_t i = 0; i < n; ++i) idx[i] = uint32_t(i);
        }
        if (idx.size() % 3 != 0) return r.Fail("mesh '" + gm.name + "': index count is not a multiple of three");
        for (uint32_t i : idx) {
            // Tested against this primitive's own n before the shift, so an index cannot reach
            // another primitive's vertices. With base 4 and n 3, index 2 becomes 6 and index 3 is
            // refused.
            if (i >= n) return r.Fail("mesh '" + gm.name + "': an index is out of range");
            out.indices.push_back(base + i);
        }
    }
    // Attributes some primitives lacked are padded, or dropped when none had them.
    const size_t total = out.positions.size();
    if (!out.normals.empty()) out.normals.resize(total, Vec3(0, 1, 0));
    if (!out.colors.empty()) out.colors.resize(total, Vec4(1.0f));
    if (!out.uvs.empty()) out.uvs.resize(total, Vec2(0.0f));
    if (!skin.joints.empty()) {
        skin.joints.resize(total, glm::u16vec4(0));
        skin.weights.resize(total, Vec4(0.0f));
    }
    return true;
}

// Converts one animation, with a channel for each translation, rotation or scale target. Nodes
// must have been read already, because a channel refers to its node by name, including the made-up
// name of an unnamed node.
bool ReadAnimation(Reader& r, const tinygltf::Animation& ga, const std::vector<ModelNode>& nodes, AnimationClip& clip) {
    clip.name = ga.name;
    for (const tinygltf::AnimationChannel& gc : ga.channels) {
        // Skipped before the node and sampler checks, so a morph channel cannot make the animation
        // fail.
        if (gc.target_path == "weights") continue;  // morph targets are not used
        if (gc.target_node < 0 || size_t(gc.target_node) >= nodes.size())
            return r.Fail("animation '" + ga.name + "' targets a missing node");
        if (gc.sampler < 0 || size_t(gc.sampler) >= ga.samplers.size())
            return r.Fail("animation '" + ga.name + "' has a channel without a sampler");
        const tinygltf::AnimationSampler& s = ga.samplers[size_t(gc.sampler)];
        AnimationChannel ch;
        ch.target = nodes[size_t(gc.target_node)].name;
        int comps = 3;
        if (gc.target_path == "translation") {
            ch.path = ChannelPath::Translation;
        } else if (gc.target_path == "rotation") {
            ch.path = ChannelPath::Rotation;
            comps = 4;
        } else if (gc.target_path == "scale") {
            ch.path = ChannelPath::Scale;
        } else {
            return r.Fail("animation '" + ga.name + "' animates '" + gc.target_path + "'");
        }
        if (s.interpolation == "STEP")
            ch.interpolation = Interpolation::Step;
        else if (s.interpolation == "CUBICSPLINE")
            ch.interpolation = Interpolation::CubicSpline;
        else
            ch.interpolation = Interpolation::Linear;
        std::vector<float> times, values;
        if (!r.Floats(s.input, 1, times) || !r.Floats(s.output, comps, values)) return false;
        // A cubic spline stores three values per key: in-tangent, value and out-tangent. Two
        // rotation keys therefore need 2 * 3 * 4 = 24 floats, which become six entries in
        // ch.values in the file's order.
        const size_t per = ch.interpolation == Interpolation::CubicSpline ? 3 : 1;
        if (times.empty() || values.size() != times.size() * per * size_t(comps))
            return r.Fail("animation '" + ga.name + "': keys and values do not match");
        // Equal neighbouring times are accepted; only a step backwards is refused.
        for (size_t i = 1; i < times.size(); ++i)
            if (times[i] < times[i - 1]) return r.Fail("animation '" + ga.name + "': key times go backwards");
        ch.times = std::move(times);
        // All paths share a four-component value. Rotations keep glTF's order x, y, z, w, and the
        // other paths leave the fourth component at 0.
        for (size_t i = 0; i < values.size(); i += size_t(comps))
            ch.values.emplace_back(values[i], values[i + 1], values[i + 2], comps == 4 ? values[i + 3] : 0.0f);
        clip.channels.push_back(std::move(ch));
    }
    // Comes after the loop, once the clip holds all its channels.
    clip.Finish();
    return true;
}

// Node placements and the tree, then the scene's roots.
bool ReadNodes(Reader& r, ModelAsset& model) {
    const tinygltf::Model& gm = r.m;
    // Sized up front because a node sets the parent of its children, which may come later in the
    // list, and because the reference n must stay valid throughout.
    model.nodes.resize(gm.nodes.size());
    for (size_t i = 0; i < gm.nodes.size(); ++i) {
        const tinygltf::Node& gn = gm.nodes[i];
        ModelNode& n = model.nodes[i];
        n.name = gn.name.empty() ? "Node_" + std::to_string(i) : gn.name;
        if (gn.matrix.size() == 16) {
            Mat4 mtx;
            // glTF and glm both store matrices column by column, so the 16 numbers are copied in
            // order.
            for (int k = 0; k < 16; ++k) glm::value_ptr(mtx)[k] = float(gn.matrix[size_t(k)]);
            Vec3 skew;
            Vec4 persp;
            glm::decompose(mtx, n.scale, n.rotation, n.translation, skew, persp);
        } else {
            if (gn.translation.size() == 3) n.translation = Vec3(gn.translation[0], gn.translation[1], gn.translation[2]);
            // glTF writes a quaternion as x, y, z, w, but this constructor takes w first, hence
            // index 3 before 0, 1, 2.
            if (gn.rotation.size() == 4)
                n.rotation = glm::normalize(Quat(float(gn.rotation[3]), float(gn.rotation[0]), float(gn.rotation[1]), float(gn.rotation[2])));
            if (gn.scale.size() == 3) n.scale = Vec3(gn.scale[0], gn.scale[1], gn.scale[2]);
        }
        const Quat& q = n.rotation;
        if (!IsFinite(n.translation) || !IsFinite(n.scale) || !std::isfinite(q.w) || !std::isfinite(q.x) ||
            !std::isfinite(q.y) || !std::isfinite(q.z))
            return r.Fail("node '" + n.name + "' has a placement that is not finite");
        n.mesh = gn.mesh;
        n.skin = gn.skin;
        // Only the upper bound is checked, since a negative number means no mesh or skin.
        // ReadSkins relies on these two checks when it indexes by them.
        if (n.mesh >= int(gm.meshes.size())) return r.Fail("node '" + n.name + "' names a missing mesh");
        if (n.skin >= int(gm.skins.size())) return r.Fail("node '" + n.name + "' names a missing skin");
        for (int c : gn.children) {
            if (c < 0 || size_t(c) >= gm.nodes.size() || c == int(i)) return r.Fail("node '" + n.name + "' has a bad child");
            // One parent per node is what makes this a tree. A child listed twice by the same node
            // is refused here too.
            if (model.nodes[size_t(c)].parent >= 0) return r.Fail("node " + std::to_string(c) + " has two parents");
            model.nodes[size_t(c)].parent = int(i);
            n.children.push_back(c);
        }
    }
    // Walk up from each node with a bound: a cycle would leave every node of it with a parent,
    // and a tree deeper than the cap is refused before anything walks it.
    for (size_t i = 0; i < model.nodes.size(); ++i) {
        int p = model.nodes[i].parent;
        for (size_t steps = 0; p >= 0; ++steps) {
            // The steps count ancestors, and a chain without a cycle cannot have more of them than
            // there are nodes. In a model of two nodes that are each other's parent, this test
            // ends the walk at step 3.
            if (steps > model.nodes.size()) return r.Fail("the node tree has a cycle");
            // A node with 128 ancestors passes, because the walk runs out just as steps reaches
            // 128; one with 129 is refused.
            if (steps >= size_t(kMaxNodeDepth)) {
                // Deep or a cycle: a cycle is walked round once more to say which.
                for (size_t more = 0; p >= 0 && more <= model.nodes.size(); ++more) p = model.nodes[size_t(p)].parent;
                if (p >= 0) return r.Fail("the node tree has a cycle");
                return r.Fail("the node tree is deeper than " + std::to_string(kMaxNodeDepth) + " levels");
            }
            p = model.nodes[size_t(p)].parent;
        }
    }
    const int sceneIndex = gm.defaultScene >= 0 ? gm.defaultScene : 0;
    if (size_t(sceneIndex) < gm.scenes.size()) {
        // Entries that are out of range or have a parent are left out; a child listed as a root
        // would otherwise be reached twice, once by itself and once through its parent.
        for (int n : gm.scenes[size_t(sceneIndex)].nodes)
            if (n >= 0 && size_t(n) < model.nodes.size() && model.nodes[size_t(n)].parent < 0) model.roots.push_back(n);
    } else {
        // Without a usable scene, every node that has no parent becomes a root.
        for (size_t i = 0; i < model.nodes.size(); ++i)
            if (model.nodes[i].parent < 0) model.roots.push_back(int(i));
    }
    if (model.roots.empty()) return r.Fail("the scene has no nodes");
    return true;
}

// Skins: joints and inverse bind matrices, then one SkinData per skinned mesh and skin pair.
bool ReadSkins(Reader& r, ModelAsset& model, const std::vector<MeshSkinAttributes>& meshSkins) {
    const tinygltf::Model& gm = r.m;
    std::vector<std::vector<Mat4>> inverseBinds(gm.skins.size());
    for (size_t i = 0; i < gm.skins.size(); ++i) {
        const tinygltf::Skin& s = gm.skins[i];
        std::vector<int> joints;
        for (int j : s.joints) {
            if (j < 0 || size_t(j) >= model.nodes.size()) return r.Fail("skin '" + s.name + "' names a missing joint");
            joints.push_back(j);
        }
        std::vector<Mat4>& ibm = inverseBinds[i];
        // Identity stands for a skin without inverse bind matrices, as glTF defines it.
        ibm.assign(joints.size(), Mat4(1.0f));
        if (s.inverseBindMatrices >= 0) {
            std::vector<float> f;
            if (!r.Floats(s.inverseBindMatrices, 16, f)) return false;
            if (f.size() != joints.size() * 16) return r.Fail("skin '" + s.name + "': inverse bind matrices do not match its joints");
            for (size_t j = 0; j < joints.size(); ++j) std::memcpy(glm::value_ptr(ibm[j]), &f[j * 16], sizeof(Mat4));
        }
        model.skinJoints.push_back(std::move(joints));
    }
    for (const ModelNode& n : model.nodes) {
        // Nodes that share a mesh and skin pair need only one SkinData, so a pair already present
        // is passed over.
        if (n.mesh < 0 || n.skin < 0 || model.SkinFor(n.mesh, n.skin)) continue;
        const MeshSkinAttributes& attrs = meshSkins[size_t(n.mesh)];
        if (attrs.joints.empty()) return r.Fail("node '" + n.name + "' has a skin but its mesh has no weights");
        const auto& joints = model.skinJoints[size_t(n.skin)];
        for (const glm::u16vec4& j : attrs.joints)
            for (int k = 0; k < 4; ++k)
                if (j[k] >= joints.size()) return r.Fail("mesh of '" + n.name + "' uses a joint its skin lacks");
        auto sd = std::make_shared<SkinData>();
        sd->bindMesh = model.meshes[size_t(n.mesh)];
        sd->joints = attrs.joints;
        sd->weights = attrs.weights;
        sd->inverseBind = inverseBinds[size_t(n.skin)];
        // Names are added in the skin's joint order, so a vertex's joint number k picks both
        // jointNames[k] and inverseBind[k].
        for (int j : joints) sd->jointNames.push_back(model.nodes[size_t(j)].name);
        model.skins.push_back(sd);
        // skins, skinMesh and skinIndex are parallel lists: entry i of each describes the same
        // pair, so they must grow together.
        model.skinMesh.push_back(n.mesh);
        model.skinIndex.push_back(n.skin);
    }
    return true;
}

bool ReadClips(Reader& r, ModelAsset& model) {
    for (size_t i = 0; i < r.m.animations.size(); ++i) {
        auto clip = std::make_shared<AnimationClip>();
        if (!ReadAnimation(r, r.m.animations[i], model.nodes, *clip)) return false;
        // The number is the animation's position in the file, so the third one, if unnamed,
        // becomes Clip_2.
        if (clip->name.empty()) clip->name = "Clip_" + std::to_string(i);
        model.clips.push_back(clip);
    }
    return true;
}

}  // namespace

struct GltfDocument {
    tinygltf::Model model;
    std::string path;
};

// Defined where GltfDocument is complete; the header only declares both, which lets its users hold
// a GltfDocumentPtr without seeing tinygltf.
void GltfDocumentDeleter::operator()(GltfDocument* d) const { delete d; }

namespace {

// The document of a .gltf or .glb file's bytes; null with the reason in `error`.
GltfDocumentPtr ParseFromMemory(const std::string& bytes, const std::string& folder, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return nullptr;
    };
    if (bytes.size() > DataFileCap::kModel) return fail("is larger than " + CapText(DataFileCap::kModel));
    // The format is told by the first four bytes, not by the file name, so bytes from memory need
    // no name.
    const bool binary = bytes.size() >= 4 && bytes.compare(0, 4, "glTF") == 0;
    // The parser and tinygltf's copies of the document recurse per level.
    if (JsonNestsDeeper(JsonPart(bytes, binary))) return fail(JsonDepthWhy());
    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(&SkipImage, nullptr);
    // No folder, no file beside the model: not the working folder's either.
    std::filesystem::path base;
    if (!folder.empty()) {
        std::error_code ec;
        // Brought to the same resolved form as the paths in Inside; otherwise comparing the two
        // could fail for a folder reached through a link.
        base = std::filesystem::weakly_canonical(std::filesystem::absolute(folder, ec), ec);
    }
    // The callbacks receive the address of base, so it must stay alive and unchanged until the
    // load call below has returned.
    loader.SetFsCallbacks({&FileInside, &tinygltf::ExpandFilePath, &ReadInside, &RefuseWrite, &base});
    GltfDocumentPtr doc(new GltfDocument);
    tinygltf::Model& gm = doc->model;
    std::string err, warn;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto length = static_cast<unsigned int>(bytes.size());
    const bool ok = binary ? loader.LoadBinaryFromMemory(&gm, &err, &warn, data, length, base.string())
                           : loader.LoadASCIIFromString(&gm, &err, &warn, bytes.data(), length, base.string());
    if (!ok) {
        // The loader's messages may span several lines; they are joined into one so that the
        // reason fits a single log line.
        std::string why = err.empty() ? std::string("cannot be read") : err;
        while (!why.empty() && (why.back() == '\n' || why.back() == '\r')) why.pop_back();
        for (char& c : why)
            if (c == '\n') c = ' ';
        return fail(why);
    }
    return doc;
}

std::shared_ptr<ModelAsset> BuildFromDocument(const tinygltf::Model& gm, const std::string& name, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return nullptr;
    };
    auto model = std::make_shared<ModelAsset>();
    model->name = name;
    // Refers to gm without copying it. The finished ModelAsset holds its own converted data, so
    // the document may be dropped after the build.
    Reader r{gm, {}};
    // Must come first: it checks the mesh and skin numbers that ReadSkins uses and sets the names
    // that skins and clips refer to.
    if (!ReadNodes(r, *model)) return fail(r.why);
    // Meshes, keeping each one's skin attributes for the skins.
    std::vector<MeshSkinAttributes> meshSkins(gm.meshes.size());
    for (size_t i = 0; i < gm.meshes.size(); ++i) {
        auto mesh = std::make_shared<Mesh>();
        if (!ReadMesh(r, gm.meshes[i], *mesh, meshSkins[i])) return fail(r.why);
        // Every mesh is added, drawable or not, so that positions in model->meshes match the mesh
        // numbers stored in the nodes.
        model->meshes.push_back(mesh);
    }
    if (!ReadSkins(r, *model, meshSkins) || !ReadClips(r, *model)) return fail(r.why);
    return model;
}

// The readers check what they read (and are fuzzed without this guard); this only keeps one
// model from ending the game.
template <typename F>
auto Guarded(std::string* error, F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const std::exception& e) {
        if (error) *error = std::string("cannot be read (") + e.what() + ")";
        return nullptr;
    }
}

}  // namespace

GltfDocumentPtr ParseGltf(const std::string& path, std::string* error, bool* unreadable) {
    std::string bytes, why;
    const DataFileRead read = ReadDataFile(path, DataFileCap::kModel, bytes, why);
    if (read != DataFileRead::Ok) {
        if (error) *error = read == DataFileRead::Missing ? "is missing" : "cannot be read (" + why + ")";
        // Set only on this path and not cleared on the others, so a caller has to start it as
        // false to tell an unreadable file from a malformed one.
        if (unreadable) *unreadable = true;
        return nullptr;
    }
    const std::string dir = std::filesystem::path(path).parent_path().string();
    // A bare file name has an empty parent path, which ParseFromMemory would take as having no
    // folder. Passing "." lets "ship.gltf" find the buffers beside it.
    GltfDocumentPtr doc = Guarded(error, [&] { return ParseFromMemory(bytes, dir.empty() ? "." : dir, error); });
    if (doc) doc->path = path;
    return doc;
}

// Leaves the document unchanged, so it can be built from again; only the path is added to the
// model afterwards.
std::shared_ptr<ModelAsset> BuildGltf(const GltfDocument& document, const std::string& name, std::string* error) {
    std::shared_ptr<ModelAsset> model = Guarded(error, [&] { return BuildFromDocument(document.model, name, error); });
    if (model) model->path = document.path;
    return model;
}

std::shared_ptr<ModelAsset> ImportGltf(const std::string& path, const std::string& name, std::string* error,
                                       bool* unreadable) {
    const GltfDocumentPtr doc = ParseGltf(path, error, unreadable);
    return doc ? BuildGltf(*doc, name, error) : nullptr;
}

// Calls both stages directly, so an exception thrown in them reaches the caller. There is no file
// path to record, so model->path is not set here.
std::shared_ptr<ModelAsset> ImportGltfFromMemory(const std::string& bytes, const std::string& folder,
                                                 const std::string& name, std::string* error) {
    const GltfDocumentPtr doc = ParseFromMemory(bytes, folder, error);
    return doc ? BuildFromDocument(doc->model, name, error) : nullptr;
}

}  // namespace ps
