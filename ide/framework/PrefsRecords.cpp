#include "PrefsRecords.h"

#include "YByteOrder.h"

#include <cstring>

namespace {

const char kFixedFamily[] = "DejaVu Sans Mono";
const char kFixedStyle[] = "Book";

void Swap32(int32* value)
{
    *value = int32(y_swap_int32(uint32(*value)));
}

void Swap16(uint16* value)
{
    *value = y_swap_int16(*value);
}

void SwapFloat(float* value)
{
    uint32 bits;
    std::memcpy(&bits, value, 4);
    bits = y_swap_int32(bits);
    std::memcpy(value, &bits, 4);
}

template <size_t N>
void SetText(char (&field)[N], const char* text)
{
    std::memset(field, 0, N);
    std::strncpy(field, text, N - 1);
}

struct FactoryRow {
    uint8 stage;
    uint16 flags;
    const char* extension;
    const char* tool;
    const char* type;
};

const FactoryRow kFactoryRows[kFactoryTargetRowCount] = {
    {3, 0, "", "zqldx86", "application/x-vnd.Yeb-peexecutable"},
    {3, 0, "a", "zqldx86", "application/x-zq-linklibrary"},
    {3, 0, "LIB", "zqldx86", "application/x-zq-linklibrary"},
    {3, 0, "o", "zqldx86", "application/x-zq-library-x86"},
    {3, 0, "lib", "zqldx86", "application/x-zq-library-x86"},
    {2, 0, "c", "zqccx86", "text/*"},
    {2, 0, "cc", "zqccx86", "text/*"},
    {2, 0, "c++", "zqccx86", "text/*"},
    {3, 0, "class", "javalink", ""},
    {2, 0, "c++", "zqccx86", "text/*"},
    {2, 0, "cp", "zqccx86", "text/*"},
    {2, 0, "cpp", "zqccx86", "text/*"},
    {3, 0, "def", "zqldx86", "text/*"},
    {0, 0, "doc", "", "text/*"},
    {0, 0, "exp", "", "text/*"},
    {0, 0, "h", "", "text/*"},
    {0, 0, "html", "", "text/*"},
    {2, 0, "java", "javac", "text/*"},
    {1, 0, "pch", "zqccx86", "text/*"},
    {1, 0, "pch++", "zqccx86", "text/*"},
    {3, 0, "zip", "javalink", ""},
    {3, 0, "", "zqldx86", "application/x-xcoff"},
    {3, 0, "so", "zqldx86", ""},
    {3, 0, "xcoff", "zqldx86", ""},
    {3, 0, "xcof", "zqldx86", ""},
    {4, 1, "rsrc", "", ""},
};

template <size_t N>
void UpgradeToolName(char (&name)[N])
{
    if (std::strcmp(name, "zqcc") == 0)
        SetText(name, "zqccppc");
    else if (std::strcmp(name, "zqld") == 0)
        SetText(name, "zqldppc");
}

}  // namespace

// ---- swaps

void EditorPrefs::SwapBigToHost() { Swap32(&version); }
void EditorPrefs::SwapHostToBig() { Swap32(&version); }

void FontPrefs::SwapBigToHost()
{
    Swap32(&version);
    SwapFloat(&fontSize);
    Swap32(&tabWidth);
}
void FontPrefs::SwapHostToBig() { SwapBigToHost(); }

void AppEditorPrefs::SwapBigToHost()
{
    Swap32(&version);
    Swap32(&flashingDelay);
}
void AppEditorPrefs::SwapHostToBig() { SwapBigToHost(); }

void SyntaxPrefs::SwapBigToHost()
{
    Swap32(&version);
    for (SyntaxStyle& style : styles)
        SwapFloat(&style.size);
}
void SyntaxPrefs::SwapHostToBig() { SwapBigToHost(); }

void TargetRec::SwapBigToHost() { Swap16(&flags); }
void TargetRec::SwapHostToBig() { Swap16(&flags); }

void TargetPrefs::SwapBigToHost()
{
    Swap32(&version);
    Swap32(&rowCount);
}
void TargetPrefs::SwapHostToBig() { SwapBigToHost(); }

void PrivatePrefs::SwapBigToHost() { Swap32(&version); }
void PrivatePrefs::SwapHostToBig() { Swap32(&version); }

void BuildExtrasPrefs::SwapBigToHost()
{
    Swap32(&version);
    Swap32(&concurrentCompiles);
}
void BuildExtrasPrefs::SwapHostToBig() { SwapBigToHost(); }

void AccessPathsPrefs::SwapBigToHost()
{
    Swap32(&version);
    Swap32(&systemCount);
    Swap32(&projectCount);
}
void AccessPathsPrefs::SwapHostToBig() { SwapBigToHost(); }

void ProjectNamePrefs::SwapBigToHost() { Swap32(&version); }
void ProjectNamePrefs::SwapHostToBig() { Swap32(&version); }

void OpenSelectionPrefs::SwapBigToHost() { Swap32(&version); }
void OpenSelectionPrefs::SwapHostToBig() { Swap32(&version); }

void LanguagePrefs::SwapBigToHost() { Swap32(&version); }
void WarningsPrefs::SwapBigToHost() { Swap32(&version); }

void ProcessorPrefs::SwapBigToHost()
{
    Swap32(&version);
    Swap32(&value4);
    Swap32(&value24);
}

void DisassemblerPrefs::SwapBigToHost() { Swap32(&version); }

void LinkerPrefs::SwapBigToHost() { Swap32(&version); }
void LinkerPrefs::SwapHostToBig() { Swap32(&version); }

void PEFPrefs::SwapBigToHost()
{
    Swap32(&version);
    for (int32& value : values)
        Swap32(&value);
}

void TargetVersion::SwapBigToHost()
{
    Swap32(&version);
    Swap32(&value);
}
void TargetVersion::SwapHostToBig() { SwapBigToHost(); }

void FileSetHeader::SwapBigToHost()
{
    for (int32& value : values)
        Swap32(&value);
}
void FileSetHeader::SwapHostToBig() { SwapBigToHost(); }

// ---- factory values

void DefaultEditorPrefs(EditorPrefs* prefs)
{
    std::memset(prefs, 0, sizeof *prefs);
    prefs->version = kCurrentPrefsVersion;
    prefs->useDocumentFont = true;
    prefs->oldFlashingDelay = 10;
    prefs->oldBalanceWhileTyping = true;
    prefs->oldFlags[1] = prefs->oldFlags[2] = prefs->oldFlags[3] = true;
}

void DefaultFontPrefs(FontPrefs* prefs)
{
    std::memset(prefs, 0, sizeof *prefs);
    prefs->version = kCurrentPrefsVersion;
    prefs->fontSize = 12.0f;
    prefs->tabWidth = 4;
    prefs->autoIndent = true;
    SetText(prefs->fontFamily, kFixedFamily);
    SetText(prefs->fontStyle, kFixedStyle);
}

void DefaultAppEditorPrefs(AppEditorPrefs* prefs)
{
    std::memset(prefs, 0, sizeof *prefs);
    prefs->version = kCurrentPrefsVersion;
    prefs->background = {255, 255, 255, 255};
    prefs->highlight = {216, 216, 216, 255};
    prefs->flashingDelay = 10;
    prefs->balanceWhileTyping = true;
    prefs->relaxedPopupParsing = true;
    prefs->hiddenFlag1 = true;
    prefs->rememberSelection = true;
    prefs->hiddenFlags[0] = prefs->hiddenFlags[1] = true;
}

void DefaultSyntaxStyle(SyntaxStyle* style)
{
    std::memset(style, 0, sizeof *style);
    style->size = 12.0f;
    SetText(style->fontFamily, kFixedFamily);
    SetText(style->fontStyle, kFixedStyle);
}

void DefaultSyntaxPrefs(SyntaxPrefs* prefs)
{
    std::memset(prefs, 0, sizeof *prefs);
    prefs->version = kCurrentPrefsVersion;
    prefs->useSyntaxStyling = true;
    const PrefsColor colors[4] = {{0, 0, 0, 255}, {255, 0, 0, 255}, {0, 0, 255, 255}, {144, 144, 144, 255}};
    for (int i = 0; i < 4; i++) {
        DefaultSyntaxStyle(&prefs->styles[i]);
        prefs->styles[i].color = colors[i];
    }
}

void DefaultTargetPrefs(TargetPrefs* prefs, TargetRec* rows)
{
    std::memset(prefs, 0, sizeof *prefs);
    prefs->version = kCurrentPrefsVersion;
    prefs->rowCount = kFactoryTargetRowCount;
    SetText(prefs->linkerName, "zqldx86");
    if (rows == nullptr)
        return;
    for (int32 i = 0; i < kFactoryTargetRowCount; i++) {
        TargetRec& row = rows[i];
        std::memset(&row, 0, sizeof row);
        row.stage = kFactoryRows[i].stage;
        row.flags = kFactoryRows[i].flags;
        SetText(row.extension, kFactoryRows[i].extension);
        SetText(row.toolName, kFactoryRows[i].tool);
        SetText(row.fileType, kFactoryRows[i].type);
    }
}

void DefaultPrivatePrefs(PrivatePrefs* prefs)
{
    std::memset(prefs, 0, sizeof *prefs);
    prefs->version = kCurrentPrefsVersion;
    prefs->flag = true;
}

void DefaultBuildExtrasPrefs(BuildExtrasPrefs* prefs)
{
    std::memset(prefs, 0, sizeof *prefs);
    prefs->version = kCurrentPrefsVersion;
    prefs->concurrentCompiles = 1;
}

void DefaultAccessPathsPrefs(AccessPathsPrefs* prefs)
{
    std::memset(prefs, 0, sizeof *prefs);
    prefs->version = kCurrentAccessPathsVersion;
}

void DefaultProjectNamePrefs(ProjectNamePrefs* prefs)
{
    std::memset(prefs, 0, sizeof *prefs);
    prefs->version = kCurrentPrefsVersion;
    SetText(prefs->applicationName, "Application");
    prefs->creator = '????';
    prefs->value72 = 1;
    prefs->fileType = 'YAPP';
    prefs->flag84 = true;
    SetText(prefs->mimeType, "application/x-yeb-executable");
}

void DefaultOpenSelectionPrefs(OpenSelectionPrefs* prefs)
{
    std::memset(prefs, 0, sizeof *prefs);
    prefs->version = kCurrentPrefsVersion;
    SetText(prefs->extension, ".h");
}

void DefaultLanguagePrefs(LanguagePrefs* prefs)
{
    std::memset(prefs, 0, sizeof *prefs);
    prefs->version = kCurrentPrefsVersion;
    SetText(prefs->prefixFile, "YebHeadersx86");
    const bool switches[18] = {1, 0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 1, 0};
    std::memcpy(prefs->switches, switches, sizeof switches);
}

void DefaultWarningsPrefs(WarningsPrefs* prefs)
{
    std::memset(prefs, 0, sizeof *prefs);
    prefs->version = kCurrentPrefsVersion;
}

void DefaultProcessorPrefs(ProcessorPrefs* prefs)
{
    std::memset(prefs, 0, sizeof *prefs);
    prefs->version = kCurrentPrefsVersion;
    prefs->switches[1] = prefs->switches[2] = true;
    prefs->switches20[0] = true;
}

void DefaultLinkerPrefs(LinkerPrefs* prefs)
{
    std::memset(prefs, 0, sizeof *prefs);
    prefs->version = kCurrentPrefsVersion;
    const bool switches[6] = {0, 1, 1, 0, 1, 1};
    std::memcpy(prefs->switches, switches, sizeof switches);
    SetText(prefs->mainEntry, "__start");
    SetText(prefs->termRoutine, "_term_routine_");
    SetText(prefs->initRoutine, "_init_routine_");
}

void DefaultPEFPrefs(PEFPrefs* prefs)
{
    std::memset(prefs, 0, sizeof *prefs);
    prefs->version = kCurrentPrefsVersion;
}

void UpgradeTargetPrefs(TargetPrefs* prefs, TargetRec* rows)
{
    UpgradeToolName(prefs->linkerName);
    for (int32 i = 0; rows != nullptr && i < prefs->rowCount; i++)
        UpgradeToolName(rows[i].toolName);
    prefs->version = kCurrentPrefsVersion;
}

// ---- Target records in messages

#include "PrefsMessages.h"

void FactoryTargetRows(TargetPrefs* prefs, std::vector<TargetRec>* rows)
{
    rows->assign(kFactoryTargetRowCount, TargetRec{});
    DefaultTargetPrefs(prefs, rows->data());
}

void ReadTargetBytes(const void* record, size_t recordSize, const void* block, size_t blockSize,
    TargetPrefs* prefs, std::vector<TargetRec>* rows)
{
    if (record == nullptr || recordSize != sizeof(TargetPrefs)) {
        FactoryTargetRows(prefs, rows);
        return;
    }
    std::memcpy(prefs, record, sizeof *prefs);
    prefs->SwapBigToHost();
    prefs->rowsSlot = 0;
    if (prefs->version < 5) {
        FactoryTargetRows(prefs, rows);
        return;
    }
    // The row count is bounded by the rows really stored.
    const int64 present = block == nullptr ? 0 : int64(blockSize / sizeof(TargetRec));
    if (prefs->rowCount < 0 || prefs->rowCount > present) {
        FactoryTargetRows(prefs, rows);
        return;
    }
    rows->assign(size_t(prefs->rowCount), TargetRec{});
    if (prefs->rowCount > 0)
        std::memcpy(rows->data(), block, rows->size() * sizeof(TargetRec));
    for (TargetRec& row : *rows) {
        row.SwapBigToHost();
        row.extension[sizeof row.extension - 1] = '\0';
        row.toolName[sizeof row.toolName - 1] = '\0';
        row.fileType[sizeof row.fileType - 1] = '\0';
    }
    prefs->linkerName[sizeof prefs->linkerName - 1] = '\0';
    if (prefs->version < 7)
        UpgradeTargetPrefs(prefs, rows->data());
    prefs->version = kCurrentPrefsVersion;
}

void ReadTargetRecord(const YMessage& message, TargetPrefs* prefs, std::vector<TargetRec>* rows)
{
    const void* record = nullptr;
    ssize_t recordSize = 0;
    const void* block = nullptr;
    ssize_t blockSize = 0;
    if (message.FindData("Target", kPrefsType, &record, &recordSize) != Y_OK)
        record = nullptr;
    if (message.FindData("TargetBlock", kPrefsType, &block, &blockSize) != Y_OK)
        block = nullptr;
    ReadTargetBytes(record, size_t(recordSize), block, size_t(blockSize), prefs, rows);
}

void WriteTargetRecord(YMessage* message, const TargetPrefs& prefs, const std::vector<TargetRec>& rows)
{
    std::vector<TargetRec> stored(rows);
    for (TargetRec& row : stored)
        row.SwapHostToBig();
    TargetPrefs head = prefs;
    head.rowCount = int32(rows.size());
    head.rowsSlot = 0;
    head.SwapHostToBig();
    message->RemoveName("Target");
    message->RemoveName("TargetBlock");
    message->AddData("Target", kPrefsType, &head, sizeof head, true);
    if (!stored.empty())
        message->AddData("TargetBlock", kPrefsType, stored.data(), ssize_t(stored.size() * sizeof(TargetRec)), true);
}
