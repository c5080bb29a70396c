#pragma once
// The built-in table of content types, recognised by leading magic bytes and
// by file name extension. Magic always wins over the name.

#include <cstdint>

#include "base/CLinkable.h"
#include "base/CString.h"

class MimeType : public CLinkable {
public:
    MimeType(const char* type, const char* description, const char* extension, const void* magic,
        int32_t magicLength, int32_t magicOffset);

    virtual bool MatchExtension(const char* extension) const;
    virtual bool MatchMagic(const void* data, int32_t length) const;
    const char* GetMimeType() const { return fType.mStr; }
    const char* GetDescription() const { return fDescription.mStr; }
    const char* GetExtension() const { return fExtension.mStr; }

private:
    CString fType;
    CString fDescription;
    CString fExtension;
    uint8_t fMagic[8];
    int32_t fMagicLength;
    int32_t fMagicOffset;
};

// The best row for a name (file name or URL path) and leading data; never null.
const MimeType* MatchMime(const char* name, const void* data, int32_t length);
// Maps the aliases servers send to the names the browser expects.
const char* NormalizeMimeType(const char* type);
bool IsTextData(const void* data, int32_t length);

// The table's first row; rows follow with CLinkable::Next.
const MimeType* MimeTableFirst();
const MimeType* TextMimeType();
const MimeType* GenericMimeType();
