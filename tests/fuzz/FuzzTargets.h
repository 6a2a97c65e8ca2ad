// The file readers as fuzz targets: one function per reader, taking the bytes of a file.
// The libFuzzer binaries and the corpus test share them.
#pragma once
#include <string>
#include <vector>

namespace ps::fuzz {

/// True when the reader took the bytes as a good file.
using Target = bool (*)(const std::string& bytes);

struct NamedTarget {
    const char* name;  ///< also the folder of its seeds and regression files
    Target run;
};

const std::vector<NamedTarget>& Targets();
/// Null when there is no target of that name.
Target Find(const std::string& name);

}  // namespace ps::fuzz
