// attrtool: lists, shows and edits a file's attributes and resources.
//
//   attrtool list FILE
//   attrtool read FILE NAME [--raw]
//   attrtool write FILE NAME TYPE (VALUE | --hex HEX | --file PATH)
//   attrtool remove FILE NAME
//   attrtool res list FILE
//   attrtool res read FILE TYPE ID [--raw]
//   attrtool res add FILE TYPE ID [--name NAME] (VALUE | --hex HEX | --file PATH
//                                                | --strings FIELD TEXT...)
//   attrtool res remove FILE TYPE ID
//
// TYPE is a four-character code (LONG, CSTR, 'ZQPr') or a number (0x...).
// Numeric types take a number as VALUE, CSTR and MIMS a string (stored with
// its NUL), others the VALUE's bytes. --strings stores a flattened message
// whose field FIELD holds the texts (an application's supported types). Values are shown as text for string
// types, as numbers for numeric ones, else as a hex dump.

#include "File.h"
#include "Node.h"
#include "Resources.h"
#include "ground/SystemRoot.h"
#include "YMessage.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The usage text: on standard output when asked for (--help), else on
// standard error for a command line that is wrong.
int usage(FILE* out = stderr)
{
    fprintf(out,
        "usage: attrtool list FILE\n"
        "       attrtool read FILE NAME [--raw]\n"
        "       attrtool write FILE NAME TYPE (VALUE | --hex HEX | --file PATH)\n"
        "       attrtool remove FILE NAME\n"
        "       attrtool res list FILE\n"
        "       attrtool res read FILE TYPE ID [--raw]\n"
        "       attrtool res add FILE TYPE ID [--name NAME] (VALUE | --hex HEX | --file PATH\n"
        "                                                   | --strings FIELD TEXT...)\n"
        "       attrtool res remove FILE TYPE ID\n");
    // 2 marks a wrong command line, which keeps it apart from the 1 that fail() answers for an
    // operation that went wrong.
    return out == stdout ? 0 : 2;
}

int fail(const char* what, status_t status)
{
    fprintf(stderr, "attrtool: %s: %s\n", what, status_string(status));
    return 1;
}

// Reads a type as four characters, bare or in single quotes, or as a number. False leaves *type
// untouched.
bool parse_type(const char* text, type_code* type)
{
    size_t n = strlen(text);
    if (n == 6 && text[0] == '\'' && text[5] == '\'') {
        text++;
        n = 4;
    }
    // The first character becomes the highest byte: LONG gives 0x4C4F4E47. Four characters that
    // start with 0x are a number instead, so 0x1F is 31, while 1234 is taken as a code. The casts
    // through uint8 keep a character above 0x7F from spreading its sign over the other bytes.
    if (n == 4 && !(text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))) {
        *type = ((uint32)(uint8)text[0] << 24) | ((uint32)(uint8)text[1] << 16)
            | ((uint32)(uint8)text[2] << 8) | (uint32)(uint8)text[3];
        return true;
    }
    char* end = nullptr;
    errno = 0;
    unsigned long long v = strtoull(text, &end, 0);
    // Base 0 takes decimal, 0x and octal. Empty text needs its own test because end then already
    // points at the terminator. A word such as TOOLONG fails because end stays at its first
    // letter, and -1 fails because strtoull wraps it to a value beyond 32 bits.
    if (*text == '\0' || *end != '\0' || errno != 0 || v > 0xFFFFFFFFull)
        return false;
    *type = (type_code)v;
    return true;
}

// The reverse of parse_type: 0x4C4F4E47 becomes 'LONG', quotes included, and 1 becomes 0x00000001,
// since not all of its bytes are printable.
std::string type_text(type_code type)
{
    char c[4] = {(char)(type >> 24), (char)(type >> 16), (char)(type >> 8), (char)type};
    bool printable = true;
    for (char ch : c)
        printable = printable && ch >= 0x20 && ch < 0x7f;
    char buf[16];
    if (printable)
        snprintf(buf, sizeof(buf), "'%c%c%c%c'", c[0], c[1], c[2], c[3]);
    else
        snprintf(buf, sizeof(buf), "0x%08x", type);
    return buf;
}

bool parse_hex(const char* text, std::string* out)
{
    out->clear();
    // Holds the first digit of a byte until the second arrives; -1 means that none is waiting.
    int high = -1;
    for (const char* p = text; *p != '\0'; p++) {
        // Separators are skipped wherever they stand, even between the two digits of one byte.
        if (*p == ' ' || *p == ':')
            continue;
        int v;
        if (*p >= '0' && *p <= '9') v = *p - '0';
        else if (*p >= 'a' && *p <= 'f') v = *p - 'a' + 10;
        else if (*p >= 'A' && *p <= 'F') v = *p - 'A' + 10;
        else return false;
        if (high < 0) {
            high = v;
        } else {
            out->push_back((char)(high << 4 | v));
            high = -1;
        }
    }
    // An odd number of digits is refused: 123 stores 0x12 and leaves the 3 waiting. On false, out
    // may hold the bytes read so far. Text without digits gives an empty value and true.
    return high < 0;
}

// The path is mapped into the system root first, so --file names a file as programs inside that
// root see it.
bool read_whole(const char* path, std::string* out)
{
    std::string host;
    if (map_path_in_root(path, LeafLink::Followed, &host) != Y_OK)
        return false;
    std::ifstream in(host, std::ios::binary);
    if (!in)
        return false;
    std::stringstream ss;
    // An empty file sets the fail bit of ss, but str() is still empty, so the result is an empty
    // value and true.
    ss << in.rdbuf();
    *out = ss.str();
    return true;
}

// Gives the bytes in the machine's own order. print_value puts them together lowest byte first, so
// the two match on a little-endian machine.
template<typename T>
std::string bytes_of(T v)
{
    return std::string((const char*)&v, sizeof(v));
}

// The bytes to store for a value given on the command line.
bool encode_value(type_code type, int argc, char** argv, int at, std::string* out)
{
    // at is the index of the first word of the value, which differs between write and res add.
    if (at >= argc)
        return false;
    // The options are looked at before the type, so what they give is stored as it is, with no
    // conversion or closing NUL added for the type.
    if (strcmp(argv[at], "--hex") == 0)
        return at + 1 < argc && parse_hex(argv[at + 1], out);
    if (strcmp(argv[at], "--file") == 0)
        return at + 1 < argc && read_whole(argv[at + 1], out);
    if (strcmp(argv[at], "--strings") == 0) {
        if (at + 1 >= argc)
            return false;
        YMessage message;
        // Every remaining word is added to the same field, in order. With no words left, the
        // message is stored without that field.
        for (int i = at + 2; i < argc; i++)
            message.AddString(argv[at + 1], argv[i]);
        ssize_t size = message.FlattenedSize();
        if (size < 0)
            return false;
        // Flatten fills a buffer of the caller's, so it must have the full flattened size
        // beforehand.
        out->resize((size_t)size);
        return message.Flatten(out->data(), size) == Y_OK;
    }
    const char* text = argv[at];
    char* end = nullptr;
    // strtoll and strtod report a number out of range through errno and never clear it, so an old
    // error would spoil the check.
    errno = 0;
    switch (type) {
    case Y_INT8_TYPE: case Y_UINT8_TYPE: case Y_BOOL_TYPE: case Y_CHAR_TYPE:
    case Y_INT16_TYPE: case Y_UINT16_TYPE: case Y_INT32_TYPE: case Y_UINT32_TYPE:
    case Y_INT64_TYPE: case Y_UINT64_TYPE: case Y_TIME_TYPE: case Y_OFF_T_TYPE:
    case Y_SIZE_T_TYPE: case Y_SSIZE_T_TYPE: {
        long long v = strtoll(text, &end, 0);
        if (*text == '\0' || *end != '\0' || errno != 0)
            return false;
        // Signed and unsigned types share a branch because their bytes are the same: -42 as a
        // 32-bit type is 0xFFFFFFD6, stored as D6 FF FF FF on a little-endian machine.
        if (type == Y_INT8_TYPE || type == Y_UINT8_TYPE || type == Y_BOOL_TYPE || type == Y_CHAR_TYPE)
            *out = bytes_of((uint8)v);
        else if (type == Y_INT16_TYPE || type == Y_UINT16_TYPE)
            *out = bytes_of((uint16)v);
        else if (type == Y_INT32_TYPE || type == Y_UINT32_TYPE || type == Y_TIME_TYPE)
            *out = bytes_of((uint32)v);
        else
            *out = bytes_of((uint64)v);
        return true;
    }
    case Y_FLOAT_TYPE: case Y_DOUBLE_TYPE: {
        double d = strtod(text, &end);
        if (*text == '\0' || *end != '\0' || errno != 0)
            return false;
        *out = type == Y_FLOAT_TYPE ? bytes_of((float)d) : bytes_of(d);
        return true;
    }
    case Y_STRING_TYPE: case Y_MIME_STRING_TYPE:
        *out = std::string(text) + std::string(1, '\0');
        return true;
    default:
        *out = text;
        return true;
    }
}

// Shows a value by its type, or with raw writes just its bytes, with no newline after them.
void print_value(type_code type, const std::string& v, bool raw)
{
    if (raw) {
        fwrite(v.data(), 1, v.size(), stdout);
        return;
    }
    // Puts the first n bytes together, lowest first: D6 FF FF FF gives 0xFFFFFFD6, which the cast
    // to int32 shows as -42. v must have at least n bytes, so the cases below check the size
    // before calling it.
    auto le = [&](size_t n) {
        uint64 x = 0;
        for (size_t i = 0; i < n; i++)
            x |= (uint64)(uint8)v[i] << (8 * i);
        return x;
    };
    switch (type) {
    // Here and in the other numeric cases, a value whose size does not fit its type leaves the
    // switch and is shown as a hex dump.
    case Y_INT8_TYPE: if (v.size() == 1) { printf("%d\n", (int8)v[0]); return; } break;
    case Y_UINT8_TYPE: case Y_BOOL_TYPE: case Y_CHAR_TYPE:
        if (v.size() == 1) { printf("%u\n", (uint8)v[0]); return; } break;
    case Y_INT16_TYPE: if (v.size() == 2) { printf("%d\n", (int16)le(2)); return; } break;
    case Y_UINT16_TYPE: if (v.size() == 2) { printf("%u\n", (uint16)le(2)); return; } break;
    case Y_INT32_TYPE: case Y_TIME_TYPE:
        if (v.size() == 4) { printf("%d\n", (int32)le(4)); return; } break;
    case Y_UINT32_TYPE: if (v.size() == 4) { printf("%u\n", (uint32)le(4)); return; } break;
    case Y_INT64_TYPE: case Y_OFF_T_TYPE: case Y_SSIZE_T_TYPE:
        if (v.size() == 8) { printf("%" PRId64 "\n", (int64)le(8)); return; } break;
    case Y_UINT64_TYPE: case Y_SIZE_T_TYPE:
        if (v.size() == 8) { printf("%" PRIu64 "\n", le(8)); return; } break;
    case Y_FLOAT_TYPE: if (v.size() == 4) { float f; memcpy(&f, v.data(), 4); printf("%g\n", f); return; } break;
    case Y_DOUBLE_TYPE: if (v.size() == 8) { double d; memcpy(&d, v.data(), 8); printf("%g\n", d); return; } break;
    case Y_STRING_TYPE: case Y_MIME_STRING_TYPE: case Y_ASCII_TYPE: {
        // Stops at the first NUL or at the end of the value, so text stored without a NUL is not
        // read past its end. Bytes after a NUL are not shown.
        size_t n = strnlen(v.data(), v.size());
        printf("%.*s\n", (int)n, v.data());
        return;
    }
    default: break;
    }
    // Prints 16 bytes a row, and nothing for an empty value. A short last row is filled with three
    // blanks for each missing byte, so its text column lines up with the rows above.
    for (size_t i = 0; i < v.size(); i += 16) {
        printf("%08zx ", i);
        for (size_t j = 0; j < 16; j++) {
            if (i + j < v.size())
                printf(" %02x", (uint8)v[i + j]);
            else
                printf("   ");
        }
        printf("  |");
        for (size_t j = 0; j < 16 && i + j < v.size(); j++) {
            char c = v[i + j];
            putchar(c >= 0x20 && c < 0x7f ? c : '.');
        }
        printf("|\n");
    }
}

// Handles the attribute commands; main has made sure that argv[1] and argv[2] exist. The node is
// opened before the command is looked at, so a file that cannot be opened is reported first, even
// for an unknown command.
int attr_command(int argc, char** argv)
{
    const char* cmd = argv[1];
    const char* path = argv[2];
    YNode node(path);
    if (node.InitCheck() != Y_OK)
        return fail(path, node.InitCheck());
    if (strcmp(cmd, "list") == 0 && argc == 3) {
        char name[Y_ATTR_NAME_LENGTH];
        status_t status;
        while ((status = node.GetNextAttrName(name)) == Y_OK) {
            attr_info info;
            // An attribute whose details cannot be read is left out and the listing goes on.
            if (node.GetAttrInfo(name, &info) == Y_OK)
                printf("%s\t%s\t%lld\n", type_text(info.type).c_str(), name, (long long)info.size);
        }
        // The end of the list, or why there is none.
        if (status != Y_ENTRY_NOT_FOUND)
            return fail(path, status);
        return 0;
    }
    if (strcmp(cmd, "read") == 0 && (argc == 4 || (argc == 5 && strcmp(argv[4], "--raw") == 0))) {
        attr_info info;
        status_t status = node.GetAttrInfo(argv[3], &info);
        if (status != Y_OK)
            return fail(argv[3], status);
        std::string v((size_t)info.size, '\0');
        ssize_t n = node.ReadAttr(argv[3], info.type, 0, v.data(), v.size());
        if (n < 0)
            return fail(argv[3], (status_t)n);
        // Cuts the buffer to the bytes really read, so that no zero filling is printed as part of
        // the value.
        v.resize((size_t)n);
        print_value(info.type, v, argc == 5);
        return 0;
    }
    if (strcmp(cmd, "write") == 0 && argc >= 6) {
        type_code type;
        std::string value;
        if (!parse_type(argv[4], &type))
            return fail(argv[4], Y_BAD_TYPE);
        // The type and value are worked out before the node is changed, so a mistake in either
        // leaves the old attribute as it was.
        if (!encode_value(type, argc, argv, 5, &value))
            return fail("value", Y_BAD_VALUE);
        // Replace the value whole: a shorter one must not keep the old tail.
        attr_info info;
        // Only a longer old value has to go first: putting a/b (4 bytes with its NUL) over
        // text/plain (11 bytes) removes it, while an equal or shorter one is simply written over.
        if (node.GetAttrInfo(argv[3], &info) == Y_OK && info.size > (off_t)value.size())
            node.RemoveAttr(argv[3]);
        ssize_t n = node.WriteAttr(argv[3], type, 0, value.data(), value.size());
        return n < 0 ? fail(argv[3], (status_t)n) : 0;
    }
    if (strcmp(cmd, "remove") == 0 && argc == 4) {
        status_t status = node.RemoveAttr(argv[3]);
        return status != Y_OK ? fail(argv[3], status) : 0;
    }
    return usage();
}

// Handles the commands after "res", whose words stand one place further on than those of
// attr_command.
int res_command(int argc, char** argv)
{
    if (argc < 4)
        return usage();
    const char* cmd = argv[2];
    const char* path = argv[3];
    bool writing = strcmp(cmd, "add") == 0 || strcmp(cmd, "remove") == 0;
    // Only add and remove open the file for writing. With Y_CREATE_FILE, add can start a resource
    // file that does not exist yet, while list and read do not create one.
    YFile file(path, writing ? (Y_READ_WRITE | Y_CREATE_FILE) : Y_READ_ONLY);
    if (file.InitCheck() != Y_OK)
        return fail(path, file.InitCheck());
    YResources res(&file);
    if (res.InitCheck() != Y_OK)
        return fail(path, res.InitCheck());
    if (strcmp(cmd, "list") == 0 && argc == 4) {
        type_code type;
        int32 id;
        const char* name;
        size_t size;
        // GetResourceInfo answers false for the first index past the last resource, which ends the
        // loop.
        for (int32 i = 0; res.GetResourceInfo(i, &type, &id, &name, &size); i++)
            printf("%s\t%d\t%zu\t%s\n", type_text(type).c_str(), id, size, name);
        return 0;
    }
    // list is dealt with above because it has no TYPE and ID; what follows reads argv[4] and
    // argv[5].
    if (argc < 6)
        return usage();
    type_code type;
    if (!parse_type(argv[4], &type))
        return fail(argv[4], Y_BAD_TYPE);
    char* end = nullptr;
    errno = 0;
    long id = strtol(argv[5], &end, 0);
    // long can be wider than the 32 bits of a resource ID, so the range is checked before the
    // casts below. Negative IDs are accepted.
    if (*end != '\0' || errno != 0 || id < INT32_MIN || id > INT32_MAX)
        return fail(argv[5], Y_BAD_VALUE);
    if (strcmp(cmd, "read") == 0 && (argc == 6 || (argc == 7 && strcmp(argv[6], "--raw") == 0))) {
        size_t size;
        const void* data = res.LoadResource(type, (int32)id, &size);
        if (data == nullptr)
            return fail("resource", Y_ENTRY_NOT_FOUND);
        print_value(type, std::string((const char*)data, size), argc == 7);
        return 0;
    }
    if (strcmp(cmd, "add") == 0 && argc >= 7) {
        int at = 6;
        const char* name = nullptr;
        if (strcmp(argv[at], "--name") == 0) {
            // --name needs a name and at least one word of value after it. With --name at 6 the
            // value starts at 8, so argc must be 9 or more.
            if (at + 2 >= argc)
                return usage();
            name = argv[at + 1];
            at += 2;
        }
        std::string value;
        if (!encode_value(type, argc, argv, at, &value))
            return fail("value", Y_BAD_VALUE);
        status_t status = res.AddResource(type, (int32)id, value.data(), value.size(), name);
        // Sync runs only after a successful change, and its own failure becomes the command's
        // result. remove below does the same.
        if (status == Y_OK)
            status = res.Sync();
        return status != Y_OK ? fail(path, status) : 0;
    }
    if (strcmp(cmd, "remove") == 0 && argc == 6) {
        status_t status = res.RemoveResource(type, (int32)id);
        if (status == Y_OK)
            status = res.Sync();
        return status != Y_OK ? fail(path, status) : 0;
    }
    return usage();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && strcmp(argv[1], "--help") == 0)
        return usage(stdout);
    if (argc < 3)
        return usage();
    // "res" is tested first because attr_command would take it for a command and the next word for
    // a file.
    if (strcmp(argv[1], "res") == 0)
        return res_command(argc, argv);
    return attr_command(argc, argv);
}
