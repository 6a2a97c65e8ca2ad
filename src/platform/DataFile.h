// Reading the game's data files safely. A data folder can hold anything: a pipe that never
// ends, a device, a link that loops, a sparse file of gigabytes, JSON nested thousands deep.
// Every data file is read here: opened without blocking, read only when it is a regular file no
// larger than the cap of its kind, folders listed without throwing.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ps {

/// Size caps per kind of data file, far above the largest shipped file of each kind.
namespace DataFileCap {
inline constexpr size_t kStage = size_t(64) << 10;       ///< stage records (shipped: under 1 KB)
inline constexpr size_t kWordList = size_t(1) << 20;     ///< word lists (under 2 KB)
inline constexpr size_t kController = size_t(1) << 20;   ///< animation controllers (under 4 KB)
inline constexpr size_t kEvents = size_t(1) << 20;       ///< a model's clip events (under 1 KB)
inline constexpr size_t kModel = size_t(32) << 20;       ///< a glTF model or one of its buffers (under 400 KB)
inline constexpr size_t kSound = size_t(32) << 20;       ///< a WAV sound (under 500 KB)
inline constexpr size_t kFont = size_t(64) << 20;        ///< a system font file
}  // namespace DataFileCap

/// Deepest nesting of arrays and objects a data file's JSON may have (shipped files: 8).
inline constexpr int kMaxJsonDepth = 64;

enum class DataFileRead { Ok, Missing, Refused };

/// Reads the file at `path` whole into `out`. Missing when there is no such file; Refused, with
/// `why` set ("not a regular file", "larger than 64 KB", or the system's reason), when it is
/// not a regular file, is larger than `cap` bytes, or cannot be read. Never blocks on a pipe or
/// device and never reads more than `cap` bytes.
DataFileRead ReadDataFile(const std::string& path, size_t cap, std::string& out, std::string& why);

/// "64 KB", "32 MB": a cap as written in messages.
std::string CapText(size_t cap);

/// True when `text`'s arrays and objects (outside strings) nest deeper than `maxDepth`.
bool JsonNestsDeeper(std::string_view text, int maxDepth = kMaxJsonDepth);
/// The reason a parser is not handed `text`: "JSON nests deeper than 64 levels".
std::string JsonDepthWhy(int maxDepth = kMaxJsonDepth);

/// The names of the regular files in `folder` ending in `ext` (".json"), sorted. An entry that
/// cannot be examined (a link that loops, no permission) is skipped with one log line, given
/// once per path in a run; a folder that cannot be listed gives an empty list.
/// `label` is the folder as named in those lines ("Resources/StageFile").
std::vector<std::string> ListDataFiles(const std::string& folder, const std::string& ext, const std::string& label);

}  // namespace ps
