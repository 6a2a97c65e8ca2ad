// The 32 named layers: the engine names its own (Default, TransparentFX, Ignore Raycast, Water,
// UI); the game names the rest at start-up.
#pragma once
#include <cstdint>
#include <string>

namespace ps {

class Layers {
public:
    static constexpr int kDefault = 0;
    static constexpr int kUI = 5;
    /// Layer index of a name, -1 when no layer has it.
    static int NameToLayer(const std::string& name);
    static std::string LayerToName(int layer);
    /// Names layer `layer` (0..31); false, with a log line, when there is no such layer.
    static bool SetName(int layer, const std::string& name);
    /// Bit mask of the named layers; unknown names add nothing.
    static uint32_t GetMask(const std::string& name);
    static constexpr uint32_t kAll = 0xFFFFFFFFu;
};

}  // namespace ps
