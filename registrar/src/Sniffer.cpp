/*
 * Picks a MIME type for a file from its first bytes, its path and, when given, the MIME table.
 * sniff() tries the rules in list order against the data, then the extension, first through the
 * table and then through the same list, and last falls back to the text or the generic rule. The
 * first match wins, so the order of the calls in build_rules() is part of the behaviour. The list
 * is built on the first call of sniffer_rules(), which also sets the two fallback pointers, so
 * code that reads them must have called sniffer_rules() before.
 */
#include "Sniffer.h"

#include "MimeTable.h"

#include "MimeType.h"
#include "YMessage.h"

#include <cctype>
#include <cstring>
#include <mutex>
#include <strings.h>

namespace registrar {

// Only the pointers are stored, so the strings must outlive the rule; build_rules() passes string
// literals.
TSniffer::TSniffer(const char* type, const char* description, const char* extension, const char* magic,
    int32 offset, int32 magicLength)
    : fType(type), fDescription(description), fExtension(extension), fMagic(magic),
      fMagicLength(magicLength), fOffset(offset), fRecogniser(nullptr)
{
}

// The null magic is what sends MatchesData() on to the recogniser.
TSniffer::TSniffer(const char* type, const char* description, const char* extension, Recogniser recogniser)
    : fType(type), fDescription(description), fExtension(extension), fMagic(nullptr), fMagicLength(0),
      fOffset(0), fRecogniser(recogniser)
{
}

TSniffer::~TSniffer() = default;

bool TSniffer::MatchesExtension(const char* extension) const
{
    // Both sides carry the dot and case is ignored, so ".JPG" matches a ".jpg" rule. A null on
    // either side is no match.
    return fExtension != nullptr && extension != nullptr && strcasecmp(fExtension, extension) == 0;
}

size_t TSniffer::MagicLength() const
{
    if (fMagic == nullptr)
        return 0;
    // A magic that holds a zero byte needs its explicit length: strlen() would count only 2 of the
    // 4 bytes of "\x4D\x4D\x00\x2A".
    return fMagicLength > 0 ? (size_t)fMagicLength : std::strlen(fMagic);
}

// A rule with a magic is decided by the magic alone. The recogniser is asked only when there is
// none, and a rule with neither matches no data.
bool TSniffer::MatchesData(const uint8* data, size_t length) const
{
    if (fMagic != nullptr) {
        size_t magicLength = MagicLength();
        // The whole magic must lie inside the data, or memcmp() would read past its end. "WAVE" at
        // offset 8 needs 12 bytes, so 11 bytes are no match.
        if (length < (size_t)fOffset + magicLength)
            return false;
        return std::memcmp(data + fOffset, fMagic, magicLength) == 0;
    }
    if (fRecogniser != nullptr)
        return fRecogniser(data, length);
    return false;
}

// Accepts printable ASCII, white space and multi-byte sequences with UTF-8 bit patterns; the first
// other byte, such as a zero, ends the test. Empty data would pass, but sniff() asks only when it
// has some.
bool is_text(const uint8* data, size_t length)
{
    // These four characters are printable, so the loop below would let them through. Data that
    // begins with them is kept out of the text type even when neither "Joy!" rule of the list
    // matches it.
    if (length >= 4 && std::memcmp(data, "Joy!", 4) == 0)
        return false;
    for (size_t i = 0; i < length; i++) {
        uint8 c = data[i];
        if (c < 0x80) {
            if (std::isprint(c) || std::isspace(c))
                continue;
            return false;
        }
        size_t follow;
        // The top bits of the first byte tell how many bytes follow: 0xC3 & 0xE0 is 0xC0, so one
        // follows; 0xE2 & 0xF0 is 0xE0, so two. A stray continuation byte such as 0x80 fits none
        // of the patterns.
        if ((c & 0xE0) == 0xC0)
            follow = 1;
        else if ((c & 0xF0) == 0xE0)
            follow = 2;
        else if ((c & 0xF8) == 0xF0)
            follow = 3;
        else
            return false;
        for (size_t k = 1; k <= follow; k++) {
            // The data may be just the start of a file, so a character cut at its end still counts
            // as text: 0x41 0xE2 0x82 passes although the last character lacks its third byte.
            if (i + k >= length)
                return true;   // cut short by the end of the data
            if ((data[i + k] & 0xC0) != 0x80)
                return false;
        }
        // Skips the continuation bytes; the loop's own i++ steps over the first byte.
        i += follow;
    }
    return true;
}

// Looks for a tag at each '<', not just at the start, so blanks or a doctype line may come first.
// The tags are compared without case and without a closing '>', so "<body bgcolor" matches too.
bool is_html(const uint8* data, size_t length)
{
    static const char* const kTags[] = {"<HTML", "<HEAD", "<TITLE", "<BODY", "<TABLE", "<!--", "<META", "<CENTER"};
    for (size_t i = 0; i < length; i++) {
        if (data[i] != '<')
            continue;
        for (const char* tag : kTags) {
            size_t tagLength = std::strlen(tag);
            if (i + tagLength < length && strncasecmp((const char*)data + i, tag, tagLength) == 0)
                return true;
        }
    }
    return false;
}

// The length test comes first and keeps the indexing inside the data. 0x0A 0x05 0x01 at the start
// of 16 bytes passes; with 4 as the second byte it does not.
bool is_pcx(const uint8* data, size_t length)
{
    return length >= 16 && data[0] == 0x0A && (data[1] == 0 || data[1] == 2 || data[1] == 3 || data[1] == 5)
        && data[2] == 1;
}

// There is no magic to compare, so the test rests on three bytes forming an accepted combination,
// the last of them at index 16. Map 0 with kind 2 and depth 24 passes; map 0 with kind 1 fails,
// since kinds 1 and 9 need a map of 1.
bool is_targa(const uint8* data, size_t length)
{
    if (length < 17)
        return false;
    uint8 map = data[1], kind = data[2], depth = data[16];
    bool pair = (map == 1 && kind == 1) || (map <= 1 && kind == 2) || (map == 1 && kind == 9)
        || (map <= 1 && kind == 10);
    return pair && (depth == 8 || depth == 16 || depth == 24 || depth == 32);
}

namespace {

// Written only in build_rules() and read afterwards without a lock. Nothing here deletes the
// rules, so pointers handed out stay valid.
std::vector<TSniffer*>* sRules = nullptr;
const TSniffer* sTextRule = nullptr;
const TSniffer* sGenericRule = nullptr;
std::once_flag sBuilt;

// The place of a rule decides what it hides. For an extension shared by several rules, such as
// ".mov", the first one gives the type, here video/quicktime.
void build_rules()
{
    auto* rules = new std::vector<TSniffer*>;
    auto magic = [&](const char* type, const char* description, const char* extension, const char* bytes,
                     int32 offset, int32 length) {
        rules->push_back(new TSniffer(type, description, extension, bytes, offset, length));
    };
    auto text = [&](const char* type, const char* description, const char* extension, const char* bytes,
                    int32 offset) { magic(type, description, extension, bytes, offset, 0); };
    // With a null magic these rules never match data; they are reached by extension, or by type
    // through rule_of_type().
    auto name = [&](const char* type, const char* description, const char* extension) {
        rules->push_back(new TSniffer(type, description, extension, nullptr, 0, 0));
    };
    auto recognise = [&](const char* type, const char* description, const char* extension,
                         TSniffer::Recogniser recogniser) {
        rules->push_back(new TSniffer(type, description, extension, recogniser));
    };

    text("image/gif", "GIF Image", ".gif", "GIF8", 0);
    magic("image/jpeg", "JPEG Image", ".jpg", "\xFF\xD8\xFF\xE0", 0, 4);
    magic("image/tiff", "TIFF Image", ".tif", "\x4D\x4D\x00\x2A", 0, 4);
    text("image/tiff", "TIFF Image", ".tif", "II*", 0);
    text("image/x-iff", "IFF Image", ".iff", "ILBM", 8);
    text("image/x-xbitmap", "XBM Image", ".xbm", "/* XBM */", 0);
    text("image/x-portable-bitmap", "PBM Image", ".pbm", "P1", 0);
    text("image/x-portable-graymap", "PGM Image", ".pgm", "P2", 0);
    text("image/x-portable-pixmap", "PPM Image", ".ppm", "P3", 0);
    text("image/x-portable-bitmap", "PBM Image", ".pbm", "P4", 0);
    text("image/x-portable-graymap", "PGM Image", ".pgm", "P5", 0);
    text("image/x-portable-pixmap", "PPM Image", ".ppm", "P6", 0);
    magic("image/png", "PNG Image", ".png", "\x89\x50\x4E\x47\x0D\x0A\x1A\x0A", 0, 8);
    text("image/g3fax", "Group 3 Fax Image", ".fax", "PC Research, Inc", 1);
    text("image/x-bmp", "BMP Image", ".bmp", "BM", 0);
    magic("image/x-rgb", "SGI RGB Image", ".rgb", "\x01\xDA", 0, 2);
    text("image/x-fits", "FITS Image", ".fits", "SIMPLE  =", 0);
    text("image/x-photo-cd", "Kodak Photo CD Image", ".photocd", "PCD_IPI", 2048);
    text("image/x-photo-cd-overview", "Kodak Photo CD Overview Image", ".photocd", "PCD_OPA", 0);
    text("video/quicktime", "QuickTime Movie", ".mov", "mdat", 4);
    text("video/quicktime", "QuickTime Movie", ".mov", "moov", 4);
    text("video/x-msvideo", "Microsoft Movie", ".avi", "AVI ", 8);
    text("video/x-sgi-movie", "SGI Movie", ".mov", "MOVI", 0);
    text("audio/basic", "Ulaw Sound File", ".au", ".snd", 0);
    text("audio/x-aiff", "AIFF Sound File", ".aiff", "AIFF", 8);
    text("audio/x-aifc", "AIFC Sound File", ".aifc", "AIFC", 8);
    text("audio/x-wav", "WAVE Sound File", ".wav", "WAV ", 8);
    text("audio/x-wav", "WAVE Sound File", nullptr, "WAVE", 8);
    // Must stay behind the rules for "AVI " and "WAVE": such files begin with "RIFF" too, and this
    // rule would take them all.
    text("audio/x-riff", "RIFF Sound File", ".riff", "RIFF", 0);
    text("audio/x-midi", "Midi Data", ".midi", "MThd", 0);
    magic("audio/x-real-audio", "RealAudio Sound File", ".real-audio", "\x2E\x72\x61\xFD", 0, 4);
    text("audio/emod", "Extended MOD Sound File", ".emod", "EMOD ", 0);
    name("audio/mod", "MOD Sound File", ".mod");
    text("application/postscript", "Postscript File", ".ps", "%!", 0);
    magic("application/postscript", "Postscript File", ".ps", "\x04\x25\x21", 0, 3);
    magic("application/x-pcl", "HP PCL File", ".pcl", "\x1B\x25\x2D\x31\x32\x33\x34\x35\x58\x40\x50\x4A\x4C", 0, 13);
    text("application/pdf", "PDF File", ".pdf", "%PDF", 0);
    name("application/x-mac-binhex40", "Macintosh Binhex File", ".hqx");
    name("application/x-macbinary", "Macintosh File", ".bin");
    text("application/zip", "Zip File", ".zip", "PK", 0);
    text("application/x-stuff-it", "Stuff-It File", ".sit", "SIT!", 0);
    magic("application/x-gzip", "GZip File", ".gz", "\x1F\x8B", 0, 2);
    magic("application/x-compress", "Compress File", ".Z", "\x1F\x9D", 0, 2);
    text("application/x-uuencode", "UUEncoded File", ".uu", "begin ", 0);
    text("application/x-uuencode", "UUEncoded File", ".uue", "begin ", 0);
    // A rule holds a single magic, so each method string gets a rule of its own, all with the same
    // type.
    for (const char* method : {"-lh0-", "-lh1-", "-lz4-", "-lz5-", "-lzs-", "-lh -", "-lhd-", "-lh2-", "-lh3-",
             "-lh4-", "-lh5-"})
        text("application/x-lharc", "LHarc Archive", ".lha", method, 2);
    text("application/x-tar", "TAR Archive", ".tar", "ustar", 257);
    name("application/x-tar", "TAR Archive", ".pax");
    magic("application/x-zoo", "Zoo Archive", ".zoo", "\xFD\xC4\xA7\xDC", 20, 4);
    text("text/rtf", "RTF Text File", ".rtf", "{\\rtf", 0);
    recognise("text/html", "HTML File", ".htm", is_html);
    name("text/html", "HTML File", ".html");
    name("text/x-source-code", "Source Code", ".hh");
    name("text/x-source-code", "Source Code", ".h");
    text("text/x-source-code", "Source Code", ".cpp", "//", 0);
    name("text/x-source-code", "Source Code", ".cxx");
    name("text/x-source-code", "Source Code", ".cc");
    name("text/x-source-code", "Source Code", ".c++");
    name("text/x-source-code", "Source Code", ".cp");
    name("text/x-source-code", "Source Code", ".C");
    text("text/x-source-code", "Source Code", ".c", "/*", 0);
    name("text/x-source-code", "Source Code", ".java");
    name("text/plain", "Text File", ".txt");
    // Takes the rule just added, so this line must directly follow the ".txt" rule.
    sTextRule = rules->back();
    text(Y_PE_APP_MIME_TYPE, "Yeb Application", nullptr, "MZ", 0);
    // Our own executables are ELF; they are applications too.
    magic(Y_APP_MIME_TYPE, "Yeb Application", nullptr, "\x7F\x45\x4C\x46", 0, 4);
    text(Y_RESOURCE_MIME_TYPE, "Yeb Resource file", nullptr, "RS", 0);
    magic("application/x-zq-linklibrary", "Link-time Library (Intel)", ".LIB", "\x21\x3C\x61\x72\x63\x68\x3E\x0A", 0, 8);
    magic("application/x-zq-library-x86", "Quenwick Object File", nullptr, "\x4C\x01", 0, 2);
    text(Y_PEF_APP_MIME_TYPE, "Yeb Application", nullptr, "Joy!peff", 0);
    text(Y_RESOURCE_MIME_TYPE, "Yeb Resource file", nullptr, "Joy!resf", 0);
    name("text/x-zq-xmap", "Quenwick Symbol File", ".xMAP");
    magic("application/x-zq-project", "Corvane Project File", ".proj", "VIDE\0", 0, 5);
    magic("application/x-zq-library", "Quenwick Library File", ".a", "ZQOBPPC", 0, 7);
    magic("application/x-zq-dump", "Quenwick Precompiled Header", ".pch", "\xBE\xEF\xFA\xCE\x02\x16\x02", 0, 7);
    magic("application/x-zq-dump", "Quenwick Precompiled Header", nullptr, "\xCE\xFA\xEF\xBE", 7, 4);
    magic("application/x-zq-debug", "Quenwick Symbol File", ".xSYM", "\x0B\x56\x65\x72\x73\x69\x6F\x6E", 0, 8);
    magic("application/x-gvar-UPkg", "Glenvar Installer Package", ".pkg", "\x41\x6C\x42\x1A\xFF\x0A\x0D\x00", 0, 8);
    magic("application/x-java-byte-code", "Compiled JAVA Code", ".jvc", "\xCA\xFE\xBA\xBE", 0, 4);
    magic("video/mpeg", "MPEG Movie", ".mpg", "\x00\x00\x01\xBA", 0, 4);
    magic("video/mpeg", "MPEG Movie", ".mpg", "\x00\x00\x01\xB3", 0, 4);
    recognise("image/x-pcx", "PCX Image", ".pcx", is_pcx);
    // Object files that begin with 0x4C 0x01 can pass this test, for example with 0x02 next and 8
    // in byte 16, so it has to stay behind their rule.
    recognise("image/x-targa", "Targa Image", ".tga", is_targa);
    magic("application/pgp", "PGP data", nullptr, "\x99\x00", 0, 2);
    magic("application/pgp", "PGP data", nullptr, "\x95\x01", 0, 2);
    magic("application/pgp", "PGP data", nullptr, "\x95\x00", 0, 2);
    magic("application/pgp", "PGP data", nullptr, "\xA6\x00", 0, 2);
    text("application/pgp", "PGP data", nullptr, "-----BEGIN PGP", 0);
    name(Y_FILE_MIME_TYPE, "Generic File", ".dat");
    // As with the text rule, this must directly follow the rule it picks up.
    sGenericRule = rules->back();
    sRules = rules;
}

}   // namespace

// Threads that arrive during the first build wait in call_once() until it is done, so the pointer
// is set when it is dereferenced.
const std::vector<TSniffer*>& sniffer_rules()
{
    std::call_once(sBuilt, build_rules);
    return *sRules;
}

// Some types have several rules: "video/quicktime" gives the "mdat" rule, not the "moov" one.
const TSniffer* rule_of_type(const char* type)
{
    if (type == nullptr)
        return nullptr;
    for (const TSniffer* rule : sniffer_rules())
        if (strcasecmp(rule->Type(), type) == 0)
            return rule;
    return nullptr;
}

// The data outranks the name: a PNG image called notes.txt gets image/png. *type is set on every
// path, even where the result is null.
const TSniffer* sniff(const char* path, const uint8* data, size_t length, MimeTable* table, std::string* type)
{
    const std::vector<TSniffer*>& rules = sniffer_rules();
    // Without data the last fallback is the generic type, as there is nothing to test for text.
    bool haveData = data != nullptr && length > 0;
    if (haveData) {
        for (const TSniffer* rule : rules) {
            if (rule->MatchesData(data, length)) {
                *type = rule->Type();
                return rule;
            }
        }
    }
    // The last dot counts: "a.tar.gz" is looked up as ".gz".
    const char* dot = path != nullptr ? std::strrchr(path, '.') : nullptr;
    if (dot != nullptr) {
        if (table != nullptr) {
            YMessage types;
            const char* first;
            // The table is asked without the dot, the rules below with it. If the table has
            // several types for the extension, the first is taken.
            if (table->TypesOfExtension(dot + 1, &types) == Y_OK && types.FindString("types", &first) == Y_OK) {
                *type = first;
                return rule_of_type(first);
            }
        }
        for (const TSniffer* rule : rules) {
            if (rule->MatchesExtension(dot)) {
                *type = rule->Type();
                return rule;
            }
        }
    }
    // An extension known to neither the table nor the rules ends here too.
    const TSniffer* rule = haveData && is_text(data, length) ? sTextRule : sGenericRule;
    *type = rule->Type();
    return rule;
}

}   // namespace registrar
