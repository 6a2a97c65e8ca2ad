// Placeholder until the SDL window backend lands: the game runs headless only.
#include "platform/backend/Backend.h"

namespace ps {
std::unique_ptr<Backend> CreateWindowBackend() { return nullptr; }
}  // namespace ps
