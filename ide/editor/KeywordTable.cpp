/*
 * Keeps each word list as one sorted array of fixed-size entries that is searched by bisection.
 * AddWords cuts a text into words and hands them to Add, which inserts each at its sorted place
 * and grows the array when it is full; Find depends on that order. The four shared tables are
 * built together by InitKeywordTables, which each accessor calls before it hands out a const
 * reference. They are not deleted here, so those references stay good.
 */
#include "KeywordTable.h"

#include "TextRoutines.h"

#include <cstring>
#include <mutex>
#include <string>

KeywordTable::KeywordTable(int32 capacity) : fCapacity(capacity < 1 ? 10 : capacity)
{
    fEntries = new KeywordEntry[size_t(fCapacity)]();
}

KeywordTable::~KeywordTable()
{
    delete[] fEntries;
}

void KeywordTable::AddWords(const char* text, uint8 flags)
{
    std::string word;
    // The loop body also runs for the NUL, so a word that ends the text is added before the loop
    // is left.
    for (const char* p = text;; ++p) {
        if (*p != '\0' && IsIdentifierChar(uint8(*p))) {
            word += *p;
            continue;
        }
        if (!word.empty())
            Add(word.c_str(), flags);
        word.clear();
        if (*p == '\0')
            break;
    }
}

void KeywordTable::Add(const char* word, uint8 flags)
{
    int32 index = fCount;
    // A word that sorts after the last entry is appended without a search. Otherwise the bisection
    // finds the first entry that sorts after it. In alphabetical order, "include" among the ten
    // words of kDirectives moves lo to 6, hi to 8 and lo to 8, and lands in front of "line".
    if (fCount > 0 && CompareText(word, fEntries[fCount - 1].name) <= 0) {
        int32 lo = 0, hi = fCount;
        while (lo < hi) {
            int32 mid = (lo + hi) / 2;
            int order = CompareText(word, fEntries[mid].name);
            // A word already present is left alone, so the flags of its first adding stay.
            if (order == 0)
                return;
            if (order < 0)
                hi = mid;
            else
                lo = mid + 1;
        }
        index = lo;
    }
    // Growing has to come before the memmove, which writes one entry past the old end. Entries are
    // plain bytes, so memcpy may move them.
    if (fCount == fCapacity) {
        auto* grown = new KeywordEntry[size_t(fCapacity + 10)]();
        std::memcpy(grown, fEntries, sizeof(KeywordEntry) * size_t(fCount));
        delete[] fEntries;
        fEntries = grown;
        fCapacity += 10;
    }
    std::memmove(fEntries + index + 1, fEntries + index, sizeof(KeywordEntry) * size_t(fCount - index));
    KeywordEntry& entry = fEntries[index];
    entry = KeywordEntry{};
    entry.flags = flags;
    // The entry was just zeroed, so copying at most 25 characters leaves a NUL at the end.
    std::strncpy(entry.name, word, sizeof(entry.name) - 1);
    entry.length = uint8(std::strlen(entry.name));
    ++fCount;
}

bool KeywordTable::Find(const char* word, uint8* flags, int32* length) const
{
    // Here hi is inclusive, unlike in Add. An empty table starts with hi = -1 and finds nothing;
    // flags and length are then left untouched.
    int32 lo = 0, hi = fCount - 1;
    while (lo <= hi) {
        int32 mid = (lo + hi) / 2;
        int order = CompareText(word, fEntries[mid].name);
        if (order == 0) {
            if (flags != nullptr)
                *flags = fEntries[mid].flags;
            if (length != nullptr)
                *length = fEntries[mid].length;
            return true;
        }
        if (order < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return false;
}

namespace {

struct Tables {
    KeywordTable c{76};
    KeywordTable directives{12};
    KeywordTable pragmas{81};
    KeywordTable java{60};
};

Tables* gTables = nullptr;
std::once_flag gTablesOnce;

const char kCKeywords[]
    = "and and_eq asm auto bitand bitor bool break case catch char class compl const const_cast "
      "continue default delete do double dynamic_cast else enum explicit extern false far float "
      "for friend goto if inherited inline int long mutable namespace new not not_eq operator or "
      "or_eq pascal private protected public register reinterpret_cast return short signed sizeof "
      "static static_cast struct switch template this throw true try typedef typeid typename union "
      "unsigned using virtual void volatile wchar_t while xor xor_eq";

const char kDirectives[] = "define elif else endif error if ifdef ifndef line undef";

// The words may stand in any order, as the capitalised names at the end do, because Add sorts them
// in.
const char kPragmasOnOff[]
    = "a6frames align_array_members always_import auto_inline cfm68k_32bitpcrel cfm68k_codegen "
      "cfm68k_farthreshold cfm68k_force_indirect code68020 code68349 code68881 cplusplus "
      "cpp_extensions d0_pointers direct_destruction disable_registers dont_inline "
      "dont_reuse_strings enumsalwaysint exceptions extended_errorcheck far_data far_strings "
      "far_vtables force_active fourbyteints global_optimizer ignore_oldsytle macsbug marathon "
      "mpwc mpwc_relax mpwc_newline multibyteaware objective_c oldstyle_symbols once "
      "only_std_keywords optimize_for_size pcrelstrings peephole profile readonly_strings "
      "require_prototypes safe_prep scheduling side_effects static_inlines sym traceback "
      "trigraphs warn_emptydecl warn_extracomment warn_illpragma warn_implicitconv "
      "warn_possunwant warn_unusedarg warn_unusedvar ANSI_strict ARM_conform IEEEdoubles RTTI";

const char kPragmasPlain[]
    = "far_code mark near_code nosyminline optimization_level options overload parameter "
      "pointers_in_A0 pointers_in_D0 pool_strings pop precompile_target push segment smart_code "
      "unused";

const char kPragmasList[] = "export import internal lib_export";

const char kJavaKeywords[]
    = "abstract boolean break byte byvalue case cast catch char class const continue default do "
      "double else extends false final finally float for future generic goto if implements "
      "import inner instanceof int interface long native new null operator outer package private "
      "protected public rest return short static super switch synchronized this throw throws "
      "threadsafe transient true try var void volatile while";

} // namespace

void InitKeywordTables()
{
    std::call_once(gTablesOnce, [] {
        auto* tables = new Tables;
        tables->c.AddWords(kCKeywords, 0);
        tables->directives.AddWords(kDirectives, 0);
        tables->directives.Add("include", KEYWORD_INCLUDE);
        tables->directives.Add("pragma", KEYWORD_PRAGMA);
        tables->pragmas.AddWords(kPragmasOnOff, KEYWORD_TAKES_ON_OFF);
        tables->pragmas.AddWords(kPragmasPlain, 0);
        tables->pragmas.AddWords(kPragmasList, KEYWORD_TAKES_LIST);
        tables->java.AddWords(kJavaKeywords, 0);
        // Set last: if building a table throws, the pointer stays null and call_once lets a later
        // call begin again.
        gTables = tables;
    });
}

const KeywordTable& CKeywords()
{
    InitKeywordTables();
    return gTables->c;
}

const KeywordTable& DirectiveKeywords()
{
    InitKeywordTables();
    return gTables->directives;
}

const KeywordTable& PragmaKeywords()
{
    InitKeywordTables();
    return gTables->pragmas;
}

const KeywordTable& JavaKeywords()
{
    InitKeywordTables();
    return gTables->java;
}
