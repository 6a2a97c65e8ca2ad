// libcurl on one worker thread: the main thread hands over one post and later picks up its
// answer. The worker never touches the log, the store or the engine. (The browser build posts
// through the page's fetch instead: backend/web/FetchTransport.cpp; web/CMakeLists.txt leaves
// this file out.)
#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/services/EventTransport.h"

namespace ps {
namespace {

constexpr long kConnectTimeoutSeconds = 3;
// Covers the whole transfer, connecting included, so the connect limit is part of it and not added
// to it.
constexpr long kTotalTimeoutSeconds = 10;

class CurlTransport final : public EventTransport {
public:
    CurlTransport() {
        // A function-local static runs the global set-up once per process, however many transports
        // are made. ready_ is set before the thread starts, so the worker can read it without the
        // lock.
        static const bool init = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        ready_ = init;
        worker_ = std::thread([this] { Work(); });
    }
    // stopping_ comes first and needs no lock: it makes a running transfer abort through Progress,
    // so the join is not held up for the full timeout. stop_ changes under the mutex, otherwise
    // the worker could test its condition, miss the notify and sleep for good. The join must
    // finish before the members the worker uses are destroyed.
    ~CurlTransport() override {
        stopping_ = true;
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
        }
        cv_.notify_all();
        worker_.join();
    }

    // busy_ stays true until the worker has stored an answer, while pending_ lasts only until it
    // picks the post up. An earlier answer that nobody collected is dropped here.
    bool Start(const std::string& url, const std::string& body) override {
        std::lock_guard<std::mutex> lock(m_);
        if (busy_) return false;
        url_ = url;
        body_ = body;
        busy_ = true;
        pending_ = true;
        result_.reset();
        cv_.notify_all();
        return true;
    }

    std::optional<PostResult> Poll() override {
        std::lock_guard<std::mutex> lock(m_);
        return Take();
    }

    std::optional<PostResult> Wait(double seconds) override {
        std::unique_lock<std::mutex> lock(m_);
        // Returns at once when no post is running. After a timeout the post carries on, and a
        // later Poll or Wait can still collect its answer.
        cv_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return !busy_; });
        return Take();
    }

    bool Busy() const override {
        std::lock_guard<std::mutex> lock(m_);
        return busy_;
    }

private:
    // The caller must hold m_. Moving out of an optional leaves it engaged, so without the reset
    // the same answer would be handed out again.
    std::optional<PostResult> Take() {
        if (busy_ || !result_) return std::nullopt;
        auto r = std::move(result_);
        result_.reset();
        return r;
    }

    void Work() {
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            cv_.wait(lock, [this] { return stop_ || pending_; });
            // Stopping wins over a pending post, which is then never sent.
            if (stop_) return;
            pending_ = false;
            // Copies let the transfer run unlocked; holding the mutex would block Poll and Busy on
            // the main thread until the post ended.
            const std::string url = url_, body = body_;
            lock.unlock();
            PostResult r = Post(url, body);
            lock.lock();
            result_ = std::move(r);
            busy_ = false;
            cv_.notify_all();
        }
    }

    // libcurl aborts the transfer when this returns non-zero, and it calls it only because
    // CURLOPT_NOPROGRESS is set to 0.
    static int Progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        // Quitting the game does not wait for a slow collector.
        return static_cast<CurlTransport*>(self)->stopping_.load() ? 1 : 0;
    }
    // Claiming every byte keeps the transfer going; a smaller count would make libcurl fail it.
    // With no write function set, the reply would go to standard output.
    static size_t Discard(char*, size_t size, size_t n, void*) { return size * n; }

    PostResult Post(const std::string& url, const std::string& body) {
        PostResult r;
        if (!ready_) {
            r.error = "the HTTP library could not start";
            return r;
        }
        CURL* c = curl_easy_init();
        if (!c) {
            r.error = "the HTTP library could not start";
            return r;
        }
        char err[CURL_ERROR_SIZE] = {0};
        curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
        // libcurl keeps this pointer without copying, so body must outlive curl_easy_perform. The
        // explicit size on the next line spares it from measuring the text with strlen.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
        curl_easy_setopt(c, CURLOPT_TIMEOUT, kTotalTimeoutSeconds);
        // Keeps libcurl from using signals for timeouts, which are unsuitable in a program with
        // several threads.
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        // A redirect is reported as its own 3xx status, which PostResult::Ok counts as a failure.
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, err);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &CurlTransport::Discard);
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &CurlTransport::Progress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
        const CURLcode rc = curl_easy_perform(c);
        if (rc == CURLE_OK) {
            long status = 0;
            curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
            r.status = static_cast<int>(status);
        } else {
            r.error = err[0] ? err : curl_easy_strerror(rc);
        }
        curl_slist_free_all(headers);
        curl_easy_cleanup(c);
        return r;
    }

    mutable std::mutex m_;
    std::condition_variable cv_;
    std::thread worker_;
    std::string url_, body_;
    std::optional<PostResult> result_;
    bool busy_ = false, pending_ = false, stop_ = false, ready_ = false;
    std::atomic<bool> stopping_{false};
};

}  // namespace

std::unique_ptr<EventTransport> CreateHttpTransport() { return std::make_unique<CurlTransport>(); }

// The desktop's collector address comes from the environment or the store only.
std::optional<std::string> PageCollectorUrl() { return std::nullopt; }

}  // namespace ps
