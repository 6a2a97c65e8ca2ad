// The one installed implementation of an outside service: the offline one until a test or a
// port installs another, and the offline one again after Engine::Reset, so no double or
// start-up state leaks from one run into the next.
#pragma once
#include <memory>
#include <string>
#include <utility>

#include "platform/Engine.h"

namespace ps {

template <class Service, class Offline>
class ServiceSlot {
public:
    /// `name` tells the reset listeners apart.
    static Service& Current(const char* name) {
        WatchReset(name);
        if (!Held()) Held() = std::make_unique<Offline>();
        return *Held();
    }
    static void Install(const char* name, std::unique_ptr<Service> service) {
        WatchReset(name);
        Held() = std::move(service);
    }

private:
    static std::unique_ptr<Service>& Held() {
        static auto* slot = new std::unique_ptr<Service>;
        return *slot;
    }
    static void WatchReset(const char* name) {
        static long long hookedAt = -1;
        if (Engine::NeedsHook(hookedAt)) Engine::AddResetListener(name, [] { Held().reset(); });
    }
};

}  // namespace ps
