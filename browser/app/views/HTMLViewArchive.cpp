// HTMLView's archive: what a replicant of the page view carries, and the
// view rebuilt from it in another application.

#include "HTMLView.h"

#include <YMessage.h>

#include "LumbraCommands.h"
#include "LumbraGlobals.h"
#include "Protocol.h"
#include "YebDrawPort.h"
#include "YebPlatform.h"
#include "resource/UResource.h"
#include "resource/UResourceCache.h"
#include "url/URLParser.h"

status_t HTMLView::Archive(YMessage* into, bool deep) const
{
    (void)deep;
    // Names the application whose code is needed to rebuild the view elsewhere.
    into->AddString("add_on", kBrowserSignature);
    into->AddString("name", Name() ? Name() : "");
    into->AddRect("frame", Frame());
    // A view that has shown nothing yet is archived with the startup page.
    into->AddString("url", fURL.Length() ? fURL.mStr : kStartupURL);
    into->AddBool("openAsText", fOpenAsText);
    into->AddInt32("encoding", int32(fEncoding));
    // Adding to the same name appends, so the fonts of set 0 lie at index 0 and those of set 1 at
    // index 1. The archive constructor reads them back by that index.
    for (int32 set = 0; set < 2; set++) {
        char proportional[64] = {}, fixed[64] = {};
        int32_t proportionalSize = 12, fixedSize = 12;
        GetFontsForEncoding(set, proportional, &proportionalSize, fixed, &fixedSize);
        into->AddString("proFamily", proportional);
        into->AddInt32("proSize", proportionalSize);
        into->AddString("fixFamily", fixed);
        into->AddInt32("fixSize", fixedSize);
    }
    if (HTTP::UsesProxy() && FTP::UsesProxy()) {
        CString host;
        int32_t port = 0;
        HTTP::GetProxySettings(host, &port);
        into->AddString("HTTPName", host.mStr ? host.mStr : "");
        into->AddInt32("HTTPPort", port);
        FTP::GetProxySettings(host, &port);
        into->AddString("FTPName", host.mStr ? host.mStr : "");
        into->AddInt32("FTPPort", port);
    }
    // The platform archivable's own fields (the class name among them);
    // the platform view's fields and children are not archived.
    return YArchivable::Archive(into, false);
}

// Returns null if the archive is for another class. The flag is set before the view is built and
// keeps Pulse from renaming the host's window.
YArchivable* HTMLView::Instantiate(YMessage* from)
{
    if (!validate_instantiation(from, "HTMLView"))
        return nullptr;
    gRunningAsReplicant = true;
    return new HTMLView(from);
}

namespace {

// A function because the base class needs the name before the constructor's body runs.
const char* NameOf(YMessage* archive)
{
    const char* name = nullptr;
    return archive->FindString("name", &name) == Y_OK ? name : "HTMLView";
}

} // namespace

// Restores settings first and requests the page last, so that fonts and proxies are in place for
// it. Fields missing from the archive keep the defaults given here. fHistory stays null until
// Pulse finds one.
HTMLView::HTMLView(YMessage* archive)
    : YView(YRect(0, 0, 100, 100), NameOf(archive), Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW | Y_PULSE_NEEDED | Y_NAVIGABLE)
{
    // NewHTMLDoc gets its draw port from gPlatform, so a platform must exist before the first page
    // is shown.
    if (!gPlatform)
        new YebPlatform;
    YRect frame(0, 0, 100, 100);
    archive->FindRect("frame", &frame);
    bool openAsText = false;
    archive->FindBool("openAsText", &openAsText);
    const char* url = nullptr;
    archive->FindString("url", &url);
    int32 encoding = 0;
    archive->FindInt32("encoding", &encoding);
    for (int32 set = 0; set < 2; set++) {
        const char* proportional = nullptr;
        const char* fixed = nullptr;
        int32 proportionalSize = 12, fixedSize = 12;
        // A set is applied only if both families are present; a missing size stays 12.
        if (archive->FindString("proFamily", set, &proportional) == Y_OK
            && archive->FindString("fixFamily", set, &fixed) == Y_OK) {
            archive->FindInt32("proSize", set, &proportionalSize);
            archive->FindInt32("fixSize", set, &fixedSize);
            SetFontsForEncoding(set, proportional, proportionalSize, fixed, fixedSize);
        }
    }
    const char* host = nullptr;
    // An archive without proxy fields leaves the current proxy settings as they are.
    if (archive->FindString("HTTPName", &host) == Y_OK) {
        int32 port = 0;
        archive->FindInt32("HTTPPort", &port);
        HTTP::SetProxy(host, port);
        const char* ftpHost = nullptr;
        int32 ftpPort = 0;
        if (archive->FindString("FTPName", &ftpHost) == Y_OK) {
            archive->FindInt32("FTPPort", &ftpPort);
            FTP::SetProxy(ftpHost, ftpPort);
        }
    }
    // The base class was built with a placeholder size. A frame of (10,20,210,120) moves the view
    // to (10,20) and makes it 200 by 100.
    MoveTo(frame.LeftTop());
    ResizeTo(frame.Width(), frame.Height());
    CString text(url ? url : "");
    UResource* resource = nullptr;
    if (ValidateURL(text)) {
        resource = GetUResource(text, nullptr, false, nullptr);
        if (!resource)
            ShowOopsAlert(FormatWithURL("Could not open '%s'", text.mStr).c_str());
    }
    // The resource may be null, in which case the view stays empty. The text flag is then dropped,
    // or it would apply to the next page opened.
    InitData(resource, resource ? openAsText : false, uint32(encoding), false);
}
