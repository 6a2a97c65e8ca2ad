#include "platform/Random.h"

#include <random>

namespace ps {
namespace {
std::mt19937& Gen() {
    static std::mt19937 g(12345u);
    return g;
}
}  // namespace

void Random::Seed(uint32_t seed) { Gen().seed(seed); }

float Random::Range(float min, float max) {
    if (max < min) std::swap(min, max);
    // 24 random bits over [0, 1] so both ends can come up; no distribution object keeps
    // results identical across standard libraries.
    const uint32_t bits = Gen()() >> 8;
    const float t = static_cast<float>(bits) / static_cast<float>(0xFFFFFF);
    return min + (max - min) * t;
}

int Random::Range(int min, int max) {
    if (max <= min) return min;
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(max) - min);
    return static_cast<int>(min + static_cast<int64_t>(Gen()() % span));
}

}  // namespace ps
