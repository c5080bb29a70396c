#pragma once
// The i386 instruction decoder and formatter of zqdisx86.
//
// DecodeInstruction turns the bytes at the current offset of a code section
// into one text line: the instruction's bytes in hexadecimal (column 0), then
// from column 24 the prefix words, the mnemonic padded to ten characters and
// the operands in Intel order. It knows the integer instruction set of the
// 80386 to the Pentium with the system and x87 instructions, 32-bit code with
// the operand-size and address-size prefixes. It is table-driven, allocates
// nothing and writes only into the caller's buffer.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zqdis {

// A relocated field shown by name: the symbol and what the field adds to it.
// The decoder prints "name", "name+0x20" or "name-0x4" as objdump does.
struct FieldName {
    std::string_view symbol;
    int64_t addend = 0;
};

// Gives the symbol name of a relocated operand field, if the field has one.
class NameLookup {
public:
    virtual ~NameLookup() = default;
    // fieldOffset: section offset of the field's first byte; value: the
    // field's value as the decoder read it.
    virtual bool FindName(uint32_t fieldOffset, uint32_t value, FieldName& name) const = 0;
};

// The bytes of one code section. Offsets first..end-1 may be taken; offset
// advances by every byte an instruction takes, also when decoding fails.
struct CodeSource {
    const uint8_t* bytes = nullptr;   // indexed by section offset
    uint32_t first = 0;
    uint32_t end = 0;
    uint32_t offset = 0;
    int32_t section = 0;              // counted from 1, for the name lookup
    const NameLookup* names = nullptr;

    bool AtEnd() const { return offset >= end; }
};

// Enough for the longest line the formatter makes.
constexpr size_t kLineCapacity = 160;

// Decodes one instruction at source.offset into line (kLineCapacity bytes,
// not NUL-terminated) and returns the line's length. On a decoding failure
// the bytes taken so far are shown and "??" ends the text.
size_t DecodeInstruction(CodeSource& source, char* line);

}  // namespace zqdis
