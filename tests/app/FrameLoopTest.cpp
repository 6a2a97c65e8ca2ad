// One frame of the game over a scripted display: as many fixed steps as its time holds, and
// the picture drawn in the Render phase only, also when no step was due.
#include "app/FrameLoop.h"

#include <string>
#include <vector>

#include "support/SceneTest.h"

namespace ps {
namespace {

// A display whose frames last what the test says; it writes "render" and "present".
class ScriptedDisplay : public Backend {
public:
    explicit ScriptedDisplay(std::vector<std::string>* trace) : trace_(trace) {}
    bool Init(const BackendOptions&) override { return true; }
    bool PollEvents() override { return true; }
    float FrameDelta() override { return delta; }
    void Render() override { trace_->push_back("render"); }
    bool Present() override {
        trace_->push_back("present");
        return true;
    }
    void Shutdown() override {}
    float delta = Engine::kFixedStep;

private:
    std::vector<std::string>* trace_;
};

class FrameLoopTest : public test::SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        SceneManager::CreateScene("T");
        Engine::RegisterSystem(Phase::Render, "probe.render", [this] { trace.push_back("phase:Render"); });
        Engine::RegisterSystem(Phase::InputEnd, "probe.step", [this] { trace.push_back("step"); });
    }
    std::vector<std::string> trace;
    ScriptedDisplay display{&trace};
    FrameLoop loop{display, nullptr, std::nullopt};
};

TEST_F(FrameLoopTest, EachFrameDrawsItsLastStepInTheRenderPhase) {
    struct Case {
        const char* what;
        float delta;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"one step", 1.0f / 60.0f, {"phase:Render", "render", "step", "present"}},
        {"two steps, the last drawn", 2.0f / 60.0f, {"phase:Render", "step", "phase:Render", "render", "step", "present"}},
        {"no step due: the same state drawn again", 0.5f / 60.0f, {"phase:Render", "render", "present"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        trace.clear();
        display.delta = c.delta;
        const long long frames = Time::frameCount;
        ASSERT_TRUE(loop.Frame());
        EXPECT_EQ(trace, c.expected);
        EXPECT_EQ(Time::frameCount - frames, loop.LastSteps());
        // What is owed is paid in a later frame: start the next case on a whole step.
        display.delta = 0;
        loop.Frame();
    }
}

// The browser runs each frame in parts: with no budget every part is one phase, and the
// frame does what the whole frame does, steps, drawing and presenting alike.
TEST_F(FrameLoopTest, AFrameInPartsDoesWhatTheWholeFrameDoes) {
    const std::vector<std::string> twoSteps = {"phase:Render", "step", "phase:Render", "render", "step", "present"};
    display.delta = 2.0f / 60.0f;
    int parts = 1;
    FrameStatus status;
    while ((status = loop.Part(0)) == FrameStatus::More) ++parts;
    EXPECT_EQ(status, FrameStatus::Done);
    EXPECT_EQ(trace, twoSteps);
    EXPECT_EQ(loop.LastSteps(), 2);
    EXPECT_EQ(parts, 2 * static_cast<int>(kFrameOrder.size()));

    // A quit asked for mid-frame ends the frame after its step, in parts as whole.
    trace.clear();
    display.delta = 3.0f / 60.0f;
    Engine::RegisterSystem(Phase::Frame, "probe.quit", [] { Application::Quit(); });
    while ((status = loop.Part(0)) == FrameStatus::More) {
    }
    EXPECT_EQ(status, FrameStatus::Over);
    EXPECT_EQ(loop.LastSteps(), 1);
    EXPECT_EQ(trace, (std::vector<std::string>{"phase:Render", "step", "present"}));
}

}  // namespace
}  // namespace ps
