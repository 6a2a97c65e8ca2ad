// The one shared, seedable random generator.
#pragma once
#include <cstdint>

namespace ps {

class Random {
public:
    static void Seed(uint32_t seed);
    /// A float in [min, max], both ends included.
    static float Range(float min, float max);
    /// An integer in [min, max), the upper end excluded; min when max <= min.
    static int Range(int min, int max);
};

}  // namespace ps
