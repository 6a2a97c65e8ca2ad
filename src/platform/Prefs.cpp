#include "platform/Prefs.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/Log.h"

namespace fs = std::filesystem;

namespace ps {
namespace {

struct Store {
    sqlite3* db = nullptr;
    std::string path;
    bool warnedClosed = false;
};
Store& S() {
    static Store* s = new Store;
    return *s;
}

bool Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Opens and checks the file; null when SQLite says it is not a usable database.
sqlite3* OpenChecked(const std::string& path, bool* damaged) {
    *damaged = false;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    // Durable on every write: each statement commits and syncs before it returns.
    const bool ok = Exec(db, "PRAGMA synchronous=FULL") && Exec(db, "PRAGMA journal_mode=DELETE") &&
                    Exec(db, "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY, kind INTEGER NOT NULL, ival INTEGER, sval TEXT)");
    bool intact = false;
    if (ok) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
            const unsigned char* r = sqlite3_column_text(st, 0);
            intact = r && std::string(reinterpret_cast<const char*>(r)) == "ok";
        }
        sqlite3_finalize(st);
    }
    if (!ok || !intact) {
        *damaged = true;
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (!S().db || sqlite3_prepare_v2(S().db, sql, -1, &st, nullptr) != SQLITE_OK) return nullptr;
    return st;
}

bool WarnIfClosed() {
    if (S().db) return false;
    if (!S().warnedClosed) {
        Log::Write("Preferences store is not open; the value is not kept");
        S().warnedClosed = true;
    }
    return true;
}

// True when the store already holds exactly this value under `key`.
bool Holds(const std::string& key, int kind, long long ival, const std::string* sval) {
    sqlite3_stmt* st = Prepare("SELECT kind, ival, sval FROM prefs WHERE key = ?");
    if (!st) return false;
    sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    bool same = false;
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) == kind && sqlite3_column_int64(st, 1) == ival) {
        const unsigned char* t = sqlite3_column_text(st, 2);
        same = sval ? t && reinterpret_cast<const char*>(t) == *sval : t == nullptr;
    }
    sqlite3_finalize(st);
    return same;
}

void Write(const std::string& key, int kind, long long ival, const std::string* sval) {
    if (WarnIfClosed()) return;
    // Every write is synced to disk; one that changes nothing need not be.
    if (Holds(key, kind, ival, sval)) return;
    sqlite3_stmt* st = Prepare("INSERT OR REPLACE INTO prefs(key, kind, ival, sval) VALUES(?, ?, ?, ?)");
    if (!st) return;
    sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 2, kind);
    sqlite3_bind_int64(st, 3, ival);
    if (sval) sqlite3_bind_text(st, 4, sval->c_str(), -1, SQLITE_TRANSIENT);
    else sqlite3_bind_null(st, 4);
    if (sqlite3_step(st) != SQLITE_DONE) Log::Write("Preferences store: could not write '" + key + "': " + sqlite3_errmsg(S().db));
    sqlite3_finalize(st);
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

bool Prefs::Open(const std::string& path) {
    Close();
    std::error_code ec;
    const fs::path p(path);
    if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
    if (fs::is_directory(p, ec)) {
        std::fprintf(stderr, "pinsmith: preferences path '%s' is a folder\n", path.c_str());
        return false;
    }
    bool damaged = false;
    sqlite3* db = OpenChecked(path, &damaged);
    if (!db && damaged) {
        // Keep the damaged file for inspection; never overwrite an earlier one.
        std::string aside;
        for (int n = 1;; ++n) {
            aside = path + ".damaged-" + std::to_string(n);
            if (!fs::exists(aside, ec)) break;
        }
        fs::rename(p, aside, ec);
        for (const char* suffix : {"-journal", "-wal", "-shm"}) fs::remove(path + suffix, ec);
        Log::Write("Preferences store '" + path + "' was damaged; moved aside to '" + aside + "', starting fresh");
        db = OpenChecked(path, &damaged);
    }
    if (!db) {
        std::fprintf(stderr, "pinsmith: cannot open the preferences store '%s'\n", path.c_str());
        return false;
    }
    S().db = db;
    S().path = path;
    S().warnedClosed = false;
    return true;
}

void Prefs::Close() {
    if (S().db) sqlite3_close(S().db);
    S().db = nullptr;
}

bool Prefs::IsOpen() { return S().db != nullptr; }

sqlite3* Prefs::Connection() { return S().db; }

int Prefs::GetInt(const std::string& key, int def) {
    sqlite3_stmt* st = Prepare("SELECT ival FROM prefs WHERE key = ? AND kind = 0");
    if (!st) return def;
    sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    int v = def;
    if (sqlite3_step(st) == SQLITE_ROW) v = static_cast<int>(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    return v;
}

void Prefs::SetInt(const std::string& key, int value) { Write(key, 0, value, nullptr); }

std::string Prefs::GetString(const std::string& key, const std::string& def) {
    sqlite3_stmt* st = Prepare("SELECT sval FROM prefs WHERE key = ? AND kind = 1");
    if (!st) return def;
    sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    std::string v = def;
    if (sqlite3_step(st) == SQLITE_ROW) {
        const unsigned char* t = sqlite3_column_text(st, 0);
        v = t ? reinterpret_cast<const char*>(t) : "";
    }
    sqlite3_finalize(st);
    return v;
}

void Prefs::SetString(const std::string& key, const std::string& value) { Write(key, 1, 0, &value); }

bool Prefs::HasKey(const std::string& key) {
    sqlite3_stmt* st = Prepare("SELECT 1 FROM prefs WHERE key = ?");
    if (!st) return false;
    sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    const bool has = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
    return has;
}

void Prefs::DeleteKey(const std::string& key) {
    if (WarnIfClosed()) return;
    sqlite3_stmt* st = Prepare("DELETE FROM prefs WHERE key = ?");
    if (!st) return;
    sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(st);
    sqlite3_finalize(st);
}

void Prefs::DeleteAll() {
    if (WarnIfClosed()) return;
    Exec(S().db, "DELETE FROM prefs");
}

}  // namespace ps
