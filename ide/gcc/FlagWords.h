#pragma once
// The plug-in's flag records are gcc switches separated by blanks.

#include <string>
#include <vector>

inline std::vector<std::string> FlagWords(const std::string& text)
{
    std::vector<std::string> words;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && text[at] == ' ')
            at++;
        size_t end = at;
        while (end < text.size() && text[end] != ' ')
            end++;
        if (end > at)
            words.push_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}
