// Leak checking pauses while this lives. The GL driver keeps some allocations of context and
// shader set-up past teardown, in modules SDL unloads before the leak check can name them; they
// are the driver's, not ours. Outside sanitizer builds it is nothing.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define PINSMITH_LEAK_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PINSMITH_LEAK_CHECKS 1
#endif
#endif
#if defined(PINSMITH_LEAK_CHECKS)
#include <sanitizer/lsan_interface.h>
#endif

namespace ps {

struct DriverAllocations {
#if defined(PINSMITH_LEAK_CHECKS)
    DriverAllocations() { __lsan_disable(); }
    ~DriverAllocations() { __lsan_enable(); }
#else
    DriverAllocations() {}
#endif
    DriverAllocations(const DriverAllocations&) = delete;
    DriverAllocations& operator=(const DriverAllocations&) = delete;
};

}  // namespace ps
