/*
 * Posts queued events to the collector in batches, one at a time, and takes a batch off the queue
 * only after a 2xx answer. Pump is the non-blocking path: it collects a finished post, or starts
 * one when events may be waiting and the retry time has come. Flush runs the same StartBatch and
 * Finish steps but waits for each answer within a time limit. If an answer is lost on the way
 * back, the same events are sent again.
 */
#include "platform/services/OutboxSender.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cctype>

#include <nlohmann/json.hpp>

#include "platform/Log.h"
#include "platform/Outbox.h"
#include "platform/Setting.h"

namespace ps {
namespace {

std::string Lower(std::string s) {
    // tolower is undefined for negative values, which a plain char can hold, hence the cast to
    // unsigned char.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Events(std::size_t n) { return std::to_string(n) + (n == 1 ? " event" : " events"); }

std::string OneDecimal(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

}  // namespace

// No address at all returns nothing and leaves `why` untouched; a malformed one also fills `why`.
// FromSettings relies on the difference to log only the second case.
std::optional<std::string> CollectorSettings::Url(std::string* why) {
    std::optional<SettingValue> setting = ReadSetting(kUrlEnv, kUrlPref);
    // In the browser the page that serves the game says where its events go.
    if (std::optional<std::string> page = PageCollectorUrl())
        setting = SettingValue{*page, "the page's meta tag \"pinsmith-collector\""};
    if (!setting || setting->value.empty()) return std::nullopt;
    const std::string& url = setting->value;
    const std::string& from = setting->from;
    const std::string low = Lower(url);
    const std::size_t scheme = low.rfind("https://", 0) == 0 ? 8 : low.rfind("http://", 0) == 0 ? 7 : 0;
    const bool clean = std::none_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
    if (scheme == 0 || url.size() == scheme || url[scheme] == '/' || !clean) {
        if (why) *why = "the collector address in " + from + " is not an http:// or https:// URL; events stay queued";
        return std::nullopt;
    }
    return url;
}

// Cuts the query and fragment, then whatever stands between "://" and the last '@' ahead of the
// path. An '@' further along in the path is kept.
std::string CollectorSettings::ForLog(const std::string& url) {
    std::string u = url.substr(0, url.find_first_of("?#"));
    const std::size_t start = u.find("://");
    if (start == std::string::npos) return u;
    const std::size_t hostStart = start + 3;
    const std::size_t pathStart = u.find('/', hostStart);
    const std::size_t at = u.rfind('@', pathStart == std::string::npos ? u.size() : pathStart);
    if (at != std::string::npos && at >= hostStart) u.erase(hostStart, at + 1 - hostStart);
    return u;
}

OutboxSender::OutboxSender(std::string url, std::unique_ptr<EventTransport> transport, SenderOptions options)
    : url_(std::move(url)), transport_(std::move(transport)), options_(options),
      jitter_(options.jitterSeed ? *options.jitterSeed : std::random_device{}()) {}

std::unique_ptr<OutboxSender> OutboxSender::FromSettings() {
    std::string why;
    const std::optional<std::string> url = CollectorSettings::Url(&why);
    if (!url) {
        if (!why.empty()) Log::Write("Outbox: " + why);
        return nullptr;
    }
    Log::Write("Outbox: sending events to " + CollectorSettings::ForLog(*url));
    return std::make_unique<OutboxSender>(*url, CreateHttpTransport());
}

// Each event must already be valid JSON, since it is pasted in as it stands. Id "a" with event
// {"n":1} gives {"ids":["a"],"events":[{"n":1}]}.
std::string OutboxSender::BatchBody(const std::vector<std::string>& ids, const std::vector<std::string>& eventsJson) {
    // The events are stored as the JSON they are sent as; only the envelope is made here.
    std::string body = "{\"ids\":" + nlohmann::json(ids).dump() + ",\"events\":[";
    for (std::size_t i = 0; i < eventsJson.size(); ++i) {
        if (i) body += ',';
        body += eventsJson[i];
    }
    return body + "]}";
}

// Both an empty queue and a refused start return false, but only the empty queue clears
// maybeMore_, so Pump tries again after a refusal.
bool OutboxSender::StartBatch() {
    const std::vector<OutboxEvent> events = Outbox::Oldest(options_.batchSize);
    if (events.empty()) {
        maybeMore_ = false;
        return false;
    }
    std::vector<std::string> ids, json;
    for (const OutboxEvent& e : events) {
        ids.push_back(e.id);
        json.push_back(e.json);
    }
    if (!transport_->Start(url_, BatchBody(ids, json))) return false;
    inFlight_ = std::move(ids);
    return true;
}

// Expects failures_ to be at least 1. With a first delay of 2 s, the third failure in a row gives
// 2 x 4 = 8 s, and the jitter picks 4 to 8 s. The cap applies before the jitter, so the result
// never exceeds maxRetrySeconds.
double OutboxSender::RetryDelay() {
    const double base = std::min(options_.maxRetrySeconds,
                                 options_.firstRetrySeconds * std::pow(2.0, std::min(failures_ - 1, 30)));
    return base * std::uniform_real_distribution<double>(0.5, 1.0)(jitter_);
}

void OutboxSender::Finish(const PostResult& r, double now) {
    const std::vector<std::string> ids = std::move(inFlight_);
    inFlight_.clear();
    if (r.Ok()) {
        Outbox::Remove(ids);
        delivered_ += static_cast<int>(ids.size());
        failures_ = 0;
        nextTry_ = now;
        // The batch size limits what one post carries, so more events may remain; only an empty
        // read of the queue settles it.
        maybeMore_ = true;
        Log::Write("Outbox: the collector took " + Events(ids.size()));
        return;
    }
    ++failures_;
    const double delay = RetryDelay();
    nextTry_ = now + delay;
    const std::string why = r.status ? "HTTP " + std::to_string(r.status) : r.error;
    Log::Write("Outbox: the collector did not take " + Events(ids.size()) + " (" + why + "); next try in " +
               OneDecimal(delay) + " s");
}

void OutboxSender::Pump(double now) {
    if (InFlight()) {
        if (std::optional<PostResult> r = transport_->Poll()) Finish(*r, now);
        return;
    }
    // Comparing the append counter avoids reading the queue on every call once it was found empty.
    if (Outbox::Appended() != seenAppended_) {
        seenAppended_ = Outbox::Appended();
        maybeMore_ = true;
    }
    if (!maybeMore_ || now < nextTry_) return;
    StartBatch();
}

// Does not look at nextTry_, so it sends even during a retry delay. The time limit is shared by
// all batches, and the first failure ends the loop.
void OutboxSender::Flush(double seconds) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (!InFlight() && !StartBatch()) return;
        const double left = std::chrono::duration<double>(end - Clock::now()).count();
        if (left <= 0) return;
        std::optional<PostResult> r = transport_->Wait(left);
        // Time ran out with the batch still in flight; a later Pump can collect its answer.
        if (!r) return;
        // The steady clock here is not the caller's `now`, so the stored nextTry_ is passed
        // instead: success leaves it unchanged and failure adds the delay to it.
        Finish(*r, nextTry_);
        if (!r->Ok()) return;
    }
}

}  // namespace ps
