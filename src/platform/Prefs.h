// The preferences store: integers and strings by key, on SQLite. Every write is durable.
#pragma once
#include <string>

struct sqlite3;

namespace ps {

class Prefs {
public:
    /// Opens (creating) the store at `path`. A damaged file is moved aside as
    /// "<path>.damaged-<n>", a line is logged, and a fresh store is started.
    /// False (with a line on stderr) when the path cannot be used at all.
    static bool Open(const std::string& path);
    /// The default path: $XDG_DATA_HOME/pinsmith/prefs.db (else ~/.local/share/...).
    static std::string DefaultPath();
    /// Closes the store; later reads see defaults and writes are dropped (with a log line).
    static void Close();
    static bool IsOpen();

    static int GetInt(const std::string& key, int defaultValue = 0);
    static void SetInt(const std::string& key, int value);
    static std::string GetString(const std::string& key, const std::string& defaultValue = "");
    static void SetString(const std::string& key, const std::string& value);
    static bool HasKey(const std::string& key);
    static void DeleteKey(const std::string& key);
    static void DeleteAll();

    /// The open store's connection, for other tables kept in the same file (the outbox);
    /// null while closed. Main thread only, like the rest of the store.
    static sqlite3* Connection();
};

}  // namespace ps
