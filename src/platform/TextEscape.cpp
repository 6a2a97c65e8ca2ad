/*
 * Turns arbitrary text into a single readable line. A quick scan lets text without suspect bytes
 * through as it is; otherwise one pass replaces line breaks and control bytes and copies the rest.
 * Shortening picks its cut first and then sends the piece through the same pass.
 */
#include "platform/TextEscape.h"

#include <cstdio>

namespace ps {
namespace {

// Length of a Unicode line break (NEL, LS, PS in UTF-8) starting at `i`, else 0.
size_t UnicodeBreakAt(std::string_view s, size_t i, const char** name) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    if (i + 1 < s.size() && b(i) == 0xC2 && b(i + 1) == 0x85) {
        *name = "\\u0085";
        return 2;
    }
    if (i + 2 < s.size() && b(i) == 0xE2 && b(i + 1) == 0x80 && (b(i + 2) == 0xA8 || b(i + 2) == 0xA9)) {
        *name = b(i + 2) == 0xA8 ? "\\u2028" : "\\u2029";
        return 3;
    }
    return 0;
}

// 0xC2 and 0xE2 start the Unicode breaks but also many ordinary characters; those merely take the
// slower loop and come out unchanged.
bool Plain(std::string_view s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F || c == 0xC2 || c == 0xE2) return false;
    return true;
}

}  // namespace

std::string EscapeControls(std::string_view s) {
    if (Plain(s)) return std::string(s);
    std::string out;
    out.reserve(s.size() + 16);
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const char* name = nullptr;
        if (const size_t n = UnicodeBreakAt(s, i, &name)) {
            out += name;
            i += n;
            continue;
        }
        ++i;
        if (c >= 0x20 && c != 0x7F) {
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        }
    }
    return out;
}

std::string Excerpt(std::string_view s, size_t maxBytes) {
    if (s.size() <= maxBytes) return EscapeControls(s);
    // The limit counts source bytes, before escaping. For "aé" (3 bytes) and a limit of 2, the
    // byte at 2 continues a character, so the cut moves to 1 and gives "a... (3 bytes)".
    size_t cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
    return EscapeControls(s.substr(0, cut)) + "... (" + std::to_string(s.size()) + " bytes)";
}

}  // namespace ps
