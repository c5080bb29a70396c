/*
 * Turns a stream of parsed tags and text into a document's tree of glyphs. AddTag and AddText
 * first drop what the current mode (script, title, object and so on) shuts out; the handlers then
 * create glyphs, and AddGlyph puts them into fContainer, which is the page, a table or a cell.
 * Styles, alignments and lists are kept on bounded stacks, and a cell records their depths so that
 * its content cannot pop what lies outside. Breaks wait in fPendingBreak for the next glyph.
 * SetDocument has to come before any content, and Finish closes whatever is still open.
 */
#include "builder/DocumentBuilder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "anchor/AnchorGlyph.h"
#include "base/Debug.h"
#include "document/Document.h"
#include "document/DocumentGlyph.h"
#include "form/InputGlyph.h"
#include "glyph/TextGlyph.h"
#include "image/ImageGlyph.h"
#include "image/ImageMap.h"
#include "object/ObjectGlyph.h"
#include "page/BulletGlyph.h"
#include "page/MarginGlyph.h"
#include "page/RuleGlyph.h"
#include "parser/HTMLNames.h"
#include "parser/Tag.h"
#include "platform/Platform.h"
#include "table/CellGlyph.h"
#include "table/TableGlyph.h"

namespace {

// What a tag does to style and margin. The low part of bits is a font size and the rest are flags,
// so H1's 0x26 is the 0x20 of B plus size 6. indent counts margin levels, setsMargin says whether
// the new level is remembered in fMargin, and styleChange says whether a style is pushed and
// popped, even when bits is 0.
struct TagStyle {
    int32_t tag;
    uint32_t bits;
    bool hasIndent;
    int32_t indent;
    bool setsMargin;
    bool styleChange;
};

// Tags not listed use the first row.
constexpr TagStyle kTagStyles[] = {
    {T_BAD, 3, false, 0, false, true},
    {T_TT, 0x10, false, 0, false, true},
    {T_B, 0x20, false, 0, false, true},
    {T_I, 0x40, false, 0, false, true},
    {T_U, 0x80, false, 0, false, true},
    {T_S, 0x100, false, 0, false, true},
    {T_SUB, 0x400, false, 0, false, true},
    {T_SUP, 0x800, false, 0, false, true},
    {T_H1, 0x26, false, 0, false, true},
    {T_H2, 0x25, false, 0, false, true},
    {T_H3, 0x24, false, 0, false, true},
    {T_H4, 0x23, false, 0, false, true},
    {T_H5, 0x22, false, 0, false, true},
    {T_H6, 0x21, false, 0, false, true},
    {T_DL, 0, true, 0, true, true},
    {T_OL, 0, true, 1, true, true},
    {T_UL, 0, true, 1, true, true},
    {T_L, 0, true, 1, true, true},
    {T_MENU, 0, true, 1, true, true},
    {T_DIR, 0x20, true, 1, true, true},
    {T_DT, 0, true, 0, false, false},
    {T_DD, 0, true, 1, false, false},
    {T_LI, 0, false, 0, false, false},
    {T_PRE, 0x10, false, 0, false, true},
    {T_XMP, 0x10, false, 0, false, true},
    {T_LISTING, 0x12, false, 0, false, true},
    {T_ADDRESS, 0x40, true, 1, true, true},
    {T_BLOCKQUOTE, 0, true, 1, true, false},
    {T_CODE, 0x10, false, 0, false, true},
    {T_KBD, 0x10, false, 0, false, true},
    {T_SAMP, 0x10, false, 0, false, true},
    {T_EM, 0x40, false, 0, false, true},
    {T_CITE, 0x40, false, 0, false, true},
    {T_VAR, 0x40, false, 0, false, true},
    {T_STRONG, 0x20, false, 0, false, true},
    {T_DFN, 0, false, 0, false, true},
};

const TagStyle& FindTagStyle(int32_t tag)
{
    for (const TagStyle& row : kTagStyles) {
        if (row.tag == tag)
            return row;
    }
    return kTagStyles[0];
}

Tag* Find(Tag* list, int32_t attribute)
{
    return FindTag(list, attribute);
}

const char* StringOf(Tag* list, int32_t attribute)
{
    Tag* t = FindTag(list, attribute);
    return t ? t->String() : nullptr;
}

// Leaves *value untouched when the attribute is missing, so callers can preset their default and
// ignore the result.
bool NumberOf(Tag* list, int32_t attribute, int32_t* value)
{
    Tag* t = FindTag(list, attribute);
    if (!t)
        return false;
    *value = t->Number();
    return true;
}

} // namespace

// The saved values are not copied: fUserValues walks the caller's list, which must outlive the
// restoring of fields.
DocumentBuilder::DocumentBuilder(CLinkedList* savedUserValues)
    : fAlignment(AV_LEFT), fSavedValues(savedUserValues),
      fUserValues(savedUserValues ? savedUserValues->First() : nullptr)
{
}

DocumentBuilder::~DocumentBuilder()
{
    // Harmless after an explicit Finish, which clears fDocument and so turns a second call into a
    // no-op.
    Finish();
}

void DocumentBuilder::SetDocument(Document* document)
{
    fDocument = document;
    fContainer = document ? document->GetPageGlyph() : nullptr;
}

void DocumentBuilder::SetEncoding(int32_t encoding)
{
    fEncoding = encoding;
}

// ---- Glyphs and attributes

void DocumentBuilder::AddGlyph(Glyph* glyph)
{
    // Takes over the glyph: it is either added to the container or deleted here.
    if (!glyph)
        return;
    if (!fContainer || fContainer->IsTable()) {
        delete glyph; // content between TABLE and its first cell
        return;
    }
    if (fPreDepth > 0 && glyph->IsText())
        glyph->SetNoWrap(true);
    // A break is carried by the glyph that follows it and is used once. A glyph dropped above
    // leaves the break waiting for the next one.
    if (fPendingBreak) {
        glyph->SetBreakType(fPendingBreak);
        fPendingBreak = 0;
    }
    fContainer->AddChild(glyph);
    if (++fGlyphCount % 100 == 0)
        DebugTrace("Glyph Count: %d", fGlyphCount);
}

void DocumentBuilder::ApplyAttributes(Glyph* glyph, Tag* attributes)
{
    for (Tag* t = attributes; t; t = t->NextTag()) {
        if (t->IsNumeric())
            glyph->SetAttribute(t->Attribute(), t->Number(), t->IsRelative());
        else
            glyph->SetAttributeStr(t->Attribute(), t->String());
    }
}

// ---- Styles, margins, alignment

void DocumentBuilder::PushStyle()
{
    // Beyond kStackDepth the depth is still counted but nothing is stored. Two pushes too many
    // therefore need two pops before a stored style is restored, and start and end tags stay
    // paired.
    if (fStyleDepth < kStackDepth)
        fStyleStack[fStyleDepth] = fStyle;
    fStyleDepth++;
}

void DocumentBuilder::PopStyle()
{
    // Inside a cell the mark is a floor, so a stray end tag there cannot pop a style that was
    // pushed outside the cell.
    int32_t mark = fContainer ? fContainer->GetStackMark1() : 0;
    if (fStyleDepth <= mark)
        return;
    fStyleDepth--;
    if (fStyleDepth < kStackDepth)
        fStyle = fStyleStack[fStyleDepth];
}

void DocumentBuilder::ChangeStyle(uint32_t bits, uint32_t, bool start)
{
    if (!start) {
        PopStyle();
        return;
    }
    PushStyle();
    // A size replaces the current one, while the flags below accumulate. Bits without a size keep
    // the size in force, so B inside H1 stays at size 6.
    if (bits & kStyleSizeMask)
        fStyle.bits = (fStyle.bits & ~uint32_t(kStyleSizeMask)) | (bits & kStyleSizeMask);
    fStyle.bits |= bits & (kStyleFixed | kStyleBold | kStyleItalic | kStyleUnderline | kStyleBuilder9 | kStyleBuilder10
        | kStyleNoWrap);
}

void DocumentBuilder::ChangeMargin(int32_t delta, bool setsMargin)
{
    // The level never drops below 0. The glyph's copy is capped at 1000 to fit its int16_t, but
    // fMargin keeps the full level so that later outdents still balance.
    int32_t level = std::max(0, fMargin + delta);
    auto* margin = new MarginGlyph;
    margin->SetLevel(int16_t(std::min(level, 1000)));
    AddGlyph(margin);
    if (setsMargin)
        fMargin = level;
}

void DocumentBuilder::ApplyTagStyle(int32_t tag, bool start)
{
    int32_t number = tag < 0 ? -tag : tag;
    const TagStyle& row = FindTagStyle(number);
    if (row.styleChange)
        ChangeStyle(row.bits, 0, start);
    if (!row.hasIndent)
        return;
    int32_t amount = row.indent;
    // The start tag has already raised fDLDepth, so an outermost DL adds no indent and a nested
    // one adds 1. The end takes off 1 in both cases: from margin 0, the outermost DL stays at 0
    // through the lower limit, and a nested one goes to 1 and back to 0.
    if (number == T_DL) {
        if (start && fDLDepth > 1)
            amount++;
        if (!start)
            amount++;
    }
    if (number == T_DD) {
        // A DD's margin keeps a short term on its line.
        int32_t level = std::max(0, fMargin + (start ? amount : -amount));
        auto* margin = new DDMarginGlyph;
        margin->SetLevel(int16_t(std::min(level, 1000)));
        AddGlyph(margin);
        return;
    }
    ChangeMargin(start ? amount : -amount, row.setsMargin);
}

void DocumentBuilder::SetAlignment(int16_t code, bool force)
{
    // fAlignment remembers the last code set, so repeating it makes no glyph. BeginCell forces
    // one, which gives the cell its own alignment glyph even when the code equals the one outside.
    if (code == fAlignment && !force)
        return;
    auto* glyph = new AlignmentGlyph;
    glyph->SetAlign(code);
    AddGlyph(glyph);
    fAlignment = code;
}

void DocumentBuilder::PushAlign()
{
    // The sign carries fAlignPending: code 5 is stored as -5 while an aligned paragraph is open,
    // and PopAlign turns it back into 5 and sets the flag. This relies on alignment codes being
    // greater than 0.
    if (fAlignDepth < kStackDepth)
        fAlignStack[fAlignDepth] = int16_t(fAlignPending ? -fAlignment : fAlignment);
    fAlignDepth++;
}

int16_t DocumentBuilder::PopAlign()
{
    // With nothing to pop above the cell's mark, the current alignment is returned, so callers can
    // pass the result straight to SetAlignment.
    int32_t mark = fContainer ? fContainer->GetStackMark2() : 0;
    if (fAlignDepth <= mark)
        return fAlignment;
    fAlignDepth--;
    if (fAlignDepth >= kStackDepth)
        return fAlignment;
    int16_t code = fAlignStack[fAlignDepth];
    if (code < 0) {
        fAlignPending = true;
        return int16_t(-code);
    }
    return code;
}

// ---- Breaks

void DocumentBuilder::FlushPendingBreak()
{
    if (!fPendingBreak)
        return;
    auto* glyph = new LineBreakGlyph;
    glyph->SetBreakType(fPendingBreak);
    // Cleared before AddGlyph, so the break is spent even if the glyph is dropped.
    fPendingBreak = 0;
    AddGlyph(glyph);
}

void DocumentBuilder::LineBreak(Tag* attributes)
{
    BreakType type = kHard;
    if (Tag* clear = Find(attributes, A_CLEAR)) {
        int32_t value = clear->Number();
        type = value == AV_LEFT ? kHardLeft : value == AV_RIGHT ? kHardRight : kHardAll;
    }
    // A break already waiting becomes a glyph of its own before this one takes its place. Two BR
    // tags in a row thus give one LineBreakGlyph plus a break on the next glyph, instead of
    // merging into one.
    FlushPendingBreak();
    fPendingBreak = type;
}

void DocumentBuilder::ParagraphBreak()
{
    if (fPendingBreak == kParagraph || !fContainer)
        return;
    // Looks back past anchors, empty text and a single space for something to separate from. If
    // nothing is left, as at the start of a page or cell, or if a floating glyph is met, no break
    // is made.
    Glyph* g = fContainer->GetLastChild();
    while (g && (g->IsAnchor() || g->IsAnchorEnd()
                    || (g->IsText() && static_cast<TextGlyph*>(g)->GetLength() < 2
                        && (static_cast<TextGlyph*>(g)->GetLength() == 0
                            || static_cast<TextGlyph*>(g)->GetText()[0] == ' '))))
        g = g->PreviousGlyph();
    if (!g || g->IsFloating())
        return;
    // Paragraph breaks do not pile up: one that is already last, or two hard breaks in a row, will
    // do.
    Glyph* last = fContainer->GetLastChild();
    if (last && !last->IsSpatial()) {
        if (last->GetBreakType() == kParagraph)
            return;
        if (last->IsHardBreak() && last->PreviousGlyph() && last->PreviousGlyph()->IsHardBreak())
            return;
    }
    // Replaces a waiting line break, so BR followed by P leaves just the paragraph break.
    fPendingBreak = kParagraph;
}

void DocumentBuilder::EndParagraph(bool force)
{
    // A pending flag means that a P with ALIGN pushed an alignment which must be popped again. The
    // flag is cleared after PopAlign, since that call may set it.
    if (fAlignPending) {
        SetAlignment(PopAlign(), false);
        fAlignPending = false;
        ParagraphBreak();
    } else if (force) {
        ParagraphBreak();
    }
}

// ---- Lists

void DocumentBuilder::BeginList(int32_t tag, Tag* attributes)
{
    // Nested lists get no paragraph break; EndList mirrors this when the depth returns to 0.
    if (fListDepth == 0)
        ParagraphBreak();
    // Lists that are too deep are only counted, so that their end tags still match.
    if (fListDepth >= kMaxLists) {
        fListDepth++;
        return;
    }
    // Bullets cycle with the depth before this list is counted: d for the outermost, then c, s and
    // d again. A TYPE on DL, OL or UL overrides this with its first character.
    char kind = tag == T_OL ? '1' : "dcs"[fListDepth % 3];
    if (tag == T_DL || tag == T_OL || tag == T_UL) {
        if (const char* type = StringOf(attributes, A_TYPE); type && *type)
            kind = type[0];
    }
    int32_t start = 1;
    if (NumberOf(attributes, A_START, &start) && start < 0)
        start = 1;
    // Raised before the slot is written, so slots run from 1 to kMaxLists and level 0 means no
    // list.
    fListDepth++;
    fListKind[fListDepth] = kind;
    fListNumber[fListDepth] = int16_t(start);
}

void DocumentBuilder::EndList()
{
    // The mark keeps an end tag inside a cell from closing a list that was opened outside it.
    int32_t mark = fContainer ? fContainer->GetStackMark3() : 0;
    if (fListDepth <= mark)
        return;
    fListDepth--;
    if (fListDepth == 0)
        ParagraphBreak();
}

void DocumentBuilder::AddListItem(Tag* attributes)
{
    // Items of lists deeper than kMaxLists share the last slot's kind and number.
    int32_t level = std::min(fListDepth, kMaxLists);
    if (const char* type = StringOf(attributes, A_TYPE); type && *type && level > 0)
        fListKind[level] = type[0];
    // VALUE is held as text and read as a number ("%d"); read as a held
    // number it was always 0, so every LI VALUE restarted the count at 0.
    int32_t value;
    if (const char* text = StringOf(attributes, A_VALUE); text && level > 0) {
        if (sscanf(text, "%d", &value) == 1)
            fListNumber[level] = int16_t(value);
    } else if (NumberOf(attributes, A_VALUE, &value) && level > 0) {
        fListNumber[level] = int16_t(value);
    }
    auto* bullet = new BulletGlyph;
    bullet->SetKind(level > 0 ? fListKind[level] : 0, level > 0 ? fListNumber[level] : 0);
    bullet->SetStyle(fStyle);
    AddGlyph(bullet);
    // Counted after the bullet took its number, so START=3 numbers the items 3, 4, 5.
    if (level > 0)
        fListNumber[level]++;
}

// ---- Anchors and images

void DocumentBuilder::BeginAnchor(Tag* attributes)
{
    // Anchors do not nest: a new one closes the one still open.
    EndAnchor();
    auto* anchor = new AnchorGlyph;
    // Set before the attributes, so the tag's own attributes are applied after the default.
    anchor->SetTarget(fDefaultTarget.mStr);
    ApplyAttributes(anchor, attributes);
    AddGlyph(anchor);
    if (anchor->GetParent())
        fAnchor = anchor;
}

void DocumentBuilder::EndAnchor()
{
    if (!fAnchor)
        return;
    // The anchor is handed to the document when it ends, not when it begins.
    if (fDocument)
        fDocument->AddAnchor(fAnchor);
    fAnchor = nullptr;
    AddGlyph(new AnchorEndGlyph);
}

void DocumentBuilder::AddImage(Tag* attributes)
{
    auto* image = new ImageGlyph(fReshowMode);
    ApplyAttributes(image, attributes);
    image->SetNoBreak(fInNoBreak || fPreDepth > 0);
    // An image with a USEMAP outside any anchor gets one of its own. It is opened before the image
    // is added and closed after it, so the image lies between the two anchor glyphs.
    bool ownAnchor = image->GetUseMap() && *image->GetUseMap() && !fAnchor;
    if (ownAnchor) {
        BeginAnchor(nullptr);
        if (fAnchor)
            fAnchor->SetImage(image);
    }
    AddGlyph(image);
    if (!image->GetParent())
        return; // dropped
    if (fAnchor && fAnchor->GetHREF())
        image->SetAnchor(fAnchor);
    if (ownAnchor)
        EndAnchor();
    if (fDocument)
        fDocument->AddImage(image);
}

// ---- Tables

void DocumentBuilder::BeginTable(Tag* attributes)
{
    // A TABLE met directly inside a table, with no cell around it, ends that table first.
    if (fTable && fContainer == static_cast<CompositeGlyph*>(fTable))
        EndTable();
    int32_t depth = fTable ? fTable->NestingDepth() + 1 : 0;
    if (depth >= TableGlyph::kMaxNesting) {
        // Each level doubles the layout's work: deeper tables open none,
        // their cells' content flows into the innermost open cell.
        fIgnoredTables++;
        return;
    }
    auto* table = new TableGlyph;
    ApplyAttributes(table, attributes);
    table->SetEnclosingTable(fTable);
    // The parent set here is just the way back to the surrounding container. The table joins that
    // container in EndTable, once its cells are complete.
    table->SetParent(fContainer);
    table->SetOpen(true);
    fTable = table;
    fContainer = table;
}

void DocumentBuilder::EndTable()
{
    if (!fTable)
        return;
    if (fTable->HasOpenCell())
        EndCell();
    TableGlyph* table = fTable;
    table->EndTable();
    // Step out to the enclosing table and container before AddGlyph, or the table would be offered
    // to itself.
    fTable = table->GetEnclosingTable();
    fContainer = static_cast<CompositeGlyph*>(table->GetParent());
    table->SetParent(nullptr);
    AddGlyph(table);
    // Set after the table was added, so the break falls on whatever follows the table and not on
    // the table.
    fPendingBreak = kHardAlign;
}

void DocumentBuilder::BeginCell(int32_t tag, Tag* attributes)
{
    if (!fTable)
        return;
    if (fTable->HasOpenCell())
        EndCell();
    // Spends a break that was waiting before the cell, so it is not stamped on the cell's first
    // glyph.
    FlushPendingBreak();
    CellGlyph* cell;
    if (tag == T_CAPTION) {
        cell = new CellGlyph;
        ApplyAttributes(cell, attributes);
        fTable->SetCaption(cell);
        cell->SetOpen(true);
    } else {
        cell = fTable->NewCell(tag == T_TH);
        ApplyAttributes(cell, attributes);
        fTable->AddCell(cell);
    }
    fContainer = cell;
    // The pushes come before the marks, so the saved outer entries lie below the floor. With a
    // style depth of 2 outside, the push makes it 3 and the mark is 3: no pop inside the cell gets
    // past it, and EndCell goes back to 3, then 2.
    PushStyle();
    PushAlign();
    cell->SetStackMarks(fStyleDepth, fAlignDepth, fListDepth, fMargin);
    fStyle = Style();
    if (tag == T_TH)
        fStyle.bits |= kStyleBold;
    SetAlignment(cell->GetAlign(), true);
    fMargin = 0;
}

void DocumentBuilder::EndCell()
{
    if (!fTable || !fContainer || !fContainer->IsCell())
        return;
    // Done while fContainer is still the cell, so the end glyph and the last break land inside it.
    EndAnchor();
    FlushPendingBreak();
    auto* cell = static_cast<CellGlyph*>(fContainer);
    if (cell == fTable->OpenCell())
        fTable->EndCell();
    else
        cell->SetOpen(false); // a caption
    int32_t styleDepth, alignDepth, listDepth, margin;
    cell->GetStackMarks(&styleDepth, &alignDepth, &listDepth, &margin);
    // Setting the depths back discards styles, alignments and lists left open in the cell.
    fStyleDepth = styleDepth;
    fAlignDepth = alignDepth;
    fListDepth = listDepth;
    fMargin = margin;
    fContainer = fTable;
    // The marks were taken after the pushes: undo them against the table.
    if (fStyleDepth > 0) {
        fStyleDepth--;
        if (fStyleDepth < kStackDepth)
            fStyle = fStyleStack[fStyleDepth];
    }
    if (fAlignDepth > 0) {
        fAlignDepth--;
        int16_t code = fAlignDepth < kStackDepth ? fAlignStack[fAlignDepth] : fAlignment;
        // Assigned directly, without an AlignmentGlyph, because the container is now the table and
        // AddGlyph would drop it. The sign is only the stored pending flag, so it is removed.
        fAlignment = int16_t(code < 0 ? -code : code);
    }
}

// ---- Forms

void DocumentBuilder::AddInput(Tag* attributes)
{
    // A field needs a form, so an INPUT met before any FORM makes nothing.
    if (!fForm || !gPlatform)
        return;
    int32_t type = AV_TEXT;
    NumberOf(attributes, A_TYPE, &type);
    InputGlyph* input = gPlatform->CreateInput(int16_t(type), fReshowMode);
    if (!input)
        return;
    input->SetForm(fForm);
    ApplyAttributes(input, attributes);
    // Applied after the attributes, so the saved user value comes on top of what the tag itself
    // says.
    RestoreUserValue(input);
    fForm->AddInput(input);
    AddGlyph(input);
    if (type == AV_IMAGE) {
        if (auto* image = static_cast<ImageGlyph*>(input->GetImage())) {
            AddGlyph(image);
            if (fDocument && image->GetParent())
                fDocument->AddImage(image);
        }
    }
}

// The saved values come in the order of the forms' fields, which is the
// order the fields are met in: every INPUT, SELECT and TEXTAREA takes one.
void DocumentBuilder::RestoreUserValue(InputGlyph* field)
{
    if (!fUserValues)
        return;
    // The cast is unchecked: the saved list must hold InputValueItem nodes. Once it runs out, the
    // remaining fields keep what their tags gave them.
    auto* item = static_cast<InputValueItem*>(fUserValues);
    field->SetUserValue(item->fValue.mStr, item->fChecked, item->fOptions);
    fUserValues = fUserValues->Next();
}

void DocumentBuilder::CloseSelect()
{
    if (!fForm || !fForm->OpenSelect())
        return;
    // A SELECT joins the glyph tree here, after its options were gathered, whereas a TEXTAREA is
    // added at its start tag.
    AddGlyph(fForm->EndSelect());
}

void DocumentBuilder::CloseTextArea()
{
    if (!fForm || !fForm->OpenTextArea())
        return;
    fForm->EndTextArea();
    fInTextArea = false;
}

void DocumentBuilder::DoIsIndex()
{
    AddGlyph(new RuleGlyph);
    AddTextGlyph("This is a searchable index", 26);
    LineBreak(nullptr);
    ParagraphBreak();
    auto* form = new Form;
    form->SetAction("", AV_GET);
    form->SetEncoding(fEncoding);
    if (fDocument)
        fDocument->AddForm(form);
    else
        delete form;
    fForm = fDocument ? form : nullptr;
    AddTextGlyph("Enter Keywords: ", 16);
    // Without attributes the type stays at its default, a text field.
    AddInput(nullptr);
    // The form serves this one field; fields that follow do not join it.
    fForm = nullptr;
    AddGlyph(new RuleGlyph);
    if (fDocument)
        fDocument->SetIsIndex();
}

// ---- Objects

CString DocumentBuilder::AttributesAsText(Tag* attributes)
{
    CString out;
    for (Tag* t = attributes; t; t = t->NextTag()) {
        const char* name = AttributeName(t->Attribute());
        char buffer[32];
        out.Append(" ", 1);
        out.Append(name, int32_t(strlen(name)));
        out.Append("=", 1);
        // Text is quoted and numbers are bare, except that ALIGN is written by the name of its
        // value.
        if (!t->IsNumeric()) {
            out.Append("\"", 1);
            out.Append(t->String(), int32_t(strlen(t->String())));
            out.Append("\"", 1);
        } else if (t->Attribute() == A_ALIGN) {
            const char* value = AttributeValueName(t->Number());
            out.Append(value, int32_t(strlen(value)));
        } else {
            // The buffer fits any long: a 64-bit one needs at most 20 characters and the NUL.
            int n = snprintf(buffer, sizeof(buffer), "%ld", long(t->Number()));
            out.Append(buffer, n);
        }
    }
    return out;
}

void DocumentBuilder::AddObject()
{
    if (fObjectGlyph) {
        ObjectGlyph* glyph = fObjectGlyph;
        fObjectGlyph = nullptr;
        AddGlyph(glyph);
    }
    fInObject = false;
    fInApplet = false;
}

// ---- Text

void DocumentBuilder::AddTextGlyph(const char* text, int32_t count)
{
    if (count <= 0 || !fDocument)
        return;
    auto* glyph = new TextGlyph;
    Style style = fStyle;
    // The link flag goes on a copy of the style, so fStyle stays clean and ending the anchor needs
    // no pop. An anchor without an HREF, such as a plain named one, does not mark its text.
    if (fAnchor && fAnchor->GetHREF() && *fAnchor->GetHREF())
        style.bits |= kStyleLink;
    fDocument->AddTextGlyph(glyph, style, text, count);
    AddGlyph(glyph);
}

void DocumentBuilder::AddText(const char* text, int32_t count)
{
    // The first destination that applies takes the text, so the order of these tests matters.
    // Inside COMMENT text is dropped, though AddTag still handles tags there.
    if (fInScript || fCommentDepth > 0 || fInObject || !fDocument || count <= 0)
        return;
    if (fInTitle) {
        CString title;
        title.Set(text, count);
        fDocument->SetTitle(title.mStr);
        return;
    }
    if (fInNoFrames)
        return;
    if (fInStyle) {
        fStyleText.Append(text, count);
        return;
    }
    if (fInTextArea && fForm) {
        CString value;
        value.Set(text, count);
        fForm->AddTextAreaText(value.mStr);
        return;
    }
    // A true result means that the form has used up the text.
    if (fForm && fForm->AddText(text, count))
        return;
    if (fForm && fForm->OpenSelect())
        return; // text inside SELECT outside an OPTION
    AddTextGlyph(text, count);
}

// ---- Tags

void DocumentBuilder::AddTag(int32_t tag, Tag* attributes)
{
    if (!fDocument)
        return;
    // Each of these modes lets through the end tag that closes it, so markup inside a script or
    // title builds nothing. An open object also accepts PARAM.
    if (fInScript && tag != -T_SCRIPT)
        return;
    if (fInTitle && tag != -T_TITLE)
        return;
    if (fInNoFrames && tag != -T_NOFRAMES)
        return;
    if (fInObject && tag != -T_OBJECT && tag != -T_APPLET && tag != T_PARAM)
        return;
    if (tag > 0)
        AddStartTag(tag, attributes);
    else if (tag < 0)
        AddEndTag(-tag);
}

void DocumentBuilder::AddStartTag(int32_t tag, Tag* attributes)
{
    switch (tag) {
    case T_A:
    case T_FN:
        BeginAnchor(attributes);
        break;
    case T_APPLET: {
        if (fInObject)
            break;
        // The applet's markup is rebuilt as text: this opening tag, then each PARAM, then the
        // closing tag, and the whole is handed to the glyph at the end tag.
        fAppletText = "<APPLET";
        fAppletText += AttributesAsText(attributes);
        fAppletText.Append(">", 1);
        Glyph* glyph = gPlatform ? gPlatform->NewJavaGlyph() : nullptr;
        fObjectGlyph = glyph ? static_cast<ObjectGlyph*>(glyph) : new JavaGlyph;
        CString base;
        fDocument->ResolveURL(base, nullptr);
        fObjectGlyph->SetDocumentBase(base.mStr);
        ApplyAttributes(fObjectGlyph, attributes);
        fInObject = true;
        fInApplet = true;
        break;
    }
    case T_AREA: {
        const char* coords = StringOf(attributes, A_COORDS);
        const char* href = StringOf(attributes, A_HREF);
        // An area is kept only inside a named MAP and when it has both coordinates and a link.
        if (!fMap || !coords || !href)
            break;
        int32_t shape = AV_RECT;
        NumberOf(attributes, A_SHAPE, &shape);
        CString resolved;
        fDocument->ResolveURL(resolved, href);
        fMap->AddArea(shape, coords, resolved.mStr, StringOf(attributes, A_TARGET));
        break;
    }
    case T_BASE:
        if (const char* href = StringOf(attributes, A_HREF))
            fDocument->SetBaseURL(href);
        if (const char* target = StringOf(attributes, A_TARGET))
            fDefaultTarget = target;
        break;
    case T_BASEFONT: {
        int32_t size;
        if (NumberOf(attributes, A_SIZE, &size)) {
            fBaseFontSize = std::clamp(size, 1, 7);
            // Changes the style in force without a push, so popping a style saved earlier brings
            // back the earlier size.
            fStyle.bits = (fStyle.bits & ~uint32_t(kStyleSizeMask)) | uint32_t(fBaseFontSize);
        }
        break;
    }
    case T_BIG: {
        PushStyle();
        int32_t size = int32_t(fStyle.bits & kStyleSizeMask);
        // Size 0 means none was set and counts as 3: BIG makes it 4 and SMALL makes it 2. The
        // results stay within 1 to 7.
        size = size == 0 ? 4 : std::min(size + 1, 7);
        fStyle.bits = (fStyle.bits & ~uint32_t(kStyleSizeMask)) | uint32_t(size);
        break;
    }
    case T_SMALL: {
        PushStyle();
        int32_t size = int32_t(fStyle.bits & kStyleSizeMask);
        size = std::max((size == 0 ? 3 : size) - 1, 1);
        fStyle.bits = (fStyle.bits & ~uint32_t(kStyleSizeMask)) | uint32_t(size);
        break;
    }
    case T_BODY: {
        auto color = [attributes](int32_t attribute, uint32_t fallback) {
            Tag* t = FindTag(attributes, attribute);
            return t && t->IsNumeric() && t->Number() >= 0 ? uint32_t(t->Number()) : fallback;
        };
        fDocument->SetBodyColors(StringOf(attributes, A_BACKGROUND), color(A_TEXT, 0), color(A_BGCOLOR, 0xC0C0C0),
            color(A_LINK, 0x0000FF), color(A_VLINK, 0x52188C), color(A_ALINK, 0xFF0000));
        break;
    }
    case T_BR:
        LineBreak(attributes);
        break;
    case T_CAPTION:
    case T_TD:
    case T_TH:
        if (fIgnoredTables == 0)
            BeginCell(tag, attributes);
        break;
    case T_CENTER:
        PushAlign();
        SetAlignment(AV_CENTER, true);
        // PushAlign has just stored the flag with the saved code. If an aligned P is open around
        // the CENTER, the end tag's PopAlign sets the flag again and the paragraph can still be
        // closed properly.
        fAlignPending = false;
        break;
    case T_COMMENT:
        fCommentDepth++;
        break;
    case T_DIV: {
        PushAlign();
        // Without ALIGN the current alignment carries on, but it is pushed all the same because
        // the end tag pops.
        int32_t align = fAlignment;
        NumberOf(attributes, A_ALIGN, &align);
        SetAlignment(int16_t(align), true);
        break;
    }
    case T_FONT: {
        if (!attributes) {
            PopStyle();
            break;
        }
        PushStyle();
        if (Tag* size = FindTag(attributes, A_SIZE)) {
            // Summed wide: a relative size near the int's end (size=+2147483647) must not wrap.
            int64_t value = size->IsRelative() ? int64_t(fBaseFontSize) + size->Number() : size->Number();
            // With a base size of 3, size=+2 gives 5, +9 is held at 7 and -5 at 1.
            value = std::clamp<int64_t>(value, 1, 7);
            fStyle.bits = (fStyle.bits & ~uint32_t(kStyleSizeMask)) | uint32_t(value);
        }
        if (Tag* color = FindTag(attributes, A_COLOR); color && color->IsNumeric() && color->Number() >= 0) {
            fStyle.bits |= kStyleColor;
            fStyle.color = uint32_t(color->Number());
        }
        break;
    }
    case T_FORM: {
        auto* form = new Form;
        int32_t method = AV_GET;
        NumberOf(attributes, A_METHOD, &method);
        form->SetAction(StringOf(attributes, A_ACTION), int16_t(method == 0 ? AV_POST : method));
        form->SetEncoding(fEncoding);
        fDocument->AddForm(form);
        fForm = form;
        break;
    }
    case T_FRAME:
        if (const char* src = StringOf(attributes, A_SRC)) {
            int32_t scrolling = 2, value;
            // 0 stands for no, 1 for yes and 2 for a missing or different value.
            if (NumberOf(attributes, A_SCROLLING, &value))
                scrolling = value == AV_NO ? 0 : value == AV_YES ? 1 : 2;
            int32_t marginWidth = 0, marginHeight = 0;
            NumberOf(attributes, A_MARGINWIDTH, &marginWidth);
            NumberOf(attributes, A_MARGINHEIGHT, &marginHeight);
            fDocument->AddFrame(scrolling, marginWidth, marginHeight, StringOf(attributes, A_NAME), src);
        }
        break;
    case T_FRAMESET:
        for (Tag* t = attributes; t; t = t->NextTag()) {
            // The first of COLS and ROWS in the tag decides the direction; the other is ignored.
            if (t->Attribute() == A_COLS || t->Attribute() == A_ROWS) {
                fDocument->AddFrameSet(t->Attribute() == A_COLS, t->String() ? t->String() : "");
                break;
            }
        }
        break;
    case T_H1:
    case T_H2:
    case T_H3:
    case T_H4:
    case T_H5:
    case T_H6: {
        // Pushed even without ALIGN, because the heading's end tag pops in any case.
        PushAlign();
        int32_t align;
        if (NumberOf(attributes, A_ALIGN, &align))
            SetAlignment(int16_t(align), false);
        ParagraphBreak();
        ApplyTagStyle(tag, true);
        break;
    }
    case T_HR: {
        EndParagraph(false);
        auto* rule = new RuleGlyph;
        ApplyAttributes(rule, attributes);
        // The rule's alignment is put around the rule alone; when it equals the current one,
        // neither call makes a glyph.
        int16_t saved = fAlignment;
        SetAlignment(rule->GetRuleAlign(), false);
        AddGlyph(rule);
        SetAlignment(saved, false);
        LineBreak(nullptr);
        break;
    }
    case T_IMG:
        AddImage(attributes);
        break;
    case T_INPUT:
        AddInput(attributes);
        break;
    case T_ISINDEX:
        DoIsIndex();
        break;
    case T_MAP:
        // Cleared first, so areas after a MAP without a name are not added to the previous map.
        fMap = nullptr;
        if (const char* name = StringOf(attributes, A_NAME))
            fMap = fDocument->NewImageMap(name);
        break;
    case T_META: {
        const char* equiv = StringOf(attributes, A_HTTP_EQUIV);
        const char* content = StringOf(attributes, A_CONTENT);
        if (equiv && content && strcasecmp(equiv, "refresh") == 0) {
            long seconds = 0;
            // The content "5; URL=next.html" gives 5 seconds and, from the first equals sign on,
            // next.html. The cap of 2147483 seconds keeps the time in milliseconds within an
            // int32_t.
            if (sscanf(content, "%ld", &seconds) == 1)
                fDocument->SetRefreshTime(int32_t(std::clamp(seconds, 0L, long(INT32_MAX / 1000))));
            if (const char* equals = strchr(content, '='))
                fDocument->SetRefreshURL(equals + 1);
        }
        break;
    }
    case T_NOBR:
        fInNoBreak = true;
        break;
    case T_NOFRAMES:
        fInNoFrames = true;
        break;
    case T_OBJECT:
        if (fInObject)
            break;
        fObjectGlyph = new ObjectGlyph;
        ApplyAttributes(fObjectGlyph, attributes);
        fInObject = true;
        break;
    case T_OPTION:
        if (fForm)
            fForm->AddOption(FindTag(attributes, A_SELECTED) != nullptr, StringOf(attributes, A_VALUE));
        break;
    case T_P: {
        // Ends an aligned paragraph that had no end tag, so that its alignment does not leak into
        // this one.
        EndParagraph(false);
        int32_t align;
        if (NumberOf(attributes, A_ALIGN, &align)) {
            PushAlign();
            // Set after the push, because PushAlign would otherwise store the flag with the
            // alignment outside this paragraph.
            fAlignPending = true;
            SetAlignment(int16_t(align), false);
        }
        if (fPreDepth > 0)
            LineBreak(nullptr);
        else
            ParagraphBreak();
        break;
    }
    case T_PARAM:
        // PARAM text is collected for applets only; for an OBJECT the tag does nothing.
        if (fInApplet) {
            fAppletText.Append("<PARAM", 6);
            fAppletText += AttributesAsText(attributes);
            fAppletText.Append(">", 1);
        }
        break;
    case T_SCRIPT:
        fInScript = true;
        break;
    case T_SELECT:
        if (fForm && gPlatform) {
            if (InputGlyph* select = gPlatform->CreateInput(kInputSelect, fReshowMode)) {
                select->SetForm(fForm);
                ApplyAttributes(select, attributes);
                RestoreUserValue(select);
                fForm->BeginSelect(select);
            }
        }
        break;
    case T_STYLE:
        fInStyle = true;
        fStyleText = "";
        break;
    case T_TABLE:
        BeginTable(attributes);
        break;
    case T_TR:
        if (fTable && fIgnoredTables == 0) {
            if (fTable->HasOpenCell())
                EndCell();
            // From here to the next cell the container is the table, so stray content in between
            // is dropped.
            fContainer = fTable;
            fTable->StartRow();
            ApplyAttributes(fTable, attributes);
        }
        break;
    case T_TEXTAREA:
        if (fForm && gPlatform) {
            if (InputGlyph* area = gPlatform->CreateInput(AV_TEXT, fReshowMode)) {
                area->SetForm(fForm);
                ApplyAttributes(area, attributes);
                RestoreUserValue(area);
                fForm->BeginTextArea(area);
                AddGlyph(area);
                fInTextArea = true;
            }
        }
        break;
    case T_TITLE:
        fInTitle = true;
        break;
    case T_DL:
        fDLDepth++;
        // The list comes before the margin, so an outermost list's paragraph break lands on the
        // margin glyph made next.
        BeginList(tag, attributes);
        ApplyTagStyle(tag, true);
        break;
    case T_DIR:
    case T_L:
    case T_MENU:
    case T_OL:
    case T_UL:
        BeginList(tag, attributes);
        ApplyTagStyle(tag, true);
        break;
    case T_LI:
        AddListItem(attributes);
        break;
    case T_PRE:
    case T_LISTING:
    case T_XMP:
        fPreDepth++;
        ParagraphBreak();
        ApplyTagStyle(tag, true);
        break;
    case T_BLOCKQUOTE:
        ParagraphBreak();
        ApplyTagStyle(tag, true);
        break;
    case T_ADDRESS:
    case T_B:
    case T_CITE:
    case T_CODE:
    case T_DD:
    case T_DFN:
    case T_DT:
    case T_EM:
    case T_I:
    case T_KBD:
    case T_S:
    case T_SAMP:
    case T_STRONG:
    case T_SUB:
    case T_SUP:
    case T_TT:
    case T_U:
    case T_VAR:
        ApplyTagStyle(tag, true);
        break;
    case T_BGSOUND:
    case T_EMBED:
    case T_HEAD:
    case T_HTML:
    case T_LINK:
    case T_MARQUEE:
        break;
    default:
        DebugWarning("Unhandled Tag: %s", TagName(tag));
        break;
    }
}

void DocumentBuilder::AddEndTag(int32_t tag)
{
    switch (tag) {
    case T_A:
    case T_FN:
    case T_HEAD:
        EndAnchor();
        break;
    case T_APPLET:
        if (fInApplet && fObjectGlyph) {
            fAppletText.Append("</APPLET>", 9);
            fObjectGlyph->SetAppletText(fAppletText.mStr);
        }
        AddObject();
        break;
    case T_BIG:
    case T_FONT:
    case T_SMALL:
        PopStyle();
        break;
    case T_BR:
        LineBreak(nullptr);
        break;
    case T_CAPTION:
    case T_TD:
    case T_TH:
        if (fIgnoredTables == 0)
            EndCell();
        break;
    case T_TR:
        if (fTable && fIgnoredTables == 0) {
            if (fTable->HasOpenCell())
                EndCell();
            fContainer = fTable;
            fTable->EndRow();
        }
        break;
    case T_TABLE:
        // Tables that were too deep are the innermost ones, so their end tags come first and must
        // not close a real table.
        if (fIgnoredTables > 0) {
            fIgnoredTables--;
            break;
        }
        // Covers a cell of this table that is still the container, whether or not the table counts
        // it as open.
        if (fTable && fContainer != static_cast<CompositeGlyph*>(fTable) && fContainer->IsCell()
            && static_cast<Glyph*>(fContainer)->GetParent() == fTable)
            EndCell();
        EndTable();
        break;
    case T_CENTER:
        SetAlignment(PopAlign(), true);
        break;
    case T_DIV:
        // The paragraph's alignment was pushed after the DIV's, so it has to be popped first.
        EndParagraph(false);
        SetAlignment(PopAlign(), true);
        break;
    case T_COMMENT:
        fCommentDepth = std::max(0, fCommentDepth - 1);
        break;
    case T_FORM:
        CloseTextArea();
        CloseSelect();
        break;
    case T_FRAME:
    case T_NOFRAMES:
        fInNoFrames = false;
        break;
    case T_FRAMESET:
        fDocument->EndFrameSet();
        break;
    case T_H1:
    case T_H2:
    case T_H3:
    case T_H4:
    case T_H5:
    case T_H6:
        ApplyTagStyle(tag, false);
        ParagraphBreak();
        SetAlignment(PopAlign(), false);
        break;
    case T_MAP:
        fMap = nullptr;
        break;
    case T_NOBR:
        fInNoBreak = false;
        break;
    case T_OBJECT:
        // Inside an applet this end tag is ignored; the applet waits for its own.
        if (fInObject && !fInApplet)
            AddObject();
        break;
    case T_P:
        EndParagraph(true);
        break;
    case T_SCRIPT:
        fInScript = false;
        break;
    case T_STYLE:
        fInStyle = false;
        break;
    case T_TITLE:
        fInTitle = false;
        break;
    case T_SELECT:
        CloseSelect();
        break;
    case T_TEXTAREA:
        CloseTextArea();
        break;
    case T_DL:
        // Stray end tags cannot take the depth below 0, which would upset the indent of later
        // lists.
        fDLDepth = std::max(0, fDLDepth - 1);
        EndList();
        ApplyTagStyle(tag, false);
        break;
    case T_DIR:
    case T_L:
    case T_MENU:
    case T_OL:
    case T_UL:
        EndList();
        ApplyTagStyle(tag, false);
        break;
    case T_PRE:
    case T_LISTING:
    case T_XMP:
        fPreDepth = std::max(0, fPreDepth - 1);
        ApplyTagStyle(tag, false);
        ParagraphBreak();
        break;
    case T_BLOCKQUOTE:
        ApplyTagStyle(tag, false);
        ParagraphBreak();
        break;
    case T_ADDRESS:
    case T_B:
    case T_CITE:
    case T_CODE:
    case T_DD:
    case T_DFN:
    case T_DT:
    case T_EM:
    case T_I:
    case T_KBD:
    case T_S:
    case T_SAMP:
    case T_STRONG:
    case T_SUB:
    case T_SUP:
    case T_TT:
    case T_U:
    case T_VAR:
        ApplyTagStyle(tag, false);
        break;
    case T_BODY:
    case T_HTML:
    case T_EMBED:
    case T_MARQUEE:
        break;
    default:
        break;
    }
}

void DocumentBuilder::Finish()
{
    if (!fDocument)
        return;
    // Each pass only lowers the counter. The real tables are then closed from the inside out, as
    // EndTable moves fTable to the enclosing one.
    while (fIgnoredTables > 0)
        AddEndTag(T_TABLE);
    while (fTable) {
        if (fContainer && fContainer->IsCell())
            EndCell();
        EndTable();
    }
    EndParagraph(false);
    // Calls AddEndTag and not AddTag, so a script or title left open cannot filter these out. With
    // nothing to pop, the alignment stays as it is.
    AddEndTag(T_DIV);
    AddEndTag(T_CENTER);
    fInStyle = false;
    EndAnchor();
    CloseSelect();
    CloseTextArea();
    fMap = nullptr;
    if (fInObject)
        AddObject();
    // No glyph follows to carry the last break, so it gets one of its own.
    FlushPendingBreak();
    fDocument->Finish();
    // From here on AddTag, AddText and a further Finish do nothing until SetDocument is called
    // again.
    fDocument = nullptr;
}
