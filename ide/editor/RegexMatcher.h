#pragma once
// The find window's regular expressions: a backtracking matcher over a
// compiled node program (ordered alternation, greedy repetition, nine
// capturing groups). Each RegexMatcher holds its own compiled program and
// matching state, so two searches on two threads use two matchers; a search
// never writes into the text it searches.
//
// Syntax: any byte but ^ $ . [ ( ) | ? + * \ stands for itself; \x is x;
// . any byte but a line feed; [...] and [^...] classes with ranges (backslash
// is plain inside); ^ and $ line start and end anywhere; ( ) groups 1-9;
// | alternatives; * + ? after an atom. \t \r \n are tab, return, line feed.
// A pattern that begins with ^ is tried only at line starts.

#include <ground/Types.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Error codes reported to the error callback.
enum : int16 {
    REGEX_ERR_NONE = 0,
    REGEX_ERR_NULL_ARGUMENT = 1,
    REGEX_ERR_CORRUPT_PROGRAM = 2,
    REGEX_ERR_BAD_OPCODE = 3,
    REGEX_ERR_BAD_CHAIN = 4,
    REGEX_ERR_TRAILING = 8,
    REGEX_ERR_BAD_ATOM = 9,
    REGEX_ERR_EMPTY_RUN = 10,
    REGEX_ERR_TOO_BIG = 11,
    REGEX_ERR_NO_MEMORY = 12,
    REGEX_ERR_TOO_MANY_GROUPS = 13,
    REGEX_ERR_UNMATCHED_PAREN = 14,
    REGEX_ERR_EMPTY_REPEAT = 15,
    REGEX_ERR_NESTED_REPEAT = 16,
    REGEX_ERR_BAD_RANGE = 17,
    REGEX_ERR_UNMATCHED_BRACKET = 18,
    REGEX_ERR_NOTHING_TO_REPEAT = 19,
    REGEX_ERR_TRAILING_BACKSLASH = 20,
    REGEX_ERR_RECURSION = 21,
};

// The message the user sees for an error code ("" for 0).
const char* RegexErrorMessage(int16 code);

// A compiled expression: group positions, the start and must-contain hints,
// and the node program (magic byte 0x9C, then the nodes).
struct RegexProgram {
    static constexpr int kGroups = 10;
    int32 groupStart[kGroups];   // after a search: offsets from the match start, -1 unset
    int32 groupEnd[kGroups];
    uint8 firstByte = 0;
    bool anchored = false;
    bool hasStartSet = false;    // every match begins with a byte of startSet
    uint8 startSet[32] = {};     // bit set of (folded) first bytes
    int32 mustOffset = -1;       // operand offset in program of the must text, or -1
    int32 mustLength = 0;
    // Every match begins with one of these (folded) texts; empty when that
    // is not known. Positions where none begins are never tried.
    std::vector<std::string> prefixes;
    // The byte sets of the class nodes (ANYOF and ANYBUT, by their members),
    // found by node offset through classIndex.
    std::vector<std::array<uint8, 32>> classSets;
    std::vector<int32> classIndex;
    std::string matchCopy;       // the bytes of the last accepted match
    std::vector<uint8> program;
};

class RegexMatcher {
public:
    using ErrorCallback = std::function<void(int16 code)>;

    RegexMatcher();
    ~RegexMatcher();
    RegexMatcher(const RegexMatcher&) = delete;
    RegexMatcher& operator=(const RegexMatcher&) = delete;

    // Compiles the pattern (at most 255 bytes; a longer one is refused with
    // REGEX_ERR_TOO_BIG), replacing the last program.
    bool CompilePattern(bool caseSensitive, const char* pattern);
    // Finds a match forward from start (or backward, starting before start)
    // within text[0 .. upperBound); the text is only read. A try at one
    // position that passes the choice point or step limit reports
    // REGEX_ERR_RECURSION (once a search) and gives up that line; the search
    // goes on with the others.
    bool RegexSearch(bool backward, bool entireWord, const char* text, int32 start,
        int32 upperBound, int32* matchStart, int32* matchEnd);
    // The replacement text for the last accepted match; malloc'ed, the
    // caller frees it. nullptr without a compiled expression.
    char* ExpandReplacement(const char* replace);

    int16 LastError() const { return fLastError; }
    void ClearError() { fLastError = 0; }
    // Called with each error code; the find window shows its alert from it.
    void SetErrorCallback(ErrorCallback callback) { fCallback = std::move(callback); }
    const RegexProgram* Program() const { return fProgram.get(); }

private:
    struct Compiler;

    void Report(int16 code);
    bool Execute(int32 from, bool backward, int32* matchStart, int32* matchEnd);
    bool TryAt(int32 position);
    bool Match(int32 node, int32& position);
    int32 Repeat(int32 node, int32 position);
    uint8 Byte(int32 position) const
    {
        return position >= 0 && position < fEnd ? fText[position] : 0;
    }
    uint8 Fold(uint8 c) const;
    // Whether the (folded) byte is a member of the class node's set.
    bool InClass(int32 node, uint8 c) const
    {
        const auto& set = fProgram->classSets[size_t(fProgram->classIndex[size_t(node)])];
        return (set[c >> 3] & (1 << (c & 7))) != 0;
    }
    int32 Next(int32 node) const;
    bool AddStartBytes(int32 node, uint8* set, int32 depth) const;
    bool AddPrefixes(int32 branch, std::vector<std::string>* prefixes, int32 depth) const;
    bool PrefixAt(int32 position) const;
    bool FindWithPrefixes(int32 from, int32* matchStart, int32* matchEnd);

    std::unique_ptr<RegexProgram> fProgram;
    bool fIgnoreCase = false;
    ErrorCallback fCallback;
    int16 fLastError = 0;
    // State of one search.
    const uint8* fText = nullptr;
    int32 fEnd = 0;
    int64 fSteps = 0;           // steps of the current start position
    bool fAbandon = false;
    bool fRecursionReported = false;
    // The line [start, end) that a try passing a limit gave up.
    int32 fGivenUpStart = -1;
    int32 fGivenUpEnd = -1;
    struct Choice {
        int32 kind;
        int32 node;
        int32 position;
        int32 count;
    };
    std::vector<Choice> fChoices;   // the matcher's choice points
    int32 fStarts[RegexProgram::kGroups];
    int32 fEnds[RegexProgram::kGroups];
};

// Tab, return and line feed for \t \r \n; an escaped backslash stays escaped.
void ConvertEscapes(char* text);
