/*
 * Renders small scenes through the SDL backend and compares captured pixels with the places where
 * the cameras project each object. The helpers build unlit boxes, cameras, canvases and images in
 * the scene a test has created; the test then steps the engine, captures a picture and samples it.
 * Other tests push SDL events and poll them into Input, check the display's sleep setting, and run
 * the poll, step and present loop until a timed screenshot ends it. Screen points count y upwards
 * while captured rows count downwards, and Px converts between the two.
 */
#include "platform/backend/sdl/SdlBackend.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cstdlib>

#include "platform/Camera.h"
#include "platform/Layers.h"
#include "platform/Mesh.h"
#include "platform/Particles.h"
#include "platform/UI.h"
#include "support/DrawnSceneTest.h"
#include "support/TwoBoneStrip.h"
#include "support/Skips.h"

namespace ps {
namespace {

// Moves along world x at one unit per game second.
class Slide : public Behaviour {
public:
    void OnFrame() override { transform().Translate({Time::deltaTime, 0, 0}, Space::World); }
};

std::array<uint8_t, 4> Px(const Screenshot::Image& img, Vec3 screen) {
    // In a picture 1280 rows high, screen y 100 is row 1179.
    return img.At(static_cast<int>(screen.x), img.height - 1 - static_cast<int>(screen.y));
}

bool Near(std::array<uint8_t, 4> p, int r, int g, int b, int tolerance = 40) {
    // Alpha is ignored. The bytes are promoted to int before the subtraction, so a negative
    // difference does not wrap.
    return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
}

std::string Rgb(std::array<uint8_t, 4> p) {
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

class SdlBackendTest : public test::DrawnSceneTest {
protected:
    SceneObject* Box(const std::string& name, Vec3 at, Vec4 color, int layer = Layers::kDefault) {
        SceneObject* o = SceneObject::Create(name, nullptr, scene);
        o->layer = layer;
        o->transform().SetPosition(at);
        auto* mr = o->AddComponent<MeshRenderer>();
        mr->mesh = MakeBoxMesh({1, 1, 1}, color);
        // Unlit, so the pixels show the given colour itself and can be compared with it.
        mr->lit = false;
        return o;
    }
    Camera* MakeCamera(const std::string& name, float depth) {
        SceneObject* o = SceneObject::Create(name, nullptr, scene);
        o->transform().SetPosition({0, 0, -10});
        auto* c = o->AddComponent<Camera>();
        c->depth = depth;
        c->fieldOfView = 60;
        return c;
    }
    UIImage* Image(SceneObject* canvas, Vec2 centre, Vec2 size, Color color) {
        SceneObject* o = SceneObject::Create("Image", &canvas->transform());
        auto* r = o->AddComponent<UIRect>();
        // With both anchors on the canvas's bottom left corner, the position counts pixels from
        // there and sizeDelta is the full size.
        r->anchorMin = r->anchorMax = {0, 0};
        r->anchoredPosition = centre;
        r->sizeDelta = size;
        auto* img = o->AddComponent<UIImage>();
        img->color = color;
        return img;
    }
    SceneObject* Canvas(const std::string& name, Camera* camera) {
        SceneObject* o = SceneObject::Create(name, nullptr, scene);
        o->AddComponent<UIRect>();
        auto* c = o->AddComponent<UICanvas>();
        // Null makes an overlay over the whole picture; otherwise the canvas is drawn within that
        // camera's pass.
        c->camera = camera;
        return o;
    }

    // Null until a test creates its scene, which has to happen before it calls the helpers above.
    Scene* scene = nullptr;
};

// A scene stepped to a known time: each object shows where the core's cameras put it.
TEST_F(SdlBackendTest, ObjectsAppearWhereTheCamerasPutThem) {
    scene = SceneManager::CreateScene("RenderTest");
    Camera* main = MakeCamera("Main", 0);
    main->backgroundColor = {0.1f, 0.1f, 0.3f, 1};
    main->cullingMask = Layers::kAll & ~(1u << kCharMeshLayer);
    Camera* zoom = MakeCamera("Zoom", 1);
    // Clears depth but keeps the colours, so the main pass stays visible around what this camera
    // draws. Its viewport is the lower left quarter, 360 by 640 pixels.
    zoom->clearFlags = ClearFlags::DepthOnly;
    zoom->cullingMask = 1u << kCharMeshLayer;
    zoom->viewport = {0, 0, 0.5f, 0.5f};
    Camera* off = MakeCamera("Off", 2);
    // White and last in depth order, so drawing this disabled camera by mistake would spoil the
    // colours checked below.
    off->backgroundColor = {1, 1, 1, 1};
    off->SetEnabled(false);

    Box("Red", {2, 1, 0}, {1, 0, 0, 1});
    Box("Body", {-2, -1, 0}, {0, 1, 0, 1}, kCharMeshLayer);
    Box("Hidden", {0, -2.5f, 0}, {0, 0, 1, 1})->SetActive(false);
    Box("Unrendered", {2, -2.5f, 0}, {0, 0, 1, 1})->GetComponent<MeshRenderer>()->SetEnabled(false);
    SceneObject* slider = Box("Slider", {-3, 2, 0}, {1, 1, 0, 1});
    slider->AddComponent<Slide>();

    SceneObject* sparks = SceneObject::Create("Sparks", nullptr, scene);
    sparks->transform().SetPosition({3, -3, 0});
    auto* emitter = sparks->AddComponent<ParticleEmitter>();
    emitter->burst = 40;
    // Particles that do not move, change size or colour, or expire within the run pile up into one
    // white spot at the emitter.
    emitter->speed = 0;
    emitter->lifetime = 10;
    emitter->startSize = emitter->endSize = 0.6f;
    emitter->startColor = emitter->endColor = {1, 1, 1, 1};
    emitter->Play();

    // A camera canvas draws inside its camera's pass: the zoom camera comes later and covers it.
    const Vec3 body = zoom->WorldToScreenPoint({-2, -1, 0});
    SceneObject* inMain = Canvas("MainCanvas", main);
    Image(inMain, {body.x, body.y}, {100, 100}, {1, 0.5f, 0, 1});
    // The overlay canvas draws over everything.
    const Vec3 red = main->WorldToScreenPoint({2, 1, 0});
    SceneObject* overlay = Canvas("Overlay", nullptr);
    Image(overlay, {red.x, red.y + 200}, {60, 60}, {1, 0, 1, 1});
    SceneObject* label = SceneObject::Create("Label", &overlay->transform());
    auto* lr = label->AddComponent<UIRect>();
    // Anchored to both top corners with its pivot on the top edge, the label fills the full width
    // and the top 120 pixels, which are the rows counted for white text below.
    lr->anchorMin = {0, 1};
    lr->anchorMax = {1, 1};
    lr->pivot = {0.5f, 1};
    lr->sizeDelta = {0, 120};
    auto* text = label->AddComponent<UIText>();
    text->text = "단계 7 Stage";
    text->fontSize = 60;
    text->color = {1, 1, 1, 1};

    RunFor(1.0);
    const Screenshot::Image img = backend.Capture();
    ASSERT_EQ(img.width, 720);
    Screenshot::WritePng(::testing::TempDir() + "sdl_backend_scene.png", img);

    EXPECT_TRUE(Near(Px(img, red), 255, 0, 0)) << Rgb(Px(img, red));
    EXPECT_TRUE(Near(Px(img, {red.x, red.y + 200, 0}), 255, 0, 255)) << "overlay image above the box";
    // The background 0.1, 0.1, 0.3 becomes 26, 26, 77 in bytes. A blue box drawn by mistake would
    // be 178 off in the blue channel, far beyond the tolerance of 40.
    EXPECT_TRUE(Near(Px(img, main->WorldToScreenPoint({-2, -1, 0})), 26, 26, 77)) << "main camera culls char_mesh";
    EXPECT_TRUE(Near(Px(img, body), 0, 255, 0)) << "zoom camera draws char_mesh over the main pass";
    // An offset of 45 is still inside the image, which reaches 50 from its centre, but past the
    // green box, which this viewport draws at half size.
    EXPECT_TRUE(Near(Px(img, {body.x + 45, body.y + 45, 0}), 255, 128, 0)) << "camera canvas around the box";
    EXPECT_TRUE(Near(Px(img, main->WorldToScreenPoint({0, -2.5f, 0})), 26, 26, 77)) << "inactive object";
    EXPECT_TRUE(Near(Px(img, main->WorldToScreenPoint({2, -2.5f, 0})), 26, 26, 77)) << "disabled renderer";
    EXPECT_TRUE(Near(Px(img, main->WorldToScreenPoint({-2, 2, 0})), 255, 255, 0)) << "slid one unit in one second";
    // The box covered x -3.2 while it stood at -3, and is clear of it after sliding to -2.
    EXPECT_TRUE(Near(Px(img, main->WorldToScreenPoint({-3.2f, 2, 0})), 26, 26, 77)) << "and left its start";
    EXPECT_TRUE(Near(Px(img, main->WorldToScreenPoint({3, -3, 0})), 255, 255, 255)) << "particles";
    int textPixels = 0;
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 720; ++x) textPixels += Near(img.At(x, y), 255, 255, 255, 30) ? 1 : 0;
    }
    EXPECT_GT(textPixels, 1000) << "the label across the top";

    // Nothing but the slider's matrix changed: the next frame uploads nothing.
    Step();
    // The counters describe the latest frame alone, not the uploads that the first frames needed.
    EXPECT_EQ(backend.Renderer().Stats().meshUploads, 0);
    EXPECT_EQ(backend.Renderer().Stats().streamUploads, 0);
    EXPECT_EQ(backend.Renderer().Stats().textureUploads, 0);
}

// A bent two-bone strip on a turned body: the pose the GPU draws covers the pixels of the same
// pose skinned on the CPU and drawn as a plain mesh, and drawing it skins nothing on the CPU.
TEST_F(SdlBackendTest, ASkinnedMeshDrawsThePoseTheCpuWouldSkin) {
    scene = SceneManager::CreateScene("SkinTest");
    Camera* camera = MakeCamera("Main", 0);
    camera->backgroundColor = {0, 0, 0, 1};

    SceneObject* body = SceneObject::Create("Body", nullptr, scene);
    body->transform().SetPosition({0.5f, -1, 0});
    body->transform().SetRotation(glm::angleAxis(glm::radians(20.0f), Vec3{0, 0, 1}));
    Transform& lower = SceneObject::Create("Lower", &body->transform())->transform();
    Transform& upper = SceneObject::Create("Upper", &lower)->transform();
    upper.SetLocalPosition({0, 1, 0});
    // Relative to the lower bone, so together with the body's 20 degrees the upper bone is turned
    // 70 degrees in the world.
    upper.SetLocalRotation(glm::angleAxis(glm::radians(50.0f), Vec3{0, 0, 1}));
    auto* skinned = body->AddComponent<SkinnedMeshRenderer>();
    skinned->skin = test::TwoBoneStrip(0.3f);
    skinned->lit = false;
    // Called once both bones hang below the body, since it is given the body's transform to bind
    // them from.
    skinned->BindBones(body->transform());

    RunFor(0.1);
    EXPECT_EQ(skinned->mesh, nullptr) << "drawing skinned nothing on the CPU";
    const Screenshot::Image gpu = backend.Capture();

    auto baked = std::make_shared<Mesh>();
    // Baked from the same bones and drawn on the same body, so only the place of the skinning
    // differs between the pictures. The skinned renderer is then disabled, or it would draw over
    // the plain mesh and hide a difference.
    skinned->BakeMesh(*baked);
    skinned->SetEnabled(false);
    auto* plain = body->AddComponent<MeshRenderer>();
    plain->mesh = baked;
    plain->lit = false;
    RunFor(0.1);
    const Screenshot::Image cpu = backend.Capture();

    int lit = 0, differ = 0;
    for (int y = 0; y < cpu.height; ++y) {
        for (int x = 0; x < cpu.width; ++x) {
            // The background is black, so a red value above 128 marks a pixel of the strip. lit
            // counts these in the CPU picture, differ those found in just one of the two.
            const bool a = gpu.At(x, y)[0] > 128, b = cpu.At(x, y)[0] > 128;
            lit += b;
            differ += a != b;
        }
    }
    // Two blank pictures would pass the comparison below, so the strip has to be seen first.
    EXPECT_GT(lit, 5000) << "the strip is on screen";
    // Half a percent of the strip: 5001 lit pixels allow 25 to differ.
    EXPECT_LE(differ, lit / 200) << "the two poses differ beyond their edges' rounding";
}

TEST_F(SdlBackendTest, PointerEdgesReachInputInGamePixels) {
    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.button = SDL_BUTTON_LEFT;
    down.button.x = 100;
    down.button.y = 1180;
    SDL_Event up = down;
    up.type = SDL_MOUSEBUTTONUP;
    // Both edges are queued before a single poll, so a click shorter than a frame must show as
    // pressed and released but not held.
    SDL_PushEvent(&down);
    SDL_PushEvent(&up);
    ASSERT_TRUE(backend.PollEvents());
    EXPECT_TRUE(Input::PointerPressed());
    EXPECT_TRUE(Input::PointerReleased());
    EXPECT_FALSE(Input::PointerHeld());
    // Window y runs down and game y runs up: 1280 - 1180 = 100.
    EXPECT_EQ(Input::PointerPosition(), Vec2(100, 100));

    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_ESCAPE;
    SDL_PushEvent(&key);
    Step();
    ASSERT_TRUE(backend.PollEvents());
    EXPECT_TRUE(Input::KeyPressed("Escape"));
    EXPECT_FALSE(Input::PointerPressed()) << "edges last one frame";

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    // A quit request is reported through the return value, which is what ends a loop such as the
    // one in the screenshot test.
    EXPECT_FALSE(backend.PollEvents());
}

// The game's "never sleep" setting reaches the system: the display stays awake while it is
// set, and is left to the system again when it is not.
TEST_F(SdlBackendTest, NeverSleepKeepsTheDisplayAwake) {
    const int before = Screen::sleepTimeout;
    struct Case {
        int timeout;
        bool systemMaySleep;
    };
    // The cases alternate, so the switch is crossed in both directions. With -2 the system may
    // sleep, so being negative is not enough to keep the display awake.
    for (const Case c : {Case{Screen::kNeverSleep, false}, Case{-2, true}, Case{Screen::kNeverSleep, false}, Case{30, true}}) {
        Screen::sleepTimeout = c.timeout;
        // The poll is what carries the setting over to the system.
        ASSERT_TRUE(backend.PollEvents());
        EXPECT_EQ(SdlWindow::ScreenSaverAllowed(), c.systemMaySleep) << c.timeout;
    }
    Screen::sleepTimeout = before;
}

TEST_F(SdlBackendTest, ScreenshotAtItsTimeEndsTheRun) {
    // The fixture's backend is already running, so it is shut down before Init starts it again
    // with this test's options.
    backend.Shutdown();
    BackendOptions o;
    o.fixedStep = true;
    o.screenshotPath = ::testing::TempDir() + "sdl_backend_shot.png";
    o.screenshotAt = 0.5;
    // A picture left by an earlier run would otherwise satisfy the file check at the end.
    std::remove(o.screenshotPath.c_str());
    ASSERT_TRUE(backend.Init(o));
    scene = SceneManager::CreateScene("Shot");
    MakeCamera("Main", 0)->backgroundColor = {0, 1, 0, 1};
    int frames = 0;
    while (backend.PollEvents()) {
        Engine::Step(backend.FrameDelta());
        ++frames;
        // Present returns false once the screenshot is done. The frame is counted before that, so
        // the last one is included, and the limit of 100 keeps a screenshot that never comes from
        // hanging the test.
        if (!backend.Present() || frames > 100) break;
    }
    // Half a second in 30 frames means a fixed step of 1/60 second.
    EXPECT_EQ(frames, 30);
    EXPECT_TRUE(Logged("Screenshot written to " + o.screenshotPath));
    int w = 0, h = 0, n = 0;
    ASSERT_TRUE(stbi_info(o.screenshotPath.c_str(), &w, &h, &n));
    EXPECT_EQ(w, 720);
    EXPECT_EQ(h, 1280);
}

// A picture made at run time (a profile picture) draws the sprite's part of its texture, and a
// new picture in its place is drawn at once.
TEST_F(SdlBackendTest, RunTimePicturesDrawTheirSpritesRectangle) {
    scene = SceneManager::CreateScene("T");
    MakeCamera("Main", 0);
    SceneObject* canvas = Canvas("Overlay", nullptr);
    // Four quadrants, rows bottom-up: red, green / blue, white.
    auto tex = std::make_shared<Texture2D>();
    tex->width = tex->height = 2;
    // Four bytes per texel: the first two texels are the bottom row, red then green, so a
    // rectangle at x 1, y 0 picks green and one at x 0, y 1 picks blue.
    tex->rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    UIImage* img = Image(canvas, {360, 640}, {200, 200}, {1, 1, 1, 1});
    const struct {
        Rect rect;
        int r, g, b;
    } cases[] = {{{1, 0, 1, 1}, 0, 255, 0}, {{0, 1, 1, 1}, 0, 0, 255}, {{0, 0, 2, 2}, 255, 255, 255}};
    for (const auto& c : cases) {
        std::string why;
        img->sprite = Sprite::Create(tex, c.rect, {0, 0}, &why);
        ASSERT_TRUE(img->sprite) << why;
        Step();
        const Screenshot::Image shot = backend.Capture();
        // The whole texture: its top-right quadrant lies at the image's top right.
        const Vec3 at = c.rect.width > 1 ? Vec3{410, 690, 0} : Vec3{360, 640, 0};
        EXPECT_TRUE(Near(Px(shot, at), c.r, c.g, c.b)) << Rgb(Px(shot, at));
    }
    auto other = std::make_shared<Texture2D>(*tex);
    // Blackens the copy's colours and leaves each fourth byte, the alpha, at 255, so the new
    // picture stays opaque.
    for (std::size_t i = 0; i < other->rgba.size(); i += 4) other->rgba[i] = other->rgba[i + 1] = other->rgba[i + 2] = 0;
    img->sprite = Sprite::Create(other, {0, 0, 2, 2}, {0, 0});
    // Drops the test's hold on the old texture before the next frame, so the new picture has to be
    // drawn from its own pixels.
    tex.reset();
    Step();
    EXPECT_TRUE(Near(Px(backend.Capture(), {360, 640, 0}), 0, 0, 0));
}

}  // namespace
}  // namespace ps
