#include "platform/Prefs.h"

#include <errno.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <set>

#include "platform/Engine.h"
#include "platform/Log.h"

namespace fs = std::filesystem;

namespace ps {
namespace {

// Each operation gets this many tries; the busy timeout does the waiting within each.
constexpr int kAttempts = 3;

struct Store {
    sqlite3* db = nullptr;
    std::string path;
    int lockFd = -1;
    int busyMs = Prefs::kDefaultBusyTimeoutMs;
    bool warnedClosed = false;
    long long commits = 0;
    void (*observer)(long long) = nullptr;
    std::function<void()> onWritten;
    std::set<std::string> badKeysLogged;  // a wrong-typed value is reported once per key
    // Writes not yet in the file, oldest first, one entry per commit (or group); they go in
    // together as one transaction.
    std::vector<std::vector<PrefsOp>> pending;
    bool waitingForLock = false;  // another program holds the lock: tried again every frame
    std::string problem;          // the file refuses writes: tried again at the next write
    bool lost = false;            // something written this run was dropped
    int groupDepth = 0;
    std::vector<PrefsOp> groupOps;
    long long hookedAt = -1;
    std::string lastError;  // SQLite's message for the last failed write
};
Store& S() {
    static Store* s = new Store;
    return *s;
}

bool Transient(int rc) {
    rc &= 0xff;
    return rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
}

// Runs `sql` (no rows wanted); the SQLite result code.
int Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// Runs one statement that yields one text row; the result code, `row` set when a row came.
int QueryText(sqlite3* db, const char* sql, std::string& row) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    if (rc != SQLITE_OK) return rc;
    rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
        const unsigned char* t = sqlite3_column_text(st, 0);
        row = t ? reinterpret_cast<const char*>(t) : "";
        rc = SQLITE_OK;
    } else if (rc == SQLITE_DONE) {
        rc = SQLITE_OK;
    }
    sqlite3_finalize(st);
    return rc;
}

enum class Check { Ok, Busy, Damaged, Failed };

// SQLite's report folded into a short single line, so that the notice stays one line.
std::string OneLine(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n' || c == '\r') {
            if (!out.empty() && out.back() != ' ') out += "; ";
        } else if (static_cast<unsigned char>(c) >= 0x20) {
            out += c;
        }
    }
    const size_t kMax = 160;
    if (out.size() > kMax) out = out.substr(0, kMax) + "...";
    return out;
}

// True when the `prefs` table has the columns this store writes, in order, keyed by name.
int SchemaState(sqlite3* db, bool& empty, bool& ours) {
    empty = true;
    ours = false;
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master", -1, &st, nullptr);
    if (rc != SQLITE_OK) return rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) empty = false;
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) return rc;
    if (empty) return SQLITE_OK;
    rc = sqlite3_prepare_v2(db, "PRAGMA table_info(prefs)", -1, &st, nullptr);
    if (rc != SQLITE_OK) return rc;
    const char* want[] = {"key", "kind", "ival", "sval"};
    int n = 0;
    bool match = true;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const unsigned char* name = sqlite3_column_text(st, 1);
        const int pk = sqlite3_column_int(st, 5);
        if (n >= 4 || !name || std::string(reinterpret_cast<const char*>(name)) != want[n] || (pk != 0) != (n == 0))
            match = false;
        ++n;
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) return rc;
    ours = match && n == 4;
    return SQLITE_OK;
}

// Durable on every write: each commit is synced before it returns. A store with no tables
// gets the one it keeps.
int SetUp(sqlite3* db, bool empty) {
    int rc = Exec(db, "PRAGMA synchronous=FULL");
    if (rc == SQLITE_OK) rc = Exec(db, "PRAGMA journal_mode=DELETE");
    if (rc == SQLITE_OK && empty)
        rc = Exec(db, "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY, kind INTEGER NOT NULL, ival INTEGER, sval TEXT)");
    return rc;
}

// Opens `path` and decides whether it is a usable store. `why` names the damage.
Check OpenChecked(const std::string& path, sqlite3** out, std::string& why) {
    *out = nullptr;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        why = db ? sqlite3_errmsg(db) : "cannot open";
        sqlite3_close(db);
        return Check::Failed;
    }
    sqlite3_busy_timeout(db, S().busyMs);
    auto fail = [&](int code, const char* what) {
        const int base = code & 0xff;
        sqlite3_close(db);
        if (base == SQLITE_NOTADB) {
            why = "is not a database";
            return Check::Damaged;
        }
        if (base == SQLITE_CORRUPT) {
            why = std::string("is damaged (") + sqlite3_errstr(code) + ")";
            return Check::Damaged;
        }
        why = std::string(what) + ": " + sqlite3_errstr(code);
        return Transient(code) ? Check::Busy : Check::Failed;
    };
    // A file of no bytes and no journal is a store never written (taking the lock made it):
    // there is nothing to check, and on a first visit in the browser the checks were a good
    // part of the game's start.
    std::error_code sizeEc, journalEc;
    const bool fresh = fs::file_size(path, sizeEc) == 0 && !sizeEc && !fs::exists(path + "-journal", journalEc) &&
                       !journalEc;
    for (int attempt = 1; !fresh; ++attempt) {
        std::string result;
        rc = QueryText(db, "PRAGMA integrity_check", result);
        if (rc == SQLITE_OK && result != "ok") {
            why = "fails its integrity check (" + OneLine(result) + ")";
            sqlite3_close(db);
            return Check::Damaged;
        }
        if (rc == SQLITE_OK) break;
        if (!Transient(rc) || attempt >= kAttempts) return fail(rc, "integrity check");
    }
    bool empty = fresh, ours = false;
    for (int attempt = 1; !fresh; ++attempt) {
        rc = SchemaState(db, empty, ours);
        if (rc == SQLITE_OK) break;
        if (!Transient(rc) || attempt >= kAttempts) return fail(rc, "schema");
    }
    if (!empty && !ours) {
        why = "holds another schema (no table prefs(key, kind, ival, sval))";
        sqlite3_close(db);
        return Check::Damaged;
    }
    for (int attempt = 1;; ++attempt) {
        rc = SetUp(db, empty);
        if (rc == SQLITE_OK) break;
        if (!Transient(rc) || attempt >= kAttempts) return fail(rc, "set-up");
    }
    *out = db;
    return Check::Ok;
}

// One process per store: a second game on the same file would race the first one's writes.
// The lock is on the database file itself, so a symbolic or hard link to it, or any other
// path that reaches it, meets the same lock. (flock locks are apart from the record locks
// SQLite takes.) The kernel drops it when the process ends, however it ends. The descriptor
// stays open until the store closes: closing another descriptor of the file would drop
// SQLite's own locks.
int TakeInstanceLock(const std::string& path, bool& inUse) {
    inUse = false;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 && (errno == EACCES || errno == EROFS)) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        inUse = errno == EWOULDBLOCK;
        ::close(fd);
        return -1;
    }
    return fd;
}

void ReleaseInstanceLock() {
    if (S().lockFd >= 0) ::close(S().lockFd);
    S().lockFd = -1;
}

bool WarnIfClosed() {
    if (S().db) return false;
    if (!S().warnedClosed) {
        Log::Write("Preferences store is not open; the value is not kept");
        S().warnedClosed = true;
    }
    return true;
}

bool Printable(sqlite3_stmt* st, int col) {
    const auto* b = static_cast<const unsigned char*>(sqlite3_column_blob(st, col));
    const int n = sqlite3_column_bytes(st, col);
    for (int k = 0; k < n; ++k)
        if (b[k] < 0x20 || b[k] > 0x7e) return false;
    return b != nullptr || n == 0;
}

// A row (kind, ival, sval) as it is in the file. Another program may have put anything there:
// SQLite keeps whatever type it was given.
PrefsValue RowValue(sqlite3_stmt* st) {
    PrefsValue v;
    const bool kindIsInt = sqlite3_column_type(st, 0) == SQLITE_INTEGER;
    const long long kind = sqlite3_column_int64(st, 0);
    const int col = kind == 1 ? 2 : 1;
    const int type = sqlite3_column_type(st, col);
    auto text = [&] {
        const unsigned char* t = sqlite3_column_text(st, col);
        return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(st, col))) : "";
    };
    if (!kindIsInt || (kind != 0 && kind != 1)) {
        v.malformed = true;
        v.s = "a value of unknown kind";
    } else if (type == SQLITE_INTEGER) {
        v.i = sqlite3_column_int64(st, col);
        v.isString = false;
    } else if (type == SQLITE_TEXT) {
        v.s = text();
        v.isString = true;
    } else if (type == SQLITE_FLOAT) {
        const double d = sqlite3_column_double(st, col);
        if (d == static_cast<double>(static_cast<long long>(d)) && d > -9.2e18 && d < 9.2e18) {
            v.i = static_cast<long long>(d);
        } else {
            v.malformed = true;
            v.s = "the fraction " + std::to_string(d);
        }
    } else if (type == SQLITE_BLOB && Printable(st, col)) {
        // Text kept as bytes ("111111" written by a tool that binds blobs) reads as that text.
        v.s = std::string(static_cast<const char*>(sqlite3_column_blob(st, col)), static_cast<size_t>(sqlite3_column_bytes(st, col)));
        v.isString = true;
    } else {
        v.malformed = true;
        v.s = type == SQLITE_NULL ? "no value" : "binary data";
    }
    return v;
}

// What a value is, for the log line that says it cannot be read.
std::string Shown(const PrefsValue& v) {
    if (v.malformed) return v.s;
    if (!v.isString) return "the integer " + std::to_string(v.i);
    std::string quoted;
    for (char c : v.s.substr(0, 40)) quoted += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
    return "the text '" + quoted + (v.s.size() > 40 ? "...'" : "'");
}

PrefsRead WrongType(const std::string& key, const PrefsValue& v, const char* wanted) {
    if (S().badKeysLogged.insert(key).second)
        Log::Write("Preferences store: '" + key + "' holds " + Shown(v) + ", not " + wanted +
                   "; it is left as stored and not saved over");
    return PrefsRead::Failed;
}

// Reads `keys` inside one read transaction. SQLite result code.
int ReadOnce(sqlite3* db, const std::vector<std::string>& keys, std::map<std::string, PrefsValue>& out) {
    int rc = Exec(db, "BEGIN");
    if (rc != SQLITE_OK) return rc;
    sqlite3_stmt* st = nullptr;
    rc = sqlite3_prepare_v2(db, "SELECT kind, ival, sval FROM prefs WHERE key = ?", -1, &st, nullptr);
    for (size_t k = 0; rc == SQLITE_OK && k < keys.size(); ++k) {
        sqlite3_reset(st);
        sqlite3_bind_text(st, 1, keys[k].c_str(), -1, SQLITE_TRANSIENT);
        const int step = sqlite3_step(st);
        if (step == SQLITE_ROW) {
            out[keys[k]] = RowValue(st);
        } else if (step != SQLITE_DONE) {
            rc = step;
        }
    }
    sqlite3_finalize(st);
    if (rc == SQLITE_OK) rc = Exec(db, "COMMIT");
    if (rc != SQLITE_OK) Exec(db, "ROLLBACK");
    return rc;
}

// True when the store already holds what `ops` would write: every write is synced to disk,
// one that changes nothing need not be. Any doubt (a failed read, a step) answers false.
bool Unchanged(sqlite3* db, const std::vector<const PrefsOp*>& ops) {
    for (const PrefsOp* op : ops)
        if (op->kind == PrefsOp::Step) return false;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT kind, ival, sval FROM prefs WHERE key = ?", -1, &st, nullptr) != SQLITE_OK) return false;
    bool same = Exec(db, "BEGIN") == SQLITE_OK;
    for (size_t k = 0; same && k < ops.size(); ++k) {
        const PrefsOp& op = *ops[k];
        sqlite3_reset(st);
        sqlite3_bind_text(st, 1, op.key.c_str(), -1, SQLITE_TRANSIENT);
        const int step = sqlite3_step(st);
        if (op.kind == PrefsOp::Remove) {
            same = step == SQLITE_DONE;
        } else if (step != SQLITE_ROW) {
            same = false;
        } else {
            const bool isString = op.kind == PrefsOp::String;
            const unsigned char* t = sqlite3_column_text(st, 2);
            same = sqlite3_column_int(st, 0) == (isString ? 1 : 0) && sqlite3_column_int64(st, 1) == op.i &&
                   (isString ? t && reinterpret_cast<const char*>(t) == op.s : t == nullptr);
        }
    }
    sqlite3_finalize(st);
    if (!sqlite3_get_autocommit(db)) Exec(db, "COMMIT");
    return same;
}

// Writes `ops` in one immediate transaction, one try. SQLite result code; `failedAt` is the
// op that failed (ops.size() when it was the transaction itself).
int WriteOnce(sqlite3* db, const std::vector<const PrefsOp*>& ops, size_t& failedAt) {
    failedAt = ops.size();
    int rc = Exec(db, "BEGIN IMMEDIATE");
    if (rc != SQLITE_OK) return rc;
    sqlite3_stmt* put = nullptr;
    sqlite3_stmt* del = nullptr;
    rc = sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO prefs(key, kind, ival, sval) VALUES(?, ?, ?, ?)", -1, &put, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(db, "DELETE FROM prefs WHERE key = ?", -1, &del, nullptr);
    for (size_t k = 0; rc == SQLITE_OK && k < ops.size(); ++k) {
        const PrefsOp& op = *ops[k];
        int step = SQLITE_DONE;
        if (op.kind == PrefsOp::Step) {
            step = op.step && op.step->apply ? op.step->apply(db) : SQLITE_OK;
            if (step == SQLITE_OK) step = SQLITE_DONE;
        } else {
            sqlite3_stmt* st = op.kind == PrefsOp::Remove ? del : put;
            sqlite3_reset(st);
            sqlite3_bind_text(st, 1, op.key.c_str(), -1, SQLITE_TRANSIENT);
            if (op.kind != PrefsOp::Remove) {
                sqlite3_bind_int(st, 2, op.kind == PrefsOp::String ? 1 : 0);
                sqlite3_bind_int64(st, 3, op.i);
                if (op.kind == PrefsOp::String) sqlite3_bind_text(st, 4, op.s.c_str(), -1, SQLITE_TRANSIENT);
                else sqlite3_bind_null(st, 4);
            }
            step = sqlite3_step(st);
        }
        if (step != SQLITE_DONE) {
            rc = step;
            failedAt = k;
        }
    }
    sqlite3_finalize(put);
    sqlite3_finalize(del);
    if (rc == SQLITE_OK) rc = Exec(db, "COMMIT");
    if (rc != SQLITE_OK) S().lastError = sqlite3_errmsg(db);  // before the rollback resets it
    if (rc != SQLITE_OK && !sqlite3_get_autocommit(db)) Exec(db, "ROLLBACK");
    return rc;
}

// Why a write failed, when the file (not a lock, not the write itself) is the cause: such a
// failure is told to the player and tried again. Null for any other failure.
const char* Unsaveable(int rc) {
    switch (rc & 0xff) {
        case SQLITE_READONLY: return "the preferences file is read-only";
        case SQLITE_FULL: return "the disk is full";
        case SQLITE_IOERR: return "the disk reported an error";
        case SQLITE_CANTOPEN: return "the preferences file cannot be opened";
        case SQLITE_PERM: return "the preferences file may not be written";
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB: return "the preferences file is damaged";
        case SQLITE_NOLFS: return "the disk cannot hold the preferences file";
        default: return nullptr;
    }
}

size_t PendingOps() {
    size_t n = 0;
    for (const auto& entry : S().pending) n += entry.size();
    return n;
}

void RetryWaiting();

void HookRetry() {
    if (Engine::NeedsHook(S().hookedAt))
        Engine::RegisterSystem(Phase::EndOfFrameWaits, "prefs.retry", [] { RetryWaiting(); });
}

// Everything waiting went in: what was wrong is over.
void Settled() {
    Store& s = S();
    if (s.waitingForLock) Log::Write("Preferences store: the lock is free again; the waiting changes are written");
    if (!s.problem.empty()) Log::Write("Preferences store: saving works again; progress is kept");
    s.waitingForLock = false;
    s.problem.clear();
}

// Tries every waiting write as one transaction. True when they are all in the file.
bool FlushOnce() {
    Store& s = S();
    if (s.pending.empty()) return true;
    if (!s.db) return false;
    std::vector<const PrefsOp*> flat;
    std::vector<size_t> entryOf;
    for (size_t e = 0; e < s.pending.size(); ++e)
        for (const PrefsOp& op : s.pending[e]) {
            flat.push_back(&op);
            entryOf.push_back(e);
        }
    if (Unchanged(S().db, flat)) {
        s.pending.clear();
        Settled();
        return true;
    }
    size_t failedAt = 0;
    const int rc = WriteOnce(S().db, flat, failedAt);
    if (rc == SQLITE_OK) {
        std::vector<std::shared_ptr<const PrefsStep>> kept;
        for (const PrefsOp* op : flat)
            if (op->step && op->step->kept) kept.push_back(op->step);
        s.pending.clear();
        Settled();
        const long long n = ++s.commits;
        if (s.observer) s.observer(n);
        for (const auto& step : kept) step->kept();
        Prefs::NotifyWritten();
        return true;
    }
    if (Transient(rc)) {
        if (!s.waitingForLock)
            Log::Write("Preferences store: another program holds the lock; " + std::to_string(flat.size()) +
                       " change(s) wait for a later frame");
        s.waitingForLock = true;
        HookRetry();
        return false;
    }
    if (const char* why = Unsaveable(rc)) {
        if (s.problem != why)
            Log::Write(std::string("Preferences store: cannot save: ") + why + " (" + sqlite3_errstr(rc) + "); " +
                       std::to_string(flat.size()) + " change(s) are tried again at the next save");
        s.problem = why;
        return false;
    }
    // Refused for a reason of its own (another program's trigger, a constraint): that write
    // can never go in. Drop it alone and let the others try.
    const size_t bad = failedAt < entryOf.size() ? entryOf[failedAt] : s.pending.size() - 1;
    const std::vector<PrefsOp>& entry = s.pending[bad];
    std::string at;
    if (failedAt < flat.size()) at = flat[failedAt]->kind == PrefsOp::Step ? " at " + flat[failedAt]->step->what : " at '" + flat[failedAt]->key + "'";
    Log::Write("Preferences store: could not write " + std::to_string(entry.size()) + " value(s)" + at +
               ", none kept: " + sqlite3_errstr(rc) + (s.lastError.empty() || s.lastError == "not an error" ? "" : " (" + s.lastError + ")"));
    s.pending.erase(s.pending.begin() + static_cast<std::ptrdiff_t>(bad));
    s.lost = true;
    FlushOnce();
    return false;
}

// A frame's retry does not wait at all: a lock held for long would otherwise cost every
// frame its wait. The first try of a write, and reads, still wait a little.
void RetryWaiting() {
    if (!S().waitingForLock || !S().db) return;
    sqlite3_busy_timeout(S().db, 0);
    FlushOnce();
    sqlite3_busy_timeout(S().db, Prefs::kFrameWaitMs);
}

// Queues one commit's writes behind those waiting and tries them all.
bool Enqueue(std::vector<PrefsOp> ops) {
    Store& s = S();
    // A later value of a key replaces a waiting one: they go in together, so the earlier
    // value could never be seen, and a long wait does not grow the queue.
    for (const PrefsOp& op : ops) {
        if (op.kind == PrefsOp::Step) continue;
        for (auto& entry : s.pending)
            entry.erase(std::remove_if(entry.begin(), entry.end(),
                                       [&](const PrefsOp& o) { return o.kind != PrefsOp::Step && o.key == op.key; }),
                        entry.end());
    }
    s.pending.erase(std::remove_if(s.pending.begin(), s.pending.end(), [](const auto& e) { return e.empty(); }),
                    s.pending.end());
    s.pending.push_back(std::move(ops));
    return FlushOnce();
}

// The waiting writes on top of what was read from the file.
void Overlay(const std::vector<std::string>& keys, std::map<std::string, PrefsValue>& out) {
    auto apply = [&](const PrefsOp& op) {
        if (op.kind == PrefsOp::Step || std::find(keys.begin(), keys.end(), op.key) == keys.end()) return;
        if (op.kind == PrefsOp::Remove) {
            out.erase(op.key);
            return;
        }
        PrefsValue v;
        v.isString = op.kind == PrefsOp::String;
        v.i = op.i;
        v.s = op.s;
        out[op.key] = std::move(v);
    };
    for (const auto& entry : S().pending)
        for (const PrefsOp& op : entry) apply(op);
    for (const PrefsOp& op : S().groupOps) apply(op);
}

}  // namespace

std::string Prefs::DefaultPath() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::string base;
    if (xdg && *xdg) base = xdg;
    else if (const char* home = std::getenv("HOME")) base = std::string(home) + "/.local/share";
    else base = ".";
    return base + "/pinsmith/prefs.db";
}

void Prefs::SetBusyTimeout(int ms) { S().busyMs = ms < 0 ? 0 : ms; }
int Prefs::BusyTimeout() { return S().busyMs; }

std::string Prefs::Explain(OpenResult r, const std::string& path) {
    switch (r) {
        case OpenResult::Ok: return "";
        case OpenResult::InUse:
            return "the preferences store '" + path + "' is in use by another running game; only one may use it at a time";
        case OpenResult::Busy:
            return "the preferences store '" + path + "' stayed locked by another program; nothing was changed, try again later";
        case OpenResult::Unusable: return "cannot open the preferences store '" + path + "'";
    }
    return "";
}

Prefs::OpenResult Prefs::OpenStore(const std::string& path) {
    Close();
    std::error_code ec;
    const fs::path p(path);
    if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
    if (fs::is_directory(p, ec)) {
        std::fprintf(stderr, "pinsmith: preferences path '%s' is a folder\n", path.c_str());
        return OpenResult::Unusable;
    }
    // A folder that cannot be written (a read-only mount) can never keep a save: the journal
    // lives beside the file.
    const std::string folder = p.has_parent_path() ? p.parent_path().string() : ".";
    if (::access(folder.c_str(), W_OK) != 0) {
        std::fprintf(stderr, "pinsmith: cannot write in the folder of the preferences store '%s'\n", path.c_str());
        return OpenResult::Unusable;
    }
    bool inUse = false;
    const int lockFd = TakeInstanceLock(path, inUse);
    if (inUse) return OpenResult::InUse;
    if (lockFd < 0) {
        std::fprintf(stderr, "pinsmith: cannot open the preferences store '%s'\n", path.c_str());
        return OpenResult::Unusable;
    }
    S().lockFd = lockFd;

    sqlite3* db = nullptr;
    std::string why;
    Check c = OpenChecked(path, &db, why);
    if (c == Check::Damaged) {
        // Keep the file for inspection, with its journal; never overwrite an earlier one.
        std::string aside;
        for (int n = 1;; ++n) {
            aside = path + ".damaged-" + std::to_string(n);
            if (!fs::exists(aside, ec)) break;
        }
        std::error_code moveEc;
        fs::rename(p, aside, moveEc);
        std::string line = "Preferences store '" + path + "' " + why;
        if (moveEc) {
            line += "; it cannot be moved aside (" + moveEc.message() + "), so it is left as it is";
        } else {
            for (const char* suffix : {"-journal", "-wal", "-shm"})
                if (fs::exists(path + suffix, ec)) fs::rename(path + suffix, aside + suffix, ec);
            line += "; moved aside to '" + aside + "', starting fresh";
        }
        Log::Write(line);
        if (!Log::ConsoleEnabled()) std::fprintf(stderr, "pinsmith: %s\n", line.c_str());
        if (!moveEc) {
            // The lock went aside with the old file: take it on the fresh one before using it.
            const int freshFd = TakeInstanceLock(path, inUse);
            ReleaseInstanceLock();
            if (inUse) return OpenResult::InUse;
            if (freshFd < 0) {
                std::fprintf(stderr, "pinsmith: cannot open the preferences store '%s'\n", path.c_str());
                return OpenResult::Unusable;
            }
            S().lockFd = freshFd;
        }
        c = moveEc ? Check::Failed : OpenChecked(path, &db, why);
    }
    if (c != Check::Ok) {
        ReleaseInstanceLock();
        if (c == Check::Busy) return OpenResult::Busy;
        std::fprintf(stderr, "pinsmith: preferences store '%s': %s\n", path.c_str(), why.c_str());
        return OpenResult::Unusable;
    }
    // From here on the game runs frames: no statement may hold one for long.
    sqlite3_busy_timeout(db, kFrameWaitMs);
    S().db = db;
    S().path = path;
    S().warnedClosed = false;
    S().badKeysLogged.clear();
    S().problem.clear();
    S().waitingForLock = false;
    S().lost = false;
    NotifyWritten();  // the file may just have been made or replaced
    return OpenResult::Ok;
}

bool Prefs::WarmUp() {
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    bool empty = false, ours = false;
    std::string integrity;
    int rc = SchemaState(db, empty, ours);
    if (rc == SQLITE_OK) rc = SetUp(db, empty);
    if (rc == SQLITE_OK) rc = SchemaState(db, empty, ours);
    if (rc == SQLITE_OK) rc = QueryText(db, "PRAGMA integrity_check", integrity);
    const PrefsOp number{PrefsOp::Int, "warm.number", 1, {}, nullptr};
    const PrefsOp text{PrefsOp::String, "warm.text", 0, "text", nullptr};
    const PrefsOp gone{PrefsOp::Remove, "warm.gone", 0, {}, nullptr};
    const std::vector<const PrefsOp*> ops{&number, &text, &gone};
    size_t failedAt = 0;
    if (rc == SQLITE_OK) rc = WriteOnce(db, ops, failedAt);
    const bool same = rc == SQLITE_OK && Unchanged(db, ops);
    std::map<std::string, PrefsValue> read;
    if (rc == SQLITE_OK) rc = ReadOnce(db, {number.key, text.key, gone.key}, read);
    sqlite3_close(db);
    return rc == SQLITE_OK && ours && integrity == "ok" && same && read.size() == 2;
}

bool Prefs::Open(const std::string& path) {
    const OpenResult r = OpenStore(path);
    if (r == OpenResult::InUse || r == OpenResult::Busy) std::fprintf(stderr, "pinsmith: %s\n", Explain(r, path).c_str());
    return r == OpenResult::Ok;
}

void Prefs::Close() {
    FlushPending();
    if (S().db) sqlite3_close(S().db);
    S().db = nullptr;
    ReleaseInstanceLock();
}

bool Prefs::IsOpen() { return S().db != nullptr; }

sqlite3* Prefs::Connection() { return S().db; }

PrefsRead Prefs::ReadStoredKeys(const std::vector<std::string>& keys, std::map<std::string, PrefsValue>& out) {
    out.clear();
    if (!S().db) return PrefsRead::Failed;
    // One try: a lock is waited for only as long as a frame can spare.
    const int rc = ReadOnce(S().db, keys, out);
    if (rc == SQLITE_OK) return PrefsRead::Found;
    out.clear();
    std::string names;
    for (const std::string& k : keys) names += (names.empty() ? "'" : ", '") + k + "'";
    Log::Write("Preferences store: could not read " + names + ": " + sqlite3_errstr(rc));
    return PrefsRead::Failed;
}

PrefsRead Prefs::ReadKeys(const std::vector<std::string>& keys, std::map<std::string, PrefsValue>& out) {
    const PrefsRead r = ReadStoredKeys(keys, out);
    if (r == PrefsRead::Found) Overlay(keys, out);
    return r;
}

PrefsRead Prefs::IntIn(const PrefsValues& got, const std::string& key, int& out) {
    auto it = got.find(key);
    if (it == got.end()) return PrefsRead::Absent;
    const PrefsValue& v = it->second;
    constexpr long long kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();
    long long n = v.i;
    if (v.malformed) return WrongType(key, v, "an integer");
    if (v.isString) {
        // Only the plain decimal form: "6", "-2"; never "6 stages" or "0x6".
        const std::string& s = v.s;
        const size_t start = !s.empty() && s[0] == '-' ? 1 : 0;
        if (s.size() == start || s.size() - start > 10 ||
            s.find_first_not_of("0123456789", start) != std::string::npos)
            return WrongType(key, v, "an integer");
        n = std::stoll(s);
    }
    if (n < kMin || n > kMax) return WrongType(key, v, "an integer in range");
    out = static_cast<int>(n);
    return PrefsRead::Found;
}

PrefsRead Prefs::TextIn(const PrefsValues& got, const std::string& key, std::string& out, const std::string& digits) {
    auto it = got.find(key);
    if (it == got.end()) return PrefsRead::Absent;
    const PrefsValue& v = it->second;
    if (v.malformed) return WrongType(key, v, "text");
    if (v.isString) {
        out = v.s;
        return PrefsRead::Found;
    }
    const std::string shown = std::to_string(v.i);
    if (v.i < 0 || shown.find_first_not_of(digits) != std::string::npos) return WrongType(key, v, "text");
    out = shown;
    return PrefsRead::Found;
}

PrefsRead Prefs::TryGetInt(const std::string& key, int& out) {
    std::map<std::string, PrefsValue> got;
    if (ReadKeys({key}, got) == PrefsRead::Failed) return PrefsRead::Failed;
    return IntIn(got, key, out);
}

PrefsRead Prefs::TryGetString(const std::string& key, std::string& out) {
    std::map<std::string, PrefsValue> got;
    if (ReadKeys({key}, got) == PrefsRead::Failed) return PrefsRead::Failed;
    return TextIn(got, key, out);
}

int Prefs::GetInt(const std::string& key, int def) {
    int v = def;
    return TryGetInt(key, v) == PrefsRead::Found ? v : def;
}

std::string Prefs::GetString(const std::string& key, const std::string& def) {
    std::string v;
    return TryGetString(key, v) == PrefsRead::Found ? v : def;
}

bool Prefs::HasKey(const std::string& key) {
    std::map<std::string, PrefsValue> got;
    return ReadKeys({key}, got) == PrefsRead::Found && got.count(key) > 0;
}

Prefs::Batch& Prefs::Batch::SetInt(const std::string& key, int value) {
    ops_.push_back({PrefsOp::Int, key, value, {}, nullptr});
    return *this;
}
Prefs::Batch& Prefs::Batch::SetString(const std::string& key, const std::string& value) {
    ops_.push_back({PrefsOp::String, key, 0, value, nullptr});
    return *this;
}
Prefs::Batch& Prefs::Batch::Delete(const std::string& key) {
    ops_.push_back({PrefsOp::Remove, key, 0, {}, nullptr});
    return *this;
}

Prefs::Batch& Prefs::Batch::Add(std::shared_ptr<const PrefsStep> step) {
    PrefsOp op{PrefsOp::Step, {}, 0, {}, std::move(step)};
    ops_.push_back(std::move(op));
    return *this;
}

bool Prefs::Batch::Commit() {
    if (WarnIfClosed()) return false;
    std::vector<PrefsOp> ops = std::move(ops_);
    ops_.clear();
    if (ops.empty()) return S().pending.empty() || FlushOnce();
    if (S().groupDepth > 0) {
        for (PrefsOp& op : ops) S().groupOps.push_back(std::move(op));
        return true;
    }
    return Enqueue(std::move(ops));
}

Prefs::Group::Group() { ++S().groupDepth; }

Prefs::Group::~Group() {
    if (--S().groupDepth > 0) return;
    std::vector<PrefsOp> ops = std::move(S().groupOps);
    S().groupOps.clear();
    if (!ops.empty() && !WarnIfClosed()) Enqueue(std::move(ops));
}

bool Prefs::HasPending() { return !S().pending.empty(); }

bool Prefs::FlushPending() {
    Store& s = S();
    if (s.pending.empty() || !s.db) return s.pending.empty();
    sqlite3_busy_timeout(s.db, s.busyMs);
    FlushOnce();
    sqlite3_busy_timeout(s.db, kFrameWaitMs);
    if (s.pending.empty()) return true;
    const std::string why = !s.problem.empty() ? s.problem : s.waitingForLock ? "another program held the lock" : "refused";
    const std::string line = "Preferences store: " + std::to_string(PendingOps()) + " change(s) could not be written (" + why +
                             "); they are not kept";
    Log::Write(line);
    if (!Log::ConsoleEnabled()) std::fprintf(stderr, "pinsmith: %s\n", line.c_str());
    s.pending.clear();
    s.waitingForLock = false;
    s.lost = true;
    return false;
}

std::string Prefs::SaveProblem() { return S().problem; }

bool Prefs::AllKept() { return !S().lost; }

bool Prefs::SetInt(const std::string& key, int value) { return Batch().SetInt(key, value).Commit(); }
bool Prefs::SetString(const std::string& key, const std::string& value) { return Batch().SetString(key, value).Commit(); }
bool Prefs::DeleteKey(const std::string& key) { return Batch().Delete(key).Commit(); }

bool Prefs::DeleteAll() {
    if (WarnIfClosed()) return false;
    S().pending.clear();  // wiped with the rest
    S().groupOps.clear();
    const int rc = Exec(S().db, "DELETE FROM prefs");
    if (rc != SQLITE_OK) Log::Write(std::string("Preferences store: could not clear: ") + sqlite3_errstr(rc));
    if (rc == SQLITE_OK) NotifyWritten();
    return rc == SQLITE_OK;
}

long long Prefs::CommitCount() { return S().commits; }
void Prefs::SetCommitObserver(void (*fn)(long long)) { S().observer = fn; }
void Prefs::OnWritten(std::function<void()> fn) { S().onWritten = std::move(fn); }
void Prefs::NotifyWritten() {
    if (S().db && S().onWritten) S().onWritten();
}

}  // namespace ps
