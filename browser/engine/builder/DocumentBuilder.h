#pragma once
// The receiver of the tokenizer's output: start and end tags with their
// attribute chains, runs of UTF-8 text, the encoding and plain-text style
// changes. The document builder that turns them into glyphs derives from
// this; the base keeps the encoding and ignores the rest.

#include <cstdint>

#include "base/LBObject.h"

class Tag;

class DocumentBuilder : public LBObject {
public:
    DocumentBuilder() = default;
    DocumentBuilder(const DocumentBuilder&) = delete;
    DocumentBuilder& operator=(const DocumentBuilder&) = delete;
    virtual ~DocumentBuilder();

    // `attributes` belongs to the caller and is deleted once this returns.
    virtual void AddTag(int32_t tag, Tag* attributes);
    virtual void AddText(const char* text, int32_t count);
    virtual void SetEncoding(int32_t encoding);
    virtual void ChangeStyle(uint32_t bits, uint32_t bits2, bool start);

    int32_t Encoding() const { return fEncoding; }

protected:
    int32_t fEncoding = 0;
};
