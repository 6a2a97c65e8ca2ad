// The input recorder writes what each step saw in the script's own words, and the script
// reads back what a recording says about itself (its seed and its length).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/InputRecorder.h"
#include "platform/UI.h"
#include "scenes/UiBuild.h"
#include "support/SceneTest.h"

namespace ps::test {
namespace {

class InputRecorderTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        path_ = ::testing::TempDir() + "pinsmith_recorder_" + std::to_string(::getpid()) + ".txt";
        Scene* scene = SceneManager::CreateScene("Ui");
        SceneObject* canvas = SceneObject::Create("Canvas", nullptr, scene);
        canvas->AddComponent<UICanvas>();
        canvas->AddComponent<UIRect>()->Stretch();
        Button("Next", &canvas->transform(), {360, 200});
        // Two buttons of one name: "click Twin" would find the first, so the second one's
        // clicks keep their positions.
        Button("Twin", &canvas->transform(), {150, 1000});
        Button("Twin", &canvas->transform(), {570, 1000});
        Button("Has Blank", &canvas->transform(), {360, 600});
        ASSERT_TRUE(recorder_.Open({path_}, 99, " --stage 3"));
    }
    void TearDown() override {
        recorder_.Close();
        std::remove(path_.c_str());
        SceneTest::TearDown();
    }
    static void Button(const std::string& name, Transform* parent, Vec2 centre) {
        SceneObject* o = UiObject(name, parent, {0, 0}, centre, {200, 100});
        AddImage(o, {1, 1, 1, 1}, ImageShape::Rect, true);
        o->AddComponent<UIButton>();
    }
    // Records one step of this input, then steps it.
    void Capture() {
        recorder_.Capture();
        Step();
    }
    std::string Text() {
        recorder_.Close();
        std::ifstream in(path_);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

    std::string path_;
    InputRecorder recorder_;
};

TEST_F(InputRecorderTest, EachStepIsWrittenAsTheScriptSaysIt) {
    Step();  // step 1: nothing
    Input::PressPointer({100, 200});
    Input::ReleasePointer({100, 200});
    Capture();  // step 2: a tap beside the buttons
    Input::PressPointer({350, 210});
    Capture();  // step 3: down on Next ...
    Capture();
    Input::ReleasePointer({355, 190});
    Capture();  // step 5: ... and up on it: a click
    Input::PressPointer({360, 200});
    Input::ReleasePointer({360, 200});
    Capture();  // step 6: a tap on Next
    Input::PressPointer({570, 1000});
    Input::ReleasePointer({570, 1000});
    Capture();  // step 7: the second Twin
    Input::PressPointer({360, 200});
    Capture();  // step 8: down on Next ...
    Input::ReleasePointer({100, 100});
    Capture();  // step 9: ... up elsewhere: no click
    Input::PressPointer({360, 600});
    Input::ReleasePointer({360, 600});
    Capture();  // step 10: a button whose name a script cannot hold
    Input::PressPointer({10, 10});
    Capture();
    Input::ReleasePointer({20, 20});
    Input::PressPointer({20, 20});
    Capture();  // step 12: up and down again within the step
    Input::PressKey("Escape");
    Capture();  // step 13: a key goes down: nothing yet
    Input::ReleaseKey("Escape");
    Input::ReleaseKey("Left Shift");
    Capture();  // step 14: it comes up

    const std::string text = Text();
    const std::string expected =
        "# pinsmith input recording: one step is 1/60 s, each event at the middle of its step\n"
        "# seed 99\n"
        "# replay: pinsmith --headless --script THIS_FILE --seed 99 --stage 3\n"
        "0.025000 tap 100 200\n"
        "0.041667 press 350 210\n"
        "0.075000 click Next\n"
        "0.091667 click Next\n"
        "0.108333 tap 570 1000\n"
        "0.125000 press 360 200\n"
        "0.141667 release 100 100\n"
        "0.158333 tap 360 600\n"
        "0.175000 press 10 10\n"
        "0.191667 release 20 20\n"
        "0.191667 press 20 20\n"
        "0.225000 key Escape\n"
        "# key 'Left Shift' at 0.225000 cannot be written as a script line\n"
        "# end 0.233333\n";
    EXPECT_EQ(text, expected);

    // What it wrote reads back as a script, with its seed and length.
    InputScript script;
    std::string error;
    ASSERT_TRUE(script.Parse(text, &error)) << error;
    EXPECT_EQ(script.Events().size(), 12u);
    EXPECT_EQ(script.RecordedSeed(), 99u);
    ASSERT_TRUE(script.RecordedEnd());
    EXPECT_NEAR(*script.RecordedEnd(), 14 / 60.0, 1e-6);
}

TEST_F(InputRecorderTest, PositionsAreWrittenInTheHeadlessScreen) {
    Screen::SetSize(180, 320);
    Input::PressPointer({45, 80});
    Input::ReleasePointer({45, 80});
    Capture();
    EXPECT_NE(Text().find("0.008333 tap 180 320\n"), std::string::npos);
}

TEST_F(InputRecorderTest, AFileThatCannotBeWrittenIsLeftOut) {
    InputRecorder r;
    EXPECT_FALSE(r.Open({"/nonexistent-folder/rec.txt"}, 1, ""));
    EXPECT_FALSE(r.IsOpen());
    EXPECT_TRUE(Logged("Recording: cannot write '/nonexistent-folder/rec.txt'; recording without it"));
    const std::string other = path_ + ".2";
    EXPECT_TRUE(r.Open({"/nonexistent-folder/rec.txt", other}, 1, ""));
    r.Close();
    std::ifstream in(other);
    EXPECT_TRUE(in.good());
    std::remove(other.c_str());
}

TEST(InputScriptRecordingTest, OnlyWellFormedSeedAndEndLinesCount) {
    struct Case {
        const char* text;
        std::optional<unsigned> seed;
        std::optional<double> end;
    };
    const Case cases[] = {
        {"# seed 7\n# end 2.5\n1 tap\n", 7u, 2.5},
        {"1 tap\n", std::nullopt, std::nullopt},
        {"# seed -1\n# end -3\n", std::nullopt, std::nullopt},
        {"# seed 1.5\n# seed abc\n# seeds 5\n#seed 5\n# seed 5 6\n", std::nullopt, std::nullopt},
        {"# seed 4294967295\n# end 0\n", 4294967295u, 0.0},
        {"# seed 4294967296\n", std::nullopt, std::nullopt},
        {"# seed 3\n# seed 4\n", 4u, std::nullopt},  // the last one holds
    };
    for (const Case& c : cases) {
        InputScript s;
        std::string error;
        ASSERT_TRUE(s.Parse(c.text, &error)) << c.text << error;
        EXPECT_EQ(s.RecordedSeed(), c.seed) << c.text;
        EXPECT_EQ(s.RecordedEnd(), c.end) << c.text;
    }
    InputScript s;
    ASSERT_TRUE(s.Parse("# seed 3\n# end 9\n", nullptr));
    ASSERT_TRUE(s.Parse("1 tap\n", nullptr));
    EXPECT_FALSE(s.RecordedSeed()) << "a new script forgets the last one's";
    EXPECT_FALSE(s.RecordedEnd());
}

}  // namespace
}  // namespace ps::test
