/*
 * Extends the system's open panel to pick package files, with a hint above and a preview of the
 * selected package below. The constructor enlarges the panel's window, places the extra views and
 * adds a menu whose choice travels through a window filter to SetDisplay, which changes what
 * PRefFilter lets through. When the selection changes, the file's signature, header and identity
 * are read in turn, and the results go to ShowPreview. The two read functions share one file
 * position, so each must be called with the file standing at the start of its group.
 */
#include "manager/PackFilePanel.h"

#include <sys/stat.h>

#include <cstring>
#include <fstream>

#include "Entry.h"
#include "File.h"
#include "Font.h"
#include "MenuBar.h"
#include "MenuField.h"
#include "MenuItem.h"
#include "PopUpMenu.h"
#include "StringView.h"
#include "View.h"
#include "Window.h"
#include "YMessage.h"
#include "YMessageFilter.h"
#include "installer/Catalog.h"
#include "installer/PackData.h"
#include "installer/PackageFile.h"
#include "installer/Settings.h"
#include "manager/PellamDefs.h"

namespace pellam {

namespace {

enum : uint32 {
    kMsgDisplayType = 'Type',
};

constexpr float kHintHeight = 19;
constexpr float kPreviewHeight = 50;
const rgb_color kLabelRed = {200, 0, 0, 255};

// The "Display:" menu's choice reaches the panel whose menu sent it.
class TypeFilter : public YMessageFilter {
public:
    TypeFilter() : YMessageFilter(kMsgDisplayType) {}

    filter_result Filter(YMessage* message, YHandler**) override
    {
        // The cast is valid only because the constructor stores a PackFilePanel pointer under this
        // name. The panel must still exist when the message arrives.
        void* panel = nullptr;
        int32 index = 0;
        if (message->FindPointer("panel", &panel) == Y_OK && panel != nullptr
            && message->FindInt32("index", &index) == Y_OK)
            static_cast<PackFilePanel*>(panel)->SetDisplay(index);
        return Y_DISPATCH_MESSAGE;
    }
};

// The colors are copied once from the parent, so set the parent's view color before calling this.
YStringView* AddText(YView* parent, YRect frame, const char* name, const char* text, uint32 mode)
{
    auto* view = new YStringView(frame, name, text, mode);
    view->SetViewColor(parent->ViewColor());
    view->SetLowColor(parent->ViewColor());
    parent->AddChild(view);
    return view;
}

}   // namespace

// A file shorter than 8 bytes fails the read and gives false, before the unfilled buffer could be
// compared.
bool IsPackageFile(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    char bytes[8];
    return file.read(bytes, sizeof(bytes)) && memcmp(bytes, installer::kPackageSignature, 8) == 0;
}

// The file is opened only after the mode, the type and the entry kind have been checked, since
// this runs for each listed entry.
bool PRefFilter::Filter(const entry_ref* ref, YNode*, struct stat*, const char* mimeType)
{
    if (!fPackagesOnly)
        return true;
    if (mimeType != nullptr && strcmp(mimeType, kPartialType) == 0)
        return false;
    // Links are followed: a folder, or a link that leads to no file, shows.
    YEntry entry(ref, true);
    if (entry.InitCheck() != Y_OK || !entry.IsFile())
        return true;
    return IsPackageFile(entry.HostPath().c_str());
}

// Expects the file just past the signature. The outputs are written only when their tags turn up,
// so the caller must preset them to tell a missing value from a real one.
status_t ReadPackageHeader(installer::PackData* reader, YFile* file, int32* version, int64* offset)
{
    installer::AttrHeader header;
    status_t status = reader->ReadAttrHeader(file, &header);
    if (status != Y_OK)
        return status;
    if (header.tag != 'PhIn' || header.type != installer::kTypeGroup)
        return -1;
    // A zero tag ends the group with status Y_OK, while a failed header read ends the loop with
    // its error, so the final return covers both. Unknown attributes have their data skipped to
    // bring the file to the next header.
    while ((status = reader->ReadAttrHeader(file, &header)) == Y_OK && header.tag != 0) {
        if (header.tag == 'FVer')
            status = reader->ReadInt32(file, version);
        else if (header.tag == 'AOff')
            status = reader->ReadInt64(file, offset);
        else
            status = reader->SkipAttrData(file, header);
        if (status != Y_OK)
            return status;
    }
    return status;
}

// Expects the file at the offset taken from the header. Strings that are absent, or stored with
// another type, leave the caller's values as they were.
status_t ReadPackageIdentity(installer::PackData* reader, YFile* file, std::string* name,
    std::string* version, std::string* developer)
{
    installer::AttrHeader header;
    status_t status = reader->ReadAttrHeader(file, &header);
    if (status != Y_OK)
        return status;
    if (header.tag != 'PkgA' || header.type != installer::kTypeGroup)
        return -1;
    while ((status = reader->ReadAttrHeader(file, &header)) == Y_OK && header.tag != 0) {
        std::string* target = header.tag == installer::kCatName ? name
            : header.tag == installer::kCatVersion ? version
            : header.tag == installer::kCatDeveloper ? developer : nullptr;
        // A string longer than what follows it fails the read.
        if (target != nullptr && header.type == installer::kTypeString)
            status = reader->ReadString(file, target);
        else
            status = reader->SkipAttrData(file, header);
        if (status != Y_OK)
            return status;
    }
    return status;
}

// The filter starts with packages only, which matches the menu item marked below. If the window
// can't be locked, the extra views are left out but the filter is still set.
PackFilePanel::PackFilePanel(YMessenger* target)
    :
    YFilePanel(Y_OPEN_PANEL, target, nullptr, Y_FILE_NODE, false, nullptr, nullptr, false, true),
    fFilter(true),
    fReader(std::make_unique<installer::PackData>())
{
    YMessage refs(Y_REFS_RECEIVED);
    SetMessage(&refs);
    YWindow* window = Window();
    if (window != nullptr && window->Lock()) {
        // Room above the panel's views for the hint and below for the
        // preview; the frame remembered for the next panel leaves it out.
        YView* background = window->ChildAt(0);
        uint32 mode = background->ResizingMode();
        // With its resizing mode off, the background keeps its size while the window grows. The
        // old mode is then restored so that later resizing by the user works as before.
        background->SetResizingMode(Y_FOLLOW_NONE);
        window->ResizeBy(0, kAddedHeight);
        background->MoveBy(0, kHintHeight);
        background->SetResizingMode(mode);
        SetAddedRoom(0, kAddedHeight);
        float minWidth, maxWidth, minHeight, maxHeight;
        window->GetSizeLimits(&minWidth, &maxWidth, &minHeight, &maxHeight);
        window->SetSizeLimits(minWidth, maxWidth, minHeight + kAddedHeight - 1, maxHeight);
        if (YView* menuBar = window->FindView("MenuBar"); menuBar != nullptr && menuBar->Parent() == background) {
            background->RemoveChild(menuBar);
            window->AddChild(menuBar);
        }

        YRect bounds = window->Bounds();
        // A rectangle includes both its edges, so a height of 19 runs from top to top + 18. The
        // preview's 50 rows below are counted the same way.
        YRect hintFrame(bounds.left, bounds.top, bounds.right, bounds.top + kHintHeight - 1);
        auto* hint = new YStringView(hintFrame, "hint", "Please open the package file you wish to install...",
            Y_FOLLOW_LEFT_RIGHT | Y_FOLLOW_TOP);
        hint->SetViewColor(background->ViewColor());
        hint->SetLowColor(background->ViewColor());
        hint->SetAlignment(Y_ALIGN_CENTER);
        window->AddChild(hint);

        auto* preview = new YView(YRect(bounds.left, bounds.bottom - kPreviewHeight + 1, bounds.right,
            bounds.bottom), "preview", Y_FOLLOW_LEFT_RIGHT | Y_FOLLOW_BOTTOM, Y_WILL_DRAW);
        preview->SetViewColor(background->ViewColor());
        window->AddChild(preview);

        auto* menu = new YPopUpMenu("types");
        // The order matters: SetDisplay takes index 0 as all files and anything else as packages
        // only. The items target the window because TypeFilter is installed there.
        for (const char* label : {"All files", "Package files"}) {
            auto* message = new YMessage(kMsgDisplayType);
            message->AddPointer("panel", this);
            auto* item = new YMenuItem(label, message);
            item->SetTarget(window);
            menu->AddItem(item);
        }
        menu->ItemAt(1)->SetMarked(true);
        YRect inset = background->Bounds().InsetByCopy(14, 14);
        YRect fieldFrame(inset.left, inset.bottom - 20, inset.left + 180, inset.bottom);
        auto* field = new YMenuField(fieldFrame, "types", "Display:", menu,
            Y_FOLLOW_LEFT | Y_FOLLOW_BOTTOM);
        field->SetDivider(60);
        field->SetFont(yeb_bold_font);
        menu->SetFont(yeb_bold_font);
        background->AddChild(field);
        if (field->MenuBar() != nullptr)
            field->MenuBar()->SetFont(yeb_bold_font);
        window->AddCommonFilter(new TypeFilter);

        const char* labels[] = {"Package:", "Version:", "Developer:"};
        const char* names[] = {"pkg", "vers", "dev"};
        for (int i = 0; i < 3; i++) {
            // Rows start at 0, 15 and 30, so the last one ends at 44 and fits in the preview's
            // height of 50.
            float top = 15.0f * i;
            YStringView* label = AddText(preview, YRect(6, top, 66, top + 14), "", labels[i],
                Y_FOLLOW_LEFT | Y_FOLLOW_TOP);
            label->SetAlignment(Y_ALIGN_RIGHT);
            label->SetHighColor(kLabelRed);
            AddText(preview, YRect(71, top, 191, top + 14), names[i], "", Y_FOLLOW_LEFT | Y_FOLLOW_TOP);
        }
        window->Unlock();
    }
    SetRefFilter(&fFilter);
}

// Members are destroyed before the base class, so the panel must let go of fFilter here or it
// would hold a pointer to a dead object.
PackFilePanel::~PackFilePanel()
{
    SetRefFilter(nullptr);
}

// Without settings or a download path the panel keeps its current directory.
void PackFilePanel::Open()
{
    const char* downloads = nullptr;
    if (installer::gSettings != nullptr
        && installer::gSettings->settings.FindString("download/path", &downloads) == Y_OK
        && downloads != nullptr)
        SetPanelDirectory(downloads);
    Show();
}

void PackFilePanel::SetDisplay(int32 index)
{
    fFilter.SetPackagesOnly(index != 0);
    // Entries already listed have to pass through the filter again for the new mode to show.
    Refresh();
}

// Finds the views by the names the constructor gave them, so both lists must stay alike and in the
// same order.
void PackFilePanel::ShowPreview(const char* name, const char* version, const char* developer)
{
    YWindow* window = Window();
    const char* names[] = {"pkg", "vers", "dev"};
    const char* texts[] = {name, version, developer};
    for (int i = 0; i < 3; i++)
        if (auto* view = dynamic_cast<YStringView*>(window->FindView(names[i])))
            view->SetText(texts[i]);
}

void PackFilePanel::SelectionChanged()
{
    entry_ref ref;
    if (GetNextSelectedRef(&ref) != Y_OK)
        return;
    // Clearing first keeps an earlier package's details from staying beside a folder or an
    // unreadable file. With nothing selected the method has already returned, and the preview
    // stays.
    ShowPreview("", "", "");
    YEntry entry(&ref, true);
    if (entry.InitCheck() != Y_OK || !entry.IsFile())
        return;
    YFile file(&entry, Y_READ_ONLY);
    if (file.InitCheck() != Y_OK)
        return;
    int32 format = 0;
    // Starting at -1 makes a header without an offset fail the test below.
    int64 offset = -1;
    std::string name, version, developer;
    // Each step relies on the one before, and the first failure stops the chain. The signature was
    // checked through a separate stream, so this file must be moved past those 8 bytes itself. A
    // seek counts only if it lands exactly where asked: for an offset of 4096 it must return 4096.
    bool read = IsPackageFile(entry.HostPath().c_str()) && file.Seek(8, Y_SEEK_SET) == 8
        && ReadPackageHeader(fReader.get(), &file, &format, &offset) == Y_OK && offset >= 0
        && file.Seek(offset, Y_SEEK_SET) == offset
        && ReadPackageIdentity(fReader.get(), &file, &name, &version, &developer) == Y_OK;
    if (!read) {
        ShowPreview("Invalid package...", "", "");
        return;
    }
    // A package that reads well but has no name is still valid, so it gets a placeholder instead
    // of the error text.
    ShowPreview(name.empty() ? "Unknown..." : name.c_str(), version.c_str(), developer.c_str());
}

}   // namespace pellam
