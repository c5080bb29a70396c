/*
 * Prints a COFF object as text: the numbered symbol names, then the code sections as decoded
 * instructions and the .data and .rsrc sections as hex dumps, with the symbols they define.
 * ObjectFile::Load checks and indexes everything first; the printing functions read the bytes
 * without range checks of their own, so they may run only after it succeeded. For code, CodeEnd
 * finds where the instructions stop, and the decoder asks SectionNames for the names of relocated
 * fields on the way there. Symbol names are views into the caller's bytes, which must stay
 * unchanged until the dump is done.
 */
#include "CoffDump.h"

#include "OutputBlock.h"
#include "X86Decoder.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zqdis {
namespace {

// Record sizes as they lie in the file. Relocations and symbols take 10 and 18 bytes, so most C++
// structs would be padded differently; fields are read by their byte offsets instead.
constexpr size_t kFileHeaderSize = 20;
constexpr size_t kSectionHeaderSize = 40;
constexpr size_t kRelocationSize = 10;
constexpr size_t kSymbolSize = 18;

// Little-endian and byte by byte, so it works at any alignment: 34 12 gives 0x1234.
uint16_t Read16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t Read32(const uint8_t* p)
{
    // The casts come before the shifts: a top byte of 0x80 or more would not fit a signed int when
    // shifted by 24.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Whether [offset, offset + length) lies inside a range of the given size.
bool Inside(uint64_t offset, uint64_t length, uint64_t size)
{
    // Subtracting cannot wrap once the first test has passed, where offset + length could. With
    // offset 90, length 20 and size 100, 20 is more than the 10 left, so the answer is false.
    return offset <= size && length <= size - offset;
}

struct Section {
    char name[9] = {};          // the 8-byte field, NUL-terminated
    uint32_t size = 0;
    uint32_t dataOffset = 0;
    uint32_t relocOffset = 0;
    uint16_t relocCount = 0;
    // Compares the beginning only, so ".text$mn" counts as ".text" too.
    bool Is(const char* prefix) const { return std::strncmp(name, prefix, std::strlen(prefix)) == 0; }
};

struct Symbol {
    std::string_view name;
    uint32_t value = 0;
    int16_t section = 0;        // counted from 1
    uint16_t type = 0;
    uint8_t storageClass = 0;
    // False for names that begin with '.' or contain '$': such symbols are not printed in the
    // lists but can still name a relocated field.
    bool listed = false;
};

// The tables of one object file over bytes it does not own. After a failed Load they may be half
// filled and must not be used.
class ObjectFile {
public:
    ObjectFile(const uint8_t* data, size_t size) : fData(data), fSize(size) {}
    bool Load(std::string& problem);

    const uint8_t* fData;
    size_t fSize;
    std::vector<Section> fSections;
    // Indexed by symbol record number; auxiliary records stay empty.
    std::vector<Symbol> fSymbols;
    // True where a record starts a symbol, so that a relocation pointing at an auxiliary record
    // can be told apart and refused.
    std::vector<bool> fPrimary;
    // Listed symbols by section number, in table order.
    std::unordered_map<uint32_t, std::vector<uint32_t>> fDefined;
    // (section number << 32 | value, record number), ascending, for the
    // section-symbol look-up.
    std::vector<std::pair<uint64_t, uint32_t>> fByValue;
    // Record numbers of the listed symbols in table order, which DumpObject numbers from 1.
    std::vector<uint32_t> fListed;
};

std::string SectionLabel(size_t index, const Section& s)
{
    return "section " + std::to_string(index + 1) + " (" + s.name + ")";
}

bool ObjectFile::Load(std::string& problem)
{
    if (fSize < kFileHeaderSize) {
        problem = "the file header is cut short";
        return false;
    }
    const uint16_t sectionCount = Read16(fData + 2);
    const uint32_t symbolOffset = Read32(fData + 8);
    const uint32_t symbolCount = Read32(fData + 12);
    const uint16_t optionalSize = Read16(fData + 16);
    // The section table follows the optional header, whose size the file header gives; with none
    // it starts at byte 20.
    const uint64_t tableOffset = kFileHeaderSize + uint64_t(optionalSize);
    if (!Inside(tableOffset, uint64_t(sectionCount) * kSectionHeaderSize, fSize)) {
        problem = "the section table lies beyond the end of the file";
        return false;
    }
    fSections.resize(sectionCount);
    for (size_t i = 0; i < sectionCount; i++) {
        const uint8_t* h = fData + tableOffset + i * kSectionHeaderSize;
        Section& s = fSections[i];
        // Copies 8 bytes into 9: the last one stays zero, so a name that fills the field, such as
        // ".exc$BBB", is still terminated.
        std::memcpy(s.name, h, 8);
        s.size = Read32(h + 16);
        s.dataOffset = Read32(h + 20);
        s.relocOffset = Read32(h + 24);
        s.relocCount = Read16(h + 32);
    }

    // Symbols and the string table that follows them.
    const uint8_t* strings = nullptr;
    uint64_t stringsSize = 0;
    if (symbolCount > 0) {
        // Checked before the tables are sized, so a wrong count cannot ask for more records than
        // the file has bytes for.
        if (!Inside(symbolOffset, uint64_t(symbolCount) * kSymbolSize, fSize)) {
            problem = "the symbol table lies beyond the end of the file";
            return false;
        }
        const uint64_t stringsOffset = symbolOffset + uint64_t(symbolCount) * kSymbolSize;
        // A file may end right after its symbols. The string table is then empty, and only names
        // kept in the record itself can be read.
        if (Inside(stringsOffset, 4, fSize)) {
            stringsSize = Read32(fData + stringsOffset);
            if (!Inside(stringsOffset, stringsSize, fSize)) {
                problem = "the string table runs past the end of the file";
                return false;
            }
            // Name offsets count from the table's size field, so the first string is at offset 4.
            strings = fData + stringsOffset;
        }
    }
    fSymbols.resize(symbolCount);
    fPrimary.assign(symbolCount, false);
    for (uint32_t i = 0; i < symbolCount;) {
        const uint8_t* r = fData + symbolOffset + uint64_t(i) * kSymbolSize;
        Symbol& sym = fSymbols[i];
        // Four zero bytes mark a long name: the next four hold its offset in the string table.
        // Otherwise the name itself fills up to 8 bytes.
        if (Read32(r) == 0) {
            const uint32_t at = Read32(r + 4);
            // The terminator must also lie inside the table, or the name would run on into
            // whatever follows it.
            const void* end = at < stringsSize ? std::memchr(strings + at, 0, stringsSize - at) : nullptr;
            if (!end) {
                problem = "symbol " + std::to_string(i) + ": its name lies outside the string table";
                return false;
            }
            sym.name = std::string_view(reinterpret_cast<const char*>(strings + at),
                static_cast<const uint8_t*>(end) - (strings + at));
        } else {
            // A short name of exactly 8 characters has no terminator.
            const void* end = std::memchr(r, 0, 8);
            sym.name = std::string_view(reinterpret_cast<const char*>(r),
                end ? static_cast<const uint8_t*>(end) - r : 8);
        }
        sym.value = Read32(r + 8);
        sym.section = int16_t(Read16(r + 12));
        sym.type = Read16(r + 14);
        sym.storageClass = r[16];
        sym.listed = !sym.name.starts_with('.') && sym.name.find('$') == std::string_view::npos;
        fPrimary[i] = true;
        if (sym.listed) {
            fListed.push_back(i);
            // Negative section numbers become large keys, -1 for example 65535; ordinary ones keep
            // the value AppendDefinedSymbols looks up.
            fDefined[uint16_t(sym.section)].push_back(i);
        }
        // Section 2 with value 0x10 gives the key 0x200000010, so symbols sort by section first
        // and by value within it.
        fByValue.emplace_back(uint64_t(uint16_t(sym.section)) << 32 | sym.value, i);
        // Steps over the auxiliary records: a symbol at record 5 with two of them is followed by
        // the one at record 8, and 6 and 7 stay non-primary.
        i += 1 + uint32_t(r[17]);
    }
    // Record numbers ascend within a key already: a stable sort by key keeps them so.
    std::stable_sort(fByValue.begin(), fByValue.end(),
        [](const auto& a, const auto& b) { return a.first < b.first; });

    // The bytes of every section that is shown, and the relocations of code.
    for (size_t i = 0; i < fSections.size(); i++) {
        const Section& s = fSections[i];
        const bool code = s.Is(".text");
        // .exc$BBB is not printed, but CodeEnd reads it, so its range is checked as well. Sections
        // skipped here are never read, and their offsets may be anything.
        if (!code && !s.Is(".data") && !s.Is(".rsrc") && std::strcmp(s.name, ".exc$BBB") != 0)
            continue;
        if (!Inside(s.dataOffset, s.size, fSize)) {
            problem = SectionLabel(i, s) + ": its data lies beyond the end of the file";
            return false;
        }
        if (code && !Inside(s.relocOffset, uint64_t(s.relocCount) * kRelocationSize, fSize)) {
            problem = SectionLabel(i, s) + ": its relocations lie beyond the end of the file";
            return false;
        }
    }
    return true;
}

// The names of relocated fields in one code section.
class SectionNames : public NameLookup {
public:
    SectionNames(const ObjectFile& object, const Section& section) : fObject(object)
    {
        // Load has checked this range for code sections only, so no other kind of section may be
        // passed in. The relocation type in the last two bytes is not read.
        const uint8_t* r = object.fData + section.relocOffset;
        fFields.reserve(section.relocCount);
        for (uint32_t i = 0; i < section.relocCount; i++, r += kRelocationSize)
            fFields.push_back({Read32(r), Read32(r + 4)});
        // The first relocation at an offset wins.
        std::stable_sort(fFields.begin(), fFields.end(),
            [](const Field& a, const Field& b) { return a.offset < b.offset; });
        // unique keeps the first of equal neighbours; the stable sort makes that the first one in
        // the file.
        fFields.erase(std::unique(fFields.begin(), fFields.end(),
                          [](const Field& a, const Field& b) { return a.offset == b.offset; }),
            fFields.end());
    }

    // The field's value is the addend: a field holding 0x20 against _g names
    // _g+0x20. A field against a ".data" section symbol names the data symbol
    // at that offset when there is one, else the section with the offset.
    bool FindName(uint32_t fieldOffset, uint32_t value, FieldName& name) const override
    {
        const Field* field = Find(fieldOffset);
        if (!field)
            return false;
        const uint32_t index = field->symbol;
        if (index >= fObject.fSymbols.size() || !fObject.fPrimary[index])
            return false;
        const Symbol& sym = fObject.fSymbols[index];
        name.symbol = sym.name;
        // Signed, so a field holding 0xFFFFFFFC gives the addend -4.
        name.addend = int32_t(value);
        if (!sym.name.starts_with(".data"))
            return true;
        // A section symbol: the first later symbol of that section whose value
        // is the field's value names the datum.
        const std::pair<uint64_t, uint32_t> key(uint64_t(uint16_t(sym.section)) << 32 | value, index);
        const auto later = std::upper_bound(fObject.fByValue.begin(), fObject.fByValue.end(), key);
        if (later != fObject.fByValue.end() && later->first == key.first) {
            name.symbol = fObject.fSymbols[later->second].name;
            name.addend = 0;
        }
        return true;
    }

private:
    struct Field {
        uint32_t offset;
        uint32_t symbol;
    };

    // The decoder asks for fields in ascending order while it walks the
    // section, so the search starts where the last one ended.
    const Field* Find(uint32_t offset) const
    {
        const size_t count = fFields.size();
        size_t at = fNext;
        // The last position is of use only if the field before it lies below the offset asked for.
        // After a step backwards the whole list is searched again.
        if (at > count || (at > 0 && fFields[at - 1].offset >= offset)) {
            at = size_t(std::lower_bound(fFields.begin(), fFields.end(), offset,
                            [](const Field& f, uint32_t o) { return f.offset < o; })
                - fFields.begin());
        } else {
            for (int step = 0; at < count && fFields[at].offset < offset; step++, at++) {
                // Near fields are found by stepping; after eight steps a binary search over the
                // rest takes over, so a long jump stays cheap.
                if (step == 8) {
                    at = size_t(std::lower_bound(fFields.begin() + ptrdiff_t(at), fFields.end(), offset,
                                    [](const Field& f, uint32_t o) { return f.offset < o; })
                        - fFields.begin());
                    break;
                }
            }
        }
        // The first field at or after the offset, even when there is no match. Asking for the same
        // offset again therefore works. As a const call changes this, one object must not serve
        // two threads at once.
        fNext = at;
        return at < count && fFields[at].offset == offset ? &fFields[at] : nullptr;
    }

    const ObjectFile& fObject;
    std::vector<Field> fFields;   // by offset, one per offset
    mutable size_t fNext = 0;     // where the next search starts
};

constexpr char kHex[] = "0123456789ABCDEF";

// v in digits upper-case hexadecimal digits, zero-filled ("%0*X").
char* PutHex(char* at, uint32_t v, int digits)
{
    // Filled from the right; higher digits that do not fit are dropped, so 0x1234 in 2 digits
    // gives "34". No terminator is written.
    for (int i = digits - 1; i >= 0; i--, v >>= 4)
        at[i] = kHex[v & 15];
    return at + digits;
}

void AppendHex8(OutputBlock& out, uint32_t v)
{
    char b[8];
    PutHex(b, v, 8);
    out.Append(b, 8);
}

void AppendSeparator(OutputBlock& out)
{
    static const std::string line = std::string(80, '=') + "\n";
    out.Append(line);
}

bool Printable(uint8_t c)
{
    return c >= 0x20 && c < 0x7F;
}

// 16 bytes a line, each as "XX ", then four blanks and the characters.
void AppendHexDump(OutputBlock& out, const uint8_t* bytes, uint32_t length, uint32_t start)
{
    // The longest line takes 79 characters: a newline, 10 for the offset, 48 for the bytes, 4
    // blanks and 16 characters.
    char line[96];
    for (uint32_t at = 0; at < length; at += 16) {
        size_t n = 0;
        // The newline goes before every line but the first, and one more follows the loop, so an
        // empty range gives a single newline.
        if (at > 0)
            line[n++] = '\n';
        uint32_t v = start + at;
        for (int i = 7; i >= 0; i--, v >>= 4)
            line[n + i] = kHex[v & 15];
        n += 8;
        line[n++] = ':';
        line[n++] = ' ';
        const uint32_t count = length - at < 16 ? length - at : 16;
        for (uint32_t i = 0; i < count; i++) {
            line[n++] = kHex[bytes[at + i] >> 4];
            line[n++] = kHex[bytes[at + i] & 15];
            line[n++] = ' ';
        }
        // Three blanks stand in for each missing byte to keep the character column in place: a
        // last line of 5 bytes gets 11 * 3 + 4 = 37.
        for (uint32_t i = 0; i < (16 - count) * 3 + 4; i++)
            line[n++] = ' ';
        for (uint32_t i = 0; i < count; i++)
            line[n++] = Printable(bytes[at + i]) ? char(bytes[at + i]) : '.';
        out.Append(line, n);
    }
    out.Append('\n');
}

void AppendSectionHeader(OutputBlock& out, const Section& s)
{
    out.Append("SECTION SIZE = ");
    AppendHex8(out, s.size);
    out.Append("; NAME = ");
    out.Append(s.name);
    out.Append('\n');
}

void AppendDefinedSymbols(OutputBlock& out, const ObjectFile& object, size_t sectionIndex)
{
    // Sections count from 1 in symbols but from 0 in fSections.
    const auto defined = object.fDefined.find(uint32_t(sectionIndex + 1));
    if (defined == object.fDefined.end())
        return;
    out.Append("DEFINED SYMBOLS:\n\n");
    // "offset = %08X; type = %04hX; class = %04hX; name = "
    char buffer[64];
    for (uint32_t index : defined->second) {
        const Symbol& sym = object.fSymbols[index];
        char* p = buffer;
        auto put = [&p](std::string_view text) {
            std::memcpy(p, text.data(), text.size());
            p += text.size();
        };
        put("offset = ");
        p = PutHex(p, sym.value, 8);
        put("; type = ");
        p = PutHex(p, sym.type, 4);
        put("; class = ");
        p = PutHex(p, sym.storageClass, 4);
        put("; name = ");
        // The fixed part is always 53 characters and fits the buffer. The name can have any length
        // and is appended on its own.
        out.Append(buffer, size_t(p - buffer));
        out.Append(sym.name);
        out.Append('\n');
    }
}

// Where the code of a .text section ends: its size, unless a .exc$BBB section
// follows it before the next code section.
uint32_t CodeEnd(const ObjectFile& object, size_t index)
{
    const Section& text = object.fSections[index];
    const uint32_t size = text.size;
    for (size_t i = index + 1; i < object.fSections.size(); i++) {
        const Section& s = object.fSections[i];
        // An .exc$BBB section belongs to the nearest code section before it, so the search stops
        // at the next one.
        if (s.Is(".text"))
            break;
        if (std::strcmp(s.name, ".exc$BBB") != 0)
            continue;
        if (s.size < 8)
            return size;   // no table pointer in it
        const uint8_t* code = object.fData + text.dataOffset;
        // The second word of the section is an offset x into the code. If the byte there is odd,
        // the code ends at x; otherwise the 32-bit value after that byte is the end. With x =
        // 0x100 and the bytes 00 20 01 00 00 there, the code ends at 0x120.
        const uint32_t x = Read32(object.fData + s.dataOffset + 4);
        uint32_t end;
        if (x >= size) {
            end = x;   // beyond the code: clamped below
        } else if (code[x] != 0 && (code[x] & 1)) {
            end = x;
        } else if (uint64_t(x) + 1 == size || uint64_t(x) + 5 > size) {
            end = x;   // no room for the stored end after the marker byte
        } else {
            end = Read32(code + x + 1);
        }
        // An end past the section is pulled back to its last byte: size 0x40 gives 0x3F, and that
        // one byte goes to the exception table. An end equal to the size is kept and gives no
        // table.
        if (end > size)
            end = size > 0 ? size - 1 : 0;
        return end;
    }
    return size;
}

void AppendCode(OutputBlock& out, const ObjectFile& object, size_t index)
{
    const Section& s = object.fSections[index];
    AppendSectionHeader(out, s);
    const uint32_t end = CodeEnd(object, index);
    SectionNames names(object, s);
    CodeSource source;
    source.bytes = object.fData + s.dataOffset;
    source.first = 0;
    source.end = end;
    source.offset = 0;
    source.section = int32_t(index + 1);
    source.names = &names;
    // Eleven characters come before the instruction: the newline, 8 digits, the colon and a blank.
    // Only the digits and the instruction change from line to line.
    char line[12 + kLineCapacity];
    line[0] = '\n';
    line[9] = ':';
    line[10] = ' ';
    // Nothing in this loop moves source.offset: it relies on DecodeInstruction to advance it past
    // each instruction.
    while (source.offset < end) {
        uint32_t v = source.offset;
        for (int i = 8; i >= 1; i--, v >>= 4)
            line[i] = kHex[v & 15];
        const size_t n = DecodeInstruction(source, line + 11);
        out.Append(line, 11 + n);
    }
    out.Append("\n\n");
    if (end != s.size) {
        out.Append("\nEXCEPTION TABLE:\n\n");
        // The offsets go on from the code: with an end of 0x120 the first line begins with
        // 00000120.
        AppendHexDump(out, object.fData + s.dataOffset + end, s.size - end, end);
        out.Append("\n\n");
    }
    AppendDefinedSymbols(out, object, index);
    AppendSeparator(out);
}

// Shows the bytes as stored in the file, with offsets from the start of the section; its
// relocations are neither applied nor listed.
void AppendData(OutputBlock& out, const ObjectFile& object, size_t index)
{
    const Section& s = object.fSections[index];
    AppendSectionHeader(out, s);
    out.Append('\n');
    AppendHexDump(out, object.fData + s.dataOffset, s.size, 0);
    out.Append('\n');
    AppendDefinedSymbols(out, object, index);
    AppendSeparator(out);
}

}  // namespace

bool DumpObject(const uint8_t* data, size_t size, OutputBlock& out, std::string& problem)
{
    ObjectFile object(data, size);
    // On failure nothing has been added to out yet, and problem says why.
    if (!object.Load(problem))
        return false;

    out.Append("SYMBOL NAMES:\n\n");
    // "\t%4ld: "
    char buffer[32];
    long count = 0;
    for (uint32_t index : object.fListed) {
        char digits[20];
        int d = 0;
        // Digits come out lowest first and are turned round below. The count is padded to 4
        // places, so 7 gives three blanks and a 7, while 12345 is printed in full.
        for (unsigned long v = static_cast<unsigned long>(++count); v || d == 0; v /= 10)
            digits[d++] = char('0' + v % 10);
        size_t n = 0;
        buffer[n++] = '\t';
        for (int i = d; i < 4; i++)
            buffer[n++] = ' ';
        while (d > 0)
            buffer[n++] = digits[--d];
        buffer[n++] = ':';
        buffer[n++] = ' ';
        out.Append(buffer, n);
        out.Append(object.fSymbols[index].name);
        out.Append('\n');
    }
    AppendSeparator(out);

    for (size_t i = 0; i < object.fSections.size(); i++) {
        const Section& s = object.fSections[i];
        if (s.Is(".text"))
            AppendCode(out, object, i);
        else if (s.Is(".data") || s.Is(".rsrc"))
            AppendData(out, object, i);
    }
    return true;
}

}  // namespace zqdis
