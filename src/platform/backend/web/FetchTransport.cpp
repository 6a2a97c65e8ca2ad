// The browser's transport: one fetch() POST at a time; the answer is picked up by polling on
// the main thread. The browser cannot block, so Wait only looks once.
#include <emscripten/emscripten.h>

#include "platform/services/EventTransport.h"

EM_JS(int, ps_fetch_start, (const char* url, const char* body), {
    const posts = Module.pinsmithPosts || (Module.pinsmithPosts = {next : 1, done : new Map()});
    const id = posts.next++;
    const finish = (status, error) => posts.done.set(id, {status, error});
    try {
        fetch(UTF8ToString(url), {method : "POST", headers : {"Content-Type" : "application/json"}, body : UTF8ToString(body)})
            .then((r) => finish(r.status, ""), (e) => finish(0, String(e && e.message || e || "no answer")));
    } catch (e) {
        finish(0, String(e && e.message || e));
    }
    return id;
});

// -1 while running; else the HTTP status (0: none) with the error text written to `error`.
EM_JS(int, ps_fetch_poll, (int id, char* error, int errorLen), {
    const posts = Module.pinsmithPosts;
    const r = posts && posts.done.get(id);
    if (!r) return -1;
    posts.done.delete(id);
    stringToUTF8(r.error, error, errorLen);
    return r.status;
});

namespace ps {
namespace {

class FetchTransport final : public EventTransport {
public:
    bool Start(const std::string& url, const std::string& body) override {
        if (running_) return false;
        running_ = ps_fetch_start(url.c_str(), body.c_str());
        return true;
    }
    std::optional<PostResult> Poll() override {
        if (!running_) return std::nullopt;
        char error[256] = {0};
        const int status = ps_fetch_poll(running_, error, int(sizeof error));
        if (status < 0) return std::nullopt;
        running_ = 0;
        return PostResult{status, error};
    }
    std::optional<PostResult> Wait(double) override { return Poll(); }
    bool Busy() const override { return running_ != 0; }

private:
    int running_ = 0;
};

}  // namespace

std::unique_ptr<EventTransport> CreateHttpTransport() { return std::make_unique<FetchTransport>(); }

}  // namespace ps
