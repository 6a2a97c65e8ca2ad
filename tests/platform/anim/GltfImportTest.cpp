// A model read from memory takes a side-by-side buffer from the folder it is given and from
// nowhere else: with no folder, not from the working folder either.
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/anim/GltfImport.h"

namespace ps {
namespace {

// One triangle whose buffer is the file "side.bin" beside the model.
const char* kTriangle = R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
 "nodes": [{"name": "Tri", "mesh": 0}],
 "meshes": [{"name": "Tri", "primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}],
 "buffers": [{"uri": "side.bin", "byteLength": 42}],
 "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36}, {"buffer": 0, "byteOffset": 36, "byteLength": 6}],
 "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3", "min": [0, 0, 0], "max": [1, 1, 0]},
               {"bufferView": 1, "componentType": 5123, "count": 3, "type": "SCALAR"}]})";

std::string TriangleBuffer() {
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const uint16_t indices[3] = {0, 1, 2};
    std::string bin(reinterpret_cast<const char*>(positions), sizeof positions);
    bin.append(reinterpret_cast<const char*>(indices), sizeof indices);
    return bin;
}

TEST(GltfImportTest, AModelFromMemoryReadsItsBufferFromTheFolderItIsGivenOnly) {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(::testing::TempDir()) / ("pinsmith_gltf_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "model");
    fs::create_directories(root / "elsewhere");
    std::ofstream(root / "model" / "side.bin", std::ios::binary) << TriangleBuffer();
    // The working folder holds the buffer too: an empty folder must not mean this one.
    const fs::path cwd = fs::current_path();
    fs::current_path(root / "model");

    struct Case {
        const char* what;
        std::string folder;
        bool loads;
    };
    const Case cases[] = {
        {"its own folder", (root / "model").string(), true},
        {"another folder", (root / "elsewhere").string(), false},
        {"no folder", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        const auto model = ImportGltfFromMemory(kTriangle, c.folder, "Tri", &error);
        EXPECT_EQ(model != nullptr, c.loads) << error;
        if (model) {
            EXPECT_EQ(model->meshes.size(), 1u);
        } else {
            EXPECT_NE(error.find("side.bin"), std::string::npos) << error;
        }
    }
    fs::current_path(cwd);
    fs::remove_all(root);
}

}  // namespace
}  // namespace ps
