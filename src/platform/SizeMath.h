// Size arithmetic for sizes and offsets read from files: false instead of a silent wrap.
#pragma once
#include <cstddef>

namespace ps {

/// out = a + b; false when it does not fit.
inline bool AddSize(size_t a, size_t b, size_t& out) { return !__builtin_add_overflow(a, b, &out); }
/// out = a * b; false when it does not fit.
inline bool MulSize(size_t a, size_t b, size_t& out) { return !__builtin_mul_overflow(a, b, &out); }

}  // namespace ps
