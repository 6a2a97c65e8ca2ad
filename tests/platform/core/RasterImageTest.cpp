// The CPU picture the tools draw charts on: shapes land on the pixels they name (origin at the
// bottom-left), text stays in its box, and the file is a PNG.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <iterator>

#include "platform/RasterImage.h"

namespace ps::test {
namespace {

const Color kWhite{1, 1, 1, 1}, kBlack{0, 0, 0, 1};

bool Dark(const RasterImage& img, int x, int y) { return img.At(x, y)[0] < 128; }

int InkIn(const RasterImage& img, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += img.At(x, y)[0] < 200;
    return n;
}

TEST(RasterImageTest, ShapesCoverThePixelsTheyName) {
    RasterImage img(100, 60, kWhite);
    img.FillRect({10, 5, 20, 10}, kBlack);  // x 10..29, y 5..14
    EXPECT_TRUE(Dark(img, 10, 5));
    EXPECT_TRUE(Dark(img, 29, 14));
    EXPECT_FALSE(Dark(img, 9, 5));
    EXPECT_FALSE(Dark(img, 30, 14));
    EXPECT_FALSE(Dark(img, 10, 15));
    img.FillRect({-50, -50, 1000, 2}, kBlack);  // clipped, no crash
    img.DrawLine({50, 40}, {90, 40}, 3, kBlack);
    EXPECT_TRUE(Dark(img, 70, 40));
    EXPECT_FALSE(Dark(img, 70, 44));
    img.FillDisc({80, 20}, 5, kBlack);
    EXPECT_TRUE(Dark(img, 80, 20));
    EXPECT_FALSE(Dark(img, 87, 20));
    // Half the alpha gives half the colour.
    RasterImage grey(4, 4, kWhite);
    grey.FillRect({0, 0, 4, 4}, {0, 0, 0, 0.5f});
    EXPECT_NEAR(grey.At(1, 1)[0], 128, 1);
    EXPECT_EQ(img.At(-1, 0)[0], 0) << "outside reads black";
}

TEST(RasterImageTest, TextInkStaysInItsBoxAtItsAlignment) {
    RasterImage img(300, 100, kWhite);
    ASSERT_TRUE(img.DrawText("Stage 42", {0, 0, 300, 100}, 24, kBlack, RasterImage::Align::End,
                             RasterImage::Align::End))
        << "needs fonts-dejavu-core";
    const Vec2 size = img.MeasureText("Stage 42", 24);
    EXPECT_GT(size.x, 60);
    EXPECT_GT(InkIn(img, 200, 60, 300, 100), 50) << "top right";
    EXPECT_EQ(InkIn(img, 0, 0, 150, 100), 0);
    EXPECT_EQ(InkIn(img, 0, 0, 300, 40), 0);
}

TEST(RasterImageTest, WritesAPngAndSaysWhenItCannot) {
    RasterImage img(32, 16, kWhite);
    const std::string path = ::testing::TempDir() + "pinsmith_raster_" + std::to_string(::getpid()) + ".png";
    ASSERT_TRUE(img.WritePng(path));
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // Width and height, big-endian, in the header chunk.
    EXPECT_EQ(static_cast<unsigned char>(bytes[19]), 32);
    EXPECT_EQ(static_cast<unsigned char>(bytes[23]), 16);
    std::remove(path.c_str());
    EXPECT_FALSE(img.WritePng("/nonexistent-folder/x.png"));
}

}  // namespace
}  // namespace ps::test
