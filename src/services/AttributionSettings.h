// Where the attribution service's developer key comes from. The key belongs to the service
// account and is kept out of the source: the environment variable wins, else the preferences
// store. It is never written to the log.
#pragma once
#include <cstddef>
#include <optional>
#include <string>

namespace ps {

class AttributionSettings {
public:
    static constexpr const char* kDevKeyEnv = "PINSMITH_AF_DEV_KEY";
    static constexpr const char* kDevKeyPref = "AFDevKey";
    static constexpr std::size_t kDevKeyLength = 22;

    /// The developer key: 22 letters and digits. Nothing, with the reason in `why` (which never
    /// quotes the key), when neither setting holds one or the one found is malformed.
    static std::optional<std::string> DevKey(std::string* why = nullptr);
    /// True for 22 ASCII letters and digits.
    static bool IsWellFormed(const std::string& key);
};

}  // namespace ps
