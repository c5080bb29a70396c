#pragma once
// The frame of every exchange with the package store: reply bodies of
// "name: value" lines with a mandatory "status", error pages read as text.

#include "ground/Types.h"

class HTConnection;
class YMessage;

// Store endpoints.
extern const char* const kUpdatePath;        // "/services/update_response.asp"
extern const char* const kGetUpdatePath;     // "/services/get_update.asp"
extern const char* const kRegistrationPath;  // "/services/registration.asp"

// Reads the rest of the reply body into the message: string fields by
// lower-cased name, then int32 "status" (-1 with "message" for an error
// page or a missing status). Always 0.
status_t ReadReply(HTConnection* connection, YMessage* reply);
// The readable text of the rest of the body (at most size - 1 bytes read):
// 0, or the read result when nothing could be read (text then empty).
status_t ReadErrorText(HTConnection* connection, char* text, int32 size);
// Copies in to out without tags and line ends (two LF for P, BR and
// /TITLE); true when in ends inside an open tag. out is at least as large
// as in.
bool StripHTML(char* out, const char* in, bool inTag);
// A status from 200 to 210 counts as success.
inline bool IsHTTPSuccess(int32 status)
{
    return status >= 200 && status <= 210;
}
