// Text resources by path without extension, under <data>/Resources.
#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace ps {

class Resources {
public:
    /// The game's data folder (holds Resources/); set from --assets.
    static void SetDataFolder(const std::string& dir);
    static const std::string& DataFolder();
    /// "StageFile/Stage_00000001" reads Resources/StageFile/Stage_00000001.json (or .xml,
    /// .txt); nothing when there is no such file ("no such file" in `why`), or when the file is
    /// not a regular file or larger than `maxBytes` (the reason in `why`).
    static std::optional<std::string> LoadText(const std::string& path, size_t maxBytes, std::string* why = nullptr);
    /// Full path of a data file (models, sounds, fonts) under the data folder.
    static std::string PathOf(const std::string& relative);

    /// True while a data file is still on its way (the browser fetches some after the start);
    /// a file that is neither there nor coming is simply missing. Always false without a feed.
    static bool Pending(const std::string& relative);
    /// Tells the feed the game stands waiting for a pending file (the page shows its loading
    /// bar and fetches that file first), or no longer.
    static void NoteWaiting(bool waiting);
    /// Tells the feed a stage is set up and playing: what is still to come may load now
    /// without holding up the first screen.
    static void NoteSettled();

    /// Where data files still on their way come from (the browser's page); desktop and
    /// headless runs have none.
    struct Feed {
        std::function<bool(const std::string& fullPath)> pending;
        std::function<void(bool)> waiting;
        std::function<void()> settled;
    };
    static void SetFeed(Feed feed);

    /// Hears the path of every text resource LoadText reads (tests count reads); empty: none.
    static void SetReadObserver(std::function<void(const std::string& path)> observer);
};

}  // namespace ps
