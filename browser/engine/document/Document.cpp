/*
 * Holds one page while it is fetched, shown and used. A factory wires a parser and a builder to
 * the document; the builder then registers anchors, images, forms, maps and frames here, and
 * relative URLs are resolved against the base URL. Repeated idle calls drive everything: each
 * consumes input, lays out the page glyph, then feeds and redraws images, and tells whether
 * something needs drawing. Mouse calls run a small state machine shared through the mouse state
 * and the link last found, and frame sets are gathered in a tree that is handed out once the
 * outermost set is closed.
 */
#include "document/Document.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "anchor/AnchorGlyph.h"
#include "base/Debug.h"
#include "builder/DocumentBuilder.h"
#include "document/DocumentGlyph.h"
#include "draw/DrawPort.h"
#include "form/InputGlyph.h"
#include "frame/FrameList.h"
#include "glyph/TextGlyph.h"
#include "image/ImageGlyph.h"
#include "image/ImageMap.h"
#include "parser/HTMLNames.h"
#include "parser/Parser.h"
#include "platform/Platform.h"
#include "resource/UResource.h"
#include "resource/UResourceCache.h"
#include "selection/Selection.h"

namespace {

// Without a platform the clock stands at 0, so a refresh with a positive delay does not come due.
int32_t NowSeconds()
{
    return gPlatform ? gPlatform->GetTime() / 1000 : 0;
}

} // namespace

// Returns null before creating anything if there is no draw port. Otherwise the document takes
// over the resource, the draw port and the parser, and deletes them in its destructor; the parser
// in turn owns the builder.
Document* NewDocument(UResource* resource, DrawPort* drawPort, void* view, bool openAsText, int32_t encoding,
    bool reshowMode, CLinkedList* savedUserValues)
{
    LBAssert(drawPort != nullptr, "drawPort != 0", "DOCUMENT", __LINE__);
    if (!drawPort)
        return nullptr;
    auto* parser = new Parser;
    auto* builder = new DocumentBuilder(savedUserValues);
    auto* document = new Document;
    document->fView = view;
    builder->SetDocument(document);
    parser->SetBuilder(builder);
    parser->SetResource(resource);
    const char* type = resource ? resource->GetContentType() : nullptr;
    // A page whose reply names its charset is read in it (UTF-8 whatever
    // the view's encoding, since no choice of the menu reads it right).
    parser->SetEncoding(EncodingForDeclaration(encoding, DeclaredEncoding(type)));
    builder->SetReshowMode(reshowMode);
    document->fReshowMode = reshowMode;
    // The type is searched rather than compared, so "text/plain; charset=utf-8" also counts as
    // plain text.
    if (openAsText || (type && (strstr(type, "text/plain") || strstr(type, "text/text"))))
        parser->SetPlainText();
    document->SetBaseURL(resource ? resource->GetURL() : nullptr);
    document->SetResource(resource);
    document->fParser = parser;
    document->fDrawPort = drawPort;
    return document;
}

Document::Document() : fPage(new DocumentGlyph), fSelection(new Selection)
{
    // Provisional geometry until SetWidth is called; 600 is what SetWidth gives for a view 616
    // wide.
    fPage->SetWidth(600);
    fPage->SetTop(8);
    fPage->SetLeft(8);
    fPage->SetOpen(true);
}

Document::~Document()
{
    delete fParser; // finishes the builder, which still reaches this document
    fParser = nullptr;
    delete fResource;
    delete fDrawPort;
    for (int32_t i = 0; i < fForms.Count(); i++)
        delete FormAt(i);
    delete fPage;
    delete fSelection;
    delete fBackgroundImage;
    // Set only if GetNewFrameList has not handed the list out; otherwise the reference is no
    // longer ours to drop.
    if (fTopList)
        fTopList->Dereference();
}

void Document::SetTitle(const char* title)
{
    fTitle = title;
}

void Document::SetBaseURL(const char* url)
{
    fBaseURL.SetURL(url ? url : "");
}

// Negative delays become 0, because -1 in the delay field means that no refresh is pending. The
// countdown starts now, not when the page has finished loading.
void Document::SetRefreshTime(int32_t seconds)
{
    fRefreshDelay = std::max(seconds, 0);
    fRefreshStart = NowSeconds();
}

void Document::SetRefreshURL(const char* url)
{
    ResolveURL(fRefreshURL, url);
}

// A null or empty URL yields the base URL itself. Thus a refresh without a target reloads the
// page, and a form without an action submits to the page's own address.
void Document::ResolveURL(CString& out, const char* url)
{
    if (url && *url) {
        URLParser parser;
        parser.SetURL(url);
        parser.Resolve(out, fBaseURL);
        return;
    }
    fBaseURL.WriteURL(out, true);
}

// The first background image wins: later calls still change the colors but leave the image alone.
// The image is not added to the image list, so Idle has to feed it separately and GetStatus does
// not count it.
void Document::SetBodyColors(const char* background, uint32_t text, uint32_t backgroundColor, uint32_t link,
    uint32_t visited, uint32_t active)
{
    fBackgroundColor = backgroundColor;
    if (background && *background && !fBackgroundImage) {
        CString resolved;
        ResolveURL(resolved, background);
        auto* image = new ImageGlyph(fReshowMode);
        image->SetAttributeStr(A_SRC, resolved.mStr);
        image->Load(fView);
        image->SetSpace(0, 0);
        fBackgroundImage = image;
        fPage->SetBackgroundImage(image);
    }
    fDrawPort->SetColors(text, backgroundColor, link, visited, active);
}

// Glyphs don't hold their text but refer to a range of the shared buffer. The start must be read
// before the text is appended: with 120 characters stored, 5 new ones become the range starting at
// 120.
void Document::AddTextGlyph(TextGlyph* glyph, const Style& style, const char* text, int32_t length)
{
    glyph->SetText(&fText, fText.GetCount(), length, style);
    // If the buffer can't grow, the glyph is cut to length 0 so that it doesn't refer to text that
    // was never stored.
    if (!fText.AddData(text, length))
        glyph->SetText(&fText, fText.GetCount(), 0, style);
}

void Document::AddImage(ImageGlyph* image)
{
    fImages.Add(intptr_t(image));
    CString resolved;
    ResolveURL(resolved, image->GetSRC());
    // An empty SRC is left as it is; the resolved URL would be the page's own address, and the
    // page would be requested as an image.
    if (image->GetSRC() && *image->GetSRC())
        image->SetAttributeStr(A_SRC, resolved.mStr);
    image->Load(fView);
}

void Document::AddAnchor(AnchorGlyph* anchor)
{
    LBAssert(LBObject::Valid(anchor), "LBObject::Valid(anchor)", "DOCUMENT", __LINE__);
    if (!anchor)
        return;
    fAnchors.Add(intptr_t(anchor));
    const char* href = anchor->GetHREF();
    if (href && *href) {
        // Links within the page keep their bare "#name" and are neither resolved nor looked up in
        // the cache.
        if (href[0] == '#')
            return;
        CString resolved;
        ResolveURL(resolved, href);
        // A link counts as visited if its target is in the cache, so the check needs the absolute
        // URL.
        if (resolved.mStr && UResourceCache::IsCached(resolved.mStr))
            anchor->SetVisited(true);
        anchor->SetHREF(resolved.mStr);
    } else if (!anchor->GetName()) {
        DebugWarning("Anchor with neither HREF nor NAME");
    }
}

void Document::AddForm(Form* form)
{
    fForms.Add(intptr_t(form));
}

ImageMap* Document::NewImageMap(const char* name)
{
    auto* map = new ImageMap(name);
    fImageMaps.Add(map);
    return map;
}

void Document::Finish()
{
    fPage->SetOpen(false);
}

void Document::SetWidth(int32_t viewWidth)
{
    // The page starts 8 from the left, so taking off 16 leaves 8 on the right as well. GetHeight
    // adds the same 16 for the space above and below.
    fPage->SetWidth(viewWidth - 16);
    fPage->ResetLayout();
}

int32_t Document::GetWidth()
{
    return fPage->GetContentWidth();
}

int32_t Document::GetHeight()
{
    return fPage->GetHeight() + 16;
}

// Returns 13 if the page has an area to redraw, otherwise 0. A nested call, made while one is
// running, does nothing and returns 0.
int32_t Document::Idle(const OrdRect& update)
{
    if (fInIdle)
        return 0;
    fInIdle = true;
    fPage->SetVisibleRect(update);
    while (fParser) {
        fParser->Consume();
        if (!fParser->IsComplete())
            break;
        // The field is cleared first because deleting the parser finishes the builder, which still
        // calls into this document; by then the document must no longer point at a dying parser.
        Parser* parser = fParser;
        fParser = nullptr;
        delete parser;
    }
    // Layout comes after parsing and before the images, whose bounds are compared with the visible
    // area below.
    fPage->Layout(fDrawPort);
    if (fBackgroundImage && !fBackgroundDone) {
        fBackgroundImage->Idle();
        // Once loaded, the image is set on the page again, this time complete, and the flag keeps
        // later idle calls from repeating this.
        if (fBackgroundImage->IsLoaded()) {
            fPage->SetBackgroundImage(fBackgroundImage);
            fDrawPort->SetTransparent();
            fBackgroundDone = true;
        }
    }
    for (int32_t i = 0; i < fImages.Count(); i++) {
        ImageGlyph* image = ImageAt(i);
        int32_t w, h;
        image->GetSize(&w, &h);
        OrdRect bounds;
        image->GetBounds(&bounds);
        // Images out of view are not fed, except those whose width or height is still 0: their
        // size affects the layout, so they can't wait until they are scrolled into view.
        if (w == 0 || h == 0 || bounds.Intersects(update))
            image->Idle();
    }
    for (int32_t i = 0; i < fImages.Count(); i++) {
        ImageGlyph* image = ImageAt(i);
        OrdRect changed;
        if (image->GetInvalidRect(&changed) && changed.Intersects(update)) {
            // Newly arrived image data is drawn directly, without redrawing the rest of the page.
            fDrawPort->BeginDrawing(&update);
            image->Draw(fDrawPort);
            fDrawPort->EndDrawing();
        }
    }
    fInIdle = false;
    OrdRect invalid;
    return fPage->GetInvalidRect(&invalid) ? 13 : 0;
}

bool Document::GetInvalidRect(OrdRect* rect)
{
    return fPage->GetInvalidRect(rect);
}

void Document::Draw(const OrdRect& update, bool drawBackground)
{
    fPage->SetVisibleRect(update);
    fPage->SetDrawBackground(drawBackground);
    fPage->Draw(fDrawPort);
    // The selection is drawn over the finished page, so it must come last.
    fSelection->Draw(fDrawPort);
}

// Adds the changed areas of images still loading to the page's own invalid area, so that the next
// Draw covers them. Returns 13 or 0 as Idle does.
int32_t Document::GetInvalidImages(const OrdRect& update)
{
    fPage->SetVisibleRect(update);
    for (int32_t i = 0; i < fImages.Count(); i++) {
        ImageGlyph* image = ImageAt(i);
        OrdRect changed;
        if (!image->IsLoaded() && image->GetInvalidRect(&changed) && changed.Intersects(update))
            fPage->Invalidate(changed);
    }
    OrdRect invalid;
    return fPage->GetInvalidRect(&invalid) ? 13 : 0;
}

// While the parser lives, progress is that of the text alone; after that it is summed over the
// images. An expected count of 0 means the total is not known.
int32_t Document::GetStatus(int32_t* done, int32_t* expected)
{
    *done = *expected = 0;
    if (fParser) {
        fParser->GetProgress(done, expected);
        return kStoreLoadingText;
    }
    bool allFinished = true;
    for (int32_t i = 0; i < fImages.Count(); i++) {
        int32_t d = 0, e = 0;
        int32_t status = ImageAt(i)->GetProgress(&d, &e);
        // Images that can't be used are skipped, or the page would never be reported complete.
        if (status == kStoreUnusable)
            continue;
        bool finished = (e != 0 && d >= e) || ImageAt(i)->IsLoaded();
        if (!finished)
            allFinished = false;
        *done += e != 0 ? std::min(d, e) : d;
        if (e != 0)
            *expected += e;
        else
            *expected = 0;
    }
    // A total below what has already arrived can't be right, so it is reported as unknown.
    if (*expected < *done)
        *expected = 0;
    return allFinished ? kStoreComplete : kStoreLoadingImages;
}

void Document::StopImages()
{
    for (int32_t i = 0; i < fImages.Count(); i++)
        ImageAt(i)->Stop();
}

// Fires once. With a delay of 5 set at second 100, it returns false at 104 and true at 105; the
// refresh is then cleared, and later calls return false until a new delay is set.
bool Document::CheckRefresh(CString& url)
{
    if (fRefreshDelay == -1)
        return false;
    if (NowSeconds() - fRefreshStart < fRefreshDelay)
        return false;
    url = fRefreshURL;
    fRefreshDelay = -1;
    fRefreshStart = -1;
    fRefreshURL = "";
    return true;
}

// Names are compared with case, and the first anchor registered wins among duplicates. Returns -1
// for a null or unknown name.
int32_t Document::GetAnchorTop(const char* name)
{
    for (int32_t i = 0; name && i < fAnchors.Count(); i++) {
        AnchorGlyph* anchor = AnchorAt(i);
        if (anchor->GetName() && strcmp(anchor->GetName(), name) == 0)
            return anchor->GetTop();
    }
    return -1;
}

AnchorGlyph* Document::FindLink(int32_t x, int32_t y)
{
    for (int32_t i = 0; i < fAnchors.Count(); i++) {
        if (AnchorAt(i)->Contains(x, y))
            return AnchorAt(i);
    }
    return nullptr;
}

// The state is 0 for nothing, 2 for hovering over a link, 4 for selecting text and 6 for a link
// held down. Links are tried before the selection, so a drag that begins on a link doesn't select
// text.
int32_t Document::MouseDown(int32_t x, int32_t y)
{
    // An image input takes its click (and submits its form) itself.
    for (int32_t f = 0; f < fForms.Count(); f++) {
        Form* form = FormAt(f);
        for (int32_t i = 0; i < form->GetInputCount(); i++) {
            InputGlyph* input = form->GetInput(i);
            if (input->GetImage() && input->Contains(x, y))
                return fMouseState = 0;
        }
    }
    if (AnchorGlyph* link = FindLink(x, y)) {
        fMouseLink = link;
        fDrawPort->BeginDrawing(nullptr);
        link->Hilite(true, fDrawPort);
        fDrawPort->EndDrawing();
        return fMouseState = 6;
    }
    if (fSelection->MouseDown(x, y, fDrawPort, fPage))
        return fMouseState = 4;
    return fMouseState = 0;
}

// Returns 1 on entering a link, 2 while staying on it, 3 once on leaving it, and 4 or 6 while the
// button is held. Moving straight from one link to another gives 1 again without a 3 between.
int32_t Document::MouseMoved(int32_t x, int32_t y)
{
    switch (fMouseState) {
    case 0:
        if ((fMouseLink = FindLink(x, y)) != nullptr) {
            fMouseState = 2;
            return 1;
        }
        return 0;
    case 2:
        if (fMouseLink && fMouseLink->Contains(x, y))
            return 2;
        if ((fMouseLink = FindLink(x, y)) != nullptr)
            return 1;
        fMouseState = 0;
        return 3;
    case 4:
        fSelection->MouseMoved(x, y, fDrawPort, fPage);
        return 4;
    case 6:
        if (fMouseLink) {
            fDrawPort->BeginDrawing(nullptr);
            // The pressed link stays the same wherever the mouse goes; only its highlight follows,
            // showing whether a release here would count as a click.
            fMouseLink->Hilite(fMouseLink->Contains(x, y), fDrawPort);
            fDrawPort->EndDrawing();
        }
        return 6;
    default:
        return fMouseState;
    }
}

// Returns 7 for a click, 5 at the end of a selection, and 0 otherwise, including when a pressed
// link is released outside its area. The clicked link is kept until GetClickedLink fetches it.
int32_t Document::MouseUp(int32_t x, int32_t y)
{
    int32_t result = 0;
    if (fMouseState == 6 && fMouseLink) {
        fDrawPort->BeginDrawing(nullptr);
        fMouseLink->Hilite(false, fDrawPort);
        fDrawPort->EndDrawing();
        if (fMouseLink->Contains(x, y)) {
            fClickedLink = fMouseLink;
            result = 7;
        }
    } else if (fMouseState == 4) {
        fSelection->MouseUp();
        result = 5;
    }
    fMouseState = 0;
    return result;
}

void Document::GetClickedLink(CString& url, CString& target)
{
    url = "";
    target = "";
    if (!fClickedLink)
        return;
    fClickedLink->GetURL(url, &target, &fImageMaps);
    // The click is used up here; a second call gives empty strings.
    fClickedLink = nullptr;
}

void Document::GetLinkUnderMouse(CString& url)
{
    url = "";
    if (fMouseLink)
        fMouseLink->GetURL(url, nullptr, &fImageMaps);
}

void Document::SelectText(int32_t offset, int32_t length)
{
    fSelection->SelectRange(offset, length, fDrawPort, fPage);
}

bool Document::GetSelection(int32_t* start, int32_t* length)
{
    return fSelection->GetRange(start, length);
}

char* Document::GetSelectedText(int32_t* length)
{
    return fSelection->GetText(length, fPage);
}

int32_t Document::GetSelectionTop()
{
    return fSelection->GetTop();
}

// Adds one value for each input, form by form in the order registered. Returns null, not an empty
// list, if the page has no inputs.
CLinkedList* Document::GetUserValues()
{
    CLinkedList* list = nullptr;
    for (int32_t f = 0; f < fForms.Count(); f++) {
        Form* form = FormAt(f);
        for (int32_t i = 0; i < form->GetInputCount(); i++) {
            if (!list)
                list = new CLinkedList;
            list->Add(form->GetInput(i)->GetUserValue());
        }
    }
    return list;
}

void Document::ResetForm(InputGlyph* glyph)
{
    LBAssert(glyph != nullptr, "g", "DOCUMENT", __LINE__);
    if (!glyph)
        return;
    LBAssert(glyph->GetForm() != nullptr, "f", "DOCUMENT", __LINE__);
    if (glyph->GetForm())
        glyph->GetForm()->Reset(fDrawPort);
}

CString* Document::SubmitForm(InputGlyph* glyph, CString& url)
{
    url = "";
    if (!glyph || !glyph->GetForm())
        return nullptr;
    CString action;
    CString* data = glyph->GetForm()->Submit(glyph, action);
    ResolveURL(url, action.mStr);
    return data;
}

// Parses a size list: "100,50%,*" gives three items, 100 as an absolute size, 50 as a percentage
// and -1 for the star. Separators and unknown characters are skipped.
void Document::AddFrameSet(bool isColumns, const char* text)
{
    auto* list = new FrameList(fResource ? fResource->GetURL() : "");
    // The item to resume at when a nested set ends. If columns A and B are open and A is split
    // into rows, each row remembers B, and EndFrameSet goes back there.
    FrameItem* continuation = fCurrentItem && fFrameDepth > 0 ? fCurrentItem->NextItem() : nullptr;
    const char* p = text ? text : "";
    while (*p) {
        if (isspace(uint8_t(*p)) || *p == ',') {
            p++;
            continue;
        }
        if (*p == '*') {
            auto* item = new FrameItem(continuation);
            item->SetIsColumn(isColumns);
            item->SetSize(-1, false);
            list->Add(item);
            p++;
            continue;
        }
        int number;
        if ((isdigit(uint8_t(*p)) || *p == '-' || *p == '+') && sscanf(p, "%d", &number) == 1) {
            char printed[16];
            int n = snprintf(printed, sizeof(printed), "%d", number);
            const char* after = p;
            while (*after == '+' || *after == '-' || isspace(uint8_t(*after)))
                after++;
            while (isdigit(uint8_t(*after)))
                after++;
            auto* item = new FrameItem(continuation);
            item->SetIsColumn(isColumns);
            item->SetSize(number, *after == '%');
            list->Add(item);
            p += std::max(n, 1);
            continue;
        }
        p++;
    }
    // A list without a usable size is dropped, leaving the current item and the depth untouched.
    if (!list->FirstItem()) {
        list->Dereference();
        return;
    }
    // A set opened inside another fills the current item, and the first one becomes the top. A set
    // that comes when the top exists but has no item left to fill is dropped.
    if (fTopList && fCurrentItem)
        fCurrentItem->SetFrameList(list);
    else if (!fTopList)
        fTopList = list;
    else {
        list->Dereference();
        return;
    }
    fCurrentItem = list->FirstItem();
    fFrameDepth = fFrameDepth < 0 ? 1 : fFrameDepth + 1;
}

// Fills the current item and moves to the next. A frame without a name is named after its source,
// or failing that after the item's address.
void Document::AddFrame(int32_t scrolling, int32_t marginWidth, int32_t marginHeight, const char* name,
    const char* src)
{
    if (!fCurrentItem)
        return;
    fCurrentItem->SetScrolling(scrolling);
    fCurrentItem->SetMarginWidth(marginWidth);
    fCurrentItem->SetMarginHeight(marginHeight);
    if (name) {
        fCurrentItem->SetName(name);
    } else if (src) {
        fCurrentItem->SetName(src);
    } else {
        char address[32];
        snprintf(address, sizeof(address), "0x%x", unsigned(reinterpret_cast<uintptr_t>(fCurrentItem)));
        fCurrentItem->SetName(address);
    }
    CString url;
    ResolveURL(url, src);
    fCurrentItem->SetURL(url.mStr);
    // The last item stays current, since EndFrameSet needs it to find the continuation.
    if (fCurrentItem->NextItem())
        fCurrentItem = fCurrentItem->NextItem();
}

void Document::EndFrameSet()
{
    if (!fTopList)
        return;
    fFrameDepth = std::max(fFrameDepth - 1, 0);
    fCurrentItem = fCurrentItem ? fCurrentItem->GetContinuation() : nullptr;
}

// Succeeds only when the outermost set is closed, that is at depth 0; -1 means none has been
// started. The caller takes over the reference, and the fields are reset so that the list is
// handed out just once.
bool Document::GetNewFrameList(FrameList** list)
{
    if (!fTopList || fFrameDepth != 0)
        return false;
    *list = fTopList;
    fTopList = nullptr;
    fFrameDepth = -1;
    fCurrentItem = nullptr;
    return true;
}

void Document::DumpGlyphs()
{
    fPage->Print(0);
}
