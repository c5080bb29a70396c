#include "VMessageWindow.h"

#include "FileKinds.h"
#include "VSettingsStore.h"

#include "YMessage.h"
#include "YMessenger.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

std::atomic<VMessageWindow*> sShared{nullptr};

std::string Text(const char* text, size_t max)
{
    return std::string(text, strnlen(text, max));
}

}  // namespace

VMessageWindow::VMessageWindow()
    : YWindow(YRect(80, 50, 280, 350), "Message Window", Y_DOCUMENT_WINDOW, 0), fFrame(80, 50, 280, 350)
{
    RestoreSettings();
    sShared.store(this);
    // The window starts hidden: its looper runs without showing it.
    Show();
    Hide();
}

VMessageWindow::~VMessageWindow()
{
    SaveSettings();
    VMessageWindow* self = this;
    sShared.compare_exchange_strong(self, nullptr);
}

VMessageWindow* VMessageWindow::Shared()
{
    return sShared.load();
}

bool VMessageWindow::QuitRequested()
{
    return true;
}

void VMessageWindow::AddItem(Item item)
{
    std::lock_guard lock(fLock);
    // The first message of a kind turns its box on.
    const int32 count = int32(std::count_if(fItems.begin(), fItems.end(),
        [&](const Item& i) { return i.kind == item.kind; }));
    if (count == 0) {
        if (item.kind == kErrorMessages)
            fErrorsBox = true;
        else if (item.kind == kWarningMessages)
            fWarningsBox = true;
        else
            fInfoBox = true;
    }
    fItems.push_back(std::move(item));
}

void VMessageWindow::RemoveKind(int32 kind, bool destroy)
{
    std::lock_guard lock(fLock);
    auto matches = [kind](const Item& item) {
        if (kind == kAllMessages)
            return true;
        if (kind == kErrorsAndWarnings)
            return item.kind == kErrorMessages || item.kind == kWarningMessages;
        return item.kind == kind;
    };
    std::vector<Item> keep;
    for (Item& item : fItems) {
        if (!matches(item))
            keep.push_back(std::move(item));
        else if (!destroy)
            fHidden.push_back(std::move(item));
    }
    fItems = std::move(keep);
    if (destroy && kind == kErrorsAndWarnings) {
        fErrorsBox = fWarningsBox = true;
        fInfoBox = false;
    } else if (destroy && kind == kInfoMessages) {
        fErrorsBox = fWarningsBox = false;
        fInfoBox = true;
    }
}

void VMessageWindow::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case 'AddM': {
        const void* data;
        ssize_t size;
        if (message->FindData("Error", kErrorRecType, &data, &size) != Y_OK
            || size < ssize_t(tool_protocol::kErrorRecHeader) + 1 || size > ssize_t(sizeof(ErrorRec)))
            return;
        ErrorRec record{};
        std::memcpy(&record, data, size_t(size));
        record.text[sizeof record.text - 1] = '\0';
        Item item{};
        item.kind = record.warning ? kWarningMessages : kErrorMessages;
        item.hasLocation = record.hasLocation != 0;
        if (item.hasLocation) {
            item.path.assign(record.path, std::min<size_t>(record.pathLength, sizeof record.path));
            item.line = record.line;
        }
        item.text = Text(record.text, sizeof record.text);
        AddItem(std::move(item));
        return;
    }
    case 'AddE': {
        const void* data;
        ssize_t size;
        for (int32 i = 0; message->FindData("PlugInError", kErrorRecType, i, &data, &size) == Y_OK; i++) {
            if (size != ssize_t(sizeof(PlugInErrorRec)))
                continue;
            PlugInErrorRec record;
            std::memcpy(&record, data, sizeof record);
            Item item{};
            item.kind = record.warning ? kWarningMessages : kErrorMessages;
            item.hasLocation = record.textOnly == 0;
            if (item.hasLocation) {
                item.path = Text(record.path, sizeof record.path - 1);
                item.line = record.line;
            }
            item.text = Text(record.text, sizeof record.text - 1);
            AddItem(std::move(item));
        }
        return;
    }
    case 'AddI':
    case 'AddD': {
        const void* data;
        ssize_t size;
        for (int32 i = 0; message->FindData("InfoStruct", kInfoStructType, i, &data, &size) == Y_OK; i++) {
            if (size != ssize_t(sizeof(InfoStruct)))
                continue;
            Item item{};
            std::memcpy(&item.info, data, sizeof item.info);
            item.info.refSlot = 0;
            item.info.text[sizeof item.info.text - 1] = '\0';
            item.info.title[sizeof item.info.title - 1] = '\0';
            item.kind = kInfoMessages;
            item.multipleDefinition = message->what == 'AddD';
            item.hasLocation = item.info.textOnly == 0;
            item.line = item.info.line + 1;
            message->FindRef("refs", i, &item.ref);
            item.path = item.info.title;
            item.text = item.info.text;
            AddItem(std::move(item));
        }
        return;
    }
    case 'MsCl':
    case 'MsHd': {
        int32 kind;
        if (message->FindInt32("MessKind", &kind) != Y_OK)
            return;
        if (kind == kAllMessages || kind == kErrorsAndWarnings || kind == kInfoMessages)
            RemoveKind(kind, message->what == 'MsCl');
        if (message->IsSourceWaiting())
            message->SendReply('done');
        return;
    }
    case 'ShAc':
    case 1416: {
        std::lock_guard lock(fLock);
        fShowRequested = true;
        return;
    }
    case 4:
        return;   // Close hides; the window is hidden already
    default:
        YWindow::MessageReceived(message);
    }
}

void VMessageWindow::PostErrorMessage(const ErrorRec& record, bool show)
{
    VMessageWindow* window = Shared();
    if (window == nullptr)
        return;
    YMessage message('AddM');
    const size_t length = strnlen(record.text, sizeof record.text - 1);
    message.AddData("Error", kErrorRecType, &record, ssize_t(tool_protocol::kErrorRecHeader + length + 1), false);
    window->PostMessage(&message);
    if (show)
        window->PostMessage('ShAc');
}

void VMessageWindow::PostInfo(const InfoStruct& record, const entry_ref* ref, bool show)
{
    VMessageWindow* window = Shared();
    if (window == nullptr)
        return;
    YMessage message('AddI');
    InfoStruct copy = record;
    copy.refSlot = 0;
    message.AddData("InfoStruct", kInfoStructType, &copy, sizeof copy, true);
    if (ref != nullptr)
        message.AddRef("refs", ref);
    window->PostMessage(&message);
    if (show)
        window->PostMessage('ShAc');
}

void VMessageWindow::ClearMessages(int32 kind, bool synchronous)
{
    VMessageWindow* window = Shared();
    if (window == nullptr)
        return;
    YMessage message('MsCl');
    message.AddInt32("MessKind", kind);
    if (synchronous) {
        YMessage reply;
        YMessenger(nullptr, window).SendMessage(&message, &reply);
    } else {
        window->PostMessage(&message);
    }
}

void VMessageWindow::HideMessages(int32 kind, bool synchronous)
{
    VMessageWindow* window = Shared();
    if (window == nullptr)
        return;
    YMessage message('MsHd');
    message.AddInt32("MessKind", kind);
    if (synchronous) {
        YMessage reply;
        YMessenger(nullptr, window).SendMessage(&message, &reply);
    } else {
        window->PostMessage(&message);
    }
}

void VMessageWindow::ShowMessages()
{
    if (VMessageWindow* window = Shared())
        window->PostMessage('ShAc');
}

int32 VMessageWindow::CountErrors()
{
    std::lock_guard lock(fLock);
    return int32(std::count_if(fItems.begin(), fItems.end(), [](const Item& i) { return i.kind == kErrorMessages; }));
}

int32 VMessageWindow::CountWarnings()
{
    std::lock_guard lock(fLock);
    return int32(std::count_if(fItems.begin(), fItems.end(), [](const Item& i) { return i.kind == kWarningMessages; }));
}

int32 VMessageWindow::CountInfos()
{
    std::lock_guard lock(fLock);
    return int32(std::count_if(fItems.begin(), fItems.end(), [](const Item& i) { return i.kind == kInfoMessages; }));
}

bool VMessageWindow::HasErrors()
{
    return CountErrors() > 0;
}

bool VMessageWindow::HasWarnings()
{
    return CountWarnings() > 0;
}

bool VMessageWindow::IsShowRequested()
{
    std::lock_guard lock(fLock);
    return fShowRequested;
}

int32 VMessageWindow::ShownKind()
{
    std::lock_guard lock(fLock);
    if (fInfoBox)
        return kInfoMessages;
    if (fErrorsBox && fWarningsBox)
        return kErrorsAndWarnings;
    if (fErrorsBox)
        return kErrorMessages;
    return kWarningMessages;
}

std::vector<VMessageWindow::Item> VMessageWindow::ShownItems()
{
    const int32 kind = ShownKind();
    std::lock_guard lock(fLock);
    std::vector<Item> shown;
    for (const Item& item : fItems) {
        if (item.kind == kind
            || (kind == kErrorsAndWarnings && (item.kind == kErrorMessages || item.kind == kWarningMessages)))
            shown.push_back(item);
    }
    return shown;
}

std::vector<VMessageWindow::Item> VMessageWindow::AllItems()
{
    std::lock_guard lock(fLock);
    return fItems;
}

void VMessageWindow::GetPrefs(YMessage* message)
{
    if (message->HasData("FontPrefs", kPrefsType))
        message->ReplaceData("FontPrefs", kPrefsType, &fFont, sizeof fFont);
}

void VMessageWindow::SetPrefs(YMessage* message)
{
    const void* data;
    ssize_t size;
    if (message->FindData("FontPrefs", kPrefsType, &data, &size) == Y_OK && size == ssize_t(sizeof fFont)) {
        std::memcpy(&fFont, data, sizeof fFont);
        SaveSettings();
    }
}

void VMessageWindow::RestoreSettings()
{
    FontPrefs stored;
    int32 size = sizeof stored;
    if (VSettingsStore::ReadData("MessageWindow", kWindowPrefsType, &stored, &size) == Y_OK) {
        stored.SwapBigToHost();
        fFont = stored;
    } else {
        DefaultFontPrefs(&fFont);
        if (fFont.fontSize < 12)
            fFont.fontSize = 12;
    }
    YRect frame;
    size = sizeof frame;
    if (VSettingsStore::ReadData("MessageFrame", 'RECT', &frame, &size) == Y_OK) {
        SwapRectBigToHost(&frame);
        fFrame = frame;   // applied when the window's views are built
    }
}

void VMessageWindow::SaveSettings()
{
    FontPrefs stored = fFont;
    stored.SwapHostToBig();
    VSettingsStore::WriteData("MessageWindow", kWindowPrefsType, &stored, sizeof stored);
    YRect frame = fFrame;
    SwapRectHostToBig(&frame);
    VSettingsStore::WriteData("MessageFrame", 'RECT', &frame, sizeof frame);
}

void VMessageWindow::RemovePreferences()
{
    VSettingsStore::RemoveData("MessageWindow", kWindowPrefsType);
    VSettingsStore::RemoveData("MessageFrame", 'RECT');
}
