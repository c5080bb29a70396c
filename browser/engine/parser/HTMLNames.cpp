/*
 * Translates tag, attribute and attribute value names to numbers and back. Three sorted tables
 * serve both directions: a binary search turns a name into its index, and the index leads straight
 * back to the name. Index 0 is "BAD" and stands for an unknown name. The numbers must match the
 * T_, A_ and AV_ constants, so tables and constants have to change together.
 */
#include "parser/HTMLNames.h"

#include <cstdlib>
#include <cstring>

#include "base/Utils.h"

namespace {

// Must stay in strcmp order after the first entry, or the binary search will miss names. The same
// holds for the two tables below.
const char* const kTags[] = {"BAD", "A", "ADDRESS", "APPLET", "AREA", "B", "BASE", "BASEFONT", "BGSOUND",
    "BIG", "BLOCKQUOTE", "BODY", "BR", "CAPTION", "CENTER", "CITE", "CODE", "COMMENT", "DD", "DFN", "DIR",
    "DIV", "DL", "DT", "EM", "EMBED", "FN", "FONT", "FORM", "FRAME", "FRAMESET", "H1", "H2", "H3", "H4", "H5",
    "H6", "HEAD", "HR", "HTML", "I", "IMG", "INPUT", "ISINDEX", "KBD", "L", "LI", "LINK", "LISTING", "MAP",
    "MARQUEE", "MENU", "META", "NOBR", "NOFRAMES", "OBJECT", "OL", "OPTION", "P", "PARAM", "PRE", "S", "SAMP",
    "SCRIPT", "SELECT", "SMALL", "STRONG", "STYLE", "SUB", "SUP", "TABLE", "TD", "TEXTAREA", "TH", "TITLE",
    "TR", "TT", "U", "UL", "UNKNOWN", "VAR", "XMP"};

const char* const kAttributes[] = {"BAD", "ACTION", "ALIGN", "ALINK", "ALT", "BACKGROUND", "BGCOLOR", "BORDER",
    "CELLBORDER", "CELLPADDING", "CELLSPACING", "CHECKED", "CLASSID", "CLEAR", "CODE", "CODEBASE", "CODETYPE",
    "COLOR", "COLS", "COLSPAN", "CONTENT", "COORDS", "DATA", "DECLARE", "DOWNLOAD", "ENCTYPE", "FACE", "HEIGHT",
    "HREF", "HSPACE", "HTTP-EQUIV", "ISMAP", "LEFTMARGIN", "LINK", "MARGINHEIGHT", "MARGINWIDTH", "MAXLENGTH",
    "METHOD", "METHODS", "MULTIPLE", "NAME", "NOHREF", "NORESIZE", "NOSHADE", "NOTAB", "NOWRAP", "ONMOUSEOVER",
    "PALETTE", "REL", "REV", "ROWS", "ROWSPAN", "SCROLLING", "SELECTED", "SHAPE", "SHAPES", "SIZE", "SRC",
    "STANDBY", "START", "TABINDEX", "TARGET", "TEXT", "THING", "TITLE", "TOPMARGIN", "TYPE", "UNITS", "URN",
    "USEMAP", "VALIGN", "VALUE", "VALUETYPE", "VLINK", "VSPACE", "WIDTH", "WRAP"};

const char* const kValues[] = {"BAD", "ABSBOTTOM", "ABSMIDDLE", "ALL", "AUTO", "BASELINE", "BOTTOM", "CENTER",
    "CHECKBOX", "CIRCLE", "DATA", "DEFAULT", "GET", "HARD", "HIDDEN", "IMAGE", "LEFT", "MIDDLE", "NO", "OBJECT",
    "OFF", "PASSWORD", "PHYSICAL", "POLY", "POST", "RADIO", "RECT", "REF", "RESET", "RIGHT", "SOFT", "SUBMIT",
    "TEXT", "TEXTTOP", "TOP", "VIRTUAL", "YES"};

// These catch a missing or surplus entry, but not two entries in the wrong order.
static_assert(sizeof(kTags) / sizeof(kTags[0]) == T_LAST + 1);
static_assert(sizeof(kAttributes) / sizeof(kAttributes[0]) == A_LAST + 1);
static_assert(sizeof(kValues) / sizeof(kValues[0]) == AV_LAST + 1);

// Attributes whose values count as numbers; scanned in sequence, so the order is free.
const int32_t kNumeric[] = {A_ALINK, A_BGCOLOR, A_BORDER, A_CELLBORDER, A_CELLPADDING, A_CELLSPACING, A_CHECKED,
    A_COLOR, A_COLS, A_COLSPAN, A_DOWNLOAD, A_HEIGHT, A_HSPACE, A_ISMAP, A_LEFTMARGIN, A_LINK, A_MARGINHEIGHT,
    A_MARGINWIDTH, A_MAXLENGTH, A_MULTIPLE, A_NOSHADE, A_NOWRAP, A_ROWS, A_ROWSPAN, A_SELECTED, A_SIZE, A_START,
    A_TEXT, A_TOPMARGIN, A_VALUETYPE, A_VLINK, A_VSPACE, A_WIDTH};

// bsearch hands over the key as it is, but the element as a pointer to a table slot, hence the
// extra dereference.
int CompareNames(const void* key, const void* element)
{
    return strcmp(static_cast<const char*>(key), *static_cast<const char* const*>(element));
}

// Searches the table after its "BAD" entry; the answer counts from 1, 0 is absent.
int32_t FindName(char* name, const char* const* table, size_t count)
{
    if (!name)
        return 0;
    // The tables are in upper case, so the caller's own buffer is changed; it must be writable.
    UpperCaseString(name);
    auto* found = static_cast<const char* const*>(bsearch(name, table + 1, count - 1, sizeof(char*), CompareNames));
    // Subtracting the table's start, not the search's start, yields the real index: "b" gives 5.
    return found ? int32_t(found - table) : 0;
}

} // namespace

int32_t TagNumber(char* name)
{
    return FindName(name, kTags, sizeof(kTags) / sizeof(kTags[0]));
}

int32_t AttributeNumber(char* name)
{
    return FindName(name, kAttributes, sizeof(kAttributes) / sizeof(kAttributes[0]));
}

int32_t AttributeValueNumber(char* name)
{
    return FindName(name, kValues, sizeof(kValues) / sizeof(kValues[0]));
}

const char* TagName(int32_t number)
{
    // A negative number names the same tag as its positive counterpart, so -5 gives "B". The range
    // is checked before negating, since the smallest int32_t has no positive counterpart.
    if (number < 0)
        number = number < -T_LAST ? T_LAST + 1 : -number;
    if (number > T_LAST)
        return "BAD TAG (Out of range)";
    return kTags[number];
}

const char* AttributeName(int32_t number)
{
    // Unlike in TagName, negative numbers are out of range here.
    if (number < 0 || number > A_LAST)
        return "BAD ATTRIBUTE (Out of range)";
    return kAttributes[number];
}

const char* AttributeValueName(int32_t number)
{
    if (number < 0 || number > AV_LAST)
        return "BAD ATTRIBUTE (Out of range)";
    return kValues[number];
}

bool IsNumericAttribute(int32_t attribute)
{
    for (int32_t n : kNumeric)
        if (n == attribute)
            return true;
    return false;
}
