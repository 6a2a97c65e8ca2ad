#include "support/FakeSocialSdk.h"

#include <algorithm>

namespace ps {

void FakeSocialSdk::Init(InitCallback onInit, VisibilityCallback onVisibility) {
    calls.push_back("Init");
    visibility_ = std::move(onVisibility);
    pendingInit_ = std::move(onInit);
    if (!holdInit) FinishInit();
}

void FakeSocialSdk::FinishInit() {
    if (!pendingInit_) return;
    initialized_ = initSucceeds;
    auto cb = std::move(pendingInit_);
    pendingInit_ = nullptr;
    cb();
}

void FakeSocialSdk::SetGameShown(bool shown) {
    if (visibility_) visibility_(shown);
}

void FakeSocialSdk::LogInWithReadPermissions(const std::vector<std::string>& permissions, LoginCallback onResult) {
    calls.push_back("LogIn");
    loginPermissions.push_back(permissions);
    pendingLogin_ = std::move(onResult);
}

void FakeSocialSdk::FinishLogin(const LoginResult& result, std::optional<AccessToken> token) {
    if (token) token_ = std::move(token);
    auto cb = std::move(pendingLogin_);
    pendingLogin_ = nullptr;
    if (cb) cb(result);
}

void FakeSocialSdk::LogOut() {
    calls.push_back("LogOut");
    token_.reset();
}

void FakeSocialSdk::GraphRequest(const std::string& path, HttpMethod method, GraphCallback onResult) {
    calls.push_back("Graph " + path);
    requests.push_back(Request{path, method, std::move(onResult)});
}

bool FakeSocialSdk::AnswerRequest(std::size_t index, const GraphResult& result) {
    if (index >= requests.size() || !requests[index].onResult) return false;
    auto cb = std::move(requests[index].onResult);
    requests[index].onResult = nullptr;
    cb(result);
    return true;
}

void FakeSocialSdk::LogAppEvent(const std::string& name, std::optional<float> valueToSum,
                                const std::map<std::string, std::string>& parameters) {
    calls.push_back("AppEvent " + name);
    events.push_back(AppEvent{name, valueToSum, parameters});
}

int FakeSocialSdk::Count(const std::string& call) const {
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

}  // namespace ps
