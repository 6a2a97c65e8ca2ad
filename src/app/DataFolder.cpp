/*
 * Finds the data folder by trying an ordered list of places and taking the first that holds a
 * Resources folder; the caller passes in the result of BinaryFolder.
 */
#include "app/DataFolder.h"

#include <filesystem>
#include <vector>

namespace ps {

namespace fs = std::filesystem;

std::string BinaryFolder() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return {};
    return exe.parent_path().string();
}

std::string FindDataFolder(const std::string& flag, const std::string& binaryFolder, const std::string& sourceTree) {
    // An explicit folder is taken as given, so a wrong one is reported rather than replaced.
    if (!flag.empty()) return flag;
    std::vector<fs::path> candidates;
    if (!binaryFolder.empty()) {
        candidates.push_back(fs::path(binaryFolder) / "assets");
        // Folds the ".." away by text alone: /usr/bin gives /usr/share/pinsmith.
        candidates.push_back((fs::path(binaryFolder) / ".." / "share" / "pinsmith").lexically_normal());
    }
    if (!sourceTree.empty()) candidates.emplace_back(sourceTree);
    candidates.emplace_back("assets");
    for (const fs::path& c : candidates) {
        // With an error code, a candidate that cannot be examined is passed over instead of
        // throwing.
        std::error_code ec;
        if (fs::is_directory(c / "Resources", ec)) return c.string();
    }
    return {};
}

}  // namespace ps
