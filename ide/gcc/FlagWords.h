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

// What gcc switches say about debugging information: 1 when the last switch
// of a debug level turns it on ("-g", "-g2", "-ggdb", "-gdwarf-5" ...), 0
// when it turns it off ("-g0", "-ggdb0"), -1 when none says either.
inline int DebugInfoSwitch(const std::vector<std::string>& words)
{
    int state = -1;
    for (const std::string& word : words) {
        if (word.compare(0, 2, "-g") != 0)
            continue;
        std::string rest = word.substr(2);
        if (rest.compare(0, 3, "gdb") == 0)
            rest = rest.substr(3);
        else if (rest.compare(0, 5, "dwarf") == 0)
            rest.clear();   // a DWARF version turns it on
        if (rest.empty())
            state = 1;
        else if (rest.size() == 1 && rest[0] >= '0' && rest[0] <= '3')
            state = rest[0] == '0' ? 0 : 1;
    }
    return state;
}
