// Where the game's data folder is, for a build tree, an install and a relocated install alike.
#pragma once
#include <string>

namespace ps {

/// The data folder: `flag` when given, else `assets` beside the binary in `binaryFolder`, else
/// `../share/pinsmith` from it, else `sourceTree` (empty to skip), else `./assets`.
/// A candidate counts only when it holds a `Resources` folder. Empty when none does.
std::string FindDataFolder(const std::string& flag, const std::string& binaryFolder, const std::string& sourceTree);

/// The folder of the running binary (from /proc/self/exe), or empty when unknown.
std::string BinaryFolder();

}  // namespace ps
