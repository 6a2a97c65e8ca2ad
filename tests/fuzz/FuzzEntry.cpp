// libFuzzer entry of one reader, chosen at build time (PINSMITH_FUZZ_TARGET).
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const ps::fuzz::Target run = [] {
        const ps::fuzz::Target t = ps::fuzz::Find(PINSMITH_FUZZ_TARGET);
        if (!t) {
            std::fprintf(stderr, "no fuzz target '%s'\n", PINSMITH_FUZZ_TARGET);
            std::abort();
        }
        return t;
    }();
    run(std::string(reinterpret_cast<const char*>(data), size));  // good or bad, only a crash counts
    return 0;
}
