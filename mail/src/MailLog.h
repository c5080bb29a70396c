#pragma once
// Where Postwick's sessions write their log: the status window's log, or
// standard output until that window exists. Each call is one piece: a
// prefix ("Verdan: ", "POP: ", "SMTP: " or empty for the rest of a line),
// a colour (1 for POP3, 2 for SMTP), the text and whether it ends the line.

#include "ground/Types.h"

#include <mutex>

class MailLog {
public:
    virtual ~MailLog() = default;
    virtual void Append(const char* prefix, int32 colour, const char* text, int32 length, bool endLine) = 0;

    // A whole line with its prefix.
    void Line(const char* prefix, int32 colour, const char* text, int32 length);
    void Line(const char* prefix, int32 colour, const char* text);
};

// The log on standard output.
class StandardMailLog : public MailLog {
public:
    void Append(const char* prefix, int32 colour, const char* text, int32 length, bool endLine) override;

private:
    std::mutex fLock;
};
