// The 32 named layers.
#pragma once
#include <cstdint>
#include <string>

namespace ps {

class Layers {
public:
    static constexpr int kDefault = 0;
    static constexpr int kUI = 5;
    static constexpr int kCharMesh = 8;  ///< "char_mesh": the patient's baked body meshes
    /// Layer index of a name, -1 when no layer has it.
    static int NameToLayer(const std::string& name);
    static std::string LayerToName(int layer);
    /// Bit mask of the named layers; unknown names add nothing.
    static uint32_t GetMask(const std::string& name);
    static constexpr uint32_t kAll = 0xFFFFFFFFu;
};

}  // namespace ps
