/*
 * The parts of the JSON code that need no templates: float and string output, which append to the
 * caller's buffer, and the UTF-8 check that FromJson runs before it parses.
 */
#include "platform/JsonRecord.h"

#include <cmath>
#include <cstdio>

namespace ps::json_detail {

void WriteFloat(std::string& out, float f) {
    // JSON has no NaN or infinity; write 0 rather than text no reader accepts.
    if (!std::isfinite(f)) f = 0.0f;
    char buf[32];
    // to_chars ignores the locale, so the decimal mark stays a point. It writes no terminator,
    // hence the append up to res.ptr.
    auto res = std::to_chars(buf, buf + sizeof buf, f);
    out.append(buf, res.ptr);
}

void WriteString(std::string& out, const std::string& s) {
    out += '"';
    // Unsigned, so that the bytes of multi-byte UTF-8 characters are not negative and taken for
    // control characters below; they pass through unchanged.
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
}

bool IsValidUtf8(const std::string& s) {
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        int len = 0;
        uint32_t cp = 0;
        if (c < 0x80) { ++i; continue; }
        if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
        else return false;
        // Catches a sequence cut off by the end of the text before its missing bytes are read.
        if (i + len > n) return false;
        for (int k = 1; k < len; ++k) {
            const unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Refuses overlong forms, surrogates and values past the Unicode range. The bytes C0 AF
        // decode to 0x2F, which fits in one byte, so they fail.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

}  // namespace ps::json_detail
