// The preferences store against other processes and bad files: locks are waited for and never
// read as "absent", only a file that is really not a store is moved aside, batches land whole,
// one process per store.
#include <filesystem>
#include <fstream>
#include <functional>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Outbox.h"
#include "support/OtherConnection.h"
#include "support/SceneTest.h"

namespace ps {
namespace {

namespace fs = std::filesystem;

using Other = test::OtherConnection;

class PrefsStoreTest : public test::SceneTest {
protected:
    void TearDown() override {
        for (int n = 1; n <= 3; ++n) fs::remove(PrefsPath() + ".damaged-" + std::to_string(n));
        test::SceneTest::TearDown();
    }
    int CountLines(const std::string& part) const {
        int n = 0;
        for (const std::string& l : Log::Captured()) n += l.find(part) != std::string::npos;
        return n;
    }
};

// Runs `body` in a child process and returns a pipe end that reads one byte once the child
// signals it is ready; `pid` is the child.
int Child(const std::function<void(int readyFd)>& body, pid_t& pid) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    pid = fork();
    if (pid == 0) {
        close(fds[0]);
        body(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    return fds[0];
}

void Ready(int fd) {
    const char c = 1;
    (void)!write(fd, &c, 1);
}

void WaitReady(int fd) {
    char c;
    (void)!read(fd, &c, 1);
    close(fd);
}

// A frame never waits out another program's lock: the read fails at once (never "absent"),
// and the read after the writer is done sees what it wrote.
TEST_F(PrefsStoreTest, AReadMeetingAnotherProcesssWriteLockFailsAndTheNextOneSeesItsValue) {
    Prefs::SetInt("stage", 6);
    const std::string path = PrefsPath();
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    pid_t pid = 0;
    const int ready = Child(
        [&](int fd) {
            close(go[1]);
            Other other(path);
            other.Exec("BEGIN EXCLUSIVE");
            other.Exec("UPDATE prefs SET ival = 7 WHERE key = 'stage'");
            Ready(fd);
            char c;
            (void)!read(go[0], &c, 1);  // held until the parent has tried
            other.Exec("COMMIT");
        },
        pid);
    ASSERT_GE(ready, 0);
    close(go[0]);
    WaitReady(ready);
    int stage = -1;
    EXPECT_EQ(Prefs::TryGetInt("stage", stage), PrefsRead::Failed);
    EXPECT_EQ(stage, -1);
    Ready(go[1]);
    close(go[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(Prefs::TryGetInt("stage", stage), PrefsRead::Found);
    EXPECT_EQ(stage, 7);
}

// Another program holds the write lock for a while. Reads fail, never "absent"; writes wait
// in order and go in on the first frame after the lock is free, each once, as one commit.
TEST_F(PrefsStoreTest, WritesThatMeetALockWaitForALaterFrameInOrderAndLandOnce) {
    Prefs::SetInt("stage", 6);
    Prefs::SetString("winstring", "111111");
    const long long commits = Prefs::CommitCount();
    {
        Other other(PrefsPath());
        ASSERT_TRUE(other.Exec("BEGIN EXCLUSIVE"));
        int stage = -1;
        std::string wins;
        std::map<std::string, PrefsValue> got;
        EXPECT_EQ(Prefs::TryGetInt("stage", stage), PrefsRead::Failed);
        EXPECT_EQ(Prefs::TryGetString("winstring", wins), PrefsRead::Failed);
        EXPECT_EQ(Prefs::ReadKeys({"stage", "winstring"}, got), PrefsRead::Failed);
        EXPECT_EQ(stage, -1);
        EXPECT_EQ(CountLines("could not read 'stage': "), 1);

        EXPECT_FALSE(Prefs::SetInt("stage", 7));
        EXPECT_FALSE(Prefs::Batch().SetString("winstring", "1111111").SetInt("maxstage", 7).Commit());
        EXPECT_FALSE(Prefs::SetInt("stage", 8));
        EXPECT_TRUE(Outbox::Append("social", "fb_mobile_level_achieved", 7.0f, {}));
        EXPECT_TRUE(Prefs::HasPending());
        EXPECT_EQ(CountLines("Preferences store: another program holds the lock; 1 change(s) wait for a later frame"), 1);
        RunFor(1.0);  // tried on every frame, in vain
        EXPECT_TRUE(Prefs::HasPending());
        EXPECT_EQ(Prefs::CommitCount(), commits);
        EXPECT_EQ(Prefs::SaveProblem(), "");  // a lock is not a store that refuses writes
        ASSERT_TRUE(other.Exec("COMMIT"));
    }
    // Until the frame tries again, reads see the waiting values.
    EXPECT_EQ(Prefs::GetInt("stage"), 8);
    Step();
    EXPECT_FALSE(Prefs::HasPending());
    EXPECT_EQ(Prefs::CommitCount(), commits + 1);
    EXPECT_EQ(CountLines("Preferences store: the lock is free again; the waiting changes are written"), 1);
    std::map<std::string, PrefsValue> stored;
    ASSERT_EQ(Prefs::ReadStoredKeys({"stage", "maxstage", "winstring"}, stored), PrefsRead::Found);
    EXPECT_EQ(stored["stage"].i, 8);
    EXPECT_EQ(stored["maxstage"].i, 7);
    EXPECT_EQ(stored["winstring"].s, "1111111");
    EXPECT_EQ(Outbox::Count(), 1);
    RunFor(0.5);
    EXPECT_EQ(Prefs::CommitCount(), commits + 1);
    EXPECT_EQ(Outbox::Count(), 1);
    EXPECT_TRUE(Prefs::AllKept());
}

// A lock that outlasts the game: quitting tries once more for as long as opening would wait,
// then says what is not kept.
TEST_F(PrefsStoreTest, WritesStillLockedOutAtQuittingAreReportedNotLostSilently) {
    Prefs::SetInt("stage", 6);
    Prefs::SetBusyTimeout(50);
    Other other(PrefsPath());
    ASSERT_TRUE(other.Exec("BEGIN EXCLUSIVE"));
    EXPECT_FALSE(Prefs::SetInt("stage", 7));
    EXPECT_FALSE(Prefs::FlushPending());
    EXPECT_EQ(CountLines("Preferences store: 1 change(s) could not be written (another program held the lock); they are not kept"), 1);
    EXPECT_FALSE(Prefs::HasPending());
    EXPECT_FALSE(Prefs::AllKept());
    ASSERT_TRUE(other.Exec("COMMIT"));
    EXPECT_EQ(Prefs::GetInt("stage"), 6);
}

// Another program (or an older build) may have put any type in a row. What reads as the
// number or text it stands for is read; anything else is a failed read, never "absent".
TEST_F(PrefsStoreTest, AValueOfTheWrongTypeReadsWhenItMeansTheSameElseFails) {
    struct Case {
        const char* row;  // (kind, ival, sval) as SQL
        PrefsRead asInt;
        int i;
        PrefsRead asWins;  // as a win string, digits 0 and 1
        const char* s;
    };
    const Case cases[] = {
        {"0, 6, NULL", PrefsRead::Found, 6, PrefsRead::Failed, ""},
        {"1, NULL, '6'", PrefsRead::Found, 6, PrefsRead::Found, "6"},
        {"1, NULL, '-2'", PrefsRead::Found, -2, PrefsRead::Found, "-2"},
        {"1, NULL, '6 stages'", PrefsRead::Failed, 0, PrefsRead::Found, "6 stages"},
        {"1, NULL, ''", PrefsRead::Failed, 0, PrefsRead::Found, ""},
        {"1, NULL, '99999999999'", PrefsRead::Failed, 0, PrefsRead::Found, "99999999999"},
        {"0, 11111, NULL", PrefsRead::Found, 11111, PrefsRead::Found, "11111"},
        {"0, 12345, NULL", PrefsRead::Found, 12345, PrefsRead::Failed, ""},
        {"0, -1, NULL", PrefsRead::Found, -1, PrefsRead::Failed, ""},
        {"0, 4294967297, NULL", PrefsRead::Failed, 0, PrefsRead::Failed, ""},
        {"0, 6.0, NULL", PrefsRead::Found, 6, PrefsRead::Failed, ""},
        {"0, 6.5, NULL", PrefsRead::Failed, 0, PrefsRead::Failed, ""},
        {"0, NULL, NULL", PrefsRead::Failed, 0, PrefsRead::Failed, ""},
        {"0, x'00ff', NULL", PrefsRead::Failed, 0, PrefsRead::Failed, ""},
        {"1, NULL, CAST('101' AS BLOB)", PrefsRead::Found, 101, PrefsRead::Found, "101"},
        {"1, NULL, NULL", PrefsRead::Failed, 0, PrefsRead::Failed, ""},
        {"2, 6, '6'", PrefsRead::Failed, 0, PrefsRead::Failed, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        ASSERT_TRUE(Other(PrefsPath()).Exec(std::string("INSERT OR REPLACE INTO prefs VALUES('k', ") + c.row + ")"));
        PrefsValues got;
        ASSERT_EQ(Prefs::ReadKeys({"k"}, got), PrefsRead::Found);
        int i = 0;
        std::string s;
        EXPECT_EQ(Prefs::IntIn(got, "k", i), c.asInt);
        if (c.asInt == PrefsRead::Found) {
            EXPECT_EQ(i, c.i);
        }
        EXPECT_EQ(Prefs::TextIn(got, "k", s, "01"), c.asWins);
        if (c.asWins == PrefsRead::Found) {
            EXPECT_EQ(s, c.s);
        }
        EXPECT_EQ(Prefs::IntIn(got, "absent", i), PrefsRead::Absent);
    }
}

TEST_F(PrefsStoreTest, AWrongTypedValueIsOneLineNamingItsKey) {
    ASSERT_TRUE(Other(PrefsPath()).Exec("INSERT INTO prefs VALUES('maxstage', 1, NULL, 'six')"));
    int stage = -1;
    for (int read = 0; read < 3; ++read) EXPECT_EQ(Prefs::TryGetInt("maxstage", stage), PrefsRead::Failed);
    EXPECT_EQ(stage, -1);
    EXPECT_EQ(CountLines("Preferences store: 'maxstage' holds the text 'six', not an integer; it is left as stored and not saved over"), 1);
    EXPECT_EQ(CountLines("Preferences store:"), 1);
}

// What opening does with the file it finds at the path.
TEST_F(PrefsStoreTest, OnlyAFileThatIsNotAUsableStoreIsMovedAside) {
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> make;
        bool movedAside;
        const char* reason;  // in the one line when moved aside
    };
    auto write = [](const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    };
    auto sql = [](const std::string& path, const std::string& statements) {
        Other(path).Exec(statements);
    };
    const Case cases[] = {
        {"not a database", [&](auto& p) { write(p, std::string(600, 'x')); }, true, "is not a database"},
        {"a prefs table of another shape", [&](auto& p) { sql(p, "CREATE TABLE prefs(name TEXT, value TEXT); INSERT INTO prefs VALUES('stage', '9')"); },
         true, "holds another schema"},
        {"another program's database", [&](auto& p) { sql(p, "CREATE TABLE scores(v INTEGER)"); }, true, "holds another schema"},
        {"a damaged page",
         [&](const std::string& p) {
             sql(p, "PRAGMA page_size=1024; CREATE TABLE prefs(key TEXT PRIMARY KEY, kind INTEGER NOT NULL, ival INTEGER, sval TEXT);"
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400)"
                    " INSERT INTO prefs SELECT 'k' || i, 1, 0, hex(randomblob(40)) FROM n");
             std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(1024 * 3 + 8);  // inside the third page: b-tree cells
             const std::string junk(200, '\xA5');
             f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
         },
         true, "fails its integrity check ("},
        {"an empty file", [&](auto& p) { write(p, ""); }, false, ""},
        {"our store with a table beside it",
         [&](auto& p) {
             sql(p, "CREATE TABLE prefs(key TEXT PRIMARY KEY, kind INTEGER NOT NULL, ival INTEGER, sval TEXT);"
                    "INSERT INTO prefs VALUES('stage', 0, 9, NULL); CREATE TABLE notes(t TEXT)");
         },
         false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Prefs::Close();
        for (const char* suffix : {"", ".damaged-1"}) fs::remove(PrefsPath() + suffix);
        c.make(PrefsPath());
        Log::StartCapture();
        ASSERT_EQ(Prefs::OpenStore(PrefsPath()), Prefs::OpenResult::Ok);
        EXPECT_EQ(fs::exists(PrefsPath() + ".damaged-1"), c.movedAside);
        EXPECT_EQ(CountLines("moved aside to '" + PrefsPath() + ".damaged-1', starting fresh"), c.movedAside ? 1 : 0);
        if (c.movedAside) {
            EXPECT_EQ(CountLines(c.reason), 1);
        }
        for (const std::string& l : Log::Captured()) EXPECT_EQ(l.find('\n'), std::string::npos) << l;
        // Whatever was found, the store now keeps what is written.
        EXPECT_TRUE(Prefs::SetInt("maxstage", 4));
        Prefs::Close();
        ASSERT_TRUE(Prefs::Open(PrefsPath()));
        EXPECT_EQ(Prefs::GetInt("maxstage", -1), 4);
        // A store that was kept keeps its values; a fresh one has none.
        EXPECT_EQ(Prefs::GetInt("stage", -1), std::string(c.what) == "our store with a table beside it" ? 9 : -1);
    }
}

TEST_F(PrefsStoreTest, AStoreLockedAtStartUpIsWaitedForAndNeverMovedAside) {
    Prefs::SetInt("stage", 6);
    Prefs::Close();
    Prefs::SetBusyTimeout(50);
    {
        Other other(PrefsPath());
        ASSERT_TRUE(other.Exec("BEGIN EXCLUSIVE"));
        EXPECT_EQ(Prefs::OpenStore(PrefsPath()), Prefs::OpenResult::Busy);
        EXPECT_FALSE(fs::exists(PrefsPath() + ".damaged-1"));
        EXPECT_EQ(CountLines("moved aside"), 0);
        EXPECT_FALSE(Prefs::IsOpen());
        ASSERT_TRUE(other.Exec("COMMIT"));
    }
    ASSERT_EQ(Prefs::OpenStore(PrefsPath()), Prefs::OpenResult::Ok);
    EXPECT_EQ(Prefs::GetInt("stage"), 6);
}

TEST_F(PrefsStoreTest, ABatchLandsWholeOrNotAtAll) {
    Prefs::SetInt("stage", 3);
    Prefs::SetString("winstring", "110");
    // Another program's trigger makes one write of the batch fail halfway through.
    ASSERT_TRUE(Other(PrefsPath()).Exec(
        "CREATE TRIGGER refuse BEFORE INSERT ON prefs WHEN NEW.key = 'maxstage' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    const long long commits = Prefs::CommitCount();
    EXPECT_FALSE(Prefs::Batch().SetInt("stage", 4).SetInt("maxstage", 4).SetString("winstring", "1101").Commit());
    EXPECT_EQ(Prefs::GetInt("stage"), 3);
    EXPECT_EQ(Prefs::GetString("winstring"), "110");
    EXPECT_FALSE(Prefs::HasKey("maxstage"));
    EXPECT_EQ(Prefs::CommitCount(), commits);
    EXPECT_EQ(CountLines("could not write 3 value(s) at 'maxstage', none kept"), 1);

    EXPECT_TRUE(Prefs::Batch().SetInt("stage", 5).SetString("winstring", "11011").Delete("gone").Commit());
    EXPECT_EQ(Prefs::GetInt("stage"), 5);
    EXPECT_EQ(Prefs::GetString("winstring"), "11011");
    EXPECT_EQ(Prefs::CommitCount(), commits + 1);
}

TEST_F(PrefsStoreTest, OneProcessAtATimeOnAStore) {
    Prefs::Close();
    const std::string path = PrefsPath();
    pid_t pid = 0;
    const int ready = Child(
        [&](int fd) {
            if (Prefs::OpenStore(path) != Prefs::OpenResult::Ok) _exit(3);
            Ready(fd);
            pause();
        },
        pid);
    ASSERT_GE(ready, 0);
    WaitReady(ready);
    // Every way to the same file meets the same lock, and none of them changes the file.
    const std::string dir = path + ".aliases";
    fs::create_directories(dir);
    fs::create_symlink(path, dir + "/symlink.db");
    fs::create_hard_link(path, dir + "/hardlink.db");
    fs::create_directory_symlink(fs::path(path).parent_path(), dir + "/folder");
    const std::string aliases[] = {path, dir + "/symlink.db", dir + "/hardlink.db",
                                   dir + "/folder/" + fs::path(path).filename().string()};
    const auto before = fs::last_write_time(path);
    for (const std::string& alias : aliases) {
        SCOPED_TRACE(alias);
        EXPECT_EQ(Prefs::OpenStore(alias), Prefs::OpenResult::InUse);
        EXPECT_FALSE(Prefs::IsOpen());
    }
    EXPECT_EQ(fs::last_write_time(path), before);
    EXPECT_NE(Prefs::Explain(Prefs::OpenResult::InUse, path).find("in use by another running game"), std::string::npos);
    // However the holder ends, the store is free again.
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(Prefs::OpenStore(dir + "/hardlink.db"), Prefs::OpenResult::Ok);
    Prefs::Close();
    fs::remove_all(dir);
    EXPECT_EQ(Prefs::OpenStore(path), Prefs::OpenResult::Ok);
}

// The warm-up runs the store's statements on a database of its own: true, and the open store
// and its file are as they were, with nothing pending.
TEST_F(PrefsStoreTest, TheWarmUpRunsTheStatementsAwayFromTheOpenStore) {
    ASSERT_TRUE(Prefs::SetInt("stage", 6));
    const std::string path = PrefsPath();
    const auto sizeBefore = fs::file_size(path);
    EXPECT_TRUE(Prefs::WarmUp());
    EXPECT_TRUE(Prefs::IsOpen());
    EXPECT_FALSE(Prefs::HasPending());
    std::map<std::string, PrefsValue> stored;
    ASSERT_EQ(Prefs::ReadStoredKeys({"stage", "warm.number", "warm.text"}, stored), PrefsRead::Found);
    EXPECT_EQ(stored.size(), 1u);
    EXPECT_EQ(Prefs::GetInt("stage"), 6);
    EXPECT_EQ(fs::file_size(path), sizeBefore);
    for (const char* suffix : {"-journal", "-wal"}) EXPECT_FALSE(fs::exists(path + suffix)) << suffix;
}

}  // namespace
}  // namespace ps
