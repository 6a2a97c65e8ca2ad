// The outbox: app events kept in the preferences file, in a table of their own, until a
// collector has taken them. Each append commits before it returns, so an event raised is an
// event kept, whatever happens to the process afterwards. Past the limit the oldest go first.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ps {

/// One queued event: `json` is the whole record as it is sent (id, time, source, name, values).
struct OutboxEvent {
    std::int64_t seq = 0;  ///< order of arrival
    std::string id;
    std::string name;
    std::string json;
};

class Outbox {
public:
    static constexpr int kDefaultLimit = 1000;

    /// Appends one event with a fresh id and the current UTC time. `value` is the event's number
    /// (null for none), `values` its named strings in order. False, with a log line, when it
    /// could not be kept (the store is closed or refused the write).
    static bool Append(const std::string& source, const std::string& name, const nlohmann::ordered_json& value,
                       const std::vector<std::pair<std::string, std::string>>& values);
    /// The same with values of any JSON type (an object; numbers, booleans and nulls stay so).
    static bool AppendRecord(const std::string& source, const std::string& name, const nlohmann::ordered_json& value,
                             const nlohmann::ordered_json& values);
    /// A fresh random (version 4) UUID, as every event's id.
    static std::string NewId();
    /// For runs that must repeat exactly (the bot's simulated players): ids drawn from a
    /// generator seeded with `seed` from now on; nothing goes back to the system's randomness.
    static void UseSeededIds(std::optional<std::uint64_t> seed);
    /// The same for the events' times: `secondsSinceEpoch` (UTC) instead of the system clock;
    /// null goes back to it.
    static void UseClock(std::function<double()> secondsSinceEpoch);
    /// Up to `max` events, oldest first.
    static std::vector<OutboxEvent> Oldest(int max);
    static int Count();
    /// Removes these events (the collector took them); unknown ids are ignored.
    static void Remove(const std::vector<std::string>& ids);

    /// Most events kept; appending past it drops the oldest with one log line.
    static void SetLimit(int limit);
    static int Limit();
    /// Bumped by every append, so a sender can tell there is something new without a query.
    static std::uint64_t Appended();
};

}  // namespace ps
