/*
 * Holds one table of 32 layer names, which SetName changes and the lookups read, so a name must be
 * set before code asks for it.
 */
#include "platform/Layers.h"

#include <array>

#include "platform/Log.h"

namespace ps {
namespace {
std::array<std::string, 32>& Names() {
    // Allocated and not freed, so the table still works while other statics are destroyed at exit.
    static auto* names = new std::array<std::string, 32>{"Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI"};
    return *names;
}
}  // namespace

int Layers::NameToLayer(const std::string& name) {
    // Unnamed layers hold an empty string, so an empty name would match layer 3.
    if (name.empty()) return -1;
    const auto& n = Names();
    // When layers share a name, the lowest index wins.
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
    // "UI" is layer 5 and gives 32. Shifting by -1 would be undefined.
    return l < 0 ? 0u : (1u << l);
}

bool Layers::SetName(int layer, const std::string& name) {
    if (layer < 0 || layer >= 32) {
        Log::Write("Layers: there is no layer " + std::to_string(layer) + " to name '" + name + "'");
        return false;
    }
    Names()[static_cast<size_t>(layer)] = name;
    return true;
}

}  // namespace ps
