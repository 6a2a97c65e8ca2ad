#include "platform/services/OfflineAttributionSdk.h"

#include <chrono>
#include <cmath>
#include <random>

#include "platform/LaunchOptions.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "platform/Random.h"
#include "platform/SceneObject.h"
#include "platform/Time.h"

namespace ps {
namespace {

constexpr const char* kPrefix = " [attribution offline] ";

// "<milliseconds>-<19 random digits>", the shape the service's ids have. A window run takes the
// wall clock and the device's entropy: a seeded generator would give every install one id.
// A headless run takes the simulated clock and the seeded generator, so seeded runs repeat.
std::string NewInstallId() {
    std::string digits;
    long long ms = 0;
    if (LaunchOptions::headless) {
        ms = std::llround(Time::realtimeSinceStartup * 1000.0);
        while (digits.size() < 19) digits += std::to_string(Random::Range(0, 10));
    } else {
        ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
        std::random_device rd;
        while (digits.size() < 19) digits += std::to_string(rd() % 10);
    }
    return std::to_string(ms) + "-" + digits;
}

}  // namespace

void OfflineAttributionSdk::StartTracking(const std::string& devKey, const std::string& callbackObjectName) {
    tracking_ = true;
    Log::Write(std::string(kPrefix) + "tracking started for \"" + appId_ + "\"" +
               (devKey.empty() || !hasDevKey_ ? " without a developer key" : ""));
    SceneObject* receiver = SceneObject::Find(callbackObjectName);
    if (!receiver) {
        Log::Write(std::string(kPrefix) + "no active object \"" + callbackObjectName + "\" takes the conversion data");
        return;
    }
    receiver->SendMessage(kConversionFailMessage, std::string(kUnreachable));
}

void OfflineAttributionSdk::TrackRichEvent(const std::string& name,
                                           const std::vector<std::pair<std::string, std::string>>& values) {
    events_.push_back(TrackedEvent{name, values});
    std::string line = std::string(kPrefix) + "event \"" + name + "\"";
    for (const auto& [k, v] : values) line += " " + k + "=" + v;
    Log::Write(line);
}

std::string OfflineAttributionSdk::InstallId() {
    if (!installId_.empty()) return installId_;
    installId_ = Prefs::GetString(kInstallIdKey);
    if (installId_.empty()) {
        installId_ = NewInstallId();
        Prefs::SetString(kInstallIdKey, installId_);
    }
    return installId_;
}

}  // namespace ps
