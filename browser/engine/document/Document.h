/*
 * Ties a page's parser, glyph tree and flat text together behind one interface. Two kinds of
 * caller meet here: the view uses the upper group of methods to run, draw and query the page,
 * while the builder fills in title, colours, glyphs, forms and frames through the lower group.
 * Images, anchors and forms sit in lists of their own and can be reached by index without a walk
 * through the tree. Whether parsing is still going on is read from the parser pointer, not from a
 * separate flag.
 */
#pragma once
// One page as the browser shows it: the tokenizer still reading it, the glyph
// tree, the page text, images, anchors, forms, image maps, the selection,
// title, base URL, META refresh and frame sets. The view creates it with
// NewDocument, drives it with Idle on each pulse, lays it out for its width,
// draws it and forwards mouse events. Used by the window's thread only.

#include <cstdint>

#include "base/CBucket.h"
#include "base/CLinkable.h"
#include "base/CList.h"
#include "base/CString.h"
#include "base/OrdRect.h"
#include "url/URLParser.h"

// Forward declarations are enough because these types appear here only behind pointers and
// references; code that calls into them has to include their own headers.
class AnchorGlyph;
class DocumentGlyph;
class DrawPort;
class FrameItem;
class FrameList;
class Form;
class ImageGlyph;
class ImageMap;
class InputGlyph;
class Parser;
class Selection;
class TextGlyph;
class UResource;
struct Style;

class Document : public LBObject {
public:
    Document();
    // The class holds raw pointers to its parser, page, selection and frame lists, so a
    // member-wise copy would leave two documents sharing them.
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    virtual ~Document();

    int32_t Idle(const OrdRect& update);
    void SetWidth(int32_t viewWidth);
    int32_t GetWidth();
    int32_t GetHeight();
    void Draw(const OrdRect& update, bool drawBackground);
    int32_t GetInvalidImages(const OrdRect& update);
    bool GetInvalidRect(OrdRect* rect);
    int32_t GetStatus(int32_t* done, int32_t* expected);
    // Returns the string's own buffer rather than a copy, so don't keep the pointer past a title
    // change or the document's life.
    const char* GetTitle() const { return fTitle.mStr; }
    UResource* GetResource() const { return fResource; }
    // Replaces the pointer and nothing else: the previous resource is not released here and the
    // parser is not told.
    void SetResource(UResource* resource) { fResource = resource; }
    bool CheckRefresh(CString& url);
    int32_t GetAnchorTop(const char* name);
    int32_t MouseDown(int32_t x, int32_t y);
    int32_t MouseMoved(int32_t x, int32_t y);
    int32_t MouseUp(int32_t x, int32_t y);
    void GetClickedLink(CString& url, CString& target);
    void GetLinkUnderMouse(CString& url);
    void SelectText(int32_t offset, int32_t length);
    bool GetSelection(int32_t* start, int32_t* length);
    char* GetSelectedText(int32_t* length);
    int32_t GetSelectionTop();
    // Points into the bucket's storage, not at a copy. Pair it with GetTextLength instead of
    // looking for a terminating zero, and fetch it again after text is added.
    const char* GetText() const { return static_cast<const char*>(fText.GetData()); }
    int32_t GetTextLength() const { return fText.GetCount(); }
    CLinkedList* GetUserValues();
    void ResetForm(InputGlyph* glyph);
    CString* SubmitForm(InputGlyph* glyph, CString& url);
    bool GetNewFrameList(FrameList** list);
    void DumpGlyphs();
    // Stops loading what is still coming (the view's stop button).
    void StopImages();

    // For the builder.
    void SetTitle(const char* title);
    void SetBaseURL(const char* url);
    void SetRefreshTime(int32_t seconds);
    void SetRefreshURL(const char* url);
    void ResolveURL(CString& out, const char* url);
    // The five colours come in the same order as in DrawPort::SetColors. They share one type, so
    // swapping two of them compiles without a warning.
    void SetBodyColors(const char* background, uint32_t text, uint32_t backgroundColor, uint32_t link,
        uint32_t visited, uint32_t active);
    void SetIsIndex() { fIsIndex = true; }
    bool IsIndex() const { return fIsIndex; }
    void AddTextGlyph(TextGlyph* glyph, const Style& style, const char* text, int32_t length);
    void AddImage(ImageGlyph* image);
    void AddAnchor(AnchorGlyph* anchor);
    void AddForm(Form* form);
    ImageMap* NewImageMap(const char* name);
    void AddFrameSet(bool isColumns, const char* text);
    void EndFrameSet();
    void AddFrame(int32_t scrolling, int32_t marginWidth, int32_t marginHeight, const char* name, const char* src);
    DocumentGlyph* GetPageGlyph() const { return fPage; }
    void Finish();
    void SetReshowMode(bool reshow) { fReshowMode = reshow; }
    bool ReshowMode() const { return fReshowMode; }

    int32_t ImageCount() const { return fImages.Count(); }
    // The reinterpret_cast neither checks the type nor adjusts the address, so an entry must go
    // into the list as an ImageGlyph pointer, not as a pointer to one of its bases. The same rule
    // holds for AnchorAt and FormAt with their own types.
    ImageGlyph* ImageAt(int32_t i) const { return reinterpret_cast<ImageGlyph*>(fImages.Get(i)); }
    int32_t AnchorCount() const { return fAnchors.Count(); }
    AnchorGlyph* AnchorAt(int32_t i) const { return reinterpret_cast<AnchorGlyph*>(fAnchors.Get(i)); }
    int32_t FormCount() const { return fForms.Count(); }
    Form* FormAt(int32_t i) const { return reinterpret_cast<Form*>(fForms.Get(i)); }
    CLinkedList* ImageMaps() { return &fImageMaps; }
    DrawPort* GetDrawPort() const { return fDrawPort; }
    uint32_t BackgroundColor() const { return fBackgroundColor; }
    void* GetView() const { return fView; }
    // Whoever drops the parser must also set the pointer to null, or the page would go on reading
    // as unfinished.
    bool IsParsing() const { return fParser != nullptr; }
    FrameList* TopFrameList() const { return fTopList; }

private:
    // A friend because the view and the draw port have no public setter.
    friend Document* NewDocument(UResource*, DrawPort*, void*, bool, int32_t, bool, CLinkedList*);
    AnchorGlyph* FindLink(int32_t x, int32_t y);

    UResource* fResource = nullptr;
    Parser* fParser = nullptr;
    DrawPort* fDrawPort = nullptr;
    DocumentGlyph* fPage = nullptr;
    CString fTitle;
    URLParser fBaseURL;
    CString fRefreshURL;
    // Starts at -1 rather than 0 because a META refresh of 0 seconds is a valid request to move on
    // at once.
    int32_t fRefreshDelay = -1;
    int32_t fRefreshStart = -1;
    ImageGlyph* fBackgroundImage = nullptr;
    bool fBackgroundDone = false;
    // Packed as 0xRRGGBB, so this is a grey of 198 per channel. DrawPort starts from its own
    // 0xC0C0C0 (192), so the two agree only once a colour is passed on through SetColors.
    uint32_t fBackgroundColor = 0xC6C6C6;
    CList fImages;
    CList fAnchors;
    CList fForms;
    CLinkedList fImageMaps;
    CBucket fText;
    Selection* fSelection = nullptr;
    bool fInIdle = false;
    void* fView = nullptr;
    bool fIsIndex = false;
    bool fReshowMode = false;
    int32_t fFrameDepth = -1;
    // TopFrameList returns this as it stands, so a caller must expect null while no frame set is
    // recorded.
    FrameList* fTopList = nullptr;
    FrameItem* fCurrentItem = nullptr;
    AnchorGlyph* fMouseLink = nullptr;
    int32_t fMouseState = 0;
    AnchorGlyph* fClickedLink = nullptr;
};

Document* NewDocument(UResource* resource, DrawPort* drawPort, void* view, bool openAsText, int32_t encoding,
    bool reshowMode, CLinkedList* savedUserValues);
