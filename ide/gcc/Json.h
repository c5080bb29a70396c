#pragma once
// A small JSON reader for gcc's diagnostics: values, arrays and objects,
// depth-bounded; malformed text gives a null value.

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace gcctool {

struct JsonValue {
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<JsonValue> items;
    std::vector<std::pair<std::string, JsonValue>> members;

    const JsonValue* Get(const std::string& name) const
    {
        for (const auto& member : members) {
            if (member.first == name)
                return &member.second;
        }
        return nullptr;
    }
    std::string StringOf(const std::string& name) const
    {
        const JsonValue* v = Get(name);
        return v != nullptr && v->kind == Kind::String ? v->text : std::string();
    }
    double NumberOf(const std::string& name) const
    {
        const JsonValue* v = Get(name);
        return v != nullptr && v->kind == Kind::Number ? v->number : 0;
    }
};

// Parses every top-level value of the text, one after another.
std::vector<JsonValue> ParseJsonValues(const std::string& text);

}  // namespace gcctool
