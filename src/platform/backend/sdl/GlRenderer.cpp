/*
 * Records a frame's draws on the CPU and plays them back through OpenGL. BeginFrame empties the
 * recording, BeginCamera opens a pass, and the Draw calls append to that pass or to shared
 * particle, joint and UI arrays; EndFrame uploads those arrays and draws the passes in order, each
 * followed by its camera UI, then the overlay. Meshes and textures live in maps keyed by handle
 * until destroyed or until Shutdown. Init has to succeed first: before that, creating returns 0
 * and drawing does nothing. Init starts the UI's shaders, and FinishPrograms starts the others
 * once it has checked those.
 */
#include "platform/backend/sdl/GlRenderer.h"

#include "platform/backend/sdl/Gl.h"
#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <unordered_map>
#include <unordered_set>

#include "platform/Log.h"
#include "platform/backend/sdl/DriverAllocations.h"
#include "platform/backend/sdl/GlShaders.h"
#include "platform/text/GlyphCache.h"

namespace ps {
namespace {

using namespace gl_shaders;

// A plain vertex is 12 floats, 48 bytes; a skinned one adds 8 more and takes 80. The strides have
// to agree with the rows Interleave writes and the sizes SetMeshAttributes declares, since GL
// finds its way through the buffer by these numbers alone.
constexpr int kMeshStride = 12;      // floats: position, normal, colour, uv
constexpr int kSkinStride = 8;       // floats after a skinned vertex's: four joints, four weights
// Upload sets bit 1u << j for a joint and PosedBounds tests the same bit, so a joint number of 32
// or more would shift past the end of the mask.
static_assert(GlRenderer::kMaxJoints <= 32, "a skinned mesh keeps the joints it uses in 32 bits");
constexpr int kParticleStride = 8;   // floats: centre + size, colour
constexpr int kUiStride = 18;        // floats: position, uv, colour, local, fill, shape

// What a mesh handle leads to. `uploaded` and `refused` can both be true: when newer data is
// refused, the mesh goes on being drawn with the last data that did go up.
struct GpuMesh {
    GLuint vao = 0, vbo = 0, ebo = 0;
    GLsizei indexCount = 0;
    bool dynamic = false;
    bool skinned = false;  // carries joints and weights; posed by the shader
    // Bit j is set when a vertex has a nonzero weight on joint j, so joints 0, 2 and 5 give binary
    // 100101, or 37. PosedBounds skips the joints whose bits are clear.
    uint32_t jointsUsed = 0;  // skinned: the joints some vertex has weight on, a bit each
    bool notWhole = false;    // skinned: some vertex's weights do not add up to one
    bool doubleSided = true;
    Vec3 boundsMin{0.0f}, boundsMax{0.0f};  // of the positions, in the mesh's own space
    bool uploaded = false;
    bool refused = false;  // this version's data was unusable
    uint64_t version = 0;
    // A dynamic mesh's last upload: a skinned mesh moves its vertices every frame and keeps
    // its triangles, so only the vertices go up again, into the buffer it already has.
    size_t vertexBytes = 0;
    std::vector<uint32_t> indices;
};

// Several handles can share one `id`: each file that failed to load points at the placeholder,
// which DestroyTexture therefore leaves alone.
struct GpuTexture {
    GLuint id = 0;
    int width = 0, height = 0;
};

// A program whose shaders the driver may still be building.
struct PendingProgram {
    GLuint vertex = 0, fragment = 0, program = 0;
};

// Checked (and its uniforms located) when first drawn with: until then `pending` holds it.
struct Program {
    PendingProgram pending;
    GLuint id = 0;
    GLint model = -1, viewProjection = -1, normalMatrix = -1, color = -1, lit = -1;
    GLint lightDirection = -1, lightColor = -1, ambient = -1;
    GLint right = -1, up = -1, projection = -1;
    GLint jointCount = -1, joints = -1;
};

struct ParticleBatch {
    size_t first = 0, count = 0;
    GLuint texture = 0;
    BlendMode blend = BlendMode::Alpha;
};

// A skinned draw's joint matrices, in the frame's joint pool.
struct JointRange {
    // An offset and not a pointer, because the pool may move in memory as later draws append to
    // it.
    size_t first = 0, count = 0;
};

struct Pass {
    CameraView camera;
    // Runs parallel to `meshJoints`: DrawMesh and DrawSkinnedMesh push to both, and DrawMeshes
    // reads both with the same index.
    std::vector<MeshDraw> meshes;
    std::vector<JointRange> meshJoints;  // one per mesh; count 0 for a mesh that is not skinned
    std::vector<ParticleBatch> particles;
    bool drawsUi = false;      // camera UI lands in this pass
    IntRect pixels;            // the viewport in framebuffer pixels
    bool clearIsDead = false;  // a later pass clears over it before anything is drawn

    // Asks what was recorded, not what will be visible. A pass whose meshes all turn out to be
    // culled still counts as drawing, which at worst keeps a clear that was not needed.
    bool Draws() const { return !meshes.empty() || !particles.empty() || drawsUi; }
};

// True when the box, taken through `toClip`, lies wholly outside one side of the view volume.
bool OutsideView(const Mat4& toClip, const Vec3& lo, const Vec3& hi) {
    // Counts, for each of the six sides, the corners that lie beyond it. The box is outside when
    // one side has all eight. Corners spread over different sides prove nothing, since the box may
    // still span the view, so such a box is kept.
    int outside[6] = {0, 0, 0, 0, 0, 0};
    for (int k = 0; k < 8; ++k) {
        const Vec3 p{(k & 1) ? hi.x : lo.x, (k & 2) ? hi.y : lo.y, (k & 4) ? hi.z : lo.z};
        const Vec4 c = toClip * Vec4(p, 1.0f);
        // Compared with w instead of divided by it, so corners behind the camera, where w is
        // negative, need no case of their own. A corner with x = 3 and w = 2 is past the right
        // side, as 3 > 2.
        outside[0] += c.x < -c.w;
        outside[1] += c.x > c.w;
        outside[2] += c.y < -c.w;
        outside[3] += c.y > c.w;
        outside[4] += c.z < -c.w;
        outside[5] += c.z > c.w;
    }
    return std::any_of(std::begin(outside), std::end(outside), [](int n) { return n == 8; });
}

// A box holding the pose of a skinned mesh whose bind pose fills [lo, hi]: a vertex whose
// weights add up to one is a weighted mean of its joints' transforms of it, so it lies within
// the box of the bind box's corners taken through the joints in use. One short of one lies
// between that and the origin; one with no weight at all stays put.
void PosedBounds(const GpuMesh& mesh, const Mat4* joints, size_t count, Vec3& lo, Vec3& hi) {
    // One bit for each joint the draw supplies: count 4 gives binary 1111. Shifting a 32-bit value
    // by 32 is undefined, hence the separate case for a full set.
    const uint32_t inRange = count >= 32 ? ~0u : (1u << count) - 1;  // count is at most kMaxJoints
    Vec3 outLo{std::numeric_limits<float>::max()}, outHi{-std::numeric_limits<float>::max()};
    if (mesh.notWhole || (mesh.jointsUsed & ~inRange) != 0) {  // a joint past the count weighs nothing
        outLo = glm::min(lo, Vec3(0.0f));
        outHi = glm::max(hi, Vec3(0.0f));
    }
    for (size_t j = 0; j < count; ++j) {
        if ((mesh.jointsUsed & (1u << j)) == 0) continue;
        for (int k = 0; k < 8; ++k) {
            const Vec3 p{(k & 1) ? hi.x : lo.x, (k & 2) ? hi.y : lo.y, (k & 4) ? hi.z : lo.z};
            const Vec3 q = Vec3(joints[j] * Vec4(p, 1.0f));
            outLo = glm::min(outLo, q);
            outHi = glm::max(outHi, q);
        }
    }
    if (outLo.x > outHi.x) return;  // nothing in use: keep the bind box
    lo = outLo;
    hi = outHi;
}

// Edges may touch, so a rectangle contains itself and two cameras with the same viewport qualify
// in FindDeadClears.
bool Contains(const IntRect& outer, const IntRect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

struct DrawOrder {
    bool blended;
    float depth;  // depth of the mesh's origin on screen, 0 near to 1 far
    size_t index;
};

// A run of vertices in the frame's UI array that share a texture and a pass. Each quad takes six
// vertices, so the third quad of a frame starts at vertex 12.
struct UiBatch {
    GLuint texture = 0;
    GLsizei first = 0, count = 0;  // vertices
    int pass = -1;                 // camera pass it belongs to; -1 is the overlay
};

// Shaders are compiled and linked without waiting for the driver, which builds them while the
// game goes on starting (in the browser each wait held the page); the first frame checks the
// UI's, and the others are checked when first drawn with.
GLuint StartShader(GLenum type, const std::string& source) {
    GLuint s = glCreateShader(type);
    const char* src = source.c_str();
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    return s;
}

// `header` has to come first in both stages, because GLSL allows nothing but comments and blank
// space before #version. No status is asked for here, as the question would wait for the driver.
void StartProgram(PendingProgram& pending, const std::string& header, const char* vertex, const char* fragment) {
    pending.vertex = StartShader(GL_VERTEX_SHADER, header + vertex);
    pending.fragment = StartShader(GL_FRAGMENT_SHADER, header + fragment);
    pending.program = glCreateProgram();
    glAttachShader(pending.program, pending.vertex);
    glAttachShader(pending.program, pending.fragment);
    glLinkProgram(pending.program);
}

// The program when it linked; otherwise 0, with the compiler's or the linker's complaint logged.
GLuint FinishProgram(PendingProgram& pending) {
    GLint ok = 0;
    // Asking for the link status waits until the driver is done. A shader that failed to compile
    // makes the link fail too, so this one answer covers both stages.
    glGetProgramiv(pending.program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        bool compiled = true;
        for (GLuint shader : {pending.vertex, pending.fragment}) {
            GLint done = 0;
            glGetShaderiv(shader, GL_COMPILE_STATUS, &done);
            if (done || !compiled) continue;
            compiled = false;
            glGetShaderInfoLog(shader, sizeof log, nullptr, log);
            Log::Write(std::string("GL: shader does not compile: ") + log);
        }
        if (compiled) {
            glGetProgramInfoLog(pending.program, sizeof log, nullptr, log);
            Log::Write(std::string("GL: shader program does not link: ") + log);
        }
        glDeleteProgram(pending.program);
        pending.program = 0;
    }
    // Attached shaders go with their program.
    glDeleteShader(pending.vertex);
    glDeleteShader(pending.fragment);
    const GLuint p = pending.program;
    // Emptied on success and failure alike. Use and Shutdown take a nonzero pending program as one
    // still to be checked, and would otherwise finish it twice.
    pending = {};
    return p;
}

// Needs a linked program and leaves it current, because glUniform1i acts on the current program. A
// uniform the program lacks is located as -1, which GL ignores when it is set, so one struct
// serves all the programs. The sampler's unit stays with the program, so setting it once is
// enough.
void Locate(Program& p) {
    p.model = glGetUniformLocation(p.id, "uModel");
    p.viewProjection = glGetUniformLocation(p.id, "uViewProjection");
    p.normalMatrix = glGetUniformLocation(p.id, "uNormalMatrix");
    p.color = glGetUniformLocation(p.id, "uColor");
    p.lit = glGetUniformLocation(p.id, "uLit");
    p.lightDirection = glGetUniformLocation(p.id, "uLightDirection");
    p.lightColor = glGetUniformLocation(p.id, "uLightColor");
    p.ambient = glGetUniformLocation(p.id, "uAmbient");
    p.right = glGetUniformLocation(p.id, "uRight");
    p.up = glGetUniformLocation(p.id, "uUp");
    p.projection = glGetUniformLocation(p.id, "uProjection");
    p.jointCount = glGetUniformLocation(p.id, "uJointCount");
    p.joints = glGetUniformLocation(p.id, "uJoints");
    glUseProgram(p.id);
    glUniform1i(glGetUniformLocation(p.id, "uTexture"), 0);
}

// Interleaves the streams; false with a reason when the data cannot make a mesh. Without
// normals every triangle gets its own corners and a flat normal.
// A skinned mesh's rows also carry each vertex's joints and weights.
struct SkinStreams {
    const std::vector<glm::u16vec4>* joints = nullptr;
    const std::vector<Vec4>* weights = nullptr;
};

// Writes one row per vertex when normals are given and keeps the indices. Without them each
// triangle corner gets its own row: a quad of 4 vertices and 6 indices becomes 6 rows with indices
// 0 to 5. An empty colour stream reads as white and empty uvs as zero; any other length than the
// position count is refused.
bool Interleave(const Mesh& d, const SkinStreams& skin, std::vector<float>& vertices, std::vector<uint32_t>& indices,
                std::string& why) {
    const size_t n = d.positions.size();
    if (n == 0) {
        why = "no vertices";
        return false;
    }
    if ((!d.normals.empty() && d.normals.size() != n) || (!d.colors.empty() && d.colors.size() != n) ||
        (!d.uvs.empty() && d.uvs.size() != n)) {
        why = "streams of different lengths";
        return false;
    }
    const bool skinned = skin.joints != nullptr;
    if (skinned && (skin.joints->size() != n || !skin.weights || skin.weights->size() != n)) {
        why = "joints or weights not one per vertex";
        return false;
    }
    const size_t stride = skinned ? kMeshStride + kSkinStride : kMeshStride;
    std::vector<uint32_t> source;
    if (d.indices.empty()) {
        // Without indices the vertices are taken three by three in order. Leftovers that make no
        // whole triangle are dropped, here and for given indices below: 7 vertices give 6 indices.
        source.resize(n - n % 3);
        for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint32_t>(i);
    } else {
        for (uint32_t i : d.indices) {
            if (i >= n) {
                why = "index " + std::to_string(i) + " out of range (" + std::to_string(n) + " vertices)";
                return false;
            }
        }
        source.assign(d.indices.begin(), d.indices.end() - static_cast<long>(d.indices.size() % 3));
    }
    auto put = [&](uint32_t i, const Vec3& normal) {
        const Vec3 p = d.positions[i];
        const Vec4 c = d.colors.empty() ? Vec4{1, 1, 1, 1} : d.colors[i];
        const Vec2 uv = d.uvs.empty() ? Vec2{0, 0} : d.uvs[i];
        const float row[kMeshStride] = {p.x, p.y, p.z, normal.x, normal.y, normal.z, c.x, c.y, c.z, c.w, uv.x, uv.y};
        vertices.insert(vertices.end(), row, row + kMeshStride);
        if (!skinned) return;
        const glm::u16vec4 j = (*skin.joints)[i];
        const Vec4 w = (*skin.weights)[i];
        const float more[kSkinStride] = {float(j.x), float(j.y), float(j.z), float(j.w), w.x, w.y, w.z, w.w};
        vertices.insert(vertices.end(), more, more + kSkinStride);
    };
    vertices.clear();
    if (!d.normals.empty()) {
        vertices.reserve(n * stride);
        for (size_t i = 0; i < n; ++i) put(static_cast<uint32_t>(i), d.normals[i]);
        indices = std::move(source);
        return true;
    }
    vertices.reserve(source.size() * stride);
    indices.resize(source.size());
    for (size_t t = 0; t + 2 < source.size(); t += 3) {
        const Vec3 a = d.positions[source[t]], b = d.positions[source[t + 1]], c = d.positions[source[t + 2]];
        Vec3 normal = glm::cross(b - a, c - a);
        const float len = glm::length(normal);
        // A triangle with no area has a cross product of zero, and dividing by its length would
        // give NaN, so it gets an up normal instead. Corners (0,0,0), (1,0,0) and (0,1,0) give
        // (0,0,1).
        normal = len > 1e-12f ? normal / len : Vec3{0, 1, 0};
        for (size_t k = 0; k < 3; ++k) {
            put(source[t + k], normal);
            indices[t + k] = static_cast<uint32_t>(t + k);
        }
    }
    return true;
}

// Records the row layout in the bound VAO, for the buffer then bound to GL_ARRAY_BUFFER, so both
// have to be bound before the call. The offsets run 0, 12, 24 and 40 bytes, and a skinned row goes
// on with joints at 48 and weights at 64.
void SetMeshAttributes(bool skinned) {
    const auto stride = static_cast<GLsizei>((skinned ? kMeshStride + kSkinStride : kMeshStride) * sizeof(float));
    const GLint sizes[6] = {3, 3, 4, 2, 4, 4};
    size_t offset = 0;
    for (GLuint a = 0; a < (skinned ? 6u : 4u); ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribPointer(a, sizes[a], GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offset));
        offset += static_cast<size_t>(sizes[a]) * sizeof(float);
    }
}

// Colour and alpha are blended apart so that a target cleared to alpha 1 stays at 1. With source
// alpha 0.25 the alpha mode gives 0.25 + 1 * 0.75 = 1, and the additive one leaves the target's
// alpha as it is.
void SetBlend(BlendMode mode) {
    if (mode == BlendMode::Additive) {
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
    } else {
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
}

// Uploads a stream into `buffer`, growing it when needed. Returns true when bytes went up.
bool UploadStream(GLuint buffer, size_t& capacityBytes, const std::vector<float>& data) {
    const size_t bytes = data.size() * sizeof(float);
    if (bytes == 0) return false;
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    if (bytes > capacityBytes) {
        // At least doubles what was there, so a stream growing little by little is not given new
        // storage each frame. One UI quad, 432 bytes, sets 432; three quads need 1296, more than
        // twice that, and get 1296; four need 1728 and get 2592.
        capacityBytes = std::max(bytes, capacityBytes * 2);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacityBytes), nullptr, GL_DYNAMIC_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data.data());
    return true;
}

}  // namespace

// The GL names and the frame's recording sit here, so Shutdown can reset the renderer by replacing
// the whole object. Destroying an Impl frees no GL objects; Shutdown deletes them first.
struct GlRenderer::Impl {
    Program mesh, meshPlain, particle, ui;  // meshPlain: the mesh shader for untextured draws
    GLuint particleVao = 0, particleVbo = 0, uiVao = 0, uiVbo = 0;
    size_t particleCapacity = 0, uiCapacity = 0;
    // `white` serves texture 0 and unknown handles, `dot` serves billboards without a texture, and
    // `placeholder` serves files that did not load.
    GLuint white = 0, dot = 0, placeholder = 0;

    std::unordered_map<MeshHandle, GpuMesh> meshes;
    std::unordered_map<TextureHandle, GpuTexture> textures;
    std::unordered_map<std::string, TextureHandle> byPath;
    std::vector<GLuint> glyphPages;
    // Meshes and textures draw from one counter, so a mesh and a texture do not share a number and
    // `reported` can hold both kinds. It starts at 1 because 0 means no mesh or no texture.
    uint32_t nextHandle = 1;
    std::unordered_set<uint32_t> reported;  // bad handles already logged

    // The frame being recorded.
    int drawableWidth = 0, drawableHeight = 0;
    IntRect gameArea;
    Vec2 uiSize{1, 1};
    // The first `passCount` belong to this frame. The rest are kept so that their vectors' memory
    // can be used again.
    std::vector<Pass> passes;
    size_t passCount = 0;
    std::vector<float> particleData, lastParticleData;
    std::vector<float> uiData, lastUiData;
    std::vector<UiBatch> uiBatches;
    std::vector<DrawOrder> order;  // DrawPass scratch
    std::vector<float> meshVertices;  // UpdateMesh scratch: a skinned mesh comes every frame
    std::vector<uint32_t> meshIndices;
    std::vector<Mat4> jointData;  // the skinned draws' joint matrices, this frame
    std::string header;           // the shaders' version line
    bool parallelCompile = false; // the driver says without waiting whether a program is built
    int uiPass = -1;  // where UI draws go now
    std::vector<GlyphCache::GlyphQuad> glyphScratch;

    int pendingMeshUploads = 0, pendingTextureUploads = 0;

    // An unknown handle is drawn white and logged once. DrawMeshes compares the result with
    // `white` to choose the untextured program, so texture 0 and unknown handles take the same
    // path.
    GLuint TextureId(TextureHandle h) {
        if (h == 0) return white;
        auto it = textures.find(h);
        if (it != textures.end()) return it->second.id;
        if (reported.insert(h).second) Log::Write("Renderer: unknown texture " + std::to_string(h) + ", drawn white");
        return white;
    }

    // The pointer holds until the next BeginCamera, which may grow `passes` and move its contents.
    // Callers drop the draw when it is null. The message is logged once, for whichever kind of
    // draw comes first.
    Pass* CurrentPass(const char* what) {
        if (passCount == 0) {
            if (reported.insert(0).second) Log::Write(std::string("Renderer: ") + what + " drawn outside a camera pass");
            return nullptr;
        }
        return &passes[passCount - 1];
    }

    void PushUiVertex(Vec2 p, Vec2 uv, const Color& c, Vec2 local, const Vec4& fill, const Vec4& shape) {
        const float v[kUiStride] = {p.x,    p.y,    uv.x,   uv.y,   c.r,     c.g,     c.b,     c.a,     local.x,
                                    local.y, fill.x, fill.y, fill.z, fill.w, shape.x, shape.y, shape.z, shape.w};
        uiData.insert(uiData.end(), v, v + kUiStride);
    }

    // Two triangles of a quad; corners BL, BR, TR, TL. `local` runs 0..1 over the uncut quad.
    void PushUiQuad(GLuint texture, const std::array<Vec2, 4>& p, const std::array<Vec2, 4>& uv, const Color& c,
                    const Vec4& fill, const Vec4& shape = Vec4{0, 0, 0, 0},
                    const std::array<Vec2, 4>& local = {Vec2{0, 0}, Vec2{1, 0}, Vec2{1, 1}, Vec2{0, 1}}) {
        // UI is blended: a clear quad leaves every pixel as it was, at the cost of all of them.
        if (!(c.a > 0.0f)) return;
        const GLsizei first = static_cast<GLsizei>(uiData.size() / kUiStride);
        for (int i : {0, 1, 2, 0, 2, 3}) PushUiVertex(p[i], uv[i], c, local[i], fill, shape);
        if (uiPass >= 0) passes[static_cast<size_t>(uiPass)].drawsUi = true;
        // Joins the batch just before it and no earlier one: UI is blended in call order, and
        // moving a quad past others would change what covers what. Quads with textures A, A, B, A
        // make three batches.
        if (!uiBatches.empty() && uiBatches.back().texture == texture && uiBatches.back().pass == uiPass) {
            uiBatches.back().count += 6;
        } else {
            uiBatches.push_back({texture, first, 6, uiPass});
        }
    }

    GLuint MakeTexture(int w, int h, const uint8_t* rgba, bool smooth) {
        GLuint id = 0;
        glGenTextures(1, &id);
        glBindTexture(GL_TEXTURE_2D, id);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        if (smooth) {
            glGenerateMipmap(GL_TEXTURE_2D);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        } else {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        }
        ++pendingTextureUploads;
        return id;
    }

    // Gives each glyph page a texture and sends up what changed since the last call. A page keeps
    // its texture name when it changes, so batches already recorded stay valid.
    void UploadGlyphPages(GlyphCache& glyphs) {
        // Page rows are one byte a pixel, so GL must not take them as padded to four bytes. The
        // default of 4 is put back at the end.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        for (int i = 0; i < glyphs.PageCount(); ++i) {
            const GlyphCache::Page& page = glyphs.GetPage(i);
            if (static_cast<size_t>(i) >= glyphPages.size()) glyphPages.push_back(0);
            GLuint& id = glyphPages[static_cast<size_t>(i)];
            if (id == 0) {
                glGenTextures(1, &id);
                glBindTexture(GL_TEXTURE_2D, id);
                glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, GlyphCache::kPageSize, GlyphCache::kPageSize, 0, GL_RED,
                             GL_UNSIGNED_BYTE, page.pixels.get());
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
                ++pendingTextureUploads;
            } else if (page.IsDirty()) {
                glBindTexture(GL_TEXTURE_2D, id);
                glTexSubImage2D(GL_TEXTURE_2D, 0, 0, page.dirtyTop, GlyphCache::kPageSize,
                                page.dirtyBottom - page.dirtyTop, GL_RED, GL_UNSIGNED_BYTE,
                                page.pixels.get() + static_cast<size_t>(page.dirtyTop) * GlyphCache::kPageSize);
                ++pendingTextureUploads;
            }
            glyphs.ClearDirty(i);
        }
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    }

    // Turns a viewport given in fractions of the game area into framebuffer pixels. In a game area
    // of 1280x720 at (0, 60), the viewport (0.5, 0, 0.5, 1) becomes x 640, y 60, 640 wide and 720
    // high.
    IntRect PixelsOf(const Rect& v) const {
        return {gameArea.x + static_cast<int>(std::lround(v.x * static_cast<float>(gameArea.width))),
                gameArea.y + static_cast<int>(std::lround(v.y * static_cast<float>(gameArea.height))),
                static_cast<int>(std::lround(v.width * static_cast<float>(gameArea.width))),
                static_cast<int>(std::lround(v.height * static_cast<float>(gameArea.height)))};
    }
    bool FindDeadClears();
    /// One camera's pass: its clear, its meshes, its particles (its UI is DrawUi's).
    void DrawPass(const Pass& pass, const DirectionalLight& light, FrameStats& stats);
    bool ClearPass(const Pass& pass, FrameStats& stats);
    void SortMeshDraws(const Pass& pass, const Mat4& viewProjection);
    void DrawMeshes(const Pass& pass, const Mat4& viewProjection, const DirectionalLight& light, FrameStats& stats);
    void DrawParticles(const Pass& pass, const Mat4& viewProjection, FrameStats& stats);
    void DrawUi(int pass, FrameStats& stats);
    // Makes `p` current, checking it first when it is still pending; false when it did not
    // build (its compiler's or linker's complaint logged once), and then it draws nothing.
    bool Use(Program& p);
    /// A mesh's VAO and buffers, empty until its first upload.
    MeshHandle NewMesh(bool skinned);
};

GlRenderer::GlRenderer() : impl_(std::make_unique<Impl>()), glyphs_(std::make_unique<GlyphCache>()) {}

// Frees no GL objects: Shutdown does that, and has to be called first, with the context still
// current.
GlRenderer::~GlRenderer() = default;

// Needs a current GL context. Calling it again once it has succeeded does nothing; after a refusal
// it can be tried again, as nothing has been created by then.
bool GlRenderer::Init() {
    if (ready_) return true;
    const DriverAllocations unchecked;
    const bool gles = !gl::IsDesktop();
    const int version = gl::Version();
    // Versions are major times ten plus minor, so 33 is 3.3. The ES build's Version gives 0 for a
    // string it cannot read, which is refused here too.
    if ((gles && version < 30) || (!gles && version < 33)) {
        Log::Write("GL: version " + std::to_string(version) + " is too old; nothing is drawn");
        return false;
    }
    const std::string header = gles ? "#version 300 es\n" : "#version 330 core\n";
    Impl& m = *impl_;
    // The UI's alone: every frame draws with it, the boot screen with nothing else. The room's
    // start once it is checked (FinishPrograms): a driver answers in order, so the first frame's
    // check would otherwise wait for theirs too.
    StartProgram(m.ui.pending, header, kUiVertex, kUiFragment);
    m.header = header;
    GLint extensions = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &extensions);
    for (GLint i = 0; i < extensions && !m.parallelCompile; ++i) {
        const auto* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        m.parallelCompile = name && std::string_view(name) == "GL_KHR_parallel_shader_compile";
    }

    // Particle instances: centre + size and colour, one quad strip each.
    glGenVertexArrays(1, &m.particleVao);
    glGenBuffers(1, &m.particleVbo);
    glBindVertexArray(m.particleVao);
    glBindBuffer(GL_ARRAY_BUFFER, m.particleVbo);
    // Enabled here but not yet pointed at data: DrawParticles sets the pointers for each batch. A
    // divisor of 1 steps both attributes once a billboard, not once a vertex.
    for (GLuint a = 0; a < 2; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribDivisor(a, 1);
    }

    glGenVertexArrays(1, &m.uiVao);
    glGenBuffers(1, &m.uiVbo);
    glBindVertexArray(m.uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, m.uiVbo);
    const auto stride = static_cast<GLsizei>(kUiStride * sizeof(float));
    const GLint sizes[6] = {2, 2, 4, 2, 4, 4};
    size_t offset = 0;
    for (GLuint a = 0; a < 6; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribPointer(a, sizes[a], GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offset));
        offset += static_cast<size_t>(sizes[a]) * sizeof(float);
    }
    glBindVertexArray(0);

    const uint8_t white[4] = {255, 255, 255, 255};
    m.white = m.MakeTexture(1, 1, white, false);
    const uint8_t magenta[4] = {255, 0, 255, 255};
    m.placeholder = m.MakeTexture(1, 1, magenta, false);
    // A soft round dot for particles drawn without a texture.
    constexpr int kDot = 32;
    std::vector<uint8_t> dot(kDot * kDot * 4);
    for (int y = 0; y < kDot; ++y) {
        for (int x = 0; x < kDot; ++x) {
            const float dx = (static_cast<float>(x) + 0.5f) / kDot * 2 - 1, dy = (static_cast<float>(y) + 0.5f) / kDot * 2 - 1;
            // Alpha is full out to half the radius and then fades to nothing at the rim. The texel
            // at x 28, y 16 lies 0.78 from the centre, so `a` is 0.22 and the alpha byte 111. The
            // colour stays white throughout, so filtering at the rim brings in no dark fringe.
            const float a = std::clamp(1.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
            uint8_t* p = &dot[static_cast<size_t>(y * kDot + x) * 4];
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<uint8_t>(std::lround(std::min(1.0f, a * 2.0f) * 255));
        }
    }
    m.dot = m.MakeTexture(kDot, kDot, dot.data(), true);
    ready_ = true;
    return true;
}

// Asks the driver, without waiting, whether the UI's program is built. It also answers true when
// nothing is pending and when the driver lacks the extension; in that last case FinishPrograms may
// still wait.
bool GlRenderer::UiProgramsBuilt() {
    constexpr GLenum kCompletionStatus = 0x91B1;  // GL_COMPLETION_STATUS_KHR
    Impl& m = *impl_;
    if (!ready_ || !m.ui.pending.program || !m.parallelCompile) return true;
    GLint done = 0;
    glGetProgramiv(m.ui.pending.program, kCompletionStatus, &done);
    return done != 0;
}

// Does its work once: the first call checks the UI's program, waiting if need be, and starts the
// other three; later calls find nothing pending and return true. If the UI's shaders fail, the
// whole renderer shuts down.
bool GlRenderer::FinishPrograms() {
    if (!ready_) return false;
    Impl& m = *impl_;
    if (!m.ui.pending.program) return true;
    if (!m.Use(m.ui)) {
        // This replaces the object `m` refers to, so nothing may touch `m` afterwards.
        Shutdown();
        return false;
    }
    const std::string meshHeader = m.header + "#define MAX_JOINTS " + std::to_string(kMaxJoints) + "\n";
    StartProgram(m.mesh.pending, meshHeader + "#define TEXTURED 1\n", kMeshVertex, kMeshFragment);
    StartProgram(m.meshPlain.pending, meshHeader, kMeshVertex, kMeshFragment);
    StartProgram(m.particle.pending, m.header, kParticleVertex, kParticleFragment);
    return true;
}

// Needs the context still current. It leaves the renderer as a new object would be: handles of
// meshes, textures and fonts given out before are void, and Init may be called again.
void GlRenderer::Shutdown() {
    Impl& m = *impl_;
    // A program never drawn with may still be building on the driver's threads: waited for,
    // as at a first draw, so nothing of it is left in flight when it goes.
    for (Program* program : {&m.mesh, &m.meshPlain, &m.particle, &m.ui}) {
        if (program->pending.program) glDeleteProgram(FinishProgram(program->pending));
    }
    for (auto& [h, mesh] : m.meshes) {
        glDeleteVertexArrays(1, &mesh.vao);
        glDeleteBuffers(1, &mesh.vbo);
        glDeleteBuffers(1, &mesh.ebo);
    }
    // Textures that failed to load carry the placeholder's name, so it may be deleted more than
    // once; GL ignores names that are no longer in use.
    for (auto& [h, t] : m.textures) glDeleteTextures(1, &t.id);
    for (GLuint id : m.glyphPages) glDeleteTextures(1, &id);
    for (GLuint id : {m.white, m.dot, m.placeholder}) {
        if (id) glDeleteTextures(1, &id);
    }
    for (GLuint p : {m.mesh.id, m.meshPlain.id, m.particle.id, m.ui.id}) {
        if (p) glDeleteProgram(p);
    }
    if (m.particleVao) glDeleteVertexArrays(1, &m.particleVao);
    if (m.uiVao) glDeleteVertexArrays(1, &m.uiVao);
    if (m.particleVbo) glDeleteBuffers(1, &m.particleVbo);
    if (m.uiVbo) glDeleteBuffers(1, &m.uiVbo);
    impl_ = std::make_unique<Impl>();
    glyphs_ = std::make_unique<GlyphCache>();
    ready_ = false;
}

// Starts as a dynamic mesh and is switched to static before the data goes up, which picks
// GL_STATIC_DRAW and keeps no copy of the indices. Data that cannot make a mesh leaves nothing
// behind and gives 0.
MeshHandle GlRenderer::CreateMesh(const Mesh& data) {
    if (!ready_) return 0;
    const MeshHandle h = CreateDynamicMesh();
    GpuMesh& mesh = impl_->meshes[h];
    mesh.dynamic = false;
    UpdateMesh(h, data);
    if (!mesh.uploaded) {
        DestroyMesh(h);
        return 0;
    }
    return h;
}

MeshHandle GlRenderer::CreateDynamicMesh() { return ready_ ? impl_->NewMesh(false) : 0; }

// Takes four joints and four weights per vertex. The bind pose goes up once, and the shader poses
// it from the matrices given to DrawSkinnedMesh. UpdateMesh cannot change such a mesh, as it
// brings no joints and Upload refuses that.
MeshHandle GlRenderer::CreateSkinnedMesh(const Mesh& bind, const std::vector<glm::u16vec4>& joints,
                                         const std::vector<Vec4>& weights) {
    if (!ready_) return 0;
    const MeshHandle h = impl_->NewMesh(true);
    GpuMesh& mesh = impl_->meshes[h];
    mesh.dynamic = false;
    Upload(h, bind, &joints, &weights);
    if (!mesh.uploaded) {
        DestroyMesh(h);
        return 0;
    }
    return h;
}

// The VAO remembers the index buffer and, through the attribute pointers, the vertex buffer. Later
// uploads fill these same buffers, so the layout is not set again. The VAO is unbound at the end
// because binding another index buffer while it is current would replace this mesh's.
MeshHandle GlRenderer::Impl::NewMesh(bool skinned) {
    const MeshHandle h = nextHandle++;
    GpuMesh mesh;
    mesh.dynamic = true;
    mesh.skinned = skinned;
    glGenVertexArrays(1, &mesh.vao);
    glGenBuffers(1, &mesh.vbo);
    glGenBuffers(1, &mesh.ebo);
    glBindVertexArray(mesh.vao);
    glBindBuffer(GL_ARRAY_BUFFER, mesh.vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.ebo);
    SetMeshAttributes(skinned);
    glBindVertexArray(0);
    meshes.emplace(h, mesh);
    return h;
}

void GlRenderer::UpdateMesh(MeshHandle handle, const Mesh& data) { Upload(handle, data, nullptr, nullptr); }

// The way all mesh data reaches the GPU, static, dynamic or skinned. Whether `joints` is given has
// to match how the handle was made. Refused data is remembered by its version, so it is neither
// logged nor looked at again while the version stays the same.
void GlRenderer::Upload(MeshHandle handle, const Mesh& data, const std::vector<glm::u16vec4>* joints,
                        const std::vector<Vec4>* weights) {
    const uint64_t version = data.version;
    if (!ready_) return;
    auto it = impl_->meshes.find(handle);
    if (it == impl_->meshes.end()) {
        if (impl_->reported.insert(handle).second) Log::Write("Renderer: unknown mesh " + std::to_string(handle));
        return;
    }
    GpuMesh& mesh = it->second;
    // A new mesh has version 0, and so may its data, so an equal number alone is not enough to
    // skip the upload.
    if (mesh.version == version && (mesh.uploaded || mesh.refused)) return;
    if (mesh.skinned != (joints != nullptr)) {
        Log::Write("Renderer: mesh '" + data.name + "' not uploaded: " +
                   (mesh.skinned ? "a skinned mesh needs its joints and weights" : "joints for a mesh that is not skinned"));
        mesh.version = version;
        mesh.refused = true;
        return;
    }
    std::vector<float>& vertices = impl_->meshVertices;
    std::vector<uint32_t>& indices = impl_->meshIndices;
    std::string why;
    if (!Interleave(data, SkinStreams{joints, weights}, vertices, indices, why)) {
        Log::Write("Renderer: mesh '" + data.name + "' not uploaded: " + why);
        mesh.version = version;  // do not retry the same broken data every frame
        mesh.refused = true;
        return;
    }
    const GLenum usage = mesh.dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
    const size_t vertexBytes = vertices.size() * sizeof(float);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, mesh.vbo);
    // Equal size and equal indices mean the buffers already fit, so the vertices are overwritten
    // in place. For a mesh without normals the indices simply count up from 0, so they match
    // whenever the number of triangles does.
    if (mesh.dynamic && mesh.uploaded && vertexBytes == mesh.vertexBytes && indices == mesh.indices) {
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vertexBytes), vertices.data());
    } else {
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexBytes), vertices.data(), usage);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.ebo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)),
                     indices.data(), usage);
        if (mesh.dynamic) {
            mesh.vertexBytes = vertexBytes;
            mesh.indices = indices;
        }
    }
    mesh.indexCount = static_cast<GLsizei>(indices.size());
    mesh.doubleSided = data.doubleSided;
    // Interleave has refused empty positions, so there is a first one. Positions that no triangle
    // uses are taken in as well, which at worst makes the box larger than needed.
    mesh.boundsMin = mesh.boundsMax = data.positions.front();
    for (const Vec3& p : data.positions) {
        mesh.boundsMin = glm::min(mesh.boundsMin, p);
        mesh.boundsMax = glm::max(mesh.boundsMax, p);
    }
    if (joints) {
        mesh.jointsUsed = 0;
        mesh.notWhole = false;
        for (size_t v = 0; v < joints->size(); ++v) {
            const Vec4& w = (*weights)[v];
            for (int k = 0; k < 4; ++k) {
                if (w[k] == 0.0f) continue;
                const unsigned j = (*joints)[v][k];
                if (j < static_cast<unsigned>(kMaxJoints)) mesh.jointsUsed |= 1u << j;
                else mesh.notWhole = true;  // never drawn with that joint
            }
            if (std::fabs(w.x + w.y + w.z + w.w - 1.0f) > 1e-3f) mesh.notWhole = true;
        }
    }
    mesh.version = version;
    mesh.uploaded = true;
    mesh.refused = false;
    ++impl_->pendingMeshUploads;
}

void GlRenderer::DestroyMesh(MeshHandle handle) {
    if (!ready_) return;
    auto it = impl_->meshes.find(handle);
    if (it == impl_->meshes.end()) return;
    glDeleteVertexArrays(1, &it->second.vao);
    glDeleteBuffers(1, &it->second.vbo);
    glDeleteBuffers(1, &it->second.ebo);
    impl_->meshes.erase(it);
}

// A path is loaded once and then answered from `byPath`. A file that cannot be read gets a handle
// too, showing the placeholder at size 1x1, so later calls for that path neither read nor log
// again.
TextureHandle GlRenderer::LoadTexture(const std::string& path) {
    if (!ready_) return 0;
    Impl& m = *impl_;
    if (auto it = m.byPath.find(path); it != m.byPath.end()) return it->second;
    int w = 0, h = 0, channels = 0;
    stbi_set_flip_vertically_on_load(1);  // GL wants the bottom row first
    unsigned char* pixels = stbi_load(path.c_str(), &w, &h, &channels, 4);
    const TextureHandle handle = m.nextHandle++;
    if (!pixels) {
        Log::Write("Texture: cannot load '" + path + "' (" + stbi_failure_reason() + "), drawn magenta");
        m.textures[handle] = {m.placeholder, 1, 1};
    } else {
        m.textures[handle] = {m.MakeTexture(w, h, pixels, true), w, h};
        stbi_image_free(pixels);
    }
    m.byPath[path] = handle;
    return handle;
}

TextureHandle GlRenderer::CreateTexture(int width, int height, const uint8_t* rgba, bool smooth) {
    if (!ready_) return 0;
    if (width <= 0 || height <= 0 || !rgba) {
        Log::Write("Texture: bad size " + std::to_string(width) + "x" + std::to_string(height) + " or no pixels");
        return 0;
    }
    const TextureHandle handle = impl_->nextHandle++;
    impl_->textures[handle] = {impl_->MakeTexture(width, height, rgba, smooth), width, height};
    return handle;
}

// Billboards and UI quads keep the GL name from when they were recorded, so a texture they use has
// to live until EndFrame has drawn them.
void GlRenderer::DestroyTexture(TextureHandle texture) {
    if (!ready_) return;
    Impl& m = *impl_;
    auto it = m.textures.find(texture);
    if (it == m.textures.end()) return;
    if (it->second.id != m.placeholder) glDeleteTextures(1, &it->second.id);
    m.textures.erase(it);
}

Vec2 GlRenderer::TextureSize(TextureHandle texture) const {
    auto it = impl_->textures.find(texture);
    if (it == impl_->textures.end()) return {0, 0};
    return {static_cast<float>(it->second.width), static_cast<float>(it->second.height)};
}

FontHandle GlRenderer::LoadFont(const std::vector<std::string>& paths) { return glyphs_->AddFontSet(paths); }

FontHandle GlRenderer::SystemFont(bool bold) { return glyphs_->SystemFont(bold); }

Vec2 GlRenderer::MeasureText(const TextDraw& text) { return glyphs_->Measure(text); }

float GlRenderer::FitTextSize(const TextDraw& text, float minFontSize) { return glyphs_->FitFontSize(text, minFontSize); }

void GlRenderer::BeginFrame(int drawableWidth, int drawableHeight, const IntRect& gameArea, Vec2 uiSize) {
    Impl& m = *impl_;
    m.drawableWidth = drawableWidth;
    m.drawableHeight = drawableHeight;
    m.gameArea = gameArea;
    // At least 1 each way, as DrawText divides by the height and DrawUi builds its projection from
    // both.
    m.uiSize = Vec2{std::max(uiSize.x, 1.0f), std::max(uiSize.y, 1.0f)};
    for (size_t i = 0; i < m.passCount; ++i) {
        m.passes[i].meshes.clear();
        m.passes[i].meshJoints.clear();
        m.passes[i].particles.clear();
    }
    m.passCount = 0;
    m.particleData.clear();
    m.jointData.clear();
    m.uiData.clear();
    m.uiBatches.clear();
    m.uiPass = -1;
}

// Opens a pass that takes the mesh and billboard draws up to the next BeginCamera. UI goes to the
// overlay again until BeginCameraUi is called. The viewport is resolved against the game area, so
// BeginFrame has to come first.
void GlRenderer::BeginCamera(const CameraView& camera) {
    if (!ready_) return;
    Impl& m = *impl_;
    if (m.passCount == m.passes.size()) m.passes.emplace_back();
    Pass& pass = m.passes[m.passCount++];
    pass.camera = camera;
    pass.pixels = m.PixelsOf(camera.viewport);
    pass.drawsUi = false;
    m.uiPass = -1;
}

void GlRenderer::BeginCameraUi() {
    if (!ready_) return;
    if (impl_->CurrentPass("camera UI")) impl_->uiPass = static_cast<int>(impl_->passCount) - 1;
}

void GlRenderer::BeginOverlay() { impl_->uiPass = -1; }

void GlRenderer::DrawMesh(const MeshDraw& draw) {
    if (!ready_) return;
    if (Pass* pass = impl_->CurrentPass("mesh")) {
        pass->meshes.push_back(draw);
        pass->meshJoints.push_back({});
    }
}

// Copies the matrices into the frame's pool, so the caller's array may go once this returns. Zero
// joints is refused, because a count of 0 in the pass marks a mesh that is not skinned.
void GlRenderer::DrawSkinnedMesh(const MeshDraw& draw, const Mat4* joints, size_t count) {
    if (!ready_) return;
    Impl& m = *impl_;
    if (count == 0 || count > static_cast<size_t>(kMaxJoints) || !joints) {
        if (m.reported.insert(draw.mesh).second)
            Log::Write("Renderer: skinned mesh " + std::to_string(draw.mesh) + " drawn with " + std::to_string(count) +
                       " joints (1 to " + std::to_string(kMaxJoints) + " are drawn)");
        return;
    }
    if (Pass* pass = m.CurrentPass("mesh")) {
        pass->meshes.push_back(draw);
        pass->meshJoints.push_back({m.jointData.size(), count});
        m.jointData.insert(m.jointData.end(), joints, joints + count);
    }
}

// Records one instanced batch per call. Batches are not merged, and they are drawn in call order
// with no sorting by depth.
void GlRenderer::DrawBillboards(const Billboard* billboards, size_t count, TextureHandle texture, BlendMode blend) {
    if (!ready_ || count == 0 || !billboards) return;
    Impl& m = *impl_;
    Pass* pass = m.CurrentPass("billboards");
    if (!pass) return;
    const GLuint tex = texture == 0 ? m.dot : m.TextureId(texture);
    const size_t first = m.particleData.size() / kParticleStride;
    for (size_t i = 0; i < count; ++i) {
        const Billboard& p = billboards[i];
        const float v[kParticleStride] = {p.position.x, p.position.y, p.position.z, p.size,
                                          p.color.r, p.color.g, p.color.b, p.color.a};
        m.particleData.insert(m.particleData.end(), v, v + kParticleStride);
    }
    pass->particles.push_back({first, count, tex, blend});
}

void GlRenderer::DrawUiQuad(const UiQuad& quad) {
    if (!ready_) return;
    Impl& m = *impl_;
    std::array<Vec2, 4> p = quad.corners;
    const Rect& r = quad.uv;
    std::array<Vec2, 4> uv = {Vec2{r.x, r.y}, Vec2{r.x + r.width, r.y}, Vec2{r.x + r.width, r.y + r.height},
                              Vec2{r.x, r.y + r.height}};
    std::array<Vec2, 4> local = {Vec2{0, 0}, Vec2{1, 0}, Vec2{1, 1}, Vec2{0, 1}};
    Vec4 fill{0, 0, 0, 0};
    const float amount = std::isfinite(quad.fillAmount) ? std::clamp(quad.fillAmount, 0.0f, 1.0f) : 1.0f;
    if (quad.fill != ImageFill::None && amount <= 0) return;
    // Straight fills cut the quad itself; the radial one is cut per pixel.
    auto cut = [&](int a0, int a1, int b0, int b1) {
        // Pulls a1 towards a0 and b1 towards b0. A horizontal fill of 0.25 from the left calls
        // cut(0, 1, 3, 2), which leaves the right-hand corners a quarter of the way across.
        // Texture and local coordinates move alike, so the image is cropped and not squeezed.
        for (auto* v : {&p, &uv, &local}) {
            (*v)[a1] = glm::mix((*v)[a0], (*v)[a1], amount);
            (*v)[b1] = glm::mix((*v)[b0], (*v)[b1], amount);
        }
    };
    switch (quad.fill) {
        case ImageFill::None:
            break;
        case ImageFill::Horizontal:
            if (quad.fillOrigin == FillOrigin::Right) {
                cut(1, 0, 2, 3);
            } else {
                cut(0, 1, 3, 2);
            }
            break;
        case ImageFill::Vertical:
            if (quad.fillOrigin == FillOrigin::Top) {
                cut(3, 0, 2, 1);
            } else {
                cut(0, 3, 1, 2);
            }
            break;
        case ImageFill::Radial360:
            // A full circle needs no cutting and stays an ordinary quad. The first number of
            // `fill` tells the kinds apart: 0 for a plain quad, 1 for a radial one, and 2 for the
            // glyphs DrawText pushes.
            if (amount < 1) {
                fill = Vec4{1, amount, static_cast<float>(static_cast<int>(quad.fillOrigin)),
                            quad.fillClockwise ? 1.0f : 0.0f};
            }
            break;
    }
    Vec4 shape{0, 0, 0, 0};
    if (quad.shape != QuadShape::Rect) {
        // Measured on the corners as given, not the cut ones, so a partly filled shape keeps the
        // size of the whole, to match `local`.
        const float w = glm::length(quad.corners[1] - quad.corners[0]);
        const float h = glm::length(quad.corners[3] - quad.corners[0]);
        shape = Vec4{static_cast<float>(static_cast<int>(quad.shape)), quad.shapeParam, w, h};
    }
    m.PushUiQuad(m.TextureId(quad.texture), p, uv, quad.color, fill, shape, local);
}

void GlRenderer::DrawText(const TextDraw& text) {
    if (!ready_ || text.text.empty()) return;
    Impl& m = *impl_;
    // Pixels per UI unit: 1080 pixels over 720 units give 1.5. A game area without height would
    // give 0, and the layout then gets 1.
    const float pixelScale = static_cast<float>(m.gameArea.height) / m.uiSize.y;
    m.glyphScratch.clear();
    glyphs_->Layout(text, pixelScale > 0 ? pixelScale : 1.0f, m.glyphScratch);
    // Pages made by this layout get their texture now so batches can name it.
    m.UploadGlyphPages(*glyphs_);
    auto emit = [&](Vec2 offset, const Color& color) {
        for (const GlyphCache::GlyphQuad& g : m.glyphScratch) {
            const Vec2 lo = g.min + offset, hi = g.max + offset;
            const std::array<Vec2, 4> p = {lo, Vec2{hi.x, lo.y}, hi, Vec2{lo.x, hi.y}};
            // The page's v runs the other way from the UI's y, so the quad's bottom corners take v
            // from uvBottomRight and its top corners from uvTopLeft.
            const std::array<Vec2, 4> uv = {Vec2{g.uvTopLeft.x, g.uvBottomRight.y}, g.uvBottomRight,
                                            Vec2{g.uvBottomRight.x, g.uvTopLeft.y}, g.uvTopLeft};
            m.PushUiQuad(m.glyphPages[static_cast<size_t>(g.page)], p, uv, color, Vec4{2, 0, 0, 0});
        }
    };
    // An outline is the text stamped in eight directions underneath.
    if (text.outlineColor.a > 0 && text.outlineWidth > 0) {
        const float w = text.outlineWidth;
        // The diagonals use 0.7, close to one over the square root of two, so all eight copies lie
        // about one width away. With the text itself on top, an outlined glyph costs nine quads.
        for (Vec2 d : {Vec2{-1, 0}, Vec2{1, 0}, Vec2{0, -1}, Vec2{0, 1}, Vec2{-0.7f, -0.7f}, Vec2{0.7f, -0.7f},
                       Vec2{-0.7f, 0.7f}, Vec2{0.7f, 0.7f}}) {
            emit(d * w, text.outlineColor);
        }
    }
    emit(Vec2{0, 0}, text.color);
}

bool GlRenderer::Impl::FindDeadClears() {
    // A colour clear that a later pass clears over, with nothing drawn in between, only costs
    // fill. Returns whether the frame's first full clear is dead the same way.
    auto clearsColour = [&](size_t i) { return passes[i].camera.clear == ClearMode::Color; };
    for (size_t i = 0; i < passCount; ++i) {
        passes[i].clearIsDead = false;
        if (!clearsColour(i) || passes[i].Draws()) continue;
        // Looks ahead for a clear that covers this one and gives up at the first pass that draws.
        // The clear is tested before the draws because a pass clears before it draws: with pass 0
        // empty and pass 1 clearing the same area, pass 0's clear is dropped whatever pass 1
        // draws.
        for (size_t j = i + 1; j < passCount; ++j) {
            if (clearsColour(j) && Contains(passes[j].pixels, passes[i].pixels)) {
                passes[i].clearIsDead = true;
                break;
            }
            if (passes[j].Draws()) break;
        }
    }
    // Now the clear EndFrame makes over the whole drawable: it can go when a pass's own clear
    // covers the screen before anything is drawn. A camera that leaves bars at the sides does not
    // cover it, so the bars still get cleared.
    const IntRect screen{0, 0, drawableWidth, drawableHeight};
    for (size_t j = 0; j < passCount; ++j) {
        if (clearsColour(j) && !passes[j].clearIsDead && Contains(passes[j].pixels, screen)) return true;
        if (passes[j].Draws()) break;
    }
    return false;
}

// Meshes go before billboards, so the billboards are tested against the depth the opaque meshes
// left. At the end depth writing is on and blending off again, whichever of the two ran.
void GlRenderer::Impl::DrawPass(const Pass& pass, const DirectionalLight& light, FrameStats& stats) {
    if (!ClearPass(pass, stats)) return;
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    const Mat4 viewProjection = pass.camera.projection * pass.camera.view;
    if (!pass.meshes.empty()) DrawMeshes(pass, viewProjection, light, stats);
    if (!pass.particles.empty()) DrawParticles(pass, viewProjection, stats);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
}

// The pass's viewport and its clear; false when the pass covers no pixel.
bool GlRenderer::Impl::ClearPass(const Pass& pass, FrameStats& stats) {
    const IntRect& r = pass.pixels;
    if (r.width <= 0 || r.height <= 0) return false;
    glViewport(r.x, r.y, r.width, r.height);
    // glClear ignores the viewport but keeps to the scissor, so this is what holds the clear
    // inside the pass.
    glScissor(r.x, r.y, r.width, r.height);
    glDepthMask(GL_TRUE);
    if (pass.camera.clear == ClearMode::Color && !pass.clearIsDead) {
        const Color& c = pass.camera.clearColor;
        glClearColor(c.r, c.g, c.b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        ++stats.colourClears;
    } else if (pass.camera.clear == ClearMode::DepthOnly) {
        glClear(GL_DEPTH_BUFFER_BIT);
    }
    return true;
}

// Opaque meshes first, nearest first, so what lies behind fails the depth test before it is
// shaded; then blended ones in call order without writing depth. Fills `order`.
void GlRenderer::Impl::SortMeshDraws(const Pass& pass, const Mat4& viewProjection) {
    order.clear();
    for (size_t k = 0; k < pass.meshes.size(); ++k) {
        const MeshDraw& d = pass.meshes[k];
        const bool blended = d.transparent || d.color.a < 1.0f;
        float depth = 0.0f;
        if (!blended) {
            // Column 3 of the model matrix is its translation, the mesh's origin in the world. An
            // origin level with or behind the camera has no usable depth and sorts after the other
            // opaque meshes, which can cost speed but not correctness.
            const Vec4 clip = viewProjection * d.model[3];
            depth = clip.w > 1e-6f ? clip.z / clip.w : std::numeric_limits<float>::max();
        }
        order.push_back({blended, depth, k});
    }
    // Two blended draws compare equal, and the stable sort then leaves them in call order. Opaque
    // depths 0.5 and 0.2 with a blended draw between them come out as 0.2, 0.5, blended.
    std::stable_sort(order.begin(), order.end(), [](const DrawOrder& x, const DrawOrder& y) {
        if (x.blended != y.blended) return !x.blended;
        return !x.blended && x.depth < y.depth;
    });
}

// The first use of a program is where a wait for the driver can happen. After a failure both the
// pending program and the id are 0, so later calls return false without logging again.
bool GlRenderer::Impl::Use(Program& p) {
    if (p.pending.program) {
        p.id = FinishProgram(p.pending);
        if (p.id) Locate(p);
    }
    if (!p.id) return false;
    glUseProgram(p.id);
    return true;
}

void GlRenderer::Impl::DrawMeshes(const Pass& pass, const Mat4& viewProjection, const DirectionalLight& light, FrameStats& stats) {
    const Vec3 dir = glm::length(light.direction) > 0 ? glm::normalize(light.direction) : Vec3{0, -1, 0};
    // Uniforms belong to a program, so both get the camera and the light now and the draws can
    // switch between them. The plain one comes last and, when it has built, is the current program
    // as the draws begin, which `program` below relies on.
    for (Program* p : {&this->mesh, &meshPlain}) {
        if (!Use(*p)) continue;
        glUniformMatrix4fv(p->viewProjection, 1, GL_FALSE, glm::value_ptr(viewProjection));
        glUniform3f(p->lightDirection, dir.x, dir.y, dir.z);
        glUniform3f(p->lightColor, light.color.r * light.intensity, light.color.g * light.intensity,
                    light.color.b * light.intensity);
        glUniform3f(p->ambient, light.ambient.r, light.ambient.g, light.ambient.b);
    }
    const Program* program = &meshPlain;
    glActiveTexture(GL_TEXTURE0);
    SortMeshDraws(pass, viewProjection);
    bool blendOn = false;
    bool cullOn = false;
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    for (const DrawOrder& o : order) {
        const MeshDraw& d = pass.meshes[o.index];
        // Blended draws come after the opaque ones in `order`, so blending goes on once and stays
        // on for the rest of the loop.
        if (o.blended && !blendOn) {
            blendOn = true;
            glEnable(GL_BLEND);
            SetBlend(BlendMode::Alpha);
            glDepthMask(GL_FALSE);
        }
        auto it = meshes.find(d.mesh);
        if (it == meshes.end()) {
            if (reported.insert(d.mesh).second) Log::Write("Renderer: unknown mesh " + std::to_string(d.mesh));
            continue;
        }
        const GpuMesh& gm = it->second;
        if (!gm.uploaded || gm.indexCount == 0) continue;
        const JointRange joints = pass.meshJoints[o.index];
        if (gm.skinned != (joints.count > 0)) {
            if (reported.insert(d.mesh).second)
                Log::Write("Renderer: mesh " + std::to_string(d.mesh) +
                           (gm.skinned ? " is skinned and was drawn without joints" : " is not skinned and was drawn with joints"));
            continue;
        }
        Vec3 lo = gm.boundsMin, hi = gm.boundsMax;
        // The bind pose's box no longer fits once joints move, so the box to cull by is worked out
        // from this draw's own matrices.
        if (gm.skinned) PosedBounds(gm, &jointData[joints.first], joints.count, lo, hi);
        // Off-screen meshes would still cost every vertex before the clipper dropped them.
        if (OutsideView(viewProjection * d.model, lo, hi)) {
            ++stats.culledMeshes;
            continue;
        }
        // A blended closed mesh keeps its back faces: they show through the front.
        const bool cull = !gm.doubleSided && !o.blended;
        if (cull != cullOn) {
            cullOn = cull;
            if (cull) {
                glEnable(GL_CULL_FACE);
            } else {
                glDisable(GL_CULL_FACE);
            }
        }
        const GLuint texture = TextureId(d.texture);
        const Program* wanted = texture == white ? &meshPlain : &this->mesh;
        if (!wanted->id) continue;  // its shaders did not build
        if (wanted != program) {
            program = wanted;
            glUseProgram(program->id);
        }
        // The inverse transpose keeps normals at right angles to stretched surfaces: a model
        // scaled by (2, 1, 1) scales its normals by (0.5, 1, 1).
        const glm::mat3 normal = glm::transpose(glm::inverse(glm::mat3(d.model)));
        glUniformMatrix4fv(program->model, 1, GL_FALSE, glm::value_ptr(d.model));
        glUniformMatrix3fv(program->normalMatrix, 1, GL_FALSE, glm::value_ptr(normal));
        glUniform4f(program->color, d.color.r, d.color.g, d.color.b, d.color.a);
        glUniform1f(program->lit, d.lit ? 1.0f : 0.0f);
        glUniform1i(program->jointCount, static_cast<GLint>(joints.count));
        if (joints.count > 0)
            glUniformMatrix4fv(program->joints, static_cast<GLsizei>(joints.count), GL_FALSE,
                               glm::value_ptr(jointData[joints.first]));
        glBindTexture(GL_TEXTURE_2D, texture);
        glBindVertexArray(gm.vao);
        glDrawElements(GL_TRIANGLES, gm.indexCount, GL_UNSIGNED_INT, nullptr);
        ++stats.drawCalls;
    }
    // Culling must not carry over to the billboards and UI drawn next, which do not set it
    // themselves.
    glDisable(GL_CULL_FACE);
}

// Billboards face the camera: the view's right and up axes go to the shader.
void GlRenderer::Impl::DrawParticles(const Pass& pass, const Mat4& viewProjection, FrameStats& stats) {
    if (!Use(particle)) return;
    glUniformMatrix4fv(particle.viewProjection, 1, GL_FALSE, glm::value_ptr(viewProjection));
    const Mat4& view = pass.camera.view;
    // The matrix is indexed by column first, so these pick out its first and second rows: the
    // camera's right and up axes in world space. An identity view gives (1, 0, 0) and (0, 1, 0).
    glUniform3f(particle.right, view[0][0], view[1][0], view[2][0]);
    glUniform3f(particle.up, view[0][1], view[1][1], view[2][1]);
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glBindVertexArray(particleVao);
    glBindBuffer(GL_ARRAY_BUFFER, particleVbo);
    glActiveTexture(GL_TEXTURE0);
    const auto stride = static_cast<GLsizei>(kParticleStride * sizeof(float));
    for (const ParticleBatch& b : pass.particles) {
        // The batch is reached by moving the attribute pointers. With `first` 10 the centres start
        // at byte 320 and the colours at 336.
        const size_t base = b.first * kParticleStride * sizeof(float);
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(base));
        glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(base + 4 * sizeof(float)));
        SetBlend(b.blend);
        glBindTexture(GL_TEXTURE_2D, b.texture);
        glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(b.count));
        ++stats.drawCalls;
    }
}

void GlRenderer::Impl::DrawUi(int pass, FrameStats& stats) {
    if (std::none_of(uiBatches.begin(), uiBatches.end(), [&](const UiBatch& b) { return b.pass == pass; })) return;
    // UI covers the game area even when its camera has a smaller viewport, so the pass's viewport
    // and scissor are replaced.
    glViewport(gameArea.x, gameArea.y, gameArea.width, gameArea.height);
    glScissor(gameArea.x, gameArea.y, gameArea.width, gameArea.height);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    SetBlend(BlendMode::Alpha);
    // Used without a check: EndFrame has come through FinishPrograms, which shuts the renderer
    // down when this program fails.
    glUseProgram(ui.id);
    const Mat4 projection = glm::ortho(0.0f, uiSize.x, 0.0f, uiSize.y, -1.0f, 1.0f);
    glUniformMatrix4fv(ui.projection, 1, GL_FALSE, glm::value_ptr(projection));
    glBindVertexArray(uiVao);
    glActiveTexture(GL_TEXTURE0);
    for (const UiBatch& b : uiBatches) {
        if (b.pass != pass) continue;
        glBindTexture(GL_TEXTURE_2D, b.texture);
        glDrawArrays(GL_TRIANGLES, b.first, b.count);
        ++stats.drawCalls;
    }
    glBindVertexArray(0);
    glDisable(GL_BLEND);
}

// Plays the recording back. When the renderer is not ready, or the UI's shaders turn out to have
// failed, nothing is drawn and the stats stay as they were.
void GlRenderer::EndFrame() {
    if (!FinishPrograms()) return;
    Impl& m = *impl_;
    FrameStats stats;
    m.UploadGlyphPages(*glyphs_);

    // Streams go up only when they differ from what the GPU already holds.
    if (m.particleData != m.lastParticleData) {
        if (UploadStream(m.particleVbo, m.particleCapacity, m.particleData)) ++stats.streamUploads;
        m.lastParticleData = m.particleData;
    }
    if (m.uiData != m.lastUiData) {
        if (UploadStream(m.uiVbo, m.uiCapacity, m.uiData)) ++stats.streamUploads;
        m.lastUiData = m.uiData;
    }

    // The scissor has to be off and depth writing on, or the clear below would miss part of the
    // drawable or its depth.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    // The engine's world is left-handed: a face seen from its front winds clockwise on screen.
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    glViewport(0, 0, m.drawableWidth, m.drawableHeight);
    glDepthMask(GL_TRUE);
    if (!m.FindDeadClears()) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        ++stats.colourClears;
    }
    glEnable(GL_SCISSOR_TEST);
    for (size_t i = 0; i < m.passCount; ++i) {
        // A camera's UI is drawn right after its pass, so a later camera may cover it, while the
        // overlay comes after all the passes.
        m.DrawPass(m.passes[i], light_, stats);
        m.DrawUi(static_cast<int>(i), stats);
    }
    m.DrawUi(-1, stats);
    glDisable(GL_SCISSOR_TEST);

    // Takes in the uploads made since the last finished frame, not just those of this call.
    stats.meshUploads = m.pendingMeshUploads;
    stats.textureUploads = m.pendingTextureUploads;
    m.pendingMeshUploads = m.pendingTextureUploads = 0;
    stats_ = stats;
}

}  // namespace ps
