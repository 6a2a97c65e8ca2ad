/*
 * Reads data files up to a size limit, checks how deeply JSON text nests and lists a folder's
 * files by extension. ReadDataFile tells a missing file from a refused one and gives the reason
 * for a refusal in words, with CapText wording the limit. ListDataFiles returns sorted names and
 * logs an unreadable entry once, through a set of paths that a reset listener empties.
 */
#include "platform/DataFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/TextEscape.h"

namespace ps {
namespace {

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

struct Skipped {
    long long hookedAt = -1;
    std::set<std::string> paths;  // reported this run
};
Skipped& SkippedPaths() {
    static Skipped* s = new Skipped;
    if (Engine::NeedsHook(s->hookedAt)) Engine::AddResetListener("data files", [] { SkippedPaths().paths.clear(); });
    return *s;
}

}  // namespace

// Uses the largest unit that divides the cap exactly: 2097152 gives "2 MB", 1536 gives "1536
// bytes".
std::string CapText(size_t cap) {
    if (cap >= (size_t(1) << 20) && cap % (size_t(1) << 20) == 0) return std::to_string(cap >> 20) + " MB";
    if (cap >= 1024 && cap % 1024 == 0) return std::to_string(cap >> 10) + " KB";
    return std::to_string(cap) + " bytes";
}

// On Missing and Refused `out` is empty; `why` is set only for Refused. A file of exactly `cap`
// bytes is accepted.
DataFileRead ReadDataFile(const std::string& path, size_t cap, std::string& out, std::string& why) {
    out.clear();
    why.clear();
    // Non-blocking: opening a pipe for reading would otherwise wait for a writer for ever.
    Fd f{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (f.fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return DataFileRead::Missing;
        why = std::strerror(errno);
        return DataFileRead::Refused;
    }
    struct stat st {};
    // Asks the open descriptor, not the path, so the checks hold for the very file that is read.
    if (::fstat(f.fd, &st) != 0) {
        why = std::strerror(errno);
        return DataFileRead::Refused;
    }
    if (!S_ISREG(st.st_mode)) {
        why = "not a regular file";
        return DataFileRead::Refused;
    }
    // The size is checked before reading anything, and again while reading: the file may grow.
    if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > cap) {
        why = "larger than " + CapText(cap);
        return DataFileRead::Refused;
    }
    out.reserve(static_cast<size_t>(st.st_size));
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(f.fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::strerror(errno);
            out.clear();
            return DataFileRead::Refused;
        }
        if (n == 0) break;
        if (out.size() + static_cast<size_t>(n) > cap) {
            why = "larger than " + CapText(cap);
            out.clear();
            return DataFileRead::Refused;
        }
        out.append(buf, static_cast<size_t>(n));
    }
    return DataFileRead::Ok;
}

// Counts brackets without parsing, so it needs no recursion; those inside strings don't count.
// With maxDepth 1, "[[1]]" returns true at the second bracket and "[1]" returns false.
bool JsonNestsDeeper(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return true;
        } else if (c == ']' || c == '}') {
            // A stray closing bracket can't push the depth below zero and so hide later nesting.
            if (depth > 0) --depth;
        }
    }
    return false;
}

std::string JsonDepthWhy(int maxDepth) { return "JSON nests deeper than " + std::to_string(maxDepth) + " levels"; }

std::vector<std::string> ListDataFiles(const std::string& folder, const std::string& ext, const std::string& label) {
    namespace fs = std::filesystem;
    std::vector<std::string> out;
    std::error_code ec;
    // With an error code, failures end the loop instead of throwing: a folder that can't be opened
    // gives an empty list, and a failure midway keeps the names found so far.
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::directory_entry& e = *it;
        if (e.path().extension() != ext) continue;
        std::error_code statEc;
        // Follows symbolic links, so a link to a regular file is listed.
        const fs::file_status st = e.status(statEc);
        const std::string name = e.path().filename().string();
        if (statEc) {
            const std::string shown = label + "/" + name;
            if (SkippedPaths().paths.insert(shown).second)
                Log::Write(" Data folder: skipped " + Excerpt(shown, 200) + ": cannot be read (" + statEc.message() + ")");
            continue;
        }
        if (fs::is_regular_file(st)) out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace ps
