// A window session under the offscreen driver, played with synthetic SDL input (mouse presses
// held for a few frames, a button click, a key), is recorded; the recording replayed headless
// gives the same log, line for line and time for time. Plus the frame loop's fixed steps.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "app/FrameLoop.h"
#include "platform/InputRecorder.h"
#include "platform/UI.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/backend/sdl/SdlBackend.h"
#include "support/SceneTest.h"
#include "support/Skips.h"

namespace ps::test {
namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

class ReplayTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        dir_ = ::testing::TempDir() + "pinsmith_replay_" + std::to_string(::getpid()) + "_";
    }
    void TearDown() override {
        Engine::Reset();
        Log::OpenFile("");
        Application::ClearQuit();
        Input::Reset();
        SceneTest::TearDown();
        for (const char* f : {"rec.txt", "window.log", "replay.log", "replay.db"}) std::remove((dir_ + f).c_str());
    }
    std::string Path(const char* name) const { return dir_ + name; }

    std::string dir_;
};

// SDL mouse events at a point of the game (bottom-left origin) in a window of `height` pixels.
void PushMouse(Uint32 type, Vec2 game, int height) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = static_cast<int>(game.x);
    e.button.y = height - 1 - static_cast<int>(game.y);
    SDL_PushEvent(&e);
}
void PushKey(Uint32 type, SDL_Keycode key) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
}

TEST_F(ReplayTest, AWindowSessionReplaysHeadlessWithTheSameLog) {
    constexpr unsigned kSeed = 4242;
    // A small window keeps software rendering quick; the recording scales positions to the
    // headless screen.
    constexpr int kW = 90, kH = 160;
    SdlBackend window;
    BackendOptions o;
    o.width = kW;
    o.height = kH;
    o.fixedStep = true;  // one step a frame, whatever the machine's speed
    ASSERT_TRUE(window.Init(o));
    if (!window.IsDrawing()) PS_SKIP_UNLESS_CI("no GL 3.3 context here");

    // The session as the game binary starts one.
    ASSERT_TRUE(Log::OpenFile(Path("window.log")));
    Random::Seed(kSeed);
    Log::Write("Seed " + std::to_string(kSeed));
    InputRecorder recorder;
    ASSERT_TRUE(recorder.Open({Path("rec.txt")}, kSeed, ""));
    ASSERT_NE(SceneManager::LoadScene("Boot"), nullptr);
    FrameLoop loop(window, nullptr, std::nullopt, &recorder);
    Engine::RegisterSystem(Phase::Render, "backend", [&loop] { loop.RenderPhase(); });

    // Frame numbers from the first frame: the three aim taps of stage 1 (released where a shot
    // wins), Next on the result panel, then Escape, which quits.
    const Vec2 middle(kW / 2.0f, kH / 2.0f);
    const std::map<int, std::function<void()>> input = {
        {614, [&] { PushMouse(SDL_MOUSEBUTTONDOWN, middle, kH); }},
        {618, [&] { PushMouse(SDL_MOUSEBUTTONUP, middle, kH); }},
        {702, [&] { PushMouse(SDL_MOUSEBUTTONDOWN, middle, kH); }},
        {706, [&] { PushMouse(SDL_MOUSEBUTTONUP, middle, kH); }},
        {836, [&] {  // pressed and released within one frame
             PushMouse(SDL_MOUSEBUTTONDOWN, middle, kH);
             PushMouse(SDL_MOUSEBUTTONUP, middle, kH);
         }},
        {1685, [&] {
             SceneObject* next = SceneObject::Find("Next");
             ASSERT_NE(next, nullptr) << "the result panel is up";
             PushMouse(SDL_MOUSEBUTTONDOWN, next->GetComponent<UIRect>()->ScreenRect().Center(), kH);
         }},
        {1689, [&] { PushMouse(SDL_MOUSEBUTTONUP, SceneObject::Find("Next")->GetComponent<UIRect>()->ScreenRect().Center(), kH); }},
        {1760, [&] { PushKey(SDL_KEYDOWN, SDLK_ESCAPE); }},
        {1763, [&] { PushKey(SDL_KEYUP, SDLK_ESCAPE); }},
    };
    int frame = 0;
    for (bool running = true; running && frame < 2000;) {
        ++frame;
        if (auto it = input.find(frame); it != input.end()) it->second();
        running = loop.Frame();
    }
    EXPECT_EQ(frame, 1763) << "Escape quits in the frame it comes up";
    recorder.Close();
    window.Shutdown();
    Log::OpenFile("");

    const std::string rec = ReadFile(Path("rec.txt"));
    for (const char* piece : {"# seed 4242\n", "\n10.22500", " press ", "\n10.29166", " release ", "\n13.92500", " tap ",
                              "\n28.1416", " click Next\n", "\n29.375", " key Escape\n", "\n# end 29.383"})
        EXPECT_NE(rec.find(piece), std::string::npos) << piece << " in\n" << rec;

    // The replay, as `pinsmith --headless --script rec.txt` runs it: fresh engine and store.
    Engine::Reset();
    Application::ClearQuit();
    Input::Reset();
    EventSystem::Reset();
    Screen::SetSize(720, 1280);
    Prefs::Close();
    std::remove(Path("replay.db").c_str());
    ASSERT_TRUE(Prefs::Open(Path("replay.db")));
    InputScript script;
    std::string error;
    ASSERT_TRUE(script.Load(Path("rec.txt"), &error)) << error;
    ASSERT_TRUE(script.RecordedSeed() && script.RecordedEnd());
    ASSERT_TRUE(Log::OpenFile(Path("replay.log")));
    Random::Seed(*script.RecordedSeed());
    Log::Write("Seed " + std::to_string(*script.RecordedSeed()));
    ASSERT_NE(SceneManager::LoadScene("Boot"), nullptr);
    HeadlessBackend headless(&script, *script.RecordedEnd());
    FrameLoop replay(headless, nullptr, std::nullopt);
    while (replay.Frame()) {
    }
    Log::OpenFile("");

    const std::string a = ReadFile(Path("window.log")), b = ReadFile(Path("replay.log"));
    EXPECT_NE(a.find(" overap point"), std::string::npos) << "stage 1 was won";
    size_t loads = 0;
    for (size_t at = a.find("Fin Load Stage Data"); at != std::string::npos; at = a.find("Fin Load Stage Data", at + 1))
        ++loads;
    EXPECT_EQ(loads, 2u) << "and Next set stage 2 up";
    EXPECT_GT(std::count(a.begin(), a.end(), '\n'), 40);
    if (a != b) {
        std::istringstream sa(a), sb(b);
        std::string la, lb;
        int n = 0;
        while (true) {
            ++n;
            const bool ea = !std::getline(sa, la), eb = !std::getline(sb, lb);
            if (ea && eb) break;
            if (ea || eb || la != lb) {
                ADD_FAILURE() << "first difference at line " << n << ":\n  window: " << (ea ? "(end)" : la)
                              << "\n  replay: " << (eb ? "(end)" : lb);
                break;
            }
        }
    }
}

// Real time in, fixed steps out: a fast display repeats the picture, a slow one steps twice.
class StubBackend : public Backend {
public:
    std::vector<float> deltas;
    size_t next = 0;
    int renders = 0, presents = 0;
    bool Init(const BackendOptions&) override { return true; }
    bool PollEvents() override { return next < deltas.size(); }
    float FrameDelta() override { return deltas[next++]; }
    void Render() override { ++renders; }
    bool Present() override {
        ++presents;
        return true;
    }
    void Shutdown() override {}
};

TEST_F(ReplayTest, TheFrameLoopStepsFixedSixtiethsWhateverTheDisplayRate) {
    StubBackend b;
    FrameLoop loop(b, nullptr, std::nullopt);
    Engine::RegisterSystem(Phase::Render, "backend", [&loop] { loop.RenderPhase(); });
    struct Case {
        float delta;
        int steps;
    };
    // 144 Hz frames make up a step every few frames; a 30 Hz frame holds two; a stall is capped.
    const double step = Engine::kFixedStep;
    const Case cases[] = {{1 / 144.0f, 0}, {1 / 144.0f, 0}, {1 / 144.0f, 1}, {1 / 30.0f, 2}, {1 / 60.0f, 1},
                          {2.0f, FrameLoop::kMostStepsPerFrame}, {1 / 60.0f, 1}};
    long long frames = Time::frameCount;
    for (const Case& c : cases) {
        b.deltas.push_back(c.delta);
        const int rendersBefore = b.renders;
        ASSERT_TRUE(loop.Frame());
        EXPECT_EQ(loop.LastSteps(), c.steps) << "delta " << c.delta;
        EXPECT_EQ(Time::frameCount - frames, c.steps);
        if (c.steps > 0) {
            EXPECT_FLOAT_EQ(Time::deltaTime, Engine::kFixedStep);
        }
        EXPECT_EQ(b.renders - rendersBefore, 1) << "one picture a frame";
        frames = Time::frameCount;
    }
    EXPECT_NEAR(Time::realtimeSinceStartup, step * (3 + FrameLoop::kMostStepsPerFrame + 2), 1e-6);
    EXPECT_EQ(b.presents, static_cast<int>(std::size(cases)));
}

}  // namespace
}  // namespace ps::test
