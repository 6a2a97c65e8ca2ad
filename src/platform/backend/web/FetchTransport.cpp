// The browser's fetch: the page posts the batch and keeps the answer until the game's next
// frame picks it up. Nothing here blocks, so Wait only looks (a page cannot wait on itself).
// Only the browser build compiles this file; the desktop's is services/CurlTransport.cpp.
#include <emscripten.h>

#include <cstdlib>

#include "platform/services/EventTransport.h"

// Starts a POST and returns its number; the answer lands in Module.pinsmithPosts[number].
EM_JS(int, ps_fetch_start, (const char* url, const char* body), {
    Module.pinsmithPosts = Module.pinsmithPosts || {};
    Module.pinsmithNextPost = (Module.pinsmithNextPost || 0) + 1;
    const id = Module.pinsmithNextPost;
    const posts = Module.pinsmithPosts;
    posts[id] = null;
    // text/plain keeps the post a simple request: no preflight, the collector only needs to
    // allow the page's origin to read its answer.
    fetch(UTF8ToString(url), {method: "POST", body: UTF8ToString(body), headers: {"Content-Type": "text/plain"},
                              redirect: "error", credentials: "omit", cache: "no-store"})
        .then(r => { posts[id] = {status: r.status, error: ""}; })
        .catch(e => { posts[id] = {status: 0, error: String(e && e.message || e)}; });
    return id;
});

// -1 while the post runs, else its HTTP status (0: no answer).
EM_JS(int, ps_fetch_status, (int id), {
    const p = Module.pinsmithPosts && Module.pinsmithPosts[id];
    return p ? p.status : -1;
});

// The reason a post got no answer, as a new C string (the caller frees it).
EM_JS(char*, ps_fetch_error, (int id), {
    const p = Module.pinsmithPosts && Module.pinsmithPosts[id];
    const text = p ? p.error : "";
    const n = lengthBytesUTF8(text) + 1;
    const out = _malloc(n);
    stringToUTF8(text, out, n);
    return out;
});

EM_JS(void, ps_fetch_forget, (int id), {
    if (Module.pinsmithPosts) delete Module.pinsmithPosts[id];
});

// The page's collector address: <meta name="pinsmith-collector" content="...">, set by whoever
// serves the page (a link's query cannot redirect a player's events). A new C string, or null.
EM_JS(char*, ps_page_collector, (), {
    const m = document.querySelector('meta[name="pinsmith-collector"]');
    const text = m && m.content ? m.content : "";
    if (!text) return 0;
    const n = lengthBytesUTF8(text) + 1;
    const out = _malloc(n);
    stringToUTF8(text, out, n);
    return out;
});

namespace ps {
namespace {

class FetchTransport final : public EventTransport {
public:
    bool Start(const std::string& url, const std::string& body) override {
        if (id_) return false;
        id_ = ps_fetch_start(url.c_str(), body.c_str());
        return true;
    }
    std::optional<PostResult> Poll() override {
        if (!id_) return std::nullopt;
        const int status = ps_fetch_status(id_);
        if (status < 0) return std::nullopt;
        PostResult r;
        r.status = status;
        if (status == 0) {
            char* e = ps_fetch_error(id_);
            r.error = e && *e ? e : "the browser could not reach the collector";
            std::free(e);
        }
        ps_fetch_forget(id_);
        id_ = 0;
        return r;
    }
    std::optional<PostResult> Wait(double) override { return Poll(); }
    bool Busy() const override { return id_ != 0 && ps_fetch_status(id_) < 0; }

private:
    int id_ = 0;
};

}  // namespace

std::unique_ptr<EventTransport> CreateHttpTransport() { return std::make_unique<FetchTransport>(); }

std::optional<std::string> PageCollectorUrl() {
    char* s = ps_page_collector();
    if (!s) return std::nullopt;
    std::string url = s;
    std::free(s);
    return url;
}

}  // namespace ps
