#pragma once
// Turns the tokenizer's tags and text into the glyph tree of one document:
// creates glyphs and hangs them into the current container (the page or the
// cell being filled), keeps the stacks of styles, alignments, lists and
// indents that HTML nesting implies, closes what the page leaves open, and
// registers anchors, images, forms, maps, frames, title, base and refresh
// with the Document. It is forgiving: an end tag without its start changes
// nothing, and content that can go nowhere is dropped.
//
// Owned by the tokenizer, which deletes it when the parse ends; the
// destructor finishes the document. Subclasses (tests) may record the calls
// instead; without a document the builder only keeps the encoding.

#include <cstdint>

#include "base/CString.h"
#include "base/LBObject.h"
#include "glyph/Style.h"

class AnchorGlyph;
class CLinkedList;
class CLinkable;
class CompositeGlyph;
class Document;
class Form;
class Glyph;
class ImageGlyph;
class ImageMap;
class InputGlyph;
class ObjectGlyph;
class Tag;
class TableGlyph;

class DocumentBuilder : public LBObject {
public:
    explicit DocumentBuilder(CLinkedList* savedUserValues = nullptr);
    DocumentBuilder(const DocumentBuilder&) = delete;
    DocumentBuilder& operator=(const DocumentBuilder&) = delete;
    virtual ~DocumentBuilder();

    // `attributes` belongs to the caller and is deleted once this returns.
    virtual void AddTag(int32_t tag, Tag* attributes);
    virtual void AddText(const char* text, int32_t count);
    virtual void SetEncoding(int32_t encoding);
    virtual void ChangeStyle(uint32_t bits, uint32_t bits2, bool start);

    int32_t Encoding() const { return fEncoding; }
    void SetDocument(Document* document);
    void SetReshowMode(bool reshow) { fReshowMode = reshow; }
    void Finish();

    static constexpr int32_t kStackDepth = 100;
    static constexpr int32_t kMaxLists = 50;

protected:
    int32_t fEncoding = 0;

private:
    void AddStartTag(int32_t tag, Tag* attributes);
    void AddEndTag(int32_t tag);
    void AddGlyph(Glyph* glyph);
    void ApplyAttributes(Glyph* glyph, Tag* attributes);
    void ApplyTagStyle(int32_t tag, bool start);
    void ChangeMargin(int32_t delta, bool setsMargin);
    void PushStyle();
    void PopStyle();
    void PushAlign();
    int16_t PopAlign();
    void SetAlignment(int16_t code, bool force);
    void LineBreak(Tag* attributes);
    void ParagraphBreak();
    void EndParagraph(bool force);
    void FlushPendingBreak();
    void BeginList(int32_t tag, Tag* attributes);
    void EndList();
    void AddListItem(Tag* attributes);
    void BeginAnchor(Tag* attributes);
    void EndAnchor();
    void AddImage(Tag* attributes);
    void BeginCell(int32_t tag, Tag* attributes);
    void EndCell();
    void BeginTable(Tag* attributes);
    void EndTable();
    void DoIsIndex();
    void AddTextGlyph(const char* text, int32_t count);
    void AddInput(Tag* attributes);
    void RestoreUserValue(InputGlyph* field);
    void CloseSelect();
    void CloseTextArea();
    void AddObject();
    CString AttributesAsText(Tag* attributes);

    bool fReshowMode = false;
    bool fInTitle = false;
    bool fInScript = false;
    bool fInNoBreak = false;
    bool fAlignPending = false;
    bool fInStyle = false;
    bool fInTextArea = false;
    int32_t fPreDepth = 0;
    int32_t fCommentDepth = 0;
    bool fInNoFrames = false;
    CString fStyleText;
    Document* fDocument = nullptr;
    CompositeGlyph* fContainer = nullptr;
    TableGlyph* fTable = nullptr;
    int32_t fIgnoredTables = 0;
    Form* fForm = nullptr;
    AnchorGlyph* fAnchor = nullptr;
    ImageMap* fMap = nullptr;
    int32_t fBaseFontSize = 3;
    Style fStyle;
    int32_t fStyleDepth = 0;
    Style fStyleStack[kStackDepth];
    int32_t fListDepth = 0;
    int16_t fListNumber[kMaxLists + 1] = {};
    char fListKind[kMaxLists + 1] = {};
    int32_t fDLDepth = 0;
    int32_t fMargin = 0;
    int16_t fAlignment;
    int32_t fAlignDepth = 0;
    int16_t fAlignStack[kStackDepth] = {};
    bool fInObject = false;
    ObjectGlyph* fObjectGlyph = nullptr;
    CString fAppletText;
    bool fInApplet = false;
    CString fDefaultTarget;
    int32_t fGlyphCount = 0;
    CLinkedList* fSavedValues = nullptr;
    CLinkable* fUserValues = nullptr;
    BreakType fPendingBreak = 0;
};
