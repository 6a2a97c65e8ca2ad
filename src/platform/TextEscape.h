// Text from files and flags shown in log lines and messages: one line, readable, bounded.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace ps {

/// `text` with every character that could end a line or drive a terminal written as an
/// escape: \n, \r, \t, \xNN for other control bytes and DEL, \u0085, \u2028 and \u2029 for
/// the Unicode line breaks. Other text, UTF-8 included, is unchanged.
std::string EscapeControls(std::string_view text);

/// EscapeControls of at most `maxBytes` bytes of `text`, cut at a character boundary, with
/// "... (N bytes)" after it when cut.
std::string Excerpt(std::string_view text, size_t maxBytes = 80);

}  // namespace ps
