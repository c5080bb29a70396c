#pragma once
// The installer's one-button and choice alerts. Until the interface kit's
// alert exists they go through a replaceable handler; the default prints the
// text to standard error and answers with the first button, which is what a
// headless driver wants.

#include <functional>
#include <string>
#include <vector>

#include "ground/Types.h"

namespace installer {

// Shows text with the buttons; answers the index of the pressed button.
using AlertHandler = std::function<int32(const std::string& text,
    const std::vector<std::string>& buttons)>;

// Installs a handler (null restores the default); answers the previous one.
AlertHandler SetAlertHandler(AlertHandler handler);

int32 ShowAlert(const char* text);
int32 ShowFormattedAlert(const char* format, const char* string);
int32 ShowCancelAlert(const char* format, const char* string);
int32 RunAlert(const char* format, const char* string, const char* first,
    const char* second = nullptr, const char* third = nullptr);

// Fills the one "%s" of a format with string (other % directives are kept
// as they stand, so package text never acts as a format).
std::string FormatAlertText(const char* format, const char* string);

}   // namespace installer
