#pragma once
// The text both of the difficulty report's CSVs are written in.
#include <cstdio>
#include <string>

namespace ps::report {

inline std::string Fixed(double v, int places) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.*f", places, v);
    return buf;
}

// A CSV field: quoted when it holds a separator, a quote or a line break.
inline std::string Field(const std::string& s) {
    if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

}  // namespace ps::report
