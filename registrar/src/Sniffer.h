#pragma once
// The file type sniffer: an ordered list of rules, each a MIME type with its
// short description and usual extension, recognised by magic bytes at an
// offset or by a recogniser function. Sniffing tries the data rules in
// order, then the file name's extension (the MIME table's extension map
// first), then the text test. The list is built once and only read after.

#include "ground/Types.h"

#include <string>
#include <vector>

namespace registrar {

class MimeTable;

class TSniffer {
public:
    using Recogniser = bool (*)(const uint8* data, size_t length);

    // A magic of length 0 is text, compared over its characters.
    TSniffer(const char* type, const char* description, const char* extension, const char* magic,
        int32 offset, int32 magicLength);
    TSniffer(const char* type, const char* description, const char* extension, Recogniser recogniser);
    virtual ~TSniffer();

    virtual bool MatchesExtension(const char* extension) const;
    virtual bool MatchesData(const uint8* data, size_t length) const;

    const char* Type() const { return fType; }
    const char* Description() const { return fDescription; }
    const char* Extension() const { return fExtension; }
    const char* Magic() const { return fMagic; }
    size_t MagicLength() const;
    int32 Offset() const { return fOffset; }
    bool HasRecogniser() const { return fRecogniser != nullptr; }

private:
    const char* fType;
    const char* fDescription;
    const char* fExtension;   // with its dot, or null
    const char* fMagic;       // or null
    int32 fMagicLength;
    int32 fOffset;
    Recogniser fRecogniser;
};

// The rules in list order.
const std::vector<TSniffer*>& sniffer_rules();
// Chooses the rule for a file from its first bytes (`data` may be null) and
// its path; `type` gets the chosen type. The result may be null when the
// MIME table maps the extension to a type without a rule. `table` may be
// null (no extension map).
const TSniffer* sniff(const char* path, const uint8* data, size_t length, MimeTable* table,
    std::string* type);
// The first rule of that type, ignoring case; null when none.
const TSniffer* rule_of_type(const char* type);

// The text test, and the three recognisers.
bool is_text(const uint8* data, size_t length);
bool is_html(const uint8* data, size_t length);
bool is_pcx(const uint8* data, size_t length);
bool is_targa(const uint8* data, size_t length);

// The most bytes sniffing reads of a file.
constexpr size_t kSniffBytes = 64;

}   // namespace registrar
