// Preferences store, JSON records, text resources, the single-instance rule.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/JsonRecord.h"
#include "platform/SingleInstance.h"
#include "support/SceneTest.h"

namespace ps {
namespace {

// Checks how the preferences store, JSON records, text resources and the single-instance rule
// behave when called from outside. The fixture hands each test an open store at PrefsPath(), so
// tests that need a reopened, foreign or failed store close it first. Reopening shows that values
// come from the file and not from memory. The JSON tests rely on records that list their own
// fields in a Fields template, which both writing and reading go through.
class StoresTest : public test::SceneTest {};

TEST_F(StoresTest, PrefsSurviveReopening) {
    Prefs::SetInt("stage", 7);
    Prefs::SetString("winstring", "0101");
    // Overwrites the 7 above, so the reopened store must give the latest value, 8, and not the
    // first one.
    Prefs::SetInt("stage", 8);
    Prefs::Close();
    ASSERT_TRUE(Prefs::Open(PrefsPath()));
    EXPECT_EQ(Prefs::GetInt("stage"), 8);
    EXPECT_EQ(Prefs::GetString("winstring"), "0101");
    EXPECT_FALSE(Prefs::HasKey("missing"));
    EXPECT_EQ(Prefs::GetInt("missing", 3), 3);
    // A key of the other kind reads as the value it stands for, else as the default.
    Prefs::SetString("word", "six");
    Prefs::SetString("number", "6");
    EXPECT_EQ(Prefs::GetInt("word", -1), -1);
    EXPECT_EQ(Prefs::GetInt("number", -1), 6);
    Prefs::DeleteKey("stage");
    EXPECT_FALSE(Prefs::HasKey("stage"));
}

// SQLite's file change counter (bytes 24..27 of the header): it moves with every commit.
uint32_t CommitsOf(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    // Zeroed first, so a file that cannot be opened counts as 0 commits.
    unsigned char b[28] = {};
    f.read(reinterpret_cast<char*>(b), sizeof b);
    // The counter is big-endian: bytes 0, 0, 1, 2 give 258. Each high byte is widened before its
    // shift, because a byte of 128 or more shifted by 24 would reach the sign bit of an int.
    return uint32_t(b[24]) << 24 | uint32_t(b[25]) << 16 | uint32_t(b[26]) << 8 | b[27];
}

TEST_F(StoresTest, OnlyWritesThatChangeAValueCommitToDisk) {
    Prefs::SetInt("stage", 3);
    Prefs::SetString("winstring", "10");
    // Taken after the first two writes, so only the repeated ones below could move it.
    const uint32_t before = CommitsOf(PrefsPath());
    Prefs::SetInt("stage", 3);
    Prefs::SetString("winstring", "10");
    EXPECT_EQ(CommitsOf(PrefsPath()), before) << "the same values again: nothing to sync";

    // A change of value, of kind under the same key, or from empty to no string at all commits.
    struct Case {
        const char* what;
        std::function<void()> write;
    } cases[] = {
        {"new int", [] { Prefs::SetInt("stage", 4); }},
        {"new string", [] { Prefs::SetString("winstring", "11"); }},
        {"int where a string was", [] { Prefs::SetInt("winstring", 0); }},
        {"empty string where an int 0 was", [] { Prefs::SetString("winstring", ""); }},
        {"new key", [] { Prefs::SetInt("maxstage", 0); }},
    };
    // The cases run in order and build on each other: 'winstring' goes from "10" to "11", then to
    // the integer 0, then to the empty string. The counter is therefore read again before each
    // write.
    for (const Case& c : cases) {
        const uint32_t n = CommitsOf(PrefsPath());
        c.write();
        EXPECT_GT(CommitsOf(PrefsPath()), n) << c.what;
    }
    EXPECT_EQ(Prefs::GetInt("stage"), 4);
    EXPECT_EQ(Prefs::GetString("winstring"), "");
    EXPECT_TRUE(Prefs::HasKey("maxstage"));
}

TEST_F(StoresTest, AWriteThatReturnedSurvivesTheProcessBeingKilled) {
    // Closed before the fork: a SQLite connection must not be carried into a child process, and
    // the child could not open a store its parent still holds.
    Prefs::Close();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // _exit ends the child without running the parent's test code or destructors a second
        // time.
        if (!Prefs::Open(PrefsPath())) _exit(3);
        Prefs::SetInt("stage", 12);
        Prefs::SetString("winstring", "111");
        kill(getpid(), SIGKILL);  // no clean shutdown of any kind
        _exit(4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Only death by signal counts. Exit code 3 (the store did not open) or 4 (the kill did not
    // take) stops the test here, before the values are read.
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(Prefs::Open(PrefsPath()));
    EXPECT_EQ(Prefs::GetInt("stage"), 12);
    EXPECT_EQ(Prefs::GetString("winstring"), "111");
}

// The browser build copies the file to its persistent store from this hook: every kind of
// write must reach it, and only once the write is in the file.
TEST_F(StoresTest, EveryWriteTellsTheListenerAfterItIsInTheFile) {
    // The listener refers to local variables of this test, so it is unhooked on every way out,
    // including the early return of a failed ASSERT.
    struct Unhook {
        ~Unhook() { Prefs::OnWritten(nullptr); }
    } unhook;
    int calls = 0;
    int stageSeen = -1;
    Prefs::OnWritten([&] {
        ++calls;
        // Reading back inside the hook shows that the new value is already visible when the
        // listener runs.
        stageSeen = Prefs::GetInt("stage", -1);
    });
    Prefs::SetInt("stage", 5);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(stageSeen, 5);
    Prefs::SetInt("stage", 5);  // nothing changes, nothing to copy
    EXPECT_EQ(calls, 1);
    Prefs::SetString("winstring", "01");
    Prefs::DeleteKey("winstring");
    Prefs::DeleteAll();
    // One call each for the string, the deleted key and the deletion of everything: 1 + 3 = 4.
    EXPECT_EQ(calls, 4);
    // The last call came from DeleteAll, when 'stage' was already gone, so the listener saw its
    // default of -1.
    EXPECT_EQ(stageSeen, -1);
    Prefs::Close();
    ASSERT_TRUE(Prefs::Open(PrefsPath()));  // opening may create or replace the file
    EXPECT_EQ(calls, 5);
    Prefs::OnWritten(nullptr);
    Prefs::SetInt("stage", 6);
    EXPECT_EQ(calls, 5);
}

TEST_F(StoresTest, PrefsPathThatIsAFolderIsRefused) {
    Prefs::Close();
    EXPECT_FALSE(Prefs::Open(::testing::TempDir()));
    // With no store open, a read falls back to the caller's default.
    EXPECT_EQ(Prefs::GetInt("x", 5), 5);
    Prefs::SetInt("x", 1);  // dropped with a line, never a crash
    EXPECT_TRUE(Logged("Preferences store is not open; the value is not kept"));
}

struct Inner {
    std::string name;
    std::vector<float> weights;
    // The visitor gets each JSON key with a reference to its member, so one list serves both
    // directions. A member left out here is neither written nor read back.
    template <class V>
    void Fields(V& v) {
        v("name", name);
        v("weights", weights);
    }
    bool operator==(const Inner&) const = default;
};

struct Outer {
    int stage = 0;
    bool flag = false;
    float f = 0;
    Vec2 p2{0, 0};
    Vec3 p3{0, 0, 0};
    std::vector<Vec2> list;
    std::vector<std::vector<int>> grid;
    std::vector<Inner> inners;
    // The order of these calls is the order of the keys in the text, which the round-trip test
    // checks.
    template <class V>
    void Fields(V& v) {
        v("stage", stage);
        v("flag", flag);
        v("f", f);
        v("p2", p2);
        v("p3", p3);
        v("list", list);
        v("grid", grid);
        v("inners", inners);
    }
    bool operator==(const Outer&) const = default;
};

TEST_F(StoresTest, JsonRoundTripKeepsOrderFloatsAndNesting) {
    Outer o;
    o.stage = 42;
    o.flag = true;
    // 0.1f has no exact binary form; it must print as the short 0.1 and still read back to the
    // same float.
    o.f = 0.1f;
    o.p2 = {1.5f, -2.25f};
    o.p3 = {0.3f, 1e-7f, 123456.789f};
    o.list = {{1, 2}, {3, 4}};
    o.grid = {{1, 2}, {}, {3}};
    o.inners = {{"a \"quoted\" \\ name\n", {0.5f, 2.0f}}, {"한글", {}}};
    const std::string text = ToJson(o);
    EXPECT_EQ(text.substr(0, 40), "{\"stage\":42,\"flag\":true,\"f\":0.1,\"p2\":{\"x");
    // The name in 'inners' contains a newline, so this holds only if it is escaped and the record
    // stays on one line.
    EXPECT_EQ(text.find('\n'), std::string::npos);
    Outer back;
    std::string err;
    ASSERT_TRUE(FromJson(text, back, &err)) << err;
    // The defaulted comparison is exact, floats included, so a lost digit or a dropped empty row
    // in 'grid' fails it.
    EXPECT_EQ(back, o);
}

TEST_F(StoresTest, JsonReadRejectsBadTextAndLeavesTheRecordAlone) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"", "text is not valid JSON"},
        {"{\"stage\":", "text is not valid JSON"},
        {"[1,2]", "text is not a JSON object"},
        {"{\"stage\":\"seven\"}", "field 'stage' is not an integer"},
        {"{\"p2\":{\"x\":\"a\"}}", "field 'p2' is not an object of numbers"},
        {"{\"inners\":[{\"weights\":[1,true]}]}", "field 'inners[0].weights[1]' is not a number"},
        {"{\"name\":\"\xff\"}", "text is not valid UTF-8"},
        // Above the signed range: read as a signed number it wrapped to -1 and passed.
        {"{\"stage\":18446744073709551615}", "field 'stage' is not an integer in range"},
        {"{\"stage\":4294967296}", "field 'stage' is not an integer in range"},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh record with stage 5, so a rejected text that had already
        // changed the field would show.
        Outer o;
        o.stage = 5;
        std::string err;
        EXPECT_FALSE(FromJson(c.text, o, &err)) << c.text;
        EXPECT_EQ(err, c.error) << c.text;
        EXPECT_EQ(o.stage, 5);
    }
    Outer o;
    // Unknown keys are skipped, and fields the text does not name keep the values they had.
    EXPECT_TRUE(FromJson("{\"unknown\":1,\"stage\":3}", o));
    EXPECT_EQ(o.stage, 3);
    EXPECT_FALSE(o.flag);
}

TEST_F(StoresTest, TextResourcesByPathWithoutExtension) {
    const std::string dir = ::testing::TempDir() + "pinsmith_res_" + std::to_string(::getpid());
    std::filesystem::create_directories(dir + "/Resources/StageFile");
    std::ofstream(dir + "/Resources/StageFile/Stage_00000001.json") << "{\"stage\":1}";
    Resources::SetDataFolder(dir);
    EXPECT_EQ(Resources::LoadText("StageFile/Stage_00000001", 64).value_or(""), "{\"stage\":1}");
    EXPECT_FALSE(Resources::LoadText("StageFile/Stage_00000002", 64).has_value());
    // Followed literally, this path leads to the file just written, so an empty result means the
    // '..' was refused and not that the file is missing.
    EXPECT_FALSE(Resources::LoadText("../Resources/StageFile/Stage_00000001", 64).has_value());
    EXPECT_FALSE(Resources::LoadText("/etc/passwd", 64).has_value());
    // Missing and refused say which.
    std::string why;
    EXPECT_FALSE(Resources::LoadText("StageFile/Stage_00000002", 64, &why).has_value());
    EXPECT_EQ(why, "no such file");
    // The file holds 11 bytes: within the limit of 64 above, over the limit of 8 here.
    EXPECT_FALSE(Resources::LoadText("StageFile/Stage_00000001", 8, &why).has_value());
    EXPECT_EQ(why, "larger than 8 bytes");
    std::filesystem::remove_all(dir);
}

// Registers itself on creation; kNullLine is the line logged when Instance() finds no holder.
struct Manager : Behaviour, SingleInstance<Manager> {
    static constexpr const char* kNullLine = " Manager is null";
    void OnCreate() override { RegisterSingle(this); }
};

TEST_F(StoresTest, SingleInstanceRule) {
    SceneManager::CreateScene("T");
    EXPECT_EQ(Manager::Instance(), nullptr);
    EXPECT_EQ(LoggedCount(" Manager is null"), 1);
    auto* first = SceneObject::Create("m1")->AddComponent<Manager>();
    SceneObject* second = SceneObject::Create("m2");
    second->AddComponent<Manager>();
    // A weak handle, so it can be tested after the object is destroyed, when the raw pointer must
    // not be used.
    Ref<SceneObject> secondRef(second);
    EXPECT_EQ(Manager::Instance(), first);
    Step();
    EXPECT_FALSE(secondRef);  // the newcomer destroyed its own object
    EXPECT_EQ(Manager::Instance(), first);
    SceneObject::Destroy(first->gameObject());
    Step();
    EXPECT_EQ(Manager::Peek(), nullptr);
}

}  // namespace
}  // namespace ps
