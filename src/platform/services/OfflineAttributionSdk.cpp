#include "platform/services/OfflineAttributionSdk.h"

#include <chrono>
#include <random>

#include "platform/Log.h"
#include "platform/Prefs.h"
#include "platform/SceneObject.h"

namespace ps {
namespace {

constexpr const char* kPrefix = " [attribution offline] ";

// "<milliseconds since 1970>-<19 random digits>", the shape the service's ids have. Not from
// the game's seeded generator: drawing from it would change every seeded run.
std::string NewInstallId() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    std::random_device rd;
    std::string digits;
    while (digits.size() < 19) digits += std::to_string(rd() % 10);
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
