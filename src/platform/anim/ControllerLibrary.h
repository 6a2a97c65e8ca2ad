// Animation controllers from <data>/Controllers/<name>.json: a controller document, or an
// override document naming its base. Clips are named "Model/clip" and come from ModelLibrary.
// A missing or malformed file logs one line naming it and yields nothing; files are read once.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/anim/AnimatorController.h"

namespace ps {

class ControllerLibrary {
public:
    /// The controller or override controller named `name`; null after one log line.
    static std::shared_ptr<const RuntimeAnimatorController> Load(const std::string& name);
    /// Names of the .json files in <data>/Controllers, sorted.
    static std::vector<std::string> Names();
    /// Forgets the cached files (tests that change the data folder).
    static void Clear();
};

}  // namespace ps
