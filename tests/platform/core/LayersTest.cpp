// Layer names: the engine's own, the ones a game gives, and a name for a layer that is not there.
#include <gtest/gtest.h>

#include "platform/Layers.h"
#include "platform/Log.h"

namespace ps {
namespace {

TEST(LayersTest, AGameNamesFreeLayersAndAMissingLayerIsRefusedWithALine) {
    Log::StartCapture();
    EXPECT_EQ(Layers::NameToLayer("UI"), 5);
    ASSERT_TRUE(Layers::SetName(20, "Glass"));
    EXPECT_EQ(Layers::NameToLayer("Glass"), 20);
    EXPECT_EQ(Layers::GetMask("Glass"), 0x100000u);
    EXPECT_EQ(Layers::LayerToName(20), "Glass");
    for (int bad : {-1, 32}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(Layers::SetName(bad, "Nowhere"));
        EXPECT_EQ(Layers::NameToLayer("Nowhere"), -1);
    }
    EXPECT_TRUE(Log::Contains("Layers: there is no layer 32 to name 'Nowhere'"));
    Layers::SetName(20, "");
    Log::StopCapture();
}

}  // namespace
}  // namespace ps
