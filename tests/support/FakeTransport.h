// A transport for tests: keeps every posted body and holds each post until the test answers it.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/services/EventTransport.h"

namespace ps::test {

class FakeTransport : public EventTransport {
public:
    struct Shared {
        std::vector<std::string> urls;
        std::vector<std::string> bodies;  ///< every body posted, in order
        bool running = false;             ///< a post waits for an answer
        std::optional<PostResult> answer;  ///< set by the test, taken by Poll
        std::optional<PostResult> always;  ///< when set, every post is answered with it at once
    };
    explicit FakeTransport(Shared& s) : s_(s) {}

    /// Finishes the running post with this result.
    static void Answer(Shared& s, PostResult r) {
        s.running = false;
        s.answer = std::move(r);
    }

    bool Start(const std::string& url, const std::string& body) override {
        if (s_.running || s_.answer) return false;
        s_.urls.push_back(url);
        s_.bodies.push_back(body);
        s_.running = true;
        if (s_.always) Answer(s_, *s_.always);
        return true;
    }
    std::optional<PostResult> Poll() override {
        if (s_.running) return std::nullopt;
        auto r = std::move(s_.answer);
        s_.answer.reset();
        return r;
    }
    std::optional<PostResult> Wait(double) override { return Poll(); }
    bool Busy() const override { return s_.running; }

private:
    Shared& s_;
};

}  // namespace ps::test
