#pragma once
// The records of the message window: tool messages (ErrorRec, the tool
// protocol's), plug-in parsed messages and information records. All in host
// byte order.
//
// An InfoStruct travels with its file's entry_ref beside it, as the "refs"
// field of the same message (one per record, in order): the record's own
// pointer slot is always written as 0, so no receiver frees memory it does
// not own.

#include "ToolProtocol.h"
#include "ground/Types.h"

#include <cstddef>

using tool_protocol::ErrorRec;

#pragma pack(push, 1)
struct PlugInErrorRec {
    int32 line;            // from 1
    int32 tokenOffset;
    int16 tokenLength;
    char tokenText[32];
    int16 tokenTextLength;
    int16 tokenTextOffset;
    int16 carried[2];
    uint8 textOnly;        // 1: no location
    uint8 warning;
    char path[256];
    char text[1024];
};
#pragma pack(pop)
static_assert(sizeof(PlugInErrorRec) == 1332);
static_assert(offsetof(PlugInErrorRec, path) == 52);

// The findable place in a text (field "Token", type 'Toke').
struct TokenRec {
    int32 line;          // from 0; used when the text is not found
    int32 offset;        // the place when the record was made
    int32 length;        // bytes to select
    int32 shortLength;   // bytes of text to compare, 0 to 31
    int32 textOffset;    // how far before the place the compared text starts
    char text[32];       // the compared bytes, NUL-terminated
    uint8 definition;    // 1: show the place as a definition
    uint8 reserved[3];
};
static_assert(sizeof(TokenRec) == 56);
static_assert(offsetof(TokenRec, text) == 20);
static_assert(offsetof(TokenRec, definition) == 52);

struct InfoStruct {
    uint32 refSlot;      // 0; the entry_ref travels beside the record
    int32 line;          // from 0
    char title[256];
    char text[512];
    TokenRec token;
    uint8 textOnly;
    uint8 reserved[3];
};
static_assert(sizeof(InfoStruct) == 836);

constexpr uint32 kErrorRecType = 'ErrR';
constexpr uint32 kInfoStructType = 'InfO';
constexpr uint32 kTokenType = 'Toke';

enum MessageKind : int32 {
    kAllMessages = 0,
    kErrorsAndWarnings = 1,
    kErrorMessages = 2,
    kWarningMessages = 3,
    kInfoMessages = 4,
};
