// Sends the outbox to a collector: the oldest events in batches, one batch at a time through a
// transport, each event removed only after the collector answered 2xx. Failures wait before
// the next try, twice as long each time (with jitter, so many players do not retry in step),
// up to a ceiling. Runs on the main thread: Pump once a frame; the transport does the waiting.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/services/EventTransport.h"

namespace ps {

/// Where the collector is: the environment variable wins, else the preference (in the
/// browser the page's setting wins over both).
class CollectorSettings {
public:
    static constexpr const char* kUrlEnv = "PINSMITH_COLLECTOR_URL";
    static constexpr const char* kUrlPref = "collector_url";

    /// The collector's URL, or nothing when none is set (also when one is set but is not an
    /// http(s) URL: then `why` says so).
    static std::optional<std::string> Url(std::string* why = nullptr);
    /// The URL without user name, password, query or fragment, for the log.
    static std::string ForLog(const std::string& url);
};

struct SenderOptions {
    int batchSize = 50;
    double firstRetrySeconds = 2;
    double maxRetrySeconds = 300;
    std::optional<std::uint32_t> jitterSeed;  ///< tests; else from the system
};

class OutboxSender {
public:
    OutboxSender(std::string url, std::unique_ptr<EventTransport> transport, SenderOptions options = {});
    /// A sender to the configured collector over HTTP, with a log line naming it; nothing
    /// (and no line) when none is configured, so events stay queued and nothing goes out.
    static std::unique_ptr<OutboxSender> FromSettings();

    /// One step at time `now` (seconds, the game's real-time clock): picks up an answer,
    /// starts the next batch when one is due.
    void Pump(double now);
    /// Before quitting: waits up to `seconds` of wall time for the running batch and keeps
    /// sending while the collector takes them.
    void Flush(double seconds);

    /// The JSON body for these events.
    static std::string BatchBody(const std::vector<std::string>& ids, const std::vector<std::string>& eventsJson);

    bool InFlight() const { return !inFlight_.empty(); }
    int Failures() const { return failures_; }  ///< in a row
    double NextTry() const { return nextTry_; }
    int Delivered() const { return delivered_; }

private:
    bool StartBatch();
    void Finish(const PostResult& r, double now);
    double RetryDelay();

    std::string url_;
    std::unique_ptr<EventTransport> transport_;
    SenderOptions options_;
    std::mt19937 jitter_;
    std::vector<std::string> inFlight_;  ///< ids of the batch on its way
    std::uint64_t seenAppended_ = 0;
    bool maybeMore_ = true;  ///< the outbox may hold events not yet tried
    int failures_ = 0;
    int delivered_ = 0;
    double nextTry_ = 0;
};

}  // namespace ps
