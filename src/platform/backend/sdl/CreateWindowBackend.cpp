/*
 * Creates the SDL backend and hands its ownership to the caller.
 */
#include "platform/backend/sdl/SdlBackend.h"

namespace ps {

std::unique_ptr<Backend> CreateWindowBackend() { return std::make_unique<SdlBackend>(); }

}  // namespace ps
