#pragma once
// The frame the inkjet driver's windows are built on. Every window and
// control strip is an archive kept as an 'ARCV' resource of the driver's
// own file, and every picture a Windows BMP kept as a 'bits' resource; the
// code only looks views up by name and changes them.
//
// ResourceHolder: one per process while the driver works (each entry call
// makes one); opens the resources and keeps the register of open windows,
// quitting those still open when it goes. IEWindow: a window built from a
// named archive scaled to the system font. XIEWindow: centred on the
// screen, with the by-name view operations the dialogs use. BMPView: shows
// a BMP resource in the screen's colours.

#include "FilePanel.h"
#include "View.h"
#include "Window.h"
#include "YMessenger.h"

#include <ground/Types.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class YApplication;
class YBitmap;
class YResources;

class YMessageFilter;

namespace inkara {

class ResourceHolder {
public:
    // The resources of the driver's file (`path`), or of the library this
    // code is in when `path` is null. `application`, when given, is told
    // to quit when the last registered window goes.
    explicit ResourceHolder(const char* path = nullptr, YApplication* application = nullptr);
    ~ResourceHolder();
    ResourceHolder(const ResourceHolder&) = delete;
    ResourceHolder& operator=(const ResourceHolder&) = delete;

    // The process's holder, or null.
    static ResourceHolder* Current();

    status_t InitCheck() const { return fStatus; }
    // The bytes of the named resource of that type in the first opened set
    // that has it; null when none.
    const void* FindResource(const char* name, type_code type, size_t* size = nullptr);

    void RegisterWindow(YWindow* window);
    void UnregisterWindow(YWindow* window);
    int32 CountWindows() const { return int32(fWindows.size()); }

private:
    struct Entry {
        YWindow* window;
        YMessenger messenger;
    };
    void DropDead();

    YApplication* fApplication;
    std::vector<std::unique_ptr<YResources>> fResources;
    std::vector<Entry> fWindows;
    status_t fStatus = -1;
};

// The plain font's height (ascent plus descent) the archives assume when
// they say nothing.
inline constexpr float kDesignFontHeight = 11.9873046875f;

// Scales an archive's "_frame" and those of its "_views", to any depth, from
// its "designfsize" to `fontHeight`; left alone within 1 %.
void scale_archive(YMessage* archive, float fontHeight);
// The 'ARCV' archive of that name unflattened (empty when there is none).
std::unique_ptr<YMessage> find_archive(const char* name);

class IEWindow : public YWindow {
public:
    explicit IEWindow(const char* archiveName);
    ~IEWindow() override;

    void Quit() override;
    bool QuitRequested() override;
    void Show();

    const char* ArchiveName() const { return fName.c_str(); }
    // A window opened from this one, quit with it.
    void AddChildWindow(YWindow* window);

    // The archive a window of that name is built from: the resource scaled
    // to the plain font, or a plain window saying that it is missing.
    static std::unique_ptr<YMessage> WindowArchive(const char* name);

protected:
    virtual void PrepareForShowing() {}
    virtual void PrepareForQuitting() {}

private:
    IEWindow(const char* archiveName, std::unique_ptr<YMessage> archive);

    std::vector<YMessenger*> fChildWindows;
    std::string fName;
};

class XIEWindow : public IEWindow {
public:
    XIEWindow(const char* archiveName, window_feel feel);
    explicit XIEWindow(const char* archiveName);

    // The view operations: each locks the window, looks the view up by
    // name and does nothing when it is missing.
    status_t ReplaceView(const char* name, YView* view);
    void SetText(const char* name, const char* text);
    void SetValue(const char* name, int32 value);
    void SetNumber(const char* name, uint32 value);
    void ShowView(const char* name, bool show);
    void SetBitmap(const char* name, const char* bitmapName);
    void MakePictureButton(const char* name, const char* released, const char* pressed, YRect frame);
    // A new message from the 'ARCV' resource of that name; the caller owns it.
    YMessage* FindArchive(const char* name);

private:
    void Centre();
};

class BMPView : public YView {
public:
    BMPView(YRect frame, const char* name, uint32 resizingMode, uint32 flags);
    ~BMPView() override;

    void AttachedToWindow() override;
    void Draw(YRect updateRect) override;
    // 0, or -1 when the resource is missing or no BMP of 4 or 8 bits.
    int32 LoadBitmap(const char* resourceName);
    const YBitmap* Bitmap() const { return fBitmap; }

private:
    YBitmap* fBitmap = nullptr;
    float fYOffset = 0;
    float fXOffset = 0;
};

// The "Print in a file" save panel: proposes a path ("/boot/home/output.prn"
// when none) and waits for the user's choice.
class MFilePanel : public YFilePanel {
public:
    explicit MFilePanel(const char* proposed);
    ~MFilePanel() override;
    // Shows the panel and waits: the chosen path, "" when cancelled; it
    // lives as long as the panel.
    const char* Go();

private:
    friend class PanelFilter;
    YMessageFilter* fFilter;
    std::atomic<bool> fDone {false};
    char fPath[259] = {};
};

// The about window: the driver's, the print server's and the printer
// model's versions, and three links (mail to the driver's contact, the
// printer maker's and the platform maker's web pages).
class WAbout : public XIEWindow {
public:
    explicit WAbout(const char* title);
    void MessageReceived(YMessage* message) override;
};

// The name of a version information variety (0 to 5), "/" for others.
const char* variety_name(uint32 variety);
// A new mail to the address, or the page, in the user's preferred program.
void OpenMail(const char* address);
void OpenWeb(const char* address);

// Decodes a 4- or 8-bit Windows BMP into an 8-bit colour-mapped bitmap;
// null when the data is no such BMP or is cut short.
YBitmap* decode_bmp(const void* data, size_t size);

}   // namespace inkara
