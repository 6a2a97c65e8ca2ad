// Where the data folder is found: the flag, beside the binary, an install's share folder,
// the source tree, the working folder; only folders that hold game data count.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/DataFolder.h"

namespace fs = std::filesystem;

namespace {

struct Layout {
    const char* name;
    bool besideBinary;   // <prefix>/bin/assets/Resources
    bool shareFolder;    // <prefix>/share/pinsmith/Resources
    bool sourceTree;     // <root>/src-tree/Resources
    const char* expected;  // relative to the scratch root; "" for none found
};

class DataFolderTest : public ::testing::TestWithParam<Layout> {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("pinsmith-datafolder-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "prefix" / "bin");
        oldCwd = fs::current_path();
        fs::current_path(root / "prefix" / "bin");  // no ./assets here unless a case makes one
    }
    void TearDown() override {
        fs::current_path(oldCwd);
        fs::remove_all(root);
    }
    std::string rootName() { return root.string(); }
    void MakeData(const fs::path& folder) { fs::create_directories(folder / "Resources"); }

    fs::path root;
    fs::path oldCwd;
};

TEST_P(DataFolderTest, TakesTheFirstFolderThatHoldsData) {
    const Layout& c = GetParam();
    const fs::path bin = root / "prefix" / "bin";
    if (c.besideBinary) MakeData(bin / "assets");
    if (c.shareFolder) MakeData(root / "prefix" / "share" / "pinsmith");
    if (c.sourceTree) MakeData(root / "src-tree");
    // A source tree that was moved away leaves a stale path behind: it must be skipped.
    const std::string source = c.sourceTree ? (root / "src-tree").string() : (root / "gone").string();

    const std::string found = ps::FindDataFolder("", bin.string(), source);
    if (std::string(c.expected).empty()) {
        EXPECT_EQ(found, "");
    } else {
        EXPECT_EQ(fs::weakly_canonical(found), fs::weakly_canonical(root / c.expected));
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, DataFolderTest,
    ::testing::Values(
        Layout{"BuildTree", false, false, true, "src-tree"},
        Layout{"Installed", false, true, true, "prefix/share/pinsmith"},
        Layout{"BesideBinaryFirst", true, true, true, "prefix/bin/assets"},
        Layout{"RelocatedInstallWithoutSourceTree", false, true, false, "prefix/share/pinsmith"},
        Layout{"Nothing", false, false, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DataFolderTest, FlagIsTakenAsGivenAndWorkingFolderIsTheLastResort) {
    const fs::path bin = root / "prefix" / "bin";
    MakeData(root / "prefix" / "share" / "pinsmith");
    // The flag wins even when it holds nothing, so a wrong --assets is reported, not replaced.
    EXPECT_EQ(ps::FindDataFolder(root.string() + "/nowhere", bin.string(), ""), root.string() + "/nowhere");

    fs::remove_all(root / "prefix" / "share");
    MakeData(bin / "work" / "assets");
    fs::current_path(bin / "work");
    EXPECT_EQ(ps::FindDataFolder("", (root / "elsewhere").string(), ""), "assets");
}

}  // namespace
