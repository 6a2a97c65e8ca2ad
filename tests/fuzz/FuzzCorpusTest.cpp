// Every seed and every input a fuzzer once crashed on, run through its reader in the normal
// tests (and so under the sanitizers in the sanitizer build). Seeds are good files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fuzz/FuzzTargets.h"
#include "platform/Log.h"

namespace ps {
namespace {

namespace fs = std::filesystem;

TEST(FuzzCorpusTest, EverySeedAndRegressionFileReadsWithoutACrash) {
    const fs::path root = fs::path(PINSMITH_TEST_DATA).parent_path() / "fuzz";
    Log::StartCapture();
    for (const fuzz::NamedTarget& t : fuzz::Targets()) {
        SCOPED_TRACE(t.name);
        int seeds = 0;
        for (const char* kind : {"corpus", "regress"}) {
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(root / kind / t.name, ec)) {
                if (!e.is_regular_file()) continue;
                SCOPED_TRACE(e.path().string());
                std::ifstream in(e.path(), std::ios::binary);
                std::stringstream ss;
                ss << in.rdbuf();
                const bool accepted = t.run(ss.str());
                if (std::string(kind) != "corpus") continue;
                ++seeds;
                EXPECT_TRUE(accepted) << "a seed is a good file";
            }
        }
        EXPECT_GT(seeds, 0) << "no seeds in " << (root / "corpus" / t.name);
    }
    Log::StopCapture();
}

}  // namespace
}  // namespace ps
