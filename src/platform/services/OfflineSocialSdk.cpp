/*
 * Answers the social service's calls on the device itself. Any callback it uses runs before the
 * call returns, so callers must be ready for their handler to run inside their own request. Login
 * and graph requests report failure through those handlers, while app events go to the log and
 * into memory.
 */
#include "platform/services/OfflineSocialSdk.h"

#include <cstdio>

#include "platform/Log.h"

namespace ps {
namespace {

constexpr const char* kPrefix = " [social offline] ";

// %g drops trailing zeros: 2.5 prints as "2.5" and 3.0 as "3".
std::string Short(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}

}  // namespace

void OfflineSocialSdk::Init(InitCallback onInit, VisibilityCallback onVisibility) {
    // Nothing is ever shown over the game, so the visibility callback is never needed.
    (void)onVisibility;
    // Set before onInit runs, so a handler that asks IsInitialized already gets true.
    initialized_ = true;
    Log::Write(std::string(kPrefix) + "started; events stay on this device");
    if (onInit) onInit();
}

void OfflineSocialSdk::ActivateApp() {
    ++activations_;
    Log::Write(std::string(kPrefix) + "app activated");
}

void OfflineSocialSdk::LogInWithReadPermissions(const std::vector<std::string>& permissions, LoginCallback onResult) {
    Log::Write(std::string(kPrefix) + "login not possible");
    if (onResult) onResult(LoginResult{kUnreachable, false});
}

void OfflineSocialSdk::LogOut() { Log::Write(std::string(kPrefix) + "logged out"); }

void OfflineSocialSdk::GraphRequest(const std::string& path, HttpMethod method, GraphCallback onResult) {
    GraphResult r;
    r.error = kUnreachable;
    if (onResult) onResult(r);
}

void OfflineSocialSdk::LogAppEvent(const std::string& name, std::optional<float> valueToSum,
                                   const std::map<std::string, std::string>& parameters) {
    events_.push_back(AppEvent{name, valueToSum, parameters});
    std::string line = std::string(kPrefix) + "app event \"" + name + "\"";
    // Tests presence, not value: a sum of 0 is still logged.
    if (valueToSum) line += " value " + Short(*valueToSum);
    for (const auto& [k, v] : parameters) line += " " + k + "=" + v;
    Log::Write(line);
}

}  // namespace ps
