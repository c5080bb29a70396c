#pragma once
// The IDE's fixed-layout preference records. Each travels as one field of a
// message under its record name, with the type code kPrefsType, and is stored
// big-endian in exactly the fields its SwapHostToBig/SwapBigToHost convert;
// bytes, booleans, texts, colours and reserved bytes are stored as they lie.
// The structs lie in their stored layouts (checked below).

#include "ground/Types.h"

#include <cstddef>

// The record type: its bytes in memory, lowest address first, spell "ZQPr".
constexpr uint32 kPrefsType = uint32('Z') | uint32('Q') << 8 | uint32('P') << 16 | uint32('r') << 24;
// Window and dialog settings: bytes "pref" in memory.
constexpr uint32 kWindowPrefsType = 0x66657270;
constexpr uint32 kCompilerPrefsType = 'zqcc';
constexpr uint32 kLinkerPrefsType = 'zqld';
constexpr int32 kCurrentPrefsVersion = 7;
constexpr int32 kCurrentAccessPathsVersion = 6;

struct PrefsColor {
    uint8 red, green, blue, alpha;
};


struct EditorPrefs {
    int32 version;
    bool useDocumentFont;
    bool useProjectFont;
    bool useAppFont;
    uint8 reserved1;
    int32 oldFlashingDelay;
    bool oldBalanceWhileTyping;
    bool oldFlags[4];
    uint8 reserved2[3];
    void SwapBigToHost();
    void SwapHostToBig();
};

struct FontPrefs {
    int32 version;
    float fontSize;
    int32 tabWidth;
    bool autoIndent;
    uint8 reserved[3];
    char fontFamily[64];
    char fontStyle[64];
    void SwapBigToHost();
    void SwapHostToBig();
};

struct AppEditorPrefs {
    int32 version;
    PrefsColor background;
    PrefsColor highlight;
    int32 flashingDelay;
    bool balanceWhileTyping;
    bool relaxedPopupParsing;
    bool sortFunctionPopup;
    bool hiddenFlag1;
    bool rememberSelection;
    bool hiddenFlags[2];
    uint8 reserved;
    void SwapBigToHost();
    void SwapHostToBig();
};

struct SyntaxStyle {
    float size;
    PrefsColor color;
    char fontFamily[64];
    char fontStyle[64];
};

struct SyntaxPrefs {
    int32 version;
    bool useSyntaxStyling;
    uint8 reserved[3];
    SyntaxStyle styles[5];   // Text, Comments, Keywords, Strings, a hidden one
    void SwapBigToHost();
    void SwapHostToBig();
};

struct TargetRec {
    uint8 reserved;
    uint8 stage;            // 0 ignored, 1 precompile, 2 compile, 3 link, 4 postlink
    uint16 flags;           // bit 0: has resources
    char extension[8];      // without the dot; empty: matched by type only
    char toolName[64];      // empty: no tool
    char fileType[64];      // a MIME type, may end in "/*"
    void SwapBigToHost();
    void SwapHostToBig();
};

enum : uint8 {
    kIgnoreStage = 0,
    kPrecompileStage = 1,
    kCompileStage = 2,
    kLinkStage = 3,
    kPostLinkStage = 4,
};

// In storage offset 8 held a 4-byte pointer to the rows; it is written as 0
// and ignored when read. The rows travel as the field "TargetBlock" and are
// kept by the record's owner.
struct TargetPrefs {
    int32 version;
    int32 rowCount;
    uint32 rowsSlot;
    char linkerName[64];
    void SwapBigToHost();
    void SwapHostToBig();
};

struct PrivatePrefs {
    int32 version;
    bool flag;
    uint8 reserved[3];
    void SwapBigToHost();
    void SwapHostToBig();
};

struct BuildExtrasPrefs {
    int32 version;
    int32 concurrentCompiles;   // 1 to 4
    void SwapBigToHost();
    void SwapHostToBig();
};

struct AccessPathsPrefs {
    int32 version;
    bool searchSystemForQuoted;   // treat #include <...> like "..."
    uint8 reserved[3];
    int32 systemCount;
    int32 projectCount;
    void SwapBigToHost();
    void SwapHostToBig();
};

struct ProjectNamePrefs {
    int32 version;
    char applicationName[64];
    uint32 creator;
    int32 value72;
    uint32 fileType;
    int32 value80;
    bool flag84;
    uint8 reserved[3];
    char mimeType[64];
    void SwapBigToHost();
    void SwapHostToBig();
};

struct OpenSelectionPrefs {
    int32 version;
    char extension[64];
    void SwapBigToHost();
    void SwapHostToBig();
};

struct LanguagePrefs {
    int32 version;
    char prefixFile[64];
    bool switches[18];
    uint8 reserved[2];
    void SwapBigToHost();
};

struct WarningsPrefs {
    int32 version;
    bool switches[12];
    void SwapBigToHost();
};

struct ProcessorPrefs {
    int32 version;
    int32 value4;
    bool switches[5];
    uint8 reserved1[3];
    uint8 bytes16[4];
    bool switches20[2];
    uint8 reserved2[2];
    int32 value24;
    void SwapBigToHost();
};

struct DisassemblerPrefs {
    int32 version;
    uint8 data[8];
    void SwapBigToHost();
};

struct LinkerPrefs {
    int32 version;
    bool switches[6];
    char mainEntry[64];
    char termRoutine[64];
    char initRoutine[64];
    uint8 reserved[2];
    void SwapBigToHost();
    void SwapHostToBig();
};

struct PEFPrefs {
    int32 version;
    uint8 bytes4[4];
    int32 values[3];
    bool switches[3];
    uint8 rest[257];
    void SwapBigToHost();
};

struct TargetVersion {
    int32 version;
    int32 value;
    void SwapBigToHost();
    void SwapHostToBig();
};

struct FileSetHeader {
    int32 values[3];
    uint8 rest[68];
    void SwapBigToHost();
    void SwapHostToBig();
};


static_assert(sizeof(EditorPrefs) == 20);
static_assert(sizeof(FontPrefs) == 144);
static_assert(sizeof(AppEditorPrefs) == 24);
static_assert(sizeof(SyntaxStyle) == 136);
static_assert(sizeof(SyntaxPrefs) == 688);
static_assert(offsetof(SyntaxPrefs, styles) == 8);
static_assert(sizeof(TargetRec) == 140);
static_assert(sizeof(TargetPrefs) == 76);
static_assert(sizeof(PrivatePrefs) == 8);
static_assert(sizeof(BuildExtrasPrefs) == 8);
static_assert(sizeof(AccessPathsPrefs) == 16);
static_assert(sizeof(ProjectNamePrefs) == 152);
static_assert(offsetof(ProjectNamePrefs, mimeType) == 88);
static_assert(sizeof(OpenSelectionPrefs) == 68);
static_assert(sizeof(LanguagePrefs) == 88);
static_assert(sizeof(WarningsPrefs) == 16);
static_assert(sizeof(ProcessorPrefs) == 28);
static_assert(offsetof(ProcessorPrefs, value24) == 24);
static_assert(sizeof(DisassemblerPrefs) == 12);
static_assert(sizeof(LinkerPrefs) == 204);
static_assert(offsetof(LinkerPrefs, initRoutine) == 138);
static_assert(sizeof(PEFPrefs) == 280);
static_assert(sizeof(FileSetHeader) == 80);

constexpr int32 kFactoryTargetRowCount = 26;

void DefaultEditorPrefs(EditorPrefs* prefs);
void DefaultFontPrefs(FontPrefs* prefs);
void DefaultAppEditorPrefs(AppEditorPrefs* prefs);
void DefaultSyntaxStyle(SyntaxStyle* style);
void DefaultSyntaxPrefs(SyntaxPrefs* prefs);
// Fills the record; rows (when given) receives kFactoryTargetRowCount rows.
void DefaultTargetPrefs(TargetPrefs* prefs, TargetRec* rows = nullptr);
void DefaultPrivatePrefs(PrivatePrefs* prefs);
void DefaultBuildExtrasPrefs(BuildExtrasPrefs* prefs);
void DefaultAccessPathsPrefs(AccessPathsPrefs* prefs);
void DefaultProjectNamePrefs(ProjectNamePrefs* prefs);
void DefaultOpenSelectionPrefs(OpenSelectionPrefs* prefs);
void DefaultLanguagePrefs(LanguagePrefs* prefs);
void DefaultWarningsPrefs(WarningsPrefs* prefs);
void DefaultProcessorPrefs(ProcessorPrefs* prefs);
void DefaultLinkerPrefs(LinkerPrefs* prefs);
void DefaultPEFPrefs(PEFPrefs* prefs);

// Tool names "zqcc" and "zqld" (rows and linker) become "zqccppc" and
// "zqldppc"; the version becomes 7.
void UpgradeTargetPrefs(TargetPrefs* prefs, TargetRec* rows);
