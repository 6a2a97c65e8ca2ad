/*
 * Draws small scenes through the renderer into a real window, reads the pixels back and compares
 * them, and the frame's counters, with values worked out by hand. A test makes its meshes or
 * textures first, then calls Begin, BeginCamera with mesh draws, UI draws and EndFrame, and only
 * then grabs the picture or reads Stats. The shared Perspective camera ties world units to pixels,
 * so most probe points follow from it. Game coordinates count y up from the bottom, while images
 * keep their top row first. Other tests hand over bad data and count the log lines it causes.
 */
#include "platform/backend/sdl/GlRenderer.h"

#include <gtest/gtest.h>

#include <bit>
#include <stb/stb_image.h>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/Log.h"
#include "platform/text/GlyphCache.h"
#include "platform/backend/sdl/SdlTestWindow.h"

namespace ps {
namespace {

using test::SdlGlFixture;

// MakeQuadMesh takes full side lengths, so half is doubled: Quad(0.5f) spans -0.5 to 0.5 on both
// axes.
Mesh Quad(float half) {
    Mesh m = *MakeQuadMesh({2 * half, 2 * half});
    m.normals.clear();  // the renderer makes flat ones
    return m;
}

// The game's cameras stand at negative z looking along +z, in the engine's left-handed world.
CameraView Perspective(float aspect) {
    // The eye is 5 units from the origin with a 40 degree vertical field, so at z = 0 half the
    // height is 5 * tan(20) = 1.82 units. On a 1280 pixel screen that makes about 352 pixels a
    // unit, and at 720 wide the view reaches 1.02 units to each side. Probe positions below rest
    // on these numbers, so changing the camera moves them all.
    CameraView c;
    c.view = glm::lookAtLH(Vec3{0, 0, -5}, Vec3{0, 0, 0}, Vec3{0, 1, 0});
    c.projection = glm::perspectiveLH_NO(glm::radians(40.0f), aspect, 0.1f, 100.0f);
    // Read back as bytes this is about (51, 77, 128), the background value the probes look for.
    c.clearColor = {0.2f, 0.3f, 0.5f, 1};
    return c;
}

// Compares red, green and blue only and ignores alpha. The bytes widen to int before the
// subtraction, so a difference below zero does not wrap.
bool Near(std::array<uint8_t, 4> p, int r, int g, int b, int tolerance = 12) {
    return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
}

// Counts pixels in a game-coordinate box whose colour is near (r, g, b).
int CountNear(const Screenshot::Image& img, Rect box, int r, int g, int b, int tolerance = 60) {
    int n = 0;
    for (int y = static_cast<int>(box.y); y < static_cast<int>(box.y + box.height); ++y) {
        for (int x = static_cast<int>(box.x); x < static_cast<int>(box.x + box.width); ++x) {
            // The box counts y from the bottom and the image from the top, so y 0 reads row height
            // - 1. The box must lie inside the image, since nothing clips it here.
            if (Near(img.At(x, img.height - 1 - y), r, g, b, tolerance)) ++n;
        }
    }
    return n;
}

// Everything at once: a lit cube, a second camera's corner, billboards, images with fills and
// text in two scripts. The PNG is left for a person to look at.
TEST_F(SdlGlFixture, DrawsCamerasThenUiWhereTheyBelong) {
    const MeshHandle cube = renderer.CreateMesh(*MakeBoxMesh({1, 1, 1}, {1, 0.1f, 0.1f, 1}));
    const MeshHandle quad = renderer.CreateMesh(Quad(1));
    ASSERT_NE(cube, 0u);
    ASSERT_NE(quad, 0u);
    // The probe points below are fixed pixel positions, so the test stops here if the game area is
    // another size.
    const IntRect area = window.GameArea();
    ASSERT_EQ(area.width, 720);
    ASSERT_EQ(area.height, 1280);

    Begin();
    renderer.BeginCamera(Perspective(720.0f / 1280.0f));
    MeshDraw d;
    d.mesh = cube;
    d.model = glm::rotate(Mat4(1), glm::radians(30.0f), Vec3{0, 1, 0});
    renderer.DrawMesh(d);
    // Seen from -z, world +x is on the screen's right.
    const Billboard sparks[] = {{{0.6f, 1.0f, 0}, 0.4f, {1, 1, 0, 1}}, {{-0.6f, 1.0f, 0}, 0.4f, {1, 1, 0, 1}}};
    // At about 352 pixels a unit, the centre (0.6, 1.0) lands near (571, 992) and its twin near
    // (149, 992), inside the two boxes counted for yellow below.
    renderer.DrawBillboards(sparks, 2);

    // A second camera in the top-right quarter, orthographic, with its own clear colour.
    CameraView corner;
    corner.view = glm::lookAtLH(Vec3{0, 0, -5}, Vec3{0, 0, 0}, Vec3{0, 1, 0});
    corner.projection = glm::orthoLH_NO(-2.0f, 2.0f, -2.0f, 2.0f, 0.1f, 20.0f);
    // The viewport is in fractions from the bottom-left: x 360 to 720 and y 960 to 1280 in pixels.
    // The four units of the orthographic view span it, so the quad from -1 to 1 covers x 450 to
    // 630 and y 1040 to 1200. That puts (540, 1100) on the quad, (400, 1000) on the clear colour
    // and (350, 1000) outside the viewport.
    corner.viewport = {0.5f, 0.75f, 0.5f, 0.25f};
    corner.clearColor = {0.9f, 0.9f, 0.9f, 1};
    renderer.BeginCamera(corner);
    MeshDraw g;
    g.mesh = quad;
    g.color = {0, 0.6f, 0, 1};
    g.lit = false;
    renderer.DrawMesh(g);

    UiQuad green = UiQuad::FromRect({0, 0, 200, 100});
    green.color = {0, 1, 0, 1};
    renderer.DrawUiQuad(green);
    UiQuad bar = UiQuad::FromRect({0, 200, 400, 40});
    bar.fill = ImageFill::Horizontal;
    bar.fillAmount = 0.5f;
    renderer.DrawUiQuad(bar);
    // The dial's centre is (600, 260). A quarter turn clockwise from the top fills x 600 to 700
    // and y 260 to 360, which holds the probe (650, 310) but neither (550, 310) nor (650, 210).
    UiQuad dial = UiQuad::FromRect({500, 160, 200, 200});
    dial.color = {1, 0.5f, 0, 1};
    dial.fill = ImageFill::Radial360;
    dial.fillOrigin = FillOrigin::Top;
    dial.fillAmount = 0.25f;  // clockwise from the top: the top-right quarter
    renderer.DrawUiQuad(dial);
    // The centre is (290, 80) and the radius 60. The probe at (233, 23) is 57 pixels off on both
    // axes, about 81 in all, so it is inside the rect but outside the circle.
    UiQuad circle = UiQuad::FromRect({230, 20, 120, 120});
    circle.color = {1, 0, 1, 1};
    circle.shape = QuadShape::Circle;
    renderer.DrawUiQuad(circle);
    UiQuad ring = UiQuad::FromRect({370, 20, 120, 120});
    ring.color = {1, 0, 1, 1};
    ring.shape = QuadShape::Ring;
    // The ring's centre is (430, 80) and its outer radius 60. The probe at (430, 131) is 51 pixels
    // out and must hit the band, while the centre itself must show the background.
    ring.shapeParam = 0.3f;
    renderer.DrawUiQuad(ring);
    UiQuad rounded = UiQuad::FromRect({510, 20, 200, 120});
    rounded.color = {1, 0, 1, 1};
    rounded.shape = QuadShape::RoundedRect;
    // With corners of radius 40 the lower left one turns about (550, 60). The probe (512, 22) is
    // some 54 pixels from there and so cut away, while (512, 80) lies on the straight part of the
    // side, between y 60 and 100.
    rounded.shapeParam = 40;
    renderer.DrawUiQuad(rounded);
    // The veil darkens the strip behind the title, which reaches over the second camera's light
    // clear. That grey of 230 is within 60 of white and would be counted as title text; at half
    // strength it drops to about 115 and is not.
    UiQuad veil = UiQuad::FromRect({0, 1180, 720, 100});
    veil.color = {0, 0, 0, 0.5f};
    renderer.DrawUiQuad(veil);

    TextDraw title;
    title.text = "Pinsmith 123";
    title.rect = {0, 1180, 720, 100};
    title.fontSize = 64;
    title.hAlign = HAlign::Center;
    title.vAlign = VAlign::Middle;
    renderer.DrawText(title);
    // Copying the title keeps its centred alignment; only the text, box, size and colours are
    // replaced.
    TextDraw hangul = title;
    hangul.text = "안녕하세요, 침술사님!";
    hangul.rect = {0, 380, 720, 120};
    hangul.fontSize = 48;
    hangul.color = {1, 1, 0.3f, 1};
    hangul.outlineColor = {0, 0, 1, 1};
    renderer.DrawText(hangul);
    TextDraw wrapped;
    wrapped.text = "A long label that wraps onto more lines inside its box";
    wrapped.rect = {20, 520, 300, 200};
    wrapped.fontSize = 28;
    wrapped.wrap = true;
    wrapped.color = {0, 0, 0, 1};
    renderer.DrawText(wrapped);
    renderer.EndFrame();

    const Screenshot::Image img = Grab();
    EXPECT_TRUE(Screenshot::WritePng(ShotPath("sdl_render_check.png"), img));

    const auto centre = Px(img, 360, 640);
    // The shade depends on the lighting, so the cube is held to bounds, strong red and little
    // green, rather than to one exact colour.
    EXPECT_GT(centre[0], 120) << "lit red cube in the middle";
    EXPECT_LT(centre[1], 60);
    EXPECT_TRUE(Near(Px(img, 100, 900), 51, 77, 128)) << "first camera's clear colour";
    EXPECT_TRUE(Near(Px(img, 400, 1000), 230, 230, 230)) << "second camera's clear colour";
    EXPECT_TRUE(Near(Px(img, 350, 1000), 51, 77, 128)) << "second camera stays in its viewport";
    EXPECT_TRUE(Near(Px(img, 540, 1100), 0, 153, 0)) << "second camera's green quad";
    EXPECT_GT(CountNear(img, {100, 950, 100, 80}, 255, 255, 0), 200) << "billboard at -x";
    // The second camera clears its viewport after this billboard is drawn and paints over it from
    // y 960 up. Only rows 950 to 959 of the box can still be yellow, at most 1000 pixels, so the
    // limit of 200 leaves limited room.
    EXPECT_GT(CountNear(img, {520, 950, 100, 80}, 255, 255, 0), 200) << "billboard at +x";
    EXPECT_TRUE(Near(Px(img, 100, 50), 0, 255, 0)) << "UI rect at the bottom-left";
    EXPECT_TRUE(Near(Px(img, 100, 220), 255, 255, 255)) << "filled half of the bar";
    EXPECT_TRUE(Near(Px(img, 300, 220), 51, 77, 128)) << "empty half of the bar";
    EXPECT_TRUE(Near(Px(img, 650, 310), 255, 128, 0)) << "radial fill: top-right quarter";
    EXPECT_TRUE(Near(Px(img, 550, 310), 51, 77, 128)) << "radial fill: top-left stays empty";
    EXPECT_TRUE(Near(Px(img, 650, 210), 51, 77, 128)) << "radial fill: bottom-right stays empty";
    EXPECT_TRUE(Near(Px(img, 290, 80), 255, 0, 255)) << "circle centre";
    EXPECT_TRUE(Near(Px(img, 233, 23), 51, 77, 128)) << "circle leaves its corners";
    EXPECT_TRUE(Near(Px(img, 430, 80), 51, 77, 128)) << "ring is hollow";
    EXPECT_TRUE(Near(Px(img, 430, 131), 255, 0, 255)) << "ring band";
    EXPECT_TRUE(Near(Px(img, 512, 22), 51, 77, 128)) << "rounded corner cut";
    EXPECT_TRUE(Near(Px(img, 512, 80), 255, 0, 255)) << "rounded rect keeps its straight edge";
    EXPECT_GT(CountNear(img, {100, 1190, 520, 80}, 255, 255, 255), 800) << "title text";
    EXPECT_GT(CountNear(img, {40, 390, 640, 100}, 0, 0, 255), 500) << "outline around the Hangul text";
    EXPECT_GT(CountNear(img, {40, 390, 640, 100}, 255, 255, 77), 800) << "Hangul text";
    EXPECT_GT(CountNear(img, {20, 520, 300, 200}, 0, 0, 0, 40), 400) << "wrapped text";
    EXPECT_EQ(CountNear(img, {330, 520, 390, 200}, 0, 0, 0, 40), 0) << "wrapped text stays in its box";
}

// Draws the same frame twice and then once with another label colour, and reads from the counters
// what was sent again. Mesh, glyph textures and vertex streams are counted apart, so a needless
// upload shows which kind it was.
TEST_F(SdlGlFixture, UnchangedFramesUploadNothing) {
    const MeshHandle cube = renderer.CreateMesh(*MakeBoxMesh({1, 1, 1}));
    const Billboard p{{0, 0, 0}, 1, {1, 1, 1, 1}};
    auto frame = [&](const Color& labelColor) {
        Begin();
        renderer.BeginCamera(Perspective(720.0f / 1280.0f));
        renderer.DrawMesh({cube});
        renderer.DrawBillboards(&p, 1);
        renderer.DrawUiQuad(UiQuad::FromRect({10, 10, 50, 50}));
        TextDraw t;
        t.text = "Stage 12 단계";
        t.rect = {0, 0, 400, 100};
        t.color = labelColor;
        renderer.DrawText(t);
        renderer.EndFrame();
        // The lambda's deduced return type makes this a copy, so the first frame's numbers stay as
        // they were while later frames run.
        return renderer.Stats();
    };
    const GlRenderer::FrameStats first = frame({1, 1, 1, 1});
    EXPECT_EQ(first.meshUploads, 1);
    EXPECT_GE(first.textureUploads, 1);
    // One stream carries the billboards and the other the UI, where the quad and the text go
    // together.
    EXPECT_EQ(first.streamUploads, 2);

    const GlRenderer::FrameStats same = frame({1, 1, 1, 1});
    EXPECT_EQ(same.meshUploads, 0);
    EXPECT_EQ(same.textureUploads, 0) << "glyphs already in the atlas";
    EXPECT_EQ(same.streamUploads, 0);
    // Equal draw calls show that the second frame was really drawn, so the zero uploads do not
    // come from skipped work.
    EXPECT_EQ(same.drawCalls, first.drawCalls);

    // The text colour travels with the UI vertices and not in the glyph images, so a new colour
    // costs one stream upload and no texture.
    const GlRenderer::FrameStats recoloured = frame({1, 0, 0, 1});
    EXPECT_EQ(recoloured.streamUploads, 1) << "only the UI stream changed";
    EXPECT_EQ(recoloured.textureUploads, 0);
}

// A dynamic mesh (a skinned one's kind), drawn unlit blue before the camera.
class DynamicMeshTest : public SdlGlFixture {
protected:
    // One frame after `pose`, at `version`, went into the mesh.
    void Frame(const Mesh& pose, uint64_t version) {
        // The pose is const, so a copy takes the version. UpdateMesh is then given that copy ahead
        // of the draw, and the version tells the renderer whether there is anything to send.
        Mesh m = pose;
        m.version = version;
        renderer.UpdateMesh(skin, m);
        Begin();
        renderer.BeginCamera(Perspective(720.0f / 1280.0f));
        MeshDraw d;
        d.mesh = skin;
        d.lit = false;
        d.color = {0, 0, 1, 1};
        renderer.DrawMesh(d);
        renderer.EndFrame();
    }
    // Stays 0, the value of a failed creation, until the test fills it with CreateDynamicMesh;
    // Frame must not be called before that.
    MeshHandle skin = 0;
};

TEST_F(DynamicMeshTest, DynamicMeshUploadsOnlyOnANewVersion) {
    skin = renderer.CreateDynamicMesh();
    ASSERT_NE(skin, 0u);
    Mesh pose = Quad(0.5f);
    auto frame = [&](uint64_t version) {
        Frame(pose, version);
        return renderer.Stats().meshUploads;
    };
    EXPECT_EQ(frame(1), 1);
    EXPECT_EQ(frame(1), 0);
    // The changed position goes up because the version passed next rises to 2 as well. Repeating a
    // version, as the second frame(1) does, sends nothing.
    pose.positions[2] = {1.5f, 1.5f, 0};
    EXPECT_EQ(frame(2), 1);
    // The moved corner now covers a point the first pose did not.
    const Screenshot::Image img = Grab();
    EXPECT_EQ(frame(2), 0);
    EXPECT_TRUE(Near(Px(img, 360, 640), 0, 0, 255));
}

// A dynamic mesh sends only its vertices again while its triangles stay; new triangles go up too.
TEST_F(DynamicMeshTest, ADynamicMeshWithNewTrianglesDrawsThem) {
    skin = renderer.CreateDynamicMesh();
    ASSERT_NE(skin, 0u);
    Mesh pose = *MakeQuadMesh({1, 1});  // with its normals: the same four vertices for any triangles
    // Probes halfway to each edge: each lies in one of the quad's two triangles.
    auto blueProbes = [&](uint64_t version) {
        Frame(pose, version);
        const Screenshot::Image img = Grab();
        unsigned bits = 0, bit = 1;
        // The bits stand for left, right, bottom and top, from the lowest up. The quad's edges are
        // about 176 pixels from the centre, so all four probes at 100 pixels lie within it.
        for (const auto& [dx, dy] : {std::pair{-100, 0}, std::pair{100, 0}, std::pair{0, -100}, std::pair{0, 100}}) {
            if (Near(Px(img, 360 + dx, 640 + dy), 0, 0, 255)) bits |= bit;
            bit <<= 1;
        }
        return bits;
    };
    EXPECT_EQ(blueProbes(1), 0b1111u);
    // A shift of 0.01 units is under 4 pixels, enough to make the vertices differ but too small to
    // uncover a probe.
    pose.positions[0] += Vec3{0.01f, 0, 0};  // same triangles: the vertices alone go up
    EXPECT_EQ(blueProbes(2), 0b1111u);
    pose.indices = {0, 2, 1};  // one half of the quad
    const unsigned half = blueProbes(3);
    pose.indices = {0, 3, 2};  // the other half
    const unsigned other = blueProbes(4);
    EXPECT_EQ(std::popcount(half), 2);
    // Each triangle covers two probes, so the two masks must be complements, for example 0101 and
    // 1010. If the old triangle stayed instead, the XOR would be 0; if both were drawn, it would
    // have only two bits set.
    EXPECT_EQ(half ^ other, 0b1111u) << "the second triangle did not replace the first";
}

// What a mesh draw shows: a single-sided mesh only its front (clockwise on screen), any mesh
// wholly outside the view nothing, at no cost; one that reaches into the view is drawn.
TEST_F(SdlGlFixture, SingleSidedMeshesShowTheirFrontOnlyAndOffscreenOnesAreSkipped) {
    struct Case {
        const char* what;
        std::shared_ptr<Mesh> mesh;
        bool doubleSided;
        float turnDegrees;  // about y
        Vec3 at;
        Vec2 probe;  // game pixels
        bool shown;
        int culled;
    };
    const Vec4 red{1, 0, 0, 1};
    // The view reaches about 1.02 units sideways at z = 0, so a box at x 50 is wholly outside and
    // counts as culled. The one at x -1 spans -1.5 to -0.5 and crosses the edge, so it must be
    // drawn and show at pixel 8. A quad turned away still costs a draw call: its back face is
    // dropped while drawing, not culled beforehand.
    const Case cases[] = {
        {"single-sided quad facing the camera", MakeQuadMesh({2, 2}, red), false, 0, {0, 0, 0}, {360, 640}, true, 0},
        {"single-sided quad turned away", MakeQuadMesh({2, 2}, red), false, 180, {0, 0, 0}, {360, 640}, false, 0},
        {"double-sided quad turned away", MakeQuadMesh({2, 2}, red), true, 180, {0, 0, 0}, {360, 640}, true, 0},
        {"closed box, back faces skipped", MakeBoxMesh({1, 1, 1}, red), false, 30, {0, 0, 0}, {360, 640}, true, 0},
        {"box beside the view", MakeBoxMesh({1, 1, 1}, red), false, 0, {50, 0, 0}, {360, 640}, false, 1},
        {"box behind the camera", MakeBoxMesh({1, 1, 1}, red), false, 0, {0, 0, -10}, {360, 640}, false, 1},
        {"box across the left edge", MakeBoxMesh({1, 1, 1}, red), false, 0, {-1.0f, 0, 0}, {8, 640}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case is const but the mesh it points to is not. The flag has to be set before
        // CreateMesh, the one call here that is given the mesh.
        c.mesh->doubleSided = c.doubleSided;
        const MeshHandle h = renderer.CreateMesh(*c.mesh);
        ASSERT_NE(h, 0u);
        Begin();
        renderer.BeginCamera(Perspective(720.0f / 1280.0f));
        MeshDraw d;
        d.mesh = h;
        d.lit = false;
        // The turn is applied first and the shift after it, so a mesh spins about its own centre
        // and c.at stays its position.
        d.model = glm::rotate(glm::translate(Mat4(1), c.at), glm::radians(c.turnDegrees), Vec3{0, 1, 0});
        renderer.DrawMesh(d);
        renderer.EndFrame();
        const auto p = Px(Grab(), static_cast<int>(c.probe.x), static_cast<int>(c.probe.y));
        EXPECT_EQ(Near(p, 255, 0, 0), c.shown) << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
        EXPECT_EQ(renderer.Stats().culledMeshes, c.culled);
        EXPECT_EQ(renderer.Stats().drawCalls, 1 - c.culled);
        renderer.DestroyMesh(h);
    }
}

// The shader poses a skinned mesh by its joints as the CPU skinning would, and a skinned
// draw is culled by where its pose is, not where its bind pose lies.
TEST_F(SdlGlFixture, ASkinnedMeshIsPosedByItsJointsOnTheGpu) {
    struct Case {
        const char* what;
        glm::u16vec4 joint;  // every vertex's
        Vec4 weight;
        std::vector<Mat4> joints;
        float bindX;  // where the bind pose lies
        bool atCentre, atRight;
        int culled;
    };
    const Mat4 id(1.0f);
    auto right = [](float x) { return glm::translate(Mat4(1.0f), Vec3{x, 0, 0}); };
    // Moved by 0.9, the quad covers x 0.4 to 1.4, so it leaves the centre and reaches the right
    // probe at 0.7. The blend gives the same place: 0.5 * 0 + 0.5 * 1.8 = 0.9. The last two cases
    // separate bind pose from posed place: culling by the bind pose would draw the first for
    // nothing and lose the second.
    const Case cases[] = {
        {"one joint carries it right", {1, 0, 0, 0}, {1, 0, 0, 0}, {id, right(0.9f)}, 0, false, true, 0},
        {"two joints blend halfway", {0, 1, 0, 0}, {0.5f, 0.5f, 0, 0}, {id, right(1.8f)}, 0, false, true, 0},
        {"unweighted vertices stay put", {1, 0, 0, 0}, {0, 0, 0, 0}, {id, right(0.9f)}, 0, true, false, 0},
        {"a joint past the skin's count is ignored", {5, 0, 0, 0}, {1, 0, 0, 0}, {id, right(0.9f)}, 0, true, false, 0},
        {"posed out of the view", {1, 0, 0, 0}, {1, 0, 0, 0}, {id, right(50)}, 0, false, false, 1},
        {"bind pose out of the view, posed into it", {1, 0, 0, 0}, {1, 0, 0, 0}, {id, right(-50)}, 50, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mesh bind = Quad(0.5f);  // no normals: flat ones, each corner its own vertex
        for (Vec3& p : bind.positions) p.x += c.bindX;
        const size_t n = bind.positions.size();
        // Joints and weights run parallel to the positions, one entry for each vertex, so both
        // lists are sized from the bind mesh.
        const MeshHandle h = renderer.CreateSkinnedMesh(bind, std::vector<glm::u16vec4>(n, c.joint),
                                                        std::vector<Vec4>(n, c.weight));
        ASSERT_NE(h, 0u);
        Begin();
        renderer.BeginCamera(Perspective(720.0f / 1280.0f));
        MeshDraw d;
        d.mesh = h;
        d.lit = false;
        d.color = {0, 0, 1, 1};
        renderer.DrawSkinnedMesh(d, c.joints.data(), c.joints.size());
        renderer.EndFrame();
        const Screenshot::Image img = Grab();
        EXPECT_EQ(Near(Px(img, 360, 640), 0, 0, 255), c.atCentre);
        EXPECT_EQ(Near(Px(img, 607, 640), 0, 0, 255), c.atRight);  // 0.7 to the right of the centre
        EXPECT_EQ(renderer.Stats().culledMeshes, c.culled);
        renderer.DestroyMesh(h);
    }
}

TEST_F(SdlGlFixture, SkinsThatCannotBeDrawnAreRefusedWithOneLineEach) {
    Log::StartCapture();
    const Mesh bind = Quad(0.5f);
    const size_t n = bind.positions.size();
    // One weight too few for the vertices: the mesh is refused with handle 0 and a log line.
    EXPECT_EQ(renderer.CreateSkinnedMesh(bind, std::vector<glm::u16vec4>(n), std::vector<Vec4>(n - 1)), 0u);
    EXPECT_EQ(Log::Captured().size(), 1u);

    const MeshHandle skinned = renderer.CreateSkinnedMesh(bind, std::vector<glm::u16vec4>(n), std::vector<Vec4>(n, Vec4{1, 0, 0, 0}));
    const MeshHandle plain = renderer.CreateMesh(bind);
    ASSERT_NE(skinned, 0u);
    ASSERT_NE(plain, 0u);
    const std::vector<Mat4> tooMany(GlRenderer::kMaxJoints + 1, Mat4(1.0f));
    // The second frame repeats the same bad draws, so a report made on every frame would show up
    // in the line count.
    for (int frame = 0; frame < 2; ++frame) {
        Begin();
        renderer.BeginCamera(Perspective(720.0f / 1280.0f));
        renderer.DrawMesh({skinned});                                  // a skin without its joints
        // A count of 1 is within the joint limit, so only the mesh's lack of a skin can be the
        // reason for refusing this draw.
        renderer.DrawSkinnedMesh({plain}, tooMany.data(), 1);          // joints for a plain mesh
        renderer.DrawSkinnedMesh({skinned}, tooMany.data(), tooMany.size());
        renderer.EndFrame();
        EXPECT_EQ(renderer.Stats().drawCalls, 0);
    }
    Log::StopCapture();
    EXPECT_EQ(Log::Captured().size(), 3u) << "one line for each bad draw, not one a frame";
}

// A see-through closed box shows its far side through its near one: half-transparent red over
// the blue-grey clear is red laid on twice where the back faces are kept, once where they are not.
TEST_F(SdlGlFixture, ABlendedClosedMeshKeepsItsBackFaces) {
    struct Case {
        const char* what;
        bool transparentFlag;
        float alpha;
        std::array<int, 3> expected;
    };
    // Over (51, 77, 128) one layer of half red gives about (153, 38, 64), and a second gives (204,
    // 19, 32). A missing back face is therefore 51 off in red, far beyond the tolerance of 6 used
    // below.
    const Case cases[] = {
        {"alpha below one", false, 0.5f, {204, 19, 32}},
        {"marked transparent", true, 0.5f, {204, 19, 32}},
        {"opaque", false, 1.0f, {255, 0, 0}},
    };
    const MeshHandle h = renderer.CreateMesh(*MakeBoxMesh({1, 1, 1}, Vec4{1, 1, 1, 1}));
    ASSERT_NE(h, 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Begin();
        renderer.BeginCamera(Perspective(720.0f / 1280.0f));
        MeshDraw d;
        d.mesh = h;
        d.lit = false;
        d.color = {1, 0, 0, c.alpha};
        d.transparent = c.transparentFlag;
        d.model = glm::rotate(Mat4(1), glm::radians(30.0f), Vec3{0, 1, 0});
        renderer.DrawMesh(d);
        renderer.EndFrame();
        const auto p = Px(Grab(), 360, 640);
        EXPECT_TRUE(Near(p, c.expected[0], c.expected[1], c.expected[2], 6)) << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
    }
    renderer.DestroyMesh(h);
}

// A colour clear that a later pass paints over before anything is drawn is skipped; the
// picture stays what every clear would have made.
TEST_F(SdlGlFixture, ColourClearsALaterPassCoversAreSkipped) {
    const MeshHandle quad = renderer.CreateMesh(*MakeQuadMesh({0.5f, 0.5f}, {0, 1, 0, 1}));
    struct PassDef {
        Rect viewport;
        ClearMode clear;
        Color colour;
        bool drawsQuad;
    };
    struct Case {
        const char* what;
        std::vector<PassDef> passes;
        int colourClears;
        std::array<int, 3> top, bottom;  // expected colour at (360, 1200) and (360, 100)
    };
    const Color red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    const Rect full{0, 0, 1, 1}, lowerHalf{0, 0, 1, 0.5f};
    // The frame starts with a black clear of its own, which counts too. With two full passes,
    // black and red are both covered and only blue is left, so the count is 1. With a lower half
    // alone, black must stay for the upper part, so the count is 2.
    const Case cases[] = {
        {"an empty pass cleared over by a full one", {{full, ClearMode::Color, red, false}, {full, ClearMode::Color, blue, false}},
         1, {0, 0, 255}, {0, 0, 255}},
        {"a depth-only pass between changes nothing",
         {{full, ClearMode::Color, red, false}, {full, ClearMode::DepthOnly, red, false}, {full, ClearMode::Color, blue, false}},
         1, {0, 0, 255}, {0, 0, 255}},
        {"a later pass over half keeps the first clear",
         {{full, ClearMode::Color, red, false}, {lowerHalf, ClearMode::Color, blue, false}}, 2, {255, 0, 0}, {0, 0, 255}},
        {"a pass that draws keeps its clear", {{full, ClearMode::Color, red, true}, {full, ClearMode::Color, blue, false}}, 2,
         {0, 0, 255}, {0, 0, 255}},
        {"nothing covers the screen: the black clear stays", {{lowerHalf, ClearMode::Color, blue, false}}, 2, {0, 0, 0},
         {0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Begin();
        for (const PassDef& p : c.passes) {
            CameraView v = Perspective(720.0f / 1280.0f);
            v.viewport = p.viewport;
            v.clear = p.clear;
            v.clearColor = p.colour;
            renderer.BeginCamera(v);
            // Once something is drawn on a clear, that clear is kept, even though the blue pass
            // after it hides both in the final picture.
            if (p.drawsQuad) {
                MeshDraw d;
                d.mesh = quad;
                d.lit = false;
                renderer.DrawMesh(d);
            }
        }
        renderer.EndFrame();
        EXPECT_EQ(renderer.Stats().colourClears, c.colourClears);
        // The probe at y 1200 lies above the lower half's edge at 640 and the one at y 100 below
        // it, so a clear that is wrongly skipped or spills over shows in one of them.
        const Screenshot::Image img = Grab();
        EXPECT_TRUE(Near(Px(img, 360, 1200), c.top[0], c.top[1], c.top[2]));
        EXPECT_TRUE(Near(Px(img, 360, 100), c.bottom[0], c.bottom[1], c.bottom[2]));
    }
}

TEST_F(SdlGlFixture, BadMeshDataIsRefusedWithOneLine) {
    Log::StartCapture();
    Mesh broken = Quad(1);
    // The quad has four vertices, so index 9 points past them. Two valid indices follow to
    // complete the triangle, which leaves the range as the only thing wrong.
    broken.indices.push_back(9);
    broken.indices.push_back(0);
    broken.indices.push_back(1);
    EXPECT_EQ(renderer.CreateMesh(broken), 0u);
    Mesh uneven = Quad(1);
    uneven.normals = {{0, 0, 1}};
    EXPECT_EQ(renderer.CreateMesh(uneven), 0u);
    EXPECT_EQ(renderer.CreateMesh(Mesh{}), 0u);
    EXPECT_EQ(Log::Captured().size(), 3u);

    // Drawing stale or made-up handles is skipped and reported once each.
    Log::StartCapture();
    // The same unknown handle is drawn in three frames and may leave one line in all.
    for (int i = 0; i < 3; ++i) {
        Begin();
        renderer.BeginCamera(Perspective(1));
        renderer.DrawMesh({12345});
        renderer.EndFrame();
    }
    EXPECT_EQ(Log::Captured().size(), 1u);
    Log::StopCapture();
}

TEST_F(SdlGlFixture, MissingTextureIsMagentaWithOneLogLine) {
    Log::StartCapture();
    const TextureHandle t = renderer.LoadTexture("/nonexistent/missing.png");
    // A failed load is cached as well: the second call returns the same handle and adds no log
    // line, and the handle can still be drawn.
    EXPECT_EQ(renderer.LoadTexture("/nonexistent/missing.png"), t) << "cached by path";
    Log::StopCapture();
    ASSERT_EQ(Log::Captured().size(), 1u);
    EXPECT_NE(Log::Captured()[0].find("missing.png"), std::string::npos);

    Begin();
    UiQuad q = UiQuad::FromRect({0, 0, 100, 100});
    q.texture = t;
    renderer.DrawUiQuad(q);
    renderer.EndFrame();
    EXPECT_TRUE(Near(Px(Grab(), 50, 50), 255, 0, 255));
}

TEST_F(SdlGlFixture, PngTexturesLoadTheRightWayUp) {
    // A 2x2 image: top row red, bottom row blue.
    const std::string path = ShotPath("sdl_two_rows.png");
    Screenshot::Image src;
    src.width = src.height = 2;
    // RGBA bytes with the top row first: two red pixels, then two blue ones. The quad stretches
    // each row to 100 pixels, and the probes at y 180 and 20 keep well away from the seam at 100.
    src.rgba = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
    ASSERT_TRUE(Screenshot::WritePng(path, src));
    const TextureHandle t = renderer.LoadTexture(path);
    EXPECT_EQ(renderer.TextureSize(t), Vec2(2, 2));

    Begin();
    UiQuad q = UiQuad::FromRect({0, 0, 200, 200});
    q.texture = t;
    renderer.DrawUiQuad(q);
    renderer.EndFrame();
    const Screenshot::Image img = Grab();
    EXPECT_TRUE(Near(Px(img, 100, 180), 255, 0, 0)) << "top";
    EXPECT_TRUE(Near(Px(img, 100, 20), 0, 0, 255)) << "bottom";
}

TEST_F(SdlGlFixture, ScreenshotFileHasTheTopRowFirst) {
    Begin();
    UiQuad bottom = UiQuad::FromRect({0, 0, 720, 10});
    bottom.color = {0, 1, 0, 1};
    renderer.DrawUiQuad(bottom);
    renderer.EndFrame();
    const std::string path = ShotPath("sdl_flip_check.png");
    ASSERT_TRUE(Screenshot::Save(path, window.GameArea()));

    int w = 0, h = 0, n = 0;
    // This setting is global in stb_image, so it is put to 0 here; a flip left on by an earlier
    // load would turn the rows around and spoil the check.
    stbi_set_flip_vertically_on_load(0);
    unsigned char* px = stbi_load(path.c_str(), &w, &h, &n, 4);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 720);
    EXPECT_EQ(h, 1280);
    // Skips 1279 rows of 720 pixels at 4 bytes each. The 4 passed to stbi_load forces four
    // channels whatever the file holds, so the step is right for any PNG.
    const unsigned char* last = px + (static_cast<size_t>(h - 1) * static_cast<size_t>(w)) * 4;
    const unsigned char* first = px;
    EXPECT_EQ(last[1], 255) << "green strip is the file's last row";
    EXPECT_EQ(first[1], 0);
    stbi_image_free(px);

    Log::StartCapture();
    EXPECT_FALSE(Screenshot::Save("/nonexistent/dir/shot.png", window.GameArea()));
    EXPECT_EQ(Log::Captured().size(), 1u);
    Log::StopCapture();
}

TEST_F(SdlGlFixture, LetterboxBarsStayBlackWhenTheWindowIsWider) {
    window.Resize(1000, 1280);
    window.PumpEvents();
    if (window.DrawableWidth() != 1000) GTEST_SKIP() << "this video driver does not resize";
    // The game keeps its 720 to 1280 shape at full height, so the spare 280 pixels split into bars
    // of 140 on each side.
    EXPECT_EQ(window.GameArea(), (IntRect{140, 0, 720, 1280}));

    Begin();
    renderer.BeginCamera(Perspective(720.0f / 1280.0f));
    renderer.EndFrame();
    // Captures the whole window, since the bars lie outside the game area. The samples at x 60 and
    // 940 fall in the bars, and 150 is just inside the game, where the camera's clear must show.
    const Screenshot::Image full = Screenshot::Capture({0, 0, 1000, 1280});
    EXPECT_TRUE(Near(full.At(60, 640), 0, 0, 0)) << "left bar";
    EXPECT_TRUE(Near(full.At(940, 640), 0, 0, 0)) << "right bar";
    EXPECT_TRUE(Near(full.At(150, 640), 51, 77, 128)) << "game area";
}

}  // namespace
}  // namespace ps
