// The Settings panels of ZQPrefsPluginx86, over the flag records its builders
// and linker already keep ('ZQgc' "CFlags", "CXXFlags", "LDFlags",
// blank-separated gcc switches):
//   "Language/C and C++": the dialects, the warnings and the other switches
//   of C and C++; "Code Generation/x86": the optimisation level and debugging
//   information of both; "Linker/gcc Linker": stripping, the libraries and
//   the other switches of the link.
// Each panel reads a record whole, edits only its own switches and writes
// the record back with the others as they were. The first two give the IDE
// their record buffers to compare; the linker panel keeps its dirty flag
// itself and tells the window of every change.

#include "FlagWords.h"
#include "VPlugInPanel.h"

#include "Box.h"
#include "CheckBox.h"
#include "Font.h"
#include "MenuField.h"
#include "MenuItem.h"
#include "PopUpMenu.h"
#include "TextControl.h"
#include "TextView.h"
#include "Window.h"
#include "YMessage.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32 kRecordType = 'ZQgc';
const rgb_color kPanelColor = {235, 235, 235, 255};

enum : uint32 {
    kMenuChanged = 'GMnu',
    kCheckChanged = 'GChk',
    kTextChanged = 'GTxt',
};

// The choices of the pop-ups: label and switch ("" for none).
struct Choice {
    const char* label;
    const char* flag;
};
const Choice kCDialects[] = {{"Default", ""}, {"ISO C89", "-std=c89"}, {"ISO C99", "-std=c99"},
    {"ISO C11", "-std=c11"}, {"ISO C17", "-std=c17"}, {"GNU C89", "-std=gnu89"}, {"GNU C99", "-std=gnu99"},
    {"GNU C11", "-std=gnu11"}, {"GNU C17", "-std=gnu17"}};
const Choice kCXXDialects[] = {{"Default", ""}, {"ISO C++98", "-std=c++98"}, {"ISO C++11", "-std=c++11"},
    {"ISO C++14", "-std=c++14"}, {"ISO C++17", "-std=c++17"}, {"ISO C++20", "-std=c++20"},
    {"GNU C++14", "-std=gnu++14"}, {"GNU C++17", "-std=gnu++17"}, {"GNU C++20", "-std=gnu++20"}};
// "-O0" and no switch are the same level: none is written for it.
const Choice kOptimisations[] = {{"None (-O0)", ""}, {"Some (-O1)", "-O1"}, {"More (-O2)", "-O2"},
    {"Most (-O3)", "-O3"}, {"Size (-Os)", "-Os"}, {"Debugging (-Og)", "-Og"}};

template <size_t N>
int32 ChoiceOf(const Choice (&choices)[N], const std::string& word)
{
    for (size_t i = 1; i < N; i++)
        if (word == choices[i].flag)
            return int32(i);
    return -1;
}

void Append(std::string* text, const std::string& word)
{
    if (word.empty())
        return;
    if (!text->empty())
        text->push_back(' ');
    text->append(word);
}

void CopyText(char* to, const std::string& from, size_t size)
{
    std::strncpy(to, from.c_str(), size - 1);
    to[size - 1] = '\0';
}

// One compiler record taken apart; fixed size, so that the IDE can compare
// two of them byte by byte.
struct CompilerFlags {
    int32 dialect;       // index into the dialects
    int32 optimisation;  // index into kOptimisations
    uint8 allWarnings;
    uint8 extraWarnings;
    uint8 warningsAreErrors;
    uint8 debugInfo;
    char other[2048];    // every other switch, as it stood
};

template <size_t N>
void ParseCompilerFlags(const std::string& text, const Choice (&dialects)[N], CompilerFlags* flags)
{
    std::memset(flags, 0, sizeof *flags);
    std::string other;
    for (const std::string& word : FlagWords(text)) {
        if (const int32 dialect = ChoiceOf(dialects, word); dialect > 0)
            flags->dialect = dialect;
        else if (word == "-O0")
            flags->optimisation = 0;
        else if (word == "-O")
            flags->optimisation = 1;
        else if (const int32 level = ChoiceOf(kOptimisations, word); level > 0)
            flags->optimisation = level;
        else if (word == "-Wall")
            flags->allWarnings = 1;
        else if (word == "-Wextra")
            flags->extraWarnings = 1;
        else if (word == "-Werror")
            flags->warningsAreErrors = 1;
        else if (word == "-g")
            flags->debugInfo = 1;
        else
            Append(&other, word);
    }
    CopyText(flags->other, other, sizeof flags->other);
}

template <size_t N>
std::string ComposeCompilerFlags(const CompilerFlags& flags, const Choice (&dialects)[N])
{
    std::string text;
    if (flags.dialect > 0 && size_t(flags.dialect) < N)
        Append(&text, dialects[flags.dialect].flag);
    if (flags.optimisation > 0 && size_t(flags.optimisation) < std::size(kOptimisations))
        Append(&text, kOptimisations[flags.optimisation].flag);
    if (flags.debugInfo)
        Append(&text, "-g");
    if (flags.allWarnings)
        Append(&text, "-Wall");
    if (flags.extraWarnings)
        Append(&text, "-Wextra");
    if (flags.warningsAreErrors)
        Append(&text, "-Werror");
    Append(&text, std::string(flags.other, strnlen(flags.other, sizeof flags.other)));
    return text;
}

std::string FindRecord(YMessage* message, const char* name, bool* found)
{
    const void* data = nullptr;
    ssize_t size = 0;
    *found = message->FindData(name, kRecordType, &data, &size) == Y_OK && size >= 0;
    if (!*found)
        return std::string();
    const char* text = static_cast<const char*>(data);
    return std::string(text, strnlen(text, size_t(size)));
}

void PutRecord(YMessage* message, const char* name, const std::string& text)
{
    message->RemoveName(name);
    message->AddData(name, kRecordType, text.c_str(), ssize_t(text.size() + 1), false);
}

void Paint(YView* view)
{
    view->SetViewColor(kPanelColor);
    view->SetLowColor(kPanelColor);
}

YBox* AddBox(YView* panel, const char* name, const char* label)
{
    Paint(panel);
    auto* box = new YBox(panel->Bounds(), name, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, 0x2c000000, Y_FANCY_BORDER);
    box->SetLabel(label);
    box->SetFont(yeb_bold_font);
    Paint(box);
    panel->AddChild(box);
    return box;
}

template <size_t N>
YPopUpMenu* AddMenu(YView* box, YHandler* target, const char* name, const char* label, float top,
    const Choice (&choices)[N])
{
    auto* menu = new YPopUpMenu(name);
    menu->SetRadioMode(true);
    menu->SetLabelFromMarked(true);
    for (const Choice& choice : choices)
        menu->AddItem(new YMenuItem(choice.label, new YMessage(kMenuChanged)));
    menu->SetTargetForItems(target);
    auto* field = new YMenuField(YRect(10, top, 290, top + 16), name, label, menu);
    field->SetFont(yeb_bold_font);
    field->SetDivider(110);
    Paint(field);
    box->AddChild(field);
    return menu;
}

YCheckBox* AddCheck(YView* box, const char* name, const char* label, float top)
{
    auto* check = new YCheckBox(YRect(10, top, 380, top + 16), name, label, new YMessage(kCheckChanged));
    Paint(check);
    box->AddChild(check);
    return check;
}

YTextControl* AddText(YView* box, const char* name, const char* label, float top)
{
    auto* text = new YTextControl(YRect(10, top, 385, top + 16), name, label, "", nullptr);
    text->SetModificationMessage(new YMessage(kTextChanged));
    text->SetDivider(110);
    text->TextView()->SetMaxBytes(2047);
    Paint(text);
    box->AddChild(text);
    return text;
}

// A panel's values changed: its window is told.
void TellWindow(YView* panel)
{
    if (panel->Window() != nullptr)
        panel->Window()->PostMessage(kPlugInChanged);
}

void MarkChoice(YPopUpMenu* menu, int32 index)
{
    if (YMenuItem* item = menu->ItemAt(index); item != nullptr && !item->IsMarked())
        item->SetMarked(true);
}

int32 MarkedChoice(YPopUpMenu* menu)
{
    YMenuItem* marked = menu->FindMarked();
    return marked != nullptr ? menu->IndexOf(marked) : 0;
}

// The C and the C++ record, taken apart; the record both compiler panels
// edit a part of.
struct CompilerRecords {
    CompilerFlags c;
    CompilerFlags cxx;
};

// The compiler panels: both records whole, the IDE comparing them.
class CompilerPanel : public VPlugInPanel {
public:
    CompilerPanel(YRect frame, const char* name) : VPlugInPanel(frame, name, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW)
    {
        ParseAll("", "", &fSaved);
        fEdited = fSaved;
    }

    uint32 Targets() override { return 1 | 2; }
    void GetData(YMessage* message) override
    {
        PutRecord(message, "CFlags", ComposeCompilerFlags(fEdited.c, kCDialects));
        PutRecord(message, "CXXFlags", ComposeCompilerFlags(fEdited.cxx, kCXXDialects));
    }
    void SetData(YMessage* message) override
    {
        bool haveC = false, haveCXX = false;
        const std::string c = FindRecord(message, "CFlags", &haveC);
        const std::string cxx = FindRecord(message, "CXXFlags", &haveCXX);
        if (haveC)
            ParseCompilerFlags(c, kCDialects, &fEdited.c);
        if (haveCXX)
            ParseCompilerFlags(cxx, kCXXDialects, &fEdited.cxx);
        fSaved = fEdited;
        UpdateValues();
    }
    void GetRecordPointers(void** saved, void** edited, int32* length) override
    {
        *saved = &fSaved;
        *edited = &fEdited;
        *length = int32(sizeof(CompilerRecords));
    }
    void Commit() override { fSaved = fEdited; }
    void Revert() override
    {
        fEdited = fSaved;
        UpdateValues();
    }
    void ValueChanged() override {}
    // Objects made with other switches are out of date.
    bool NeedsRebuild(int32 kind) override { return kind == 0; }

protected:
    static void ParseAll(const std::string& c, const std::string& cxx, CompilerRecords* records)
    {
        ParseCompilerFlags(c, kCDialects, &records->c);
        ParseCompilerFlags(cxx, kCXXDialects, &records->cxx);
    }
    void Changed() { TellWindow(this); }

    CompilerRecords fSaved;
    CompilerRecords fEdited;
};

class LanguagePanel : public CompilerPanel {
public:
    explicit LanguagePanel(YRect frame) : CompilerPanel(frame, "gcclanguage") {}

    const char* Title() override { return "Language/C and C++"; }

    void AttachedToWindow() override
    {
        VPlugInPanel::AttachedToWindow();
        if (fCDialect != nullptr)
            return;
        YBox* box = AddBox(this, "language", "C and C++ Language");
        fCDialect = AddMenu(box, this, "cdialect", "C Dialect", 20, kCDialects);
        fCXXDialect = AddMenu(box, this, "cxxdialect", "C++ Dialect", 46, kCXXDialects);
        fAllWarnings = AddCheck(box, "allwarnings", "All warnings (-Wall)", 80);
        fExtraWarnings = AddCheck(box, "extrawarnings", "Extra warnings (-Wextra)", 100);
        fErrors = AddCheck(box, "warningserrors", "Warnings are errors (-Werror)", 120);
        fCOther = AddText(box, "cother", "Other C flags", 154);
        fCXXOther = AddText(box, "cxxother", "Other C++ flags", 180);
        for (YControl* control : std::initializer_list<YControl*>{fAllWarnings, fExtraWarnings, fErrors, fCOther, fCXXOther})
            control->SetTarget(this);
        UpdateValues();
    }

    void MessageReceived(YMessage* message) override
    {
        switch (message->what) {
        case kMenuChanged:
            fEdited.c.dialect = MarkedChoice(fCDialect);
            fEdited.cxx.dialect = MarkedChoice(fCXXDialect);
            break;
        case kCheckChanged:
            // A warning switch turned over applies to C and C++ alike; the
            // others stay as each record has them.
            Follow(fAllWarnings, &fEdited.c.allWarnings, &fEdited.cxx.allWarnings);
            Follow(fExtraWarnings, &fEdited.c.extraWarnings, &fEdited.cxx.extraWarnings);
            Follow(fErrors, &fEdited.c.warningsAreErrors, &fEdited.cxx.warningsAreErrors);
            break;
        case kTextChanged:
            // Switches typed here that the panel shows elsewhere are taken
            // apart when the record is read again.
            CopyText(fEdited.c.other, fCOther->Text(), sizeof fEdited.c.other);
            CopyText(fEdited.cxx.other, fCXXOther->Text(), sizeof fEdited.cxx.other);
            break;
        default:
            VPlugInPanel::MessageReceived(message);
            return;
        }
        Changed();
    }

    void FactorySettings() override
    {
        CompilerRecords factory;
        ParseAll("", "", &factory);
        // Only this panel's switches; the optimisation and debugging stay.
        fEdited.c.dialect = fEdited.cxx.dialect = 0;
        fEdited.c.allWarnings = fEdited.cxx.allWarnings = 0;
        fEdited.c.extraWarnings = fEdited.cxx.extraWarnings = 0;
        fEdited.c.warningsAreErrors = fEdited.cxx.warningsAreErrors = 0;
        std::memcpy(fEdited.c.other, factory.c.other, sizeof factory.c.other);
        std::memcpy(fEdited.cxx.other, factory.cxx.other, sizeof factory.cxx.other);
    }

    void UpdateValues() override
    {
        if (fCDialect == nullptr)
            return;
        MarkChoice(fCDialect, fEdited.c.dialect);
        MarkChoice(fCXXDialect, fEdited.cxx.dialect);
        fAllWarnings->SetValue(fEdited.c.allWarnings);
        fExtraWarnings->SetValue(fEdited.c.extraWarnings);
        fErrors->SetValue(fEdited.c.warningsAreErrors);
        if (std::strcmp(fCOther->Text(), fEdited.c.other) != 0)
            fCOther->SetText(fEdited.c.other);
        if (std::strcmp(fCXXOther->Text(), fEdited.cxx.other) != 0)
            fCXXOther->SetText(fEdited.cxx.other);
    }

private:
    // The check box shows the C record's switch.
    static void Follow(YCheckBox* check, uint8* c, uint8* cxx)
    {
        const uint8 on = check->Value() != 0;
        if (on != *c)
            *c = *cxx = on;
    }

    YPopUpMenu* fCDialect = nullptr;
    YPopUpMenu* fCXXDialect = nullptr;
    YCheckBox* fAllWarnings = nullptr;
    YCheckBox* fExtraWarnings = nullptr;
    YCheckBox* fErrors = nullptr;
    YTextControl* fCOther = nullptr;
    YTextControl* fCXXOther = nullptr;
};

class CodeGenerationPanel : public CompilerPanel {
public:
    explicit CodeGenerationPanel(YRect frame) : CompilerPanel(frame, "gcccodegen") {}

    const char* Title() override { return "Code Generation/x86"; }

    void AttachedToWindow() override
    {
        VPlugInPanel::AttachedToWindow();
        if (fOptimisation != nullptr)
            return;
        YBox* box = AddBox(this, "codegen", "x86 Code Generation");
        fOptimisation = AddMenu(box, this, "optimization", "Optimization", 20, kOptimisations);
        fDebugInfo = AddCheck(box, "debuginfo", "Generate debugging information (-g)", 50);
        fDebugInfo->SetTarget(this);
        UpdateValues();
    }

    void MessageReceived(YMessage* message) override
    {
        switch (message->what) {
        case kMenuChanged:
            // One level for C and C++.
            fEdited.c.optimisation = fEdited.cxx.optimisation = MarkedChoice(fOptimisation);
            break;
        case kCheckChanged:
            fEdited.c.debugInfo = fEdited.cxx.debugInfo = fDebugInfo->Value() != 0;
            break;
        default:
            VPlugInPanel::MessageReceived(message);
            return;
        }
        Changed();
    }

    void FactorySettings() override
    {
        fEdited.c.optimisation = fEdited.cxx.optimisation = 0;
        fEdited.c.debugInfo = fEdited.cxx.debugInfo = 0;
    }

    void UpdateValues() override
    {
        if (fOptimisation == nullptr)
            return;
        MarkChoice(fOptimisation, fEdited.c.optimisation);
        fDebugInfo->SetValue(fEdited.c.debugInfo);
    }

private:
    YPopUpMenu* fOptimisation = nullptr;
    YCheckBox* fDebugInfo = nullptr;
};

// The link's switches taken apart.
struct LinkerFlags {
    bool strip = false;
    std::string libraries;   // the names of the -lNAME switches
    std::string other;
    bool operator==(const LinkerFlags&) const = default;
};

LinkerFlags ParseLinkerFlags(const std::string& text)
{
    LinkerFlags flags;
    for (const std::string& word : FlagWords(text)) {
        if (word == "-s")
            flags.strip = true;
        else if (word.size() > 2 && word.compare(0, 2, "-l") == 0)
            Append(&flags.libraries, word.substr(2));
        else
            Append(&flags.other, word);
    }
    return flags;
}

std::string ComposeLinkerFlags(const LinkerFlags& flags)
{
    std::string text;
    if (flags.strip)
        Append(&text, "-s");
    Append(&text, flags.other);
    // The libraries last: gcc takes them in order after the objects.
    for (const std::string& name : FlagWords(flags.libraries))
        Append(&text, "-l" + name);
    return text;
}

// The linker panel keeps its records itself (no buffers for the IDE): it
// tells the window of each change and the IDE counts the panel changed until
// it is saved or reverted.
class LinkerPanel : public VPlugInPanel {
public:
    explicit LinkerPanel(YRect frame) : VPlugInPanel(frame, "gcclinker", Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW) {}

    const char* Title() override { return "Linker/gcc Linker"; }
    uint32 Targets() override { return 1 | 2; }

    void AttachedToWindow() override
    {
        VPlugInPanel::AttachedToWindow();
        if (fStrip != nullptr)
            return;
        YBox* box = AddBox(this, "linker", "gcc Linker");
        fStrip = AddCheck(box, "strip", "Strip symbols (-s)", 20);
        fStrip->SetTarget(this);
        fLibraries = AddText(box, "libraries", "Libraries", 50);
        fLibraries->SetTarget(this);
        fOther = AddText(box, "ldother", "Other flags", 76);
        fOther->SetTarget(this);
        UpdateValues();
    }

    void MessageReceived(YMessage* message) override
    {
        switch (message->what) {
        case kCheckChanged:
            fEdited.strip = fStrip->Value() != 0;
            break;
        case kTextChanged:
            fEdited.libraries = fLibraries->Text();
            fEdited.other = fOther->Text();
            break;
        default:
            VPlugInPanel::MessageReceived(message);
            return;
        }
        if (!fShowing)
            Changed();
    }

    void GetData(YMessage* message) override { PutRecord(message, "LDFlags", ComposeLinkerFlags(fEdited)); }
    void SetData(YMessage* message) override
    {
        bool found = false;
        const std::string text = FindRecord(message, "LDFlags", &found);
        if (!found)
            return;
        fEdited = ParseLinkerFlags(text);
        fSaved = fEdited;
        UpdateValues();
    }
    void GetRecordPointers(void** saved, void** edited, int32* length) override
    {
        *saved = nullptr;
        *edited = nullptr;
        *length = 0;
    }
    void Commit() override { fSaved = fEdited; }
    void Revert() override
    {
        fEdited = fSaved;
        UpdateValues();
        // The flag is this panel's own here: cleared, and the window's
        // buttons follow.
        fDirty = false;
        if (Window() != nullptr)
            Window()->PostMessage('PrMd');
    }
    void FactorySettings() override
    {
        fEdited = LinkerFlags();
        UpdateValues();
        // The IDE clears the flag after factory values; they are a change
        // when they differ from the saved ones.
        if (!(fEdited == fSaved))
            Changed();
    }
    void UpdateValues() override
    {
        if (fStrip == nullptr)
            return;
        fShowing = true;
        fStrip->SetValue(fEdited.strip);
        if (fEdited.libraries != fLibraries->Text())
            fLibraries->SetText(fEdited.libraries.c_str());
        if (fEdited.other != fOther->Text())
            fOther->SetText(fEdited.other.c_str());
        fShowing = false;
    }
    void ValueChanged() override {}
    // A program linked with other switches is out of date; its objects are
    // not.
    bool NeedsRebuild(int32 kind) override { return kind == 1; }

private:
    void Changed() { TellWindow(this); }

    YCheckBox* fStrip = nullptr;
    YTextControl* fLibraries = nullptr;
    YTextControl* fOther = nullptr;
    LinkerFlags fSaved;
    LinkerFlags fEdited;
    bool fShowing = false;
};

}  // namespace

extern "C" status_t MakePlugInView(int32 index, YRect frame, VPlugInPanel** view)
{
    switch (index) {
    case 0:
        *view = new LanguagePanel(frame);
        return Y_OK;
    case 1:
        *view = new CodeGenerationPanel(frame);
        return Y_OK;
    case 2:
        *view = new LinkerPanel(frame);
        return Y_ERROR;   // the last one
    default:
        return Y_ERROR;
    }
}
