// Text resources by path without extension, under <data>/Resources.
#pragma once
#include <optional>
#include <string>

namespace ps {

class Resources {
public:
    /// The game's data folder (holds Resources/); set from --assets.
    static void SetDataFolder(const std::string& dir);
    static const std::string& DataFolder();
    /// "StageFile/Stage_00000001" reads Resources/StageFile/Stage_00000001.json (or .xml,
    /// .txt); nothing when there is no such file.
    static std::optional<std::string> LoadText(const std::string& path);
    /// Full path of a data file (models, sounds, fonts) under the data folder.
    static std::string PathOf(const std::string& relative);
};

}  // namespace ps
