#pragma once
// Where framework code reports errors for the user: the message window
// implements it; headless callers may collect the texts.

class ErrorReporter {
public:
    virtual ~ErrorReporter() = default;
    virtual void ReportError(const char* text) = 0;
};
