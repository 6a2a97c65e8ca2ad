// A data folder of its own for tests of the stage tools: the game's assets linked in, with an
// empty StageFile folder that the test fills. Made the data folder while it lives.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "flow/Data4StageFile.h"
#include "platform/JsonRecord.h"
#include "platform/Resources.h"

namespace ps::test {

class StageFolder {
public:
    /// `tag` names the folder; one per process, since ctest runs cases side by side.
    explicit StageFolder(const std::string& tag) {
        namespace fs = std::filesystem;
        root = fs::path(::testing::TempDir()) / ("pinsmith_" + tag + "_" + std::to_string(::getpid()));
        fs::remove_all(root);
        const fs::path assets(PINSMITH_SOURCE_ASSETS);
        fs::create_directories(root / "Resources" / "StageFile");
        for (const auto& e : fs::directory_iterator(assets))
            if (e.path().filename() != "Resources") fs::create_directory_symlink(e.path(), root / e.path().filename());
        for (const auto& e : fs::directory_iterator(assets / "Resources"))
            if (e.path().filename() != "StageFile")
                fs::create_directory_symlink(e.path(), root / "Resources" / e.path().filename());
        std::ifstream good(assets / "Resources" / "StageFile" / "Stage_00000001.json");
        good_.assign(std::istreambuf_iterator<char>(good), {});
        Resources::SetDataFolder(root.string());
    }
    ~StageFolder() {
        Resources::SetDataFolder(PINSMITH_SOURCE_ASSETS);
        std::filesystem::remove_all(root);
    }
    StageFolder(const StageFolder&) = delete;
    StageFolder& operator=(const StageFolder&) = delete;

    /// The shipped stage 1, as text.
    const std::string& Good() const { return good_; }
    void Write(const std::string& file, const std::string& text) const {
        std::ofstream(root / "Resources" / "StageFile" / file) << text;
    }
    /// The shipped stage 1, changed by `edit`.
    std::string GoodWith(const std::function<void(SwDataFormat::Data4StageFile&)>& edit) const {
        SwDataFormat::Data4StageFile r;
        EXPECT_TRUE(FromJson(good_, r, nullptr));
        edit(r);
        return ToJson(r);
    }

    std::filesystem::path root;

private:
    std::string good_;
};

}  // namespace ps::test
