// A setting kept outside the code: the environment variable wins, else the preference.
#pragma once
#include <optional>
#include <string>

namespace ps {

struct SettingValue {
    std::string value;
    std::string from;  ///< where it came from, for messages: the variable's or the preference's name
};

/// The non-empty value of `envName`, else of the preference `prefKey` when it is set.
std::optional<SettingValue> ReadSetting(const char* envName, const char* prefKey);

}  // namespace ps
