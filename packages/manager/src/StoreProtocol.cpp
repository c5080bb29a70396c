/*
 * Turns what the store server sends back into a YMessage or into readable error text. ReadReply
 * takes lines of the form name: value; when the start does not look like that, it lets
 * ReadErrorText read one buffer of what follows, with StripHTML taking out the markup. Callers
 * learn of a failure from a negative status field in the message, not from ReadReply's return
 * value.
 */
#include "manager/StoreProtocol.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "YMessage.h"
#include "YUTF8.h"
#include "ground/Status.h"
#include "manager/HTConnection.h"

const char* const kUpdatePath = "/services/update_response.asp";
const char* const kGetUpdatePath = "/services/get_update.asp";
const char* const kRegistrationPath = "/services/registration.asp";

namespace {

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

}   // namespace

status_t ReadReply(HTConnection* connection, YMessage* reply)
{
    char line[256];
    int32 lines = 0;
    for (;;) {
        int32 length = connection->ReadLine(line, sizeof line);
        if (length < 0)
            break;
        // before is the number of lines read ahead of this one, so the test below covers the first
        // three lines, blank ones counted.
        int32 before = lines++;
        char* colon = strchr(line, ':');
        char* value = nullptr;
        if (colon) {
            for (char* p = line; p < colon; p++)
                *p = (char)tolower((unsigned char)*p);
            *colon = '\0';
            value = colon + 1;
            while (*value == ' ' || *value == '\t')
                value++;
        }
        // A repeated name adds another value under that name, which is how one reply can list
        // several versions.
        if (colon && line[0] && *value) {
            reply->AddString(line, value);
            continue;
        }
        if (length > 0 && before < 3) {
            // Not a reply of ours: an error page.
            char text[512];
            ReadErrorText(connection, text, sizeof text);
            reply->AddInt32("status", -1);
            reply->AddString("message", text);
            break;
        }
    }
    const char* status = nullptr;
    if (reply->FindString("status", &status) != Y_OK) {
        reply->AddInt32("status", -1);
        reply->AddString("message", "Protocol error, expected status field");
        return Y_OK;
    }
    // status points into reply, so it is converted before the field is removed.
    int32 value = (int32)atol(status);
    reply->RemoveName("status");
    reply->AddInt32("status", value);
    return Y_OK;
}

status_t ReadErrorText(HTConnection* connection, char* text, int32 size)
{
    if (!text || size <= 0)
        return -1;
    strncpy(text, connection->StatusText() ? connection->StatusText() : "", (size_t)size - 1);
    text[size - 1] = '\0';
    char* raw = (char*)malloc((size_t)size);
    if (!raw)
        return Y_NO_MEMORY;
    int32 n = connection->Read(raw, size - 1);
    if (n <= 0) {
        text[0] = '\0';
        free(raw);
        return n;
    }
    // A page longer than the buffer ends between characters, not in one.
    if (n == size - 1) {
        // Example with size 512: 511 bytes are read, and if the last is the first byte of a
        // two-byte character, lead is 510, the length 2 exceeds the 1 byte present, and n drops to
        // 510. A complete last character leaves n alone.
        int32 lead = n - 1;
        while (lead > 0 && n - lead < 4 && ((uint8)raw[lead] & 0xc0) == 0x80)
            lead--;
        if (utf8_char_length((uint8)raw[lead]) > n - lead)
            n = lead;
    }
    raw[n] = '\0';
    StripHTML(text, raw, false);
    free(raw);
    return Y_OK;
}

// out needs no more room than in: plain characters are copied one for one, and the shortest tag
// that yields two newlines is itself three characters long. Line breaks in the input are dropped,
// as breaks come from tags. Returns true if the input ends inside a tag; a caller can pass that as
// inTag with the next piece.
bool StripHTML(char* out, const char* in, bool inTag)
{
    char* o = out;
    const char* p = in;
    bool first = true;
    while (*p) {
        char c = *p;
        if (first && inTag) {
            // Starting inside a tag: as if it had just opened.
            c = '<';
        }
        first = false;
        if (c == '\r' || c == '\n') {
            p++;
            continue;
        }
        if (c != '<') {
            *o++ = c;
            p++;
            continue;
        }
        bool wasInTag = inTag && p == in;
        p++;
        while (*p && is_space(*p))
            p++;
        if (!wasInTag) {
            const char* name = p;
            while (*p && !is_space(*p) && *p != '>')
                p++;
            size_t n = (size_t)(p - name);
            if (*p) {
                if ((n == 1 && strncasecmp(name, "P", 1) == 0) || (n == 2 && strncasecmp(name, "BR", 2) == 0)
                    || (n == 6 && strncasecmp(name, "/TITLE", 6) == 0)) {
                    *o++ = '\n';
                    *o++ = '\n';
                }
            }
        }
        while (*p && *p != '>')
            p++;
        if (!*p) {
            *o = '\0';
            return true;
        }
        p++;
    }
    *o = '\0';
    return false;
}
