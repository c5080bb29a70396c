#pragma once
// The text work of Porterly's request handling: reading the request line,
// mapping a request target into the web folder, the listing's escapes and
// the type line. Pure functions, so they are tested apart from sockets.

#include <cstddef>
#include <string>
#include <string_view>

namespace porterly {

// Longest request or header line accepted (longer ones get 501).
constexpr size_t kMaxLine = 4095;
// Size of the buffer the request head must fit in.
constexpr size_t kHeadSize = 8192;

// Where the request head ends in `data`: the offset just past the empty
// line (a line feed, optional carriage returns, a line feed), or npos.
size_t find_head_end(std::string_view data);

struct RequestLine {
    std::string method;
    std::string target;
    bool hasVersion = false;
};

enum class HeadResult { kOk, kNoBlank, kTooLong };

// Splits the head into lines; parses the request line; checks that no line
// is longer than kMaxLine.
HeadResult parse_head(std::string_view head, RequestLine* request);

// Percent-decoding in place of a copy: "%XX" with two hex digits becomes
// the byte; a '%' without them stays as it is. '+' stays '+'.
std::string percent_decode(std::string_view text);

// Leading '/' skipped, decoded, then ".." components removed together with
// the component before them, never climbing above the start. Sets *hasNul
// when the decoded text holds a NUL byte (the caller answers 404).
std::string map_target(std::string_view target, bool* hasNul);

// Link encoding of a listing entry: letters, digits and "*+-.@_" stay,
// every other byte becomes %XX (upper-case hex).
std::string encode_link(std::string_view name);

// HTML text escaping of &, <, >, " and '.
std::string escape_html(std::string_view text);

// The type line for a file name by its extension.
const char* type_line_for_name(std::string_view name);

// Whether an attribute's text may stand in a Content-type line: a valid
// MIME type of printable characters only.
bool usable_mime_type(const char* type);

}   // namespace porterly
