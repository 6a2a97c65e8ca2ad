// The patient behaviour: the pose part and its poses, the two reaction sequences with and
// without pose data, the random throb scale and the trigger it answers itself.
#include <gtest/gtest.h>

#include "patient/CharCon2.h"
#include "patient/PatientFixture.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"

namespace ps::test {
namespace {

// About 0.042 s, the tolerance for times read back from log lines.
constexpr double kSlack = 2.5 / 60.0;

class CharCon2ReactionTest : public PatientTest {};

// Plays a whole stage per case, starts the reaction by hand once the aim is reached, and then
// checks times, log lines and the final scale. All times are game time, measured from the
// ShowReaction call or from the sound.
TEST_F(CharCon2ReactionTest, ReactionTimingWithAndWithoutPoseData) {
    struct Case {
        bool win;
        bool sick;
        const char* trName;  // "" for none; "Nothing" names no object of the Kid
    };
    // Win and loss are crossed with sick motion while the pose part exists; the last three cases
    // have no pose part, and so no throbs.
    const Case cases[] = {
        {true, true, "Spot_Knee_R"}, {false, true, "Spot_Knee_R"}, {true, false, "Spot_Knee_R"},
        {false, false, "Spot_Knee_R"}, {true, true, ""}, {false, true, ""}, {true, true, "Nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.win ? "win" : "loss") + (c.sick ? " sick " : " plain ") + "'" + c.trName + "'");
        ResetLog();
        auto record = KidRecord();
        record.bSickMotion = c.sick;
        record.trName = c.trName;
        ASSERT_NE(StartStage(record), nullptr);
        CharCon2* con = director->charCon.Get();
        // Decides most expectations below: only this name finds an object, so only here are there
        // throbs and pose changes.
        const bool pose = std::string(c.trName) == "Spot_Knee_R";
        EXPECT_EQ(con->bSickDataTarget, pose);
        EXPECT_EQ(LoggedCount(" CharCon2: \"Kid\" has no object named \"Nothing\"; no pose part, no throbbing"),
                  std::string(c.trName) == "Nothing" ? 1 : 0);
        Transform* spot = FindActiveByName(Patient()->transform(), "Spot_Knee_R");
        ASSERT_NE(spot, nullptr);
        // Read after set-up, so with a pose part this is already the sick scale; it is compared
        // only in the cases without one.
        const Vec3 restScale = spot->LocalScale();  // untouched when there is no pose part
        if (pose) {
            EXPECT_EQ(spot->LocalScale(), record.sickScale) << "set-up puts on the sick pose";
        }

        // Shortens the walk-in, which this test does not measure.
        gm->BtnOnSkip();
        ASSERT_TRUE(RunToAim());
        RunTicks(0.2);
        const double t0 = Time::time;
        con->ShowReaction(c.win);
        EXPECT_EQ(con->bMissCheck, !c.win);
        const std::string sound = c.win ? "sound:win" : "sound:miss";
        ASSERT_TRUE(RunUntilLogged(" ---- Fin Show Reaction", 6));
        ASSERT_EQ(Times(sound), 1u);
        // With a pose part the sound comes after 0.5 + 5 * 0.2 = 1.5 s; without one the throbs
        // drop out and it comes after 0.5 s.
        EXPECT_NEAR(At(sound).game - t0, 0.5 + (pose ? 5 * 0.2 : 0.0), kSlack);
        // Without sick motion the wait lasts as long as the idle clip, whether won or lost. A win
        // adds 0.5 s on top.
        const double length = c.sick ? (c.win ? TestClips::kWin : TestClips::kPain) : TestClips::kIdle;
        EXPECT_NEAR(At(" ---- Fin Show Reaction").game - At(sound).game, length + (c.win ? 0.5 : 0.0), kSlack);
        EXPECT_EQ(Times("Miss"), c.win ? 0u : 1u);
        if (!c.win) {
            // The miss line comes before the throbs, so its time is the same with or without a
            // pose part.
            EXPECT_NEAR(At("Miss").game - t0, 0.5, kSlack);
        }
        EXPECT_EQ(Times(" Set Ok State"), c.win && pose ? 1u : 0u);
        size_t throbs = 0;
        // The comparison adds 1 for each line that begins with the prefix; the numbers after it
        // are random and are not compared.
        for (const std::string& line : Log::Captured()) throbs += line.rfind(" Scale:(", 0) == 0;
        EXPECT_EQ(throbs, pose ? 5u : 0u);
        if (pose) {
            EXPECT_EQ(spot->LocalScale(), c.win ? record.okScale : record.missScale);
        } else {
            EXPECT_EQ(spot->LocalScale(), restScale) << "no pose part: the spot is never touched";
        }
        Animator* anim = Patient()->GetComponent<Animator>();
        // The animator's win flag needs sick motion as well as a win, so a plain patient who wins
        // leaves it false.
        EXPECT_EQ(anim->GetBool("win"), c.sick && c.win);
        EndStage();
    }
}

// Starts each test in an empty scene, so components are tried on hand-built objects without a
// stage.
class CharCon2Test : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        SceneManager::CreateScene("T");
    }
};

TEST_F(CharCon2Test, PosePartIsTheFirstActiveObjectOfThatNameDepthFirst) {
    // R ─ A ─ Spot (deep, met first)      R ─ Hidden (inactive) ─ Spot
    //   └ Spot (shallow, met later)
    SceneObject* root = SceneObject::Create("R");
    // Created before A, so a search that ignored the active state would meet this Spot first. A in
    // turn comes before the shallow Spot, which a breadth-first search would pick instead.
    SceneObject* hidden = SceneObject::Create("Hidden", &root->transform());
    SceneObject* hiddenSpot = SceneObject::Create("Spot", &hidden->transform());
    hidden->SetActive(false);
    SceneObject* a = SceneObject::Create("A", &root->transform());
    SceneObject* deep = SceneObject::Create("Spot", &a->transform());
    SceneObject* shallow = SceneObject::Create("Spot", &root->transform());
    auto* con = root->AddComponent<CharCon2>();

    SwDataFormat::Data4StageFile r;
    // Each pose has its own numbers, so a single value read back tells which pose is on.
    r.SetOkData("Spot", {1, 2, 3}, {0, 0, 30}, {2, 2, 2});
    r.SetSickData({4, 5, 6}, {10, 0, 0}, {3, 3, 3});
    r.SetMissData({7, 8, 9}, {0, 20, 0}, {4, 4, 4});
    // Finds the part and puts the sick pose on it at once, as the checks on position, angles and
    // scale show.
    con->SetOkSickData(r);
    EXPECT_EQ(con->trTargetObject.Get(), &deep->transform());
    EXPECT_EQ(deep->transform().LocalPosition(), Vec3(4, 5, 6));
    EXPECT_EQ(deep->transform().LocalEulerAngles(), Vec3(10, 0, 0));
    EXPECT_EQ(deep->transform().LocalScale(), Vec3(3, 3, 3));
    EXPECT_EQ(shallow->transform().LocalScale(), Vec3(1));
    EXPECT_EQ(hiddenSpot->transform().LocalScale(), Vec3(1));
    con->SetMissState();
    EXPECT_EQ(deep->transform().LocalPosition(), Vec3(7, 8, 9));
    con->SetOkState();
    EXPECT_EQ(deep->transform().LocalScale(), Vec3(2, 2, 2));
    EXPECT_TRUE(Logged(" Set Ok State"));

    // Only the name changes; a second call must replace the part found earlier.
    r.trName = "R";
    con->SetOkSickData(r);
    EXPECT_EQ(con->trTargetObject.Get(), &root->transform()) << "the root itself counts";
}

TEST_F(CharCon2Test, EmptyPoseNameIgnoresThePoses) {
    SceneObject* root = SceneObject::Create("R");
    SceneObject* spot = SceneObject::Create("Spot", &root->transform());
    auto* con = root->AddComponent<CharCon2>();
    SwDataFormat::Data4StageFile r;
    r.SetOkData("", {1, 2, 3}, {0, 0, 30}, {2, 2, 2});
    r.SetSickData({4, 5, 6}, {10, 0, 0}, {3, 3, 3});
    // Set to show that the motion flag is still taken from the record when the poses are ignored.
    r.bSickMotion = true;
    con->SetOkSickData(r);
    EXPECT_FALSE(con->bSickDataTarget);
    EXPECT_TRUE(con->bSickMotion);
    EXPECT_EQ(con->trTargetObject.Get(), nullptr);
    // With no pose part, both calls must leave the spot alone, and the Ok state must not be logged
    // either.
    con->SetOkState();
    con->SetSickState();
    EXPECT_EQ(spot->transform().LocalScale(), Vec3(1));
    EXPECT_FALSE(Logged(" Set Ok State"));
}

TEST_F(CharCon2Test, RandomScaleDrawsEachAxisInRangeAndLogsIt) {
    auto* con = SceneObject::Create("R")->AddComponent<CharCon2>();
    bool uneven = false;
    // Many draws make a value outside 0.5 to 3.0 likely to show up, though they cannot prove the
    // range.
    for (int i = 0; i < 500; ++i) {
        const Vec3 s = con->GetRandomScale();
        for (float v : {s.x, s.y, s.z}) {
            ASSERT_GE(v, 0.5f);
            ASSERT_LE(v, 3.0f);
        }
        // One draw with unequal axes is enough; a single number shared by all three would leave
        // this false.
        uneven |= s.x != s.y || s.y != s.z;
    }
    EXPECT_TRUE(uneven) << "the axes are drawn one by one";
    // Seeded so that the draw can be repeated below: after the same seed, the first plain Range
    // call must give the same x.
    Random::Seed(7);
    const Vec3 s = con->GetRandomScale();
    char line[96];
    // Two decimals per axis, as the log line has them; a full line such as " Scale:(3.00, 3.00,
    // 3.00)" is 25 characters and fits the buffer easily.
    std::snprintf(line, sizeof line, " Scale:(%.2f, %.2f, %.2f)", s.x, s.y, s.z);
    EXPECT_TRUE(Logged(line)) << line;
    Random::Seed(7);
    EXPECT_FLOAT_EQ(Random::Range(0.5f, 3.0f), s.x) << "x is drawn first";
}

// Two trigger boxes reach the patient in the same step, but only one carries the centre tag.
TEST_F(CharCon2Test, CentreTriggerIsOnlyLogged) {
    SceneObject* patient = SceneObject::Create("P");
    patient->tag = "Player";
    patient->AddComponent<CapsuleCollider>()->radius = 0.2f;
    patient->AddComponent<CharCon2>();
    SceneObject* centre = SceneObject::Create("C");
    centre->tag = "pos_center";
    auto* box = centre->AddComponent<BoxCollider>();
    box->isTrigger = true;
    SceneObject* other = SceneObject::Create("O");
    auto* box2 = other->AddComponent<BoxCollider>();
    box2->isTrigger = true;
    other->transform().SetPosition({10, 0, 0});
    centre->transform().SetPosition({-10, 0, 0});
    // This step runs with both boxes 10 units away, so the overlap in the next step is a fresh
    // entry.
    Step();
    centre->transform().SetPosition({0, 0, 0});
    other->transform().SetPosition({0, 0.2f, 0});
    Step();
    // Exactly one line: the untagged box must not add another, nor may the centre be logged twice.
    EXPECT_EQ(LoggedCount("  col :pos_center !!"), 1);
}

}  // namespace
}  // namespace ps::test
