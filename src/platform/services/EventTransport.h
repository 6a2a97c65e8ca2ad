// How a batch of events reaches the collector: one POST at a time, started from the main
// thread and finished in the background (a worker thread on the desktop, the browser's fetch
// on the web). The main thread polls for the answer, so nothing about the game's state is
// touched off the main thread.
#pragma once
#include <memory>
#include <optional>
#include <string>

namespace ps {

struct PostResult {
    int status = 0;     ///< HTTP status; 0 when no answer came
    std::string error;  ///< why no answer came; empty when one did
    bool Ok() const { return status >= 200 && status < 300; }
};

class EventTransport {
public:
    virtual ~EventTransport() = default;
    /// Starts posting `body` (JSON) to `url`; false while an earlier post is unfinished.
    virtual bool Start(const std::string& url, const std::string& body) = 0;
    /// The finished post's result, once; nothing while it runs or when none was started.
    virtual std::optional<PostResult> Poll() = 0;
    /// Waits up to `seconds` of wall time for the running post; its result, or nothing.
    virtual std::optional<PostResult> Wait(double seconds) = 0;
    virtual bool Busy() const = 0;
};

// The build's file list picks the platform's pair: CurlTransport.cpp on the desktop,
// backend/web/FetchTransport.cpp in the browser.

/// The platform's transport: libcurl on a worker thread on the desktop, fetch in the browser.
std::unique_ptr<EventTransport> CreateHttpTransport();

/// The collector address the platform itself names, if any: in the browser the page that
/// serves the game (a meta tag named "pinsmith-collector"); the desktop names none.
std::optional<std::string> PageCollectorUrl();

}  // namespace ps
