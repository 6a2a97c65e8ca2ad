// Progress of an asynchronous scene load or unload.
#pragma once

namespace ps {

class AsyncOperation {
public:
    /// 0..1; a load held before activation stops at 0.9.
    float progress = 0.0f;
    /// A load activates only while this is true.
    bool allowSceneActivation = true;
    bool isDone = false;
};

}  // namespace ps
