/*
 * Queues events as JSON rows in the preferences database and hands them out oldest first until
 * they are removed. An append builds the record once, then passes a step to Prefs, which runs it
 * inside its own transaction and may run it again in a later frame; only after the commit does the
 * step's second half count the event. Reads and removals go straight to the connection, so an
 * event still waiting in the Prefs queue is invisible to them. The limit, the append counter and
 * the id and time sources are shared by the whole process.
 */
#include "platform/Outbox.h"

#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <cstdio>
#include <ctime>
#include <random>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Prefs.h"

namespace ps {
namespace {

// AUTOINCREMENT never hands out a seq again, even after the newest row is deleted, so ordering by
// seq stays the order of arrival.
constexpr const char* kCreate =
    "CREATE TABLE IF NOT EXISTS outbox(seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE, "
    "time TEXT NOT NULL, name TEXT NOT NULL, event TEXT NOT NULL)";

struct State {
    int limit = Outbox::kDefaultLimit;
    std::uint64_t appended = 0;
};
State& S() {
    static State* s = new State;
    return *s;
}

// An engine reset puts the limit back to its default; the append counter is left alone, so a
// sender comparing it with an earlier reading is not misled.
void WatchReset() {
    static long long hookedAt = -1;
    if (Engine::NeedsHook(hookedAt)) Engine::AddResetListener("outbox", [] { S().limit = Outbox::kDefaultLimit; });
}

struct IdSource {
    // Not from the game's seeded generator: drawing from it would change every seeded run.
    std::mt19937_64 system{[] {
        std::random_device rd;
        // Each rd() call yields 32 bits, so two of them fill the 64-bit seed.
        return (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
    }()};
    // While set, this generator is used instead of `system`, whose own sequence stands still until
    // the seed is cleared.
    std::optional<std::mt19937_64> seeded;
    std::function<double()> clock;
};
IdSource& Ids() {
    static IdSource* s = new IdSource;
    return *s;
}

}  // namespace

// Seeding again with the same number restarts the same ids. The table's id column is UNIQUE, so a
// replay needs a store that no longer holds the earlier run's events.
void Outbox::UseSeededIds(std::optional<std::uint64_t> seed) {
    if (seed) Ids().seeded.emplace(*seed);
    else Ids().seeded.reset();
}

void Outbox::UseClock(std::function<double()> secondsSinceEpoch) { Ids().clock = std::move(secondsSinceEpoch); }

std::string Outbox::NewId() {
    IdSource& src = Ids();
    std::mt19937_64& gen = src.seeded ? *src.seeded : src.system;
    std::uint64_t hi = gen(), lo = gen();
    // Puts the version digit 4 in the top four bits of the third group: 0xABCD becomes 0x4BCD. The
    // next line sets the top two bits of `lo` to binary 10, so the fourth group starts with 8, 9,
    // a or b.
    hi = (hi & ~0xF000ull) | 0x4000ull;
    lo = (lo & ~(3ull << 62)) | (2ull << 62);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(hi >> 32),
                  static_cast<unsigned>((hi >> 16) & 0xFFFF), static_cast<unsigned>(hi & 0xFFFF),
                  static_cast<unsigned>(lo >> 48), static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFull));
    return buf;
}

namespace {

// "2026-12-23T11:30:05.123Z"
std::string UtcNow() {
    long long msSinceEpoch;
    if (Ids().clock) {
        const double t = Ids().clock();
        // A clock that gives NaN, infinity or a time not after 1970 counts as 0, which keeps the
        // cast defined and the remainder below from going negative. For example 5.1234 becomes
        // 5123 ms, split into 5 s and 123 ms.
        msSinceEpoch = std::isfinite(t) && t > 0 ? static_cast<long long>(std::floor(t * 1000.0)) : 0;
    } else {
        msSinceEpoch = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch()).count();
    }
    const std::time_t secs = static_cast<std::time_t>(msSinceEpoch / 1000);
    const long ms = static_cast<long>(msSinceEpoch % 1000);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03ldZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
    return buf;
}

bool Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Owns one prepared statement for its scope. A null connection or SQL that does not compile, such
// as a query on a table not made yet, leaves it false; finalizing null does nothing.
struct Stmt {
    sqlite3_stmt* st = nullptr;
    Stmt(sqlite3* db, const char* sql) {
        if (db && sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) st = nullptr;
    }
    ~Stmt() { sqlite3_finalize(st); }
    explicit operator bool() const { return st != nullptr; }
};

std::string Text(sqlite3_stmt* st, int col) {
    const unsigned char* t = sqlite3_column_text(st, col);
    return t ? reinterpret_cast<const char*>(t) : "";
}

}  // namespace

bool Outbox::Append(const std::string& source, const std::string& name, const nlohmann::ordered_json& value,
                    const std::vector<std::pair<std::string, std::string>>& values) {
    nlohmann::ordered_json vals = nlohmann::ordered_json::object();
    // A name given twice keeps its first place in the order and takes the last value.
    for (const auto& [k, v] : values) vals[k] = v;
    return AppendRecord(source, name, value, vals);
}

bool Outbox::AppendRecord(const std::string& source, const std::string& name, const nlohmann::ordered_json& value,
                          const nlohmann::ordered_json& values) {
    WatchReset();
    sqlite3* db = Prefs::Connection();
    if (!db) {
        Log::Write("Outbox: the preferences store is not open; event \"" + name + "\" is not kept");
        return false;
    }
    nlohmann::ordered_json rec;
    rec["id"] = NewId();
    rec["time"] = UtcNow();
    rec["source"] = source;
    rec["name"] = name;
    // A null value leaves the field out of the record altogether, while `values` is always
    // present, as {} when it is not an object.
    if (!value.is_null()) rec["value"] = value;
    rec["values"] = values.is_object() ? values : nlohmann::ordered_json::object();
    // Invalid UTF-8 from a service must not lose the event: replace it.
    const std::string json = rec.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);

    // The event and the trim go in with the store's own transaction: together with whatever
    // is written beside them (a win and its level event), or not at all. A try that fails
    // (a lock, a full disk) runs again with the same id, so the event is never kept twice.
    auto step = std::make_shared<PrefsStep>();
    auto dropped = std::make_shared<int>(0);
    step->what = "event \"" + name + "\"";
    // The step owns copies of all it needs, because it may run after this call has returned.
    step->apply = [id = rec["id"].get<std::string>(), time = rec["time"].get<std::string>(), name, json,
                   dropped](sqlite3* db) {
        // The table is made by the first append, within the same transaction; until then the
        // queries below find no table and report nothing queued.
        int rc = sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return rc;
        Stmt ins(db, "INSERT INTO outbox(id, time, name, event) VALUES(?, ?, ?, ?)");
        if (!ins) return sqlite3_errcode(db);
        sqlite3_bind_text(ins.st, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ins.st, 2, time.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ins.st, 3, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ins.st, 4, json.c_str(), -1, SQLITE_TRANSIENT);
        rc = sqlite3_step(ins.st);
        // A finished statement answers SQLITE_DONE, but the step must return SQLITE_OK on success;
        // any other code makes Prefs roll the whole transaction back.
        if (rc != SQLITE_DONE) return rc;
        // Newest first, OFFSET passes over the rows to keep, and LIMIT -1 takes all the rest: with
        // a limit of 3 and seqs 1 to 5, rows 2 and 1 go.
        Stmt trim(db, "DELETE FROM outbox WHERE seq IN (SELECT seq FROM outbox ORDER BY seq DESC LIMIT -1 OFFSET ?)");
        if (!trim) return sqlite3_errcode(db);
        sqlite3_bind_int(trim.st, 1, S().limit);
        rc = sqlite3_step(trim.st);
        if (rc != SQLITE_DONE) return rc;
        *dropped = sqlite3_changes(db);
        return SQLITE_OK;
    };
    // Counting happens here and not in `apply`, which can run several times for one event before a
    // commit succeeds.
    step->kept = [dropped] {
        ++S().appended;
        if (*dropped > 0)
            Log::Write("Outbox: more than " + std::to_string(S().limit) + " events waiting; dropped the oldest " +
                       std::to_string(*dropped));
    };
    // Inside an open Prefs::Group, Commit only adds the step to the group and answers true; the
    // write follows when the outermost group ends.
    Prefs::Batch batch;
    batch.Add(step);
    // Waiting for a later try is kept too: it goes in before anything written after it.
    return batch.Commit() || Prefs::HasPending();
}

std::vector<OutboxEvent> Outbox::Oldest(int max) {
    std::vector<OutboxEvent> out;
    Stmt q(Prefs::Connection(), "SELECT seq, id, name, event FROM outbox ORDER BY seq LIMIT ?");
    if (!q) return out;  // no table yet: nothing was ever queued
    sqlite3_bind_int(q.st, 1, max);
    while (sqlite3_step(q.st) == SQLITE_ROW)
        out.push_back(OutboxEvent{sqlite3_column_int64(q.st, 0), Text(q.st, 1), Text(q.st, 2), Text(q.st, 3)});
    return out;
}

// 0 also stands for a closed store, a missing table or a failed read.
int Outbox::Count() {
    Stmt q(Prefs::Connection(), "SELECT COUNT(*) FROM outbox");
    if (!q || sqlite3_step(q.st) != SQLITE_ROW) return 0;
    return sqlite3_column_int(q.st, 0);
}

void Outbox::Remove(const std::vector<std::string>& ids) {
    sqlite3* db = Prefs::Connection();
    // Taking the write lock at the start means a locked database is noticed before anything is
    // deleted; the events then simply stay queued.
    if (!db || ids.empty() || !Exec(db, "BEGIN IMMEDIATE")) return;
    Stmt del(db, "DELETE FROM outbox WHERE id = ?");
    bool ok = static_cast<bool>(del);
    for (std::size_t i = 0; ok && i < ids.size(); ++i) {
        sqlite3_bind_text(del.st, 1, ids[i].c_str(), -1, SQLITE_TRANSIENT);
        ok = sqlite3_step(del.st) == SQLITE_DONE;
        // A statement that has been stepped refuses new bindings until it is reset.
        sqlite3_reset(del.st);
    }
    // A failed removal keeps the events: they go again and the collector drops the copies.
    if (!ok || !Exec(db, "COMMIT")) {
        // The message is read before the rollback, which would replace it.
        Log::Write(std::string("Outbox: could not remove delivered events: ") + sqlite3_errmsg(db));
        Exec(db, "ROLLBACK");
        return;
    }
    // This transaction bypasses the Prefs write queue, which otherwise does the notifying.
    Prefs::NotifyWritten();
}

void Outbox::SetLimit(int limit) {
    WatchReset();
    // At 0 the trim would delete the very event just inserted, so at least one is kept. A lower
    // limit takes effect at the next append.
    S().limit = limit < 1 ? 1 : limit;
}

int Outbox::Limit() { return S().limit; }

// Starts at 0 in each process, whatever the table already holds, and rises only once an event is
// committed.
std::uint64_t Outbox::Appended() { return S().appended; }

}  // namespace ps
