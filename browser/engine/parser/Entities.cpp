// Entity references, colours and numbers in attribute values.

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/Debug.h"
#include "parser/Parser.h"

namespace {

// Windows-1252 codes 128-255 as Mac OS Roman codes, for pages in Mac Roman.
const uint8_t kMacRoman[128] = {32, 32, 226, 196, 227, 201, 160, 224, 246, 228, 84, 220, 206, 32, 32, 32, 32, 212,
    213, 210, 211, 225, 208, 209, 247, 170, 115, 221, 207, 32, 32, 217, 32, 193, 162, 163, 219, 180, 124, 164, 172,
    169, 187, 199, 194, 208, 168, 248, 161, 177, 50, 51, 171, 181, 166, 225, 252, 49, 188, 200, 113, 104, 116, 192,
    203, 231, 229, 204, 128, 129, 174, 130, 233, 131, 230, 232, 237, 234, 235, 236, 221, 132, 241, 238, 239, 205, 133,
    120, 175, 244, 242, 243, 134, 89, 222, 167, 136, 135, 137, 139, 138, 140, 190, 141, 143, 142, 144, 145, 147, 146,
    148, 149, 221, 150, 152, 151, 153, 155, 154, 214, 191, 157, 156, 158, 159, 121, 223, 216};

// One named reference and its character code, held before any mapping to the page's encoding.
struct Entity {
    const char* name;
    uint8_t code;
};

// Searched before the Latin names. "copy" and "reg" also appear there with the same codes, so
// either table gives the same answer.
const Entity kFirstEntities[] = {{"quot", 34}, {"amp", 38}, {"lt", 60}, {"gt", 62}, {"copy", 169}, {"reg", 174}};

// ISO 8859-1 names for the codes 160-255, in code order.
const char* const kLatinEntities[96] = {"nbsp", "iexcl", "cent", "pound", "curren", "yen", "brkbar", "sect", "uml",
    "copy", "ordf", "laquo", "not", "shy", "reg", "hibar", "deg", "plusmn", "sup2", "sup3", "acute", "micro", "para",
    "middot", "cedil", "sup1", "ordm", "raquo", "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc",
    "Atilde", "Auml", "Aring", "AElig", "Ccedil", "Egrave", "Eacute", "Ecirc", "Euml", "Igrave", "Iacute", "Icirc",
    "Iuml", "ETH", "Ntilde", "Ograve", "Oacute", "Ocirc", "Otilde", "Ouml", "times", "Oslash", "Ugrave", "Uacute",
    "Ucirc", "Uuml", "Yacute", "THORN", "szlig", "agrave", "aacute", "acirc", "atilde", "auml", "aring", "aelig",
    "ccedil", "egrave", "eacute", "ecirc", "euml", "igrave", "iacute", "icirc", "iuml", "eth", "ntilde", "ograve",
    "oacute", "ocirc", "otilde", "ouml", "divide", "oslash", "ugrave", "uacute", "ucirc", "uuml", "yacute", "thorn",
    "yuml"};

// Codes below 128 are the same in both encodings and pass through. The table has 128 entries, so
// code must not exceed 255; both callers ensure this, one with a uint8_t and the other with a
// mask.
int32_t MapCode(int32_t code, int32_t encoding)
{
    if (encoding == kEncodingMacRoman && code >= 128)
        return kMacRoman[code - 128];
    return code;
}

// 0 undecided, -1 failure, else the code.
int32_t Decide(const char* name, const char* text, size_t length, uint8_t code, int32_t encoding)
{
    // Compares only as many characters as have been read, so a text that merely begins the name
    // also matches. "am" matches "amp" and gives 0, "amp" gives 38, and "amx" gives -2. The
    // comparison is case-sensitive, which keeps "eth" and "ETH" apart.
    if (strncmp(name, text, length) != 0)
        return -2; // not this name
    return strlen(name) == length ? MapCode(code, encoding) : 0;
}

// A colour name in lower case with its value as 0xRRGGBB.
struct ColorName {
    const char* name;
    int32_t rgb;
};

// Scanned from front to back, so the order is free, but names must be lower case because
// ParseColor lowers its input before comparing.
const ColorName kColors[] = {{"aliceblue", 0xF0F8FF}, {"antiquewhite", 0xFAEBD7}, {"aqua", 0x00FFFF},
    {"aquamarine", 0x7FFFD4}, {"azure", 0xF0FFFF}, {"beige", 0xF5F5DC}, {"bisque", 0xFFE4C4}, {"black", 0x000000},
    {"blanchedalmond", 0xFFEBCD}, {"blue", 0x0000FF}, {"blueviolet", 0x8A2BE2}, {"brown", 0xA52A2A},
    {"burlywood", 0xDEB887}, {"cadetblue", 0x5F9EA0}, {"chartreuse", 0x7FFF00}, {"chocolate", 0xD2691E},
    {"coral", 0xFF7F50}, {"cornflowerblue", 0x6495ED}, {"cornsilk", 0xFFF8DC}, {"crimson", 0xDC143C},
    {"cyan", 0x00FFFF}, {"darkblue", 0x00008B}, {"darkcyan", 0x008B8B}, {"darkgoldenrod", 0xB8860B},
    {"darkgray", 0xA9A9A9}, {"darkgreen", 0x006400}, {"darkgrey", 0xA9A9A9}, {"darkkhaki", 0xBDB76B},
    {"darkmagenta", 0x8B008B}, {"darkolivegreen", 0x556B2F}, {"darkorange", 0xFF8C00}, {"darkorchid", 0x9932CC},
    {"darkred", 0x8B0000}, {"darksalmon", 0xE9967A}, {"darkseagreen", 0x8FBC8F}, {"darkslateblue", 0x483D8B},
    {"darkslategray", 0x2F4F4F}, {"darkslategrey", 0x2F4F4F}, {"darkturquoise", 0x00CED1},
    {"darkviolet", 0x9400D3}, {"deeppink", 0xFF1493}, {"deepskyblue", 0x00BFFF}, {"dimgray", 0x696969},
    {"dimgrey", 0x696969}, {"dodgerblue", 0x1E90FF}, {"firebrick", 0xB22222}, {"floralwhite", 0xFFFAF0},
    {"forestgreen", 0x228B22}, {"fuchsia", 0xFF00FF}, {"gainsboro", 0xDCDCDC}, {"ghostwhite", 0xF8F8FF},
    {"gold", 0xFFD700}, {"goldenrod", 0xDAA520}, {"gray", 0x808080}, {"grey", 0x808080}, {"green", 0x008000},
    {"greenyellow", 0xADFF2F}, {"honeydew", 0xF0FFF0}, {"hotpink", 0xFF69B4}, {"indianred", 0xCD5C5C},
    {"indigo", 0x4B0082}, {"ivory", 0xFFFFF0}, {"khaki", 0xF0E68C}, {"lavender", 0xE6E6FA},
    {"lavenderblush", 0xFFF0F5}, {"lawngreen", 0x7CFC00}, {"lemonchiffon", 0xFFFACD}, {"lightblue", 0xADD8E6},
    {"lightcoral", 0xF08080}, {"lightcyan", 0xE0FFFF}, {"lightgoldenrodyellow", 0xFAFAD2},
    {"lightgray", 0xD3D3D3}, {"lightgreen", 0x90EE90}, {"lightgrey", 0xD3D3D3}, {"lightpink", 0xFFB6C1},
    {"lightsalmon", 0xFFA07A}, {"lightseagreen", 0x20B2AA}, {"lightskyblue", 0x87CEFA},
    {"lightslategray", 0x778899}, {"lightslategrey", 0x778899}, {"lightsteelblue", 0xB0C4DE},
    {"lightyellow", 0xFFFFE0}, {"lime", 0x00FF00}, {"limegreen", 0x32CD32}, {"linen", 0xFAF0E6},
    {"magenta", 0xFF00FF}, {"maroon", 0x800000}, {"mediumaquamarine", 0x66CDAA}, {"mediumblue", 0x0000CD},
    {"mediumorchid", 0xBA55D3}, {"mediumpurple", 0x9370DB}, {"mediumseagreen", 0x3CB371},
    {"mediumslateblue", 0x7B68EE}, {"mediumspringgreen", 0x00FA9A}, {"mediumturquoise", 0x48D1CC},
    {"mediumvioletred", 0xC71585}, {"midnightblue", 0x191970}, {"mintcream", 0xF5FFFA}, {"mistyrose", 0xFFE4E1},
    {"moccasin", 0xFFE4B5}, {"navajowhite", 0xFFDEAD}, {"navy", 0x000080}, {"oldlace", 0xFDF5E6},
    {"olive", 0x808000}, {"olivedrab", 0x6B8E23}, {"orange", 0xFFA500}, {"orangered", 0xFF4500},
    {"orchid", 0xDA70D6}, {"palegoldenrod", 0xEEE8AA}, {"palegreen", 0x98FB98}, {"paleturquoise", 0xAFEEEE},
    {"palevioletred", 0xDB7093}, {"papayawhip", 0xFFEFD5}, {"peachpuff", 0xFFDAB9}, {"peru", 0xCD853F},
    {"pink", 0xFFC0CB}, {"plum", 0xDDA0DD}, {"powderblue", 0xB0E0E6}, {"purple", 0x800080}, {"red", 0xFF0000},
    {"rosybrown", 0xBC8F8F}, {"royalblue", 0x4169E1}, {"saddlebrown", 0x8B4513}, {"salmon", 0xFA8072},
    {"sandybrown", 0xF4A460}, {"seagreen", 0x2E8B57}, {"seashell", 0xFFF5EE}, {"sienna", 0xA0522D},
    {"silver", 0xC0C0C0}, {"skyblue", 0x87CEEB}, {"slateblue", 0x6A5ACD}, {"slategray", 0x708090},
    {"slategrey", 0x708090}, {"snow", 0xFFFAFA}, {"springgreen", 0x00FF7F}, {"steelblue", 0x4682B4},
    {"tan", 0xD2B48C}, {"teal", 0x008080}, {"thistle", 0xD8BFD8}, {"tomato", 0xFF6347}, {"turquoise", 0x40E0D0},
    {"violet", 0xEE82EE}, {"wheat", 0xF5DEB3}, {"white", 0xFFFFFF}, {"whitesmoke", 0xF5F5F5},
    {"yellow", 0xFFFF00}, {"yellowgreen", 0x9ACD32}, {"mediumgreen", 0x00FA9A}, {"navyblue", 0x000080}};

// The two extra entries are the aliases at the end: "mediumgreen" shares its value with
// "mediumspringgreen" and "navyblue" with "navy". Adding a colour means changing this count.
static_assert(sizeof(kColors) / sizeof(kColors[0]) == 147 + 2);

// True if each character of text occurs in set. An empty text passes too, so callers must handle
// that case themselves.
bool AllOf(const char* text, const char* set)
{
    for (; *text; text++)
        if (!strchr(set, *text))
            return false;
    return true;
}

} // namespace

// Can be called again as the reference grows by a character: 0 asks for more text, -1 says that no
// reference matches, and any other result is the finished character code. The text comes without
// the leading ampersand.
int32_t ParseEntity(const char* text, int32_t encoding)
{
    size_t length = strlen(text);
    if (length == 0)
        return 0;
    if (text[0] == '#') {
        const char* after = text + 1;
        size_t count = length - 1;
        // A lone "#" or a single character after it cannot be decided yet.
        if (count <= 1)
            return 0;
        int64_t value = 0;
        size_t digits = 0;
        while (isdigit(static_cast<unsigned char>(after[digits]))) {
            value = value * 10 + (after[digits] - '0');
            // Keeping the low 32 bits stops a long run of digits from overflowing the 64-bit
            // value. It does not alter the result, since only the lowest byte is used below.
            if (value > 0xFFFFFFFFLL)
                value &= 0xFFFFFFFFLL;
            digits++;
        }
        // At least two characters follow the "#" here, so fewer than two leading digits means that
        // something else interrupts the number, as in "#7x".
        if (digits < 2)
            return -1;
        // Two digits are enough once the value exceeds 25, because a third digit would take it
        // past 255. "#65" gives 65 at once, while "#16" returns 0 since it may become "#160". Four
        // characters after the "#" also end the wait, so "#0009" gives 9.
        if (value > 25 || count == 4) {
            // The mask keeps the code within the range that MapCode's table can take.
            int32_t code = MapCode(int32_t(value & 0xFF), encoding);
            return code == 0 ? 0 : code;
        }
        return 0;
    }
    // The longest names in both tables have six letters, so a text of seven or more cannot match.
    if (!isalpha(static_cast<unsigned char>(text[0])) || length >= 7)
        return -1;
    for (const Entity& entity : kFirstEntities) {
        int32_t result = Decide(entity.name, text, length, entity.code, encoding);
        if (result != -2)
            return result;
    }
    // The position gives the code: "nbsp" at index 0 is 160 and "yuml" at index 95 is 255.
    // Inserting or removing a name would shift the codes of those after it.
    for (int32_t i = 0; i < 96; i++) {
        int32_t result = Decide(kLatinEntities[i], text, length, uint8_t(160 + i), encoding);
        if (result != -2)
            return result;
    }
    return -1;
}

// Accepts hexadecimal with or without "#", or a colour name in any case, and returns 0xRRGGBB. A
// value that starts with "#" but cannot be read gives -1.
int32_t ParseColor(const char* text)
{
    char buffer[256];
    // Works on a copy because quotes are cut off and letters lowered in place. Null becomes an
    // empty string, and text beyond 255 characters is dropped.
    snprintf(buffer, sizeof(buffer), "%s", text ? text : "");
    char* value = buffer;
    if (*value == '"')
        value++;
    size_t length = strlen(value);
    if (length > 0 && value[length - 1] == '"')
        value[--length] = 0;

    unsigned long number = 0;
    if (value[0] == '#') {
        if (sscanf(value, "#%lX", &number) == 1)
            return int32_t(uint32_t(number));
        unsigned long red = 0, green = 0, blue = 0;
        if (sscanf(value, "#%lX %lX %lX", &red, &green, &blue) == 3)
            return int32_t(uint32_t(red << 16 | green << 8 | blue));
        DebugWarning("Error Parsing color value for %s!", value);
        return -1;
    }
    // Hexadecimal without the "#": "00FF00" gives 0x00FF00. Testing this before the names hides
    // none of them, as no colour name of six or eight letters consists only of the letters a to f.
    if ((length == 6 || length == 8) && AllOf(value, "0123456789abcdefABCDEF ")) {
        if (sscanf(value, "%lX", &number) == 1)
            return int32_t(uint32_t(number));
    }
    // The cast matters because tolower is undefined for negative values, which a plain char above
    // 127 can have.
    for (char* p = value; *p; p++)
        *p = char(tolower(static_cast<unsigned char>(*p)));
    for (const ColorName& color : kColors)
        if (strcmp(color.name, value) == 0)
            return color.rgb;
    // An empty value also ends up here. The result 0 is the same number as black.
    DebugWarning("Error Parsing color value for %s!", value);
    return 0;
}

// Reads an attribute's number and reports whether it is relative, meaning that it contains a
// percent sign or starts with a plus or minus. "50%" gives 50 and relative, "-3" gives -3 and
// relative, and "12" gives 12 and not relative. Both outputs are set to zero and false first, so
// they are defined on failure too.
bool ParseNumber(const char* text, int32_t* value, bool* relative)
{
    *value = 0;
    *relative = false;
    // Rejects words such as "auto" before scanning. An empty string or a lone "%" passes this
    // test, but then fails all three scans and returns false.
    if (!text || !AllOf(text, "#-+%0123456789abcdefABCDEF"))
        return false;
    unsigned int hex = 0;
    long number = 0;
    // The order decides how digits are read: "#10" is hexadecimal 16, "10" is decimal 10, and "ff"
    // reaches the last scan as 255. Decimal numbers outside the 32-bit range are clamped to its
    // ends.
    if (sscanf(text, "#%x", &hex) == 1)
        *value = int32_t(hex);
    else if (sscanf(text, "%ld", &number) == 1)
        *value = number > INT32_MAX ? INT32_MAX : number < INT32_MIN ? INT32_MIN : int32_t(number);
    else if (sscanf(text, "%x", &hex) == 1)
        *value = int32_t(hex);
    else
        return false;
    *relative = strchr(text, '%') != nullptr || text[0] == '+' || text[0] == '-';
    return true;
}
