// The preferences store: integers and strings by key, on SQLite. Every write is durable.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;

namespace ps {

/// What a read found. A failed read (the store locked past the wait, an I/O error, a value of
/// the wrong type) is never the same as an absent key: callers must not save over a value they
/// could not read.
enum class PrefsRead { Found, Absent, Failed };

/// One stored value as a snapshot read returns it, as it is in the file.
struct PrefsValue {
    bool isString = false;   ///< stored as text (else as an integer)
    long long i = 0;         ///< the integer, when stored as one
    std::string s;           ///< the text, when stored as text
    bool malformed = false;  ///< neither (a null, a blob, a fraction, an unknown kind); `s` says what
};

using PrefsValues = std::map<std::string, PrefsValue>;

/// A write to another table of the same file (the outbox), run inside the store's own
/// transaction so that it is kept together with the values written beside it.
struct PrefsStep {
    std::string what;                    ///< names it in log lines: "event \"fb_mobile_level_achieved\""
    std::function<int(sqlite3*)> apply;  ///< SQLite result code; may run again after a failed try
    std::function<void()> kept;          ///< after the commit that kept it (may be empty)
};

/// One write of a batch. Internal to the store; batches build them.
struct PrefsOp {
    enum Kind { Int, String, Remove, Step } kind;
    std::string key;
    long long i = 0;
    std::string s;
    std::shared_ptr<const PrefsStep> step;
};

class Prefs {
public:
    enum class OpenResult {
        Ok,
        InUse,     ///< another running game holds this store
        Busy,      ///< another program kept the file locked past the wait; nothing was changed
        Unusable,  ///< the path cannot be used at all (a folder, no permission)
    };

    /// Opens (creating) the store at `path`. A file that is not a database, fails its
    /// integrity check or holds another schema is moved aside as "<path>.damaged-<n>" with
    /// one line (log, and stderr when the console log is off), and a fresh store is started.
    /// A locked file is waited for, never moved aside. Only one process opens a path at a time.
    static OpenResult OpenStore(const std::string& path);
    /// OpenStore() == Ok; on failure a line on stderr says why.
    static bool Open(const std::string& path);
    /// Runs the store's own statements on a database in memory, touching no file and not the
    /// open store: the browser's warm-up worker has SQLite compiled before the game opens its own.
    /// True when each statement did what it does on a real store.
    static bool WarmUp();
    /// The one-line explanation of an OpenStore result other than Ok.
    static std::string Explain(OpenResult r, const std::string& path);
    /// The default path: $XDG_DATA_HOME/pinsmith/prefs.db (else ~/.local/share/...).
    static std::string DefaultPath();
    /// Writes what is still waiting (see FlushPending), then closes the store; later reads
    /// fail and writes are dropped (with a log line).
    static void Close();
    static bool IsOpen();
    /// How long opening, and the last try when quitting, wait for another process's lock
    /// (milliseconds).
    static constexpr int kDefaultBusyTimeoutMs = 3000;
    static void SetBusyTimeout(int ms);
    static int BusyTimeout();
    /// How long any one statement waits for a lock while the game runs: a frame is never held
    /// longer than a few of these. A write that meets a lock waits for a later frame instead.
    static constexpr int kFrameWaitMs = 2;

    /// True while writes wait to be tried again: another program held the lock (tried on every
    /// frame) or the file refused them (tried at the next write, and when quitting).
    static bool HasPending();
    /// Tries what waits once more, waiting up to BusyTimeout for a lock; what still cannot be
    /// written is reported (log and stderr) and dropped. True when nothing was lost.
    static bool FlushPending();
    /// Why saving does not work right now, for the player ("the disk is full"); empty while
    /// writes go through. Cleared by the first write that does.
    static std::string SaveProblem();
    /// False once anything this run wrote was lost (dropped, or still unwritten at quitting).
    static bool AllKept();

    /// One key by the rules of IntIn / TextIn.
    static PrefsRead TryGetInt(const std::string& key, int& out);
    static PrefsRead TryGetString(const std::string& key, std::string& out);
    /// Reads several keys from one consistent snapshot, with the writes still waiting on top.
    /// Found (present keys in `out`) or Failed.
    static PrefsRead ReadKeys(const std::vector<std::string>& keys, std::map<std::string, PrefsValue>& out);
    /// The same, from the file alone: what a kill right now would leave.
    static PrefsRead ReadStoredKeys(const std::vector<std::string>& keys, std::map<std::string, PrefsValue>& out);
    /// `key` of a snapshot as an integer: an integer in range, or text that is one ("6").
    /// Anything else is Failed, with one log line naming the key (once per key while open).
    static PrefsRead IntIn(const PrefsValues& got, const std::string& key, int& out);
    /// `key` of a snapshot as text: text, or a non-negative integer's digits when every digit
    /// is one of `digits` (a win string stored as 11111). Anything else is Failed, logged as above.
    static PrefsRead TextIn(const PrefsValues& got, const std::string& key, std::string& out,
                            const std::string& digits = "0123456789");

    /// Convenience reads: the default when absent or when the read failed (the failure is logged).
    static int GetInt(const std::string& key, int defaultValue = 0);
    static std::string GetString(const std::string& key, const std::string& defaultValue = "");
    static bool HasKey(const std::string& key);

    /// Single writes; true once the value is durable (see Batch::Commit).
    static bool SetInt(const std::string& key, int value);
    static bool SetString(const std::string& key, const std::string& value);
    static bool DeleteKey(const std::string& key);
    static bool DeleteAll();

    /// Several writes as one transaction: after a crash either all of them are stored or none.
    class Batch {
    public:
        Batch& SetInt(const std::string& key, int value);
        Batch& SetString(const std::string& key, const std::string& value);
        Batch& Delete(const std::string& key);
        /// A write to another table of the file, kept with the rest.
        Batch& Add(std::shared_ptr<const PrefsStep> step);
        /// True once every write is durable. False while they wait for a later try (a lock,
        /// a file that refuses writes: HasPending), and when they were dropped (logged). Reads
        /// see waiting writes as if they were done. Inside a Group: joins it, true.
        bool Commit();

    private:
        std::vector<PrefsOp> ops_;
    };

    /// Every batch committed while a Group lives joins one transaction, committed when the
    /// (outermost) group ends: a win and its level event are kept together, or neither.
    class Group {
    public:
        Group();
        ~Group();
        Group(const Group&) = delete;
        Group& operator=(const Group&) = delete;
    };

    /// Durable commits so far in this process.
    static long long CommitCount();
    /// Called right after each durable commit (a testing aid: kill tests stop the process there).
    static void SetCommitObserver(void (*fn)(long long commitNumber));
    /// `fn` runs after every write reaches the file, and after a successful open (the browser
    /// build copies the file to its persistent store then). Empty: nothing runs.
    static void OnWritten(std::function<void()> fn);
    /// Runs the OnWritten hook: other tables kept in the file (the outbox) call it after their
    /// own commits, so what they wrote reaches the browser's persistent store as well.
    static void NotifyWritten();

    /// The open store's connection, for other tables kept in the same file (the outbox);
    /// null while closed. Main thread only, like the rest of the store.
    static sqlite3* Connection();
};

}  // namespace ps
