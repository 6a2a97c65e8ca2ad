#include "platform/Layers.h"

#include <array>

namespace ps {
namespace {
const std::array<const char*, 32>& Names() {
    static const std::array<const char*, 32> names = {
        "Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI", "", "", "char_mesh", "Character",
        "Room", "Effect", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", ""};
    return names;
}
}  // namespace

int Layers::NameToLayer(const std::string& name) {
    if (name.empty()) return -1;
    const auto& n = Names();
    for (int i = 0; i < 32; ++i)
        if (name == n[i]) return i;
    return -1;
}

std::string Layers::LayerToName(int layer) {
    if (layer < 0 || layer >= 32) return "";
    return Names()[layer];
}

uint32_t Layers::GetMask(const std::string& name) {
    const int l = NameToLayer(name);
    return l < 0 ? 0u : (1u << l);
}

}  // namespace ps
