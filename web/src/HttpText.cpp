// Request-head parsing and path mapping for Porterly.

#include "HttpText.h"

#include "MimeType.h"
#include "YHexDigit.h"

#include <cstring>
#include <vector>

namespace porterly {

size_t find_head_end(std::string_view data)
{
    int feeds = 0;
    for (size_t i = 0; i < data.size(); i++) {
        char c = data[i];
        if (c == '\n') {
            if (++feeds == 2)
                return i + 1;
        } else if (c != '\r') {
            feeds = 0;
        }
    }
    return std::string_view::npos;
}

HeadResult parse_head(std::string_view head, RequestLine* request)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < head.size()) {
        size_t end = head.find('\n', start);
        if (end == std::string_view::npos)
            end = head.size();
        std::string_view line = head.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    for (std::string_view line : lines) {
        if (line.size() > kMaxLine)
            return HeadResult::kTooLong;
    }
    std::string_view first = lines.empty() ? std::string_view() : lines[0];
    size_t blank = first.find(' ');
    if (blank == std::string_view::npos)
        return HeadResult::kNoBlank;
    request->method = std::string(first.substr(0, blank));
    std::string_view rest = first.substr(blank + 1);
    size_t second = rest.find(' ');
    request->target = std::string(rest.substr(0, second));
    request->hasVersion = second != std::string_view::npos;
    return HeadResult::kOk;
}


std::string percent_decode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '%' && i + 2 < text.size() && hex_digit_value(text[i + 1]) >= 0
            && hex_digit_value(text[i + 2]) >= 0) {
            out += (char)(hex_digit_value(text[i + 1]) * 16 + hex_digit_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string map_target(std::string_view target, bool* hasNul)
{
    while (!target.empty() && target.front() == '/')
        target.remove_prefix(1);
    std::string decoded = percent_decode(target);
    *hasNul = decoded.find('\0') != std::string::npos;

    // Component by component: ".." takes back the last real component (and
    // the empty ones of doubled slashes before it); at the start it is
    // dropped, so the result never climbs above the web folder.
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t slash = decoded.find('/', start);
        std::string part = decoded.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part == "..") {
            while (!parts.empty() && parts.back().empty())
                parts.pop_back();
            if (!parts.empty())
                parts.pop_back();
            if (slash == std::string::npos)
                parts.push_back("");   // "a/b/.." keeps the folder form "a/"
        } else {
            parts.push_back(part);
        }
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    while (!parts.empty() && parts.front().empty() && parts.size() > 1)
        parts.erase(parts.begin());
    std::string out;
    for (size_t i = 0; i < parts.size(); i++) {
        if (i > 0)
            out += '/';
        out += parts[i];
    }
    return out;
}

std::string encode_link(std::string_view name)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : name) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || strchr("*+-.@_", c)) {
            if (c != '\0') {
                out += (char)c;
                continue;
            }
        }
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

std::string escape_html(std::string_view text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

namespace {

bool has_extension(std::string_view name, std::string_view extension)
{
    if (name.size() <= extension.size() || name[name.size() - extension.size() - 1] != '.')
        return false;
    std::string_view tail = name.substr(name.size() - extension.size());
    for (size_t i = 0; i < tail.size(); i++) {
        char c = tail[i];
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
        if (c != extension[i])
            return false;
    }
    return true;
}

}   // namespace

const char* type_line_for_name(std::string_view name)
{
    if (has_extension(name, "html"))
        return "Content-type: text/html\r\n";
    if (has_extension(name, "gif"))
        return "Content-type: image/gif\r\n";
    if (has_extension(name, "jpg"))
        return "Content-type: image/jpeg\r\n";
    return "Content-type: text/plain\r\n";
}

bool usable_mime_type(const char* type)
{
    if (!type || !*type)
        return false;
    for (const unsigned char* p = (const unsigned char*)type; *p; p++) {
        if (*p <= ' ' || *p >= 127)
            return false;
    }
    return YMimeType::IsValid(type) && strchr(type, '/') != nullptr;
}

}   // namespace porterly
