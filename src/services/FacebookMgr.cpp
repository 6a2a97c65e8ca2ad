#include "services/FacebookMgr.h"

#include <string>

#include "platform/Log.h"

namespace ps {

void FacebookMgr::ClearLevel(int stage) { Log::Write("-- FB AchievedLevel:" + std::to_string(stage)); }

}  // namespace ps
