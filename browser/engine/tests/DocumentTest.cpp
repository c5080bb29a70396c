// Documents built from HTML: builder rules, forms and their exact submission
// strings, anchors, frames, images without data, selection and the text port.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "anchor/AnchorGlyph.h"
#include "document/Document.h"
#include "document/DocumentGlyph.h"
#include "form/InputGlyph.h"
#include "form/InputImage.h"
#include "frame/FrameList.h"
#include "glyph/TextGlyph.h"
#include "image/ImageGlyph.h"
#include "page/BulletGlyph.h"
#include "resource/UResource.h"
#include "resource/UResourceCache.h"
#include "selection/TextDrawPort.h"
#include "table/CellGlyph.h"
#include "table/TableGlyph.h"
#include "tests/FakePort.h"

using namespace enginetest;

namespace {

class FormPlatform : public FakePlatform {
public:
    InputGlyph* CreateInput(int16_t kind, bool reshow) override
    {
        if (kind == 15)
            return new InputImage(reshow);
        return new InputGlyph;
    }
    int32_t GetTime() override { return fNow; }
    int32_t fNow = 5000;
};

class DocumentTest : public ::testing::Test {
protected:
    FormPlatform platform;
    std::unique_ptr<Document> doc;

    Document* Load(const std::string& html, DrawPort* port = nullptr, const char* type = "text/html",
        const char* url = "http://example.org/dir/page.html")
    {
        UResource* resource = NewUResourceFromData(html.data(), int32_t(html.size()), url, type);
        doc.reset(NewDocument(resource, port ? port : new FakePort, nullptr, false, 0, false, nullptr));
        OrdRect all(0, 0, 10000, 100000);
        for (int i = 0; i < 100 && doc->IsParsing(); i++)
            doc->Idle(all);
        doc->Idle(all);
        return doc.get();
    }
    Form* FirstForm() { return doc->FormCount() ? doc->FormAt(0) : nullptr; }
    InputGlyph* Input(int32_t i) { return FirstForm()->GetInput(i); }
    std::string Submit(InputGlyph* field)
    {
        CString url;
        std::unique_ptr<CString> body(doc->SubmitForm(field, url));
        std::string out = url.mStr ? url.mStr : "";
        if (body)
            out += " BODY " + std::string(body->mStr ? body->mStr : "");
        return out;
    }
    template <typename T>
    std::vector<T*> All(Glyph* root, bool (Glyph::*is)())
    {
        std::vector<T*> out;
        for (Glyph* g = root->GetChildren(); g; g = g->NextGlyph()) {
            if ((g->*is)())
                out.push_back(static_cast<T*>(g));
            auto inner = All<T>(g, is);
            out.insert(out.end(), inner.begin(), inner.end());
        }
        return out;
    }
    std::vector<TextGlyph*> Texts() { return All<TextGlyph>(doc->GetPageGlyph(), &Glyph::IsText); }
};

} // namespace

TEST_F(DocumentTest, GetFormSubmitsEncodedPairs)
{
    Load("<form action=find><input name=q value='a b'><input name=r value='x&amp;y'>"
         "<input type=submit name=go value=Go><input type=reset name=no value=No></form>");
    ASSERT_EQ(4, FirstForm()->GetInputCount());
    // Enter in a text field sends no button; the pressed button is sent.
    EXPECT_EQ("http://example.org/dir/find?q=a+b&r=x%26y", Submit(Input(0)));
    EXPECT_EQ("http://example.org/dir/find?q=a+b&r=x%26y&go=Go", Submit(Input(2)));
}

// A page whose type says UTF-8 is read as UTF-8 in a view of the default
// encoding, and its forms answer in UTF-8; one without says nothing.
TEST_F(DocumentTest, UTF8PagesAreReadAndAnsweredInUTF8)
{
    const std::string page
        = "<title>Caf\xC3\xA9</title><form action=find><input name=q value='\xC3\xA9 &eacute;'></form>";
    Load(page, nullptr, "text/html;charset=utf-8");
    EXPECT_STREQ("Caf\xC3\xA9", doc->GetTitle());
    EXPECT_EQ("http://example.org/dir/find?q=%C3%A9+%C3%A9", Submit(Input(0)));
    Load(page, nullptr, "text/html");
    EXPECT_STREQ("Caf\xC3\x83\xC2\xA9", doc->GetTitle()); // as ISO 8859-1
    EXPECT_EQ("http://example.org/dir/find?q=%C3%A9+%E9", Submit(Input(0)));
    // A META declaration does the same for the text after it.
    Load("<meta charset=utf-8><title>Caf\xC3\xA9</title><form action=find><input name=q value='\xC3\xA9'></form>");
    EXPECT_STREQ("Caf\xC3\xA9", doc->GetTitle());
    EXPECT_EQ("http://example.org/dir/find?q=%C3%A9", Submit(Input(0)));
}

// A page whose reply says Windows-1252 shows its euro sign and answers its
// forms in Windows-1252.
TEST_F(DocumentTest, Windows1252PagesAreReadAndAnsweredInWindows1252)
{
    const std::string page = "<title>\x80 caf\xE9</title><form action=find><input name=q value='\x80\xE9'></form>";
    Load(page, nullptr, "text/html; charset=windows-1252");
    EXPECT_STREQ("\xE2\x82\xAC caf\xC3\xA9", doc->GetTitle());
    EXPECT_EQ("http://example.org/dir/find?q=%80%E9", Submit(Input(0)));
}

TEST_F(DocumentTest, PostAndMisspelledMethods)
{
    Load("<form method=post action=/cgi><textarea name=t>one\ntwo</textarea><input value=x></form>"
         "<form method=pots action=/other><input name=a value=1></form>");
    // The text area's line end is sent as typed, with no blank before it.
    EXPECT_EQ("http://example.org/cgi BODY t=one%0D%0Atwo", Submit(Input(0)));
    EXPECT_EQ("http://example.org/other BODY a=1", Submit(doc->FormAt(1)->GetInput(0)));
}

TEST_F(DocumentTest, ImageInputSendsItsClickPoint)
{
    Load("<form action=/go><input type=image name=map src=m.gif width=50 height=40></form>");
    auto* button = static_cast<InputImage*>(Input(0));
    auto* image = static_cast<ImageGlyph*>(button->GetImage());
    OrdRect r;
    image->GetImageRect(&r);
    button->Contains(r.left + 10, r.top + 20);
    EXPECT_EQ("http://example.org/go?map.x=10&map.y=20", Submit(button));
}

TEST_F(DocumentTest, EnterAndTabBetweenTextFields)
{
    Load("<form><input name=a></form><form><input name=b><input name=c><input type=password name=p>"
         "<input type=checkbox name=k></form>");
    Form* one = doc->FormAt(0);
    Form* two = doc->FormAt(1);
    EXPECT_EQ(one->GetInput(0), one->FindSubmit(one->GetInput(0)));
    EXPECT_EQ(nullptr, two->FindSubmit(two->GetInput(0)));
    EXPECT_EQ(two->GetInput(1), two->NextTextField(two->GetInput(0)));
    EXPECT_EQ(two->GetInput(2), two->NextTextField(two->GetInput(1)));
    EXPECT_EQ(two->GetInput(0), two->NextTextField(two->GetInput(2))); // wraps
}

TEST_F(DocumentTest, OptionsAndFieldsOutsideForms)
{
    Load("<input name=lost><form><select name=s><option value=1>One  <option value=2><option>Three</select>"
         "</form><input name=late>");
    ASSERT_EQ(1, doc->FormCount());
    ASSERT_EQ(2, FirstForm()->GetInputCount()); // INPUT after /FORM still joins the form
    CLinkedList& options = Input(0)->Options();
    auto* first = static_cast<Option*>(options.First());
    ASSERT_NE(nullptr, first);
    EXPECT_STREQ("One", first->fText.mStr);
    auto* second = static_cast<Option*>(first->Next());
    EXPECT_EQ(nullptr, second->fText.mStr); // added with an empty text
    EXPECT_STREQ("2", second->fValue.mStr);
}

TEST_F(DocumentTest, BuilderStylesAndStacks)
{
    Load("</B>plain<B>bold</B><BASEFONT SIZE=6><FONT SIZE=+2>big</FONT><FONT SIZE=0>tiny</FONT>"
         "<TABLE><TR><TH>head<TD><FONT SIZE=7>cell<TD>next</TABLE>");
    std::vector<TextGlyph*> texts = Texts();
    ASSERT_EQ(7u, texts.size());
    EXPECT_EQ(0u, texts[0]->GetStyle().bits & kStyleBold);
    EXPECT_NE(0u, texts[1]->GetStyle().bits & kStyleBold);
    EXPECT_EQ(7, texts[2]->GetStyle().Size());
    EXPECT_EQ(1, texts[3]->GetStyle().Size());
    EXPECT_NE(0u, texts[4]->GetStyle().bits & kStyleBold); // TH
    EXPECT_EQ(7, texts[5]->GetStyle().Size());
    EXPECT_EQ(Style(), texts[6]->GetStyle()); // the unclosed FONT stays in its cell
}

// Relative sizes at the ends of the number range keep to the sizes there are.
TEST_F(DocumentTest, RelativeFontSizesAtTheNumbersEndsAreClamped)
{
    Load("<BASEFONT SIZE=3><FONT SIZE=+2147483647>up</FONT><FONT SIZE=-2147483647>down</FONT>"
         "<FONT SIZE=+99999999999>past</FONT>");
    std::vector<TextGlyph*> texts = Texts();
    ASSERT_EQ(3u, texts.size());
    EXPECT_EQ(7, texts[0]->GetStyle().Size());
    EXPECT_EQ(1, texts[1]->GetStyle().Size());
    EXPECT_GE(texts[2]->GetStyle().Size(), 1);
    EXPECT_LE(texts[2]->GetStyle().Size(), 7);
}

TEST_F(DocumentTest, TextBeforeTheFirstCellIsDropped)
{
    Load("<TABLE>lost<TR>also lost<TD>kept</TABLE>");
    std::vector<TextGlyph*> texts = Texts();
    ASSERT_EQ(1u, texts.size());
    EXPECT_EQ("kept", std::string(texts[0]->GetText(), 4));
}

TEST_F(DocumentTest, ListsBulletsAndNumbers)
{
    std::string html = "<UL><LI>a<UL><LI>b<UL><LI>c<UL><LI>d</UL></UL></UL></UL><OL START=5><LI>x<LI>y</OL>";
    Load(html);
    auto bullets = All<BulletGlyph>(doc->GetPageGlyph(), &Glyph::IsSpatial);
    std::string kinds;
    for (Glyph* g : bullets) {
        if (auto* b = dynamic_cast<BulletGlyph*>(g))
            kinds += std::string(1, char(b->Kind())) + std::to_string(b->Number()) + " ";
    }
    EXPECT_EQ("d1 c1 s1 d1 15 16 ", kinds);

    std::string deep;
    for (int i = 0; i < 51; i++)
        deep += "<UL>";
    deep += "<LI>x";
    Load(deep);
    for (Glyph* g : All<BulletGlyph>(doc->GetPageGlyph(), &Glyph::IsSpatial)) {
        if (auto* b = dynamic_cast<BulletGlyph*>(g)) {
            EXPECT_EQ('c', b->Kind()); // level 50's bullet: the 51st list opened none
        }
    }
}

// An item's VALUE sets its number and the next ones'; one that is no number
// leaves the count as it was. Every VALUE gave 0.
TEST_F(DocumentTest, AnItemsValueNumbersItAndTheNextOnes)
{
    Load("<OL><LI VALUE=5>a<LI>b<LI VALUE=\"7\">c<LI VALUE=x>d<LI VALUE=300>e</OL>");
    std::string numbers;
    for (Glyph* g : All<BulletGlyph>(doc->GetPageGlyph(), &Glyph::IsSpatial)) {
        if (auto* b = dynamic_cast<BulletGlyph*>(g))
            numbers += std::to_string(b->Number()) + " ";
    }
    // List numbers are kept in eight bits.
    EXPECT_EQ("5 6 7 8 44 ", numbers);
}

TEST_F(DocumentTest, TwoBreaksGiveOneGlyphAndAPendingBreak)
{
    Load("a<BR><BR>b");
    int breaks = 0;
    for (Glyph* g = doc->GetPageGlyph()->GetChildren(); g; g = g->NextGlyph()) {
        if (!g->IsSpatial() && g->GetBreakType() == kHard)
            breaks++;
    }
    EXPECT_EQ(1, breaks);
    EXPECT_EQ(kHard, Texts()[1]->GetBreakType());
}

TEST_F(DocumentTest, ImageMapsGetTheirOwnAnchor)
{
    Load("<MAP NAME=m><AREA SHAPE=RECT COORDS='0,0,10,10' HREF=a.html><AREA SHAPE=POLY COORDS='0 0 50 50' "
         "HREF=never.html><AREA COORDS='0 0 50 50' HREF=b.html></MAP>"
         "<IMG SRC=x.gif USEMAP=#m WIDTH=50 HEIGHT=50><A HREF=/cgi/map><IMG SRC=y.gif ISMAP WIDTH=60 HEIGHT=60></A>");
    ASSERT_EQ(2, doc->AnchorCount());
    AnchorGlyph* own = doc->AnchorAt(0);
    ASSERT_NE(nullptr, own->GetImage());
    auto* image = static_cast<ImageGlyph*>(own->GetImage());
    OrdRect r;
    image->GetImageRect(&r);
    CString url, target;
    ASSERT_TRUE(own->Contains(r.left + 5, r.top + 5));
    EXPECT_TRUE(own->GetURL(url, &target, doc->ImageMaps()));
    EXPECT_STREQ("http://example.org/dir/a.html", url.mStr);
    own->Contains(r.left + 20, r.top + 20); // the POLY never matches; the blank-separated RECT does
    EXPECT_TRUE(own->GetURL(url, &target, doc->ImageMaps()));
    EXPECT_STREQ("http://example.org/dir/b.html", url.mStr);

    AnchorGlyph* server = doc->AnchorAt(1);
    auto* map = static_cast<ImageGlyph*>(server->GetImage());
    ASSERT_NE(nullptr, map);
    map->GetImageRect(&r);
    server->Contains(r.left + 12, r.top + 34);
    EXPECT_TRUE(server->GetURL(url, &target, doc->ImageMaps()));
    EXPECT_STREQ("http://example.org/cgi/map?12,34", url.mStr);
}

// The text after a link's picture is hit as the link (a folder listing's
// names after their icons): only the picture was, and a click on the name did
// nothing. A map's text still is not (its point comes from the picture).
TEST_F(DocumentTest, TheTextBesideALinksPictureIsTheLink)
{
    Load("<A HREF=a.html><IMG SRC=x.gif WIDTH=16 HEIGHT=16>named file</A> outside<BR>"
         "<A HREF=/cgi/map><IMG SRC=y.gif ISMAP WIDTH=16 HEIGHT=16>map text</A>");
    ASSERT_EQ(2, doc->AnchorCount());
    std::vector<TextGlyph*> texts = Texts();
    auto textOf = [&](const char* start) -> TextGlyph* {
        for (TextGlyph* t : texts) {
            std::string text(t->GetText(), size_t(t->GetLength()));
            if (text.find(start) != std::string::npos)
                return t;
        }
        return nullptr;
    };
    TextGlyph* named = textOf("named");
    TextGlyph* outside = textOf("outside");
    TextGlyph* mapText = textOf("map");
    ASSERT_NE(nullptr, named);
    ASSERT_NE(nullptr, outside);
    ASSERT_NE(nullptr, mapText);
    AnchorGlyph* link = doc->AnchorAt(0);
    ASSERT_NE(nullptr, link->GetImage());
    OrdRect r;
    static_cast<ImageGlyph*>(link->GetImage())->GetImageRect(&r);
    EXPECT_TRUE(link->Contains(r.left + 5, r.top + 5));
    EXPECT_TRUE(link->Contains(named->GetLeft() + 2, named->GetTop() + 2));
    EXPECT_FALSE(link->Contains(outside->GetLeft() + outside->GetWidth() - 2, outside->GetTop() + 2));
    EXPECT_FALSE(doc->AnchorAt(1)->Contains(mapText->GetLeft() + 2, mapText->GetTop() + 2));
}

TEST_F(DocumentTest, LinksAreHitOnTheirLinesOnly)
{
    Load("<A HREF=next.html>aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm nnnn oooo pppp qqqq rrrr "
         "ssss tttt uuuu</A> <A HREF=''>empty</A>");
    doc->SetWidth(216); // 200 pixels of page
    doc->Idle(OrdRect(0, 0, 1000, 1000));
    ASSERT_EQ(2, doc->AnchorCount());
    AnchorGlyph* link = doc->AnchorAt(0);
    std::vector<TextGlyph*> texts = Texts();
    ASSERT_GE(texts.size(), 2u);
    TextGlyph* first = texts[0];
    TextGlyph* second = texts[1];
    EXPECT_TRUE(link->Contains(first->GetLeft() + 1, first->GetTop() + 1));
    EXPECT_TRUE(link->Contains(second->GetLeft() + 1, second->GetTop() + 1));
    EXPECT_FALSE(link->Contains(first->GetLeft() + first->GetWidth() + 1, first->GetTop() + 1));
    TextGlyph* empty = texts.back();
    EXPECT_FALSE(doc->AnchorAt(1)->Contains(empty->GetLeft() + 1, empty->GetTop() + 1));
    EXPECT_STREQ("http://example.org/dir/next.html", link->GetHREF());
}

TEST_F(DocumentTest, FragmentLinksStayUnresolved)
{
    Load("<A HREF=#part>x</A><A NAME=part>y</A>");
    EXPECT_STREQ("#part", doc->AnchorAt(0)->GetHREF());
    EXPECT_FALSE(doc->AnchorAt(0)->IsVisited());
    EXPECT_NE(-1, doc->GetAnchorTop("part"));
}

TEST_F(DocumentTest, BaseChangesLaterLinksOnly)
{
    Load("<A HREF=a.html>a</A><BASE HREF=http://other.org/x/><A HREF=b.html>b</A>");
    EXPECT_STREQ("http://example.org/dir/a.html", doc->AnchorAt(0)->GetHREF());
    EXPECT_STREQ("http://other.org/x/b.html", doc->AnchorAt(1)->GetHREF());
}

TEST_F(DocumentTest, MetaRefreshFiresOnce)
{
    Load("<META HTTP-EQUIV=Refresh CONTENT='0; URL=next.html'>");
    CString url;
    EXPECT_TRUE(doc->CheckRefresh(url));
    EXPECT_STREQ("http://example.org/dir/next.html", url.mStr);
    EXPECT_FALSE(doc->CheckRefresh(url));
}

TEST_F(DocumentTest, FrameSets)
{
    Load("<FRAMESET COLS='100,200'><FRAMESET ROWS='25%,*'><FRAME SRC=a.html NAME=top><FRAME SRC=b.html>"
         "</FRAMESET><FRAME></FRAMESET>");
    FrameList* list = nullptr;
    ASSERT_TRUE(doc->GetNewFrameList(&list));
    FrameList* handedOut = list;
    EXPECT_FALSE(doc->GetNewFrameList(&list)); // once only
    ASSERT_EQ(2, list->CountItems());
    FrameItem* first = list->FirstItem();
    bool percent = false;
    EXPECT_EQ(100, first->GetSize(&percent));
    ASSERT_NE(nullptr, first->GetFrameList());
    FrameItem* nested = first->GetFrameList()->FirstItem();
    EXPECT_EQ(25, nested->GetSize(&percent));
    EXPECT_TRUE(percent);
    EXPECT_FALSE(nested->IsColumn());
    EXPECT_EQ(-1, nested->NextItem()->GetSize(&percent));
    EXPECT_EQ(first->NextItem(), nested->GetContinuation());
    EXPECT_STREQ("http://example.org/dir/a.html", list->FindFrame("top")->GetURL());
    EXPECT_STREQ("b.html", nested->NextItem()->GetName());
    EXPECT_EQ(nullptr, first->NextItem()->GetURL()); // a FRAME without SRC adds nothing
    handedOut->Dereference();
}

TEST_F(DocumentTest, EmptyFrameSetIsIgnoredAndOpenSetsAreNotHandedOut)
{
    Load("<FRAMESET COLS=''></FRAMESET><FRAMESET ROWS='*,*'><FRAME SRC=a.html>");
    FrameList* list = nullptr;
    EXPECT_FALSE(doc->GetNewFrameList(&list));
}

TEST_F(DocumentTest, FortyNestedTablesLayOut)
{
    std::string html;
    for (int i = 0; i < 40; i++)
        html += "<TABLE BORDER><TR><TD>" + std::to_string(i);
    for (int i = 0; i < 40; i++)
        html += "</TD></TR></TABLE>";
    Load(html);
    auto tables = All<TableGlyph>(doc->GetPageGlyph(), &Glyph::IsTable);
    EXPECT_EQ(size_t(TableGlyph::kMaxNesting), tables.size());
    EXPECT_EQ(40u, Texts().size()); // the content of the deeper tables is kept
    EXPECT_GT(doc->GetHeight(), 16);
}

// Text before each nested table: every level sizes its columns from a
// measure of its cells, and the measure of a cell does not lay the tables
// inside it out twice again, so the work grows with the square of the depth
// at most (it doubled with each level).
TEST_F(DocumentTest, NestedTablesAreLaidOutWithoutDoubling)
{
    auto work = [this](int depth) {
        std::string html;
        for (int i = 0; i < depth; i++)
            html += "<TABLE><TR><TD>x" + std::to_string(i) + " ";
        int64_t before = TableGlyph::CellLayouts() + TableGlyph::CellMeasures();
        Load(html + "end");
        EXPECT_EQ(size_t(depth), Texts().size()); // the last cell holds "end" too
        return TableGlyph::CellLayouts() + TableGlyph::CellMeasures() - before;
    };
    int64_t eight = work(8);
    int64_t sixteen = work(16);
    EXPECT_GE(eight, 8);
    EXPECT_LE(sixteen, 4 * eight + 16) << eight << " cells laid out at 8 levels";
}

// Two thousand tables left open, each after a word: the deeper ones flow
// into the innermost cell, and the dump holds every word.
TEST_F(DocumentTest, ThousandsOfOpenTablesKeepTheirText)
{
    auto* port = new TextDrawPort(0, 100000, 40);
    port->SetWrap(true);
    std::string html;
    for (int i = 0; i < 2000; i++)
        html += "<table><tr><td>w ";
    Load(html, port);
    doc->SetWidth(40 * 8 + 16);
    doc->Idle(OrdRect(0, 0, 10000, 100000));
    doc->Draw(OrdRect(0, 0, 0x3FFFFFFF, 0x3FFFFFFF), true);
    std::string text = port->Text();
    EXPECT_EQ(2000, std::count(text.begin(), text.end(), 'w'));
    EXPECT_EQ(size_t(TableGlyph::kMaxNesting), All<TableGlyph>(doc->GetPageGlyph(), &Glyph::IsTable).size());
}

namespace {

// Counts the bytes the layout measures: the work of filling lines.
class CountingPort : public FakePort {
public:
    int32_t TextWidth(const char* text, int32_t count) override
    {
        measured += count;
        return FakePort::TextWidth(text, count);
    }
    int64_t measured = 0;
};

struct LongRunCase {
    const char* name;
    std::string text;
};

class LongRunTest : public DocumentTest, public testing::WithParamInterface<LongRunCase> {};

} // namespace

// 200,000 bytes without a tag, one word or many: every byte is laid out once
// on lines of the page's 600 pixels, and filling a line measures about what
// it holds, not what is left of the run after it.
TEST_P(LongRunTest, LinesCostWhatTheyHold)
{
    const std::string& text = GetParam().text;
    auto* port = new CountingPort;
    Load(text, port);
    int32_t total = 0;
    for (TextGlyph* t : Texts()) {
        total += t->GetLength();
        EXPECT_TRUE(t->HasExactWidth());
        EXPECT_LE(t->GetLeft() + t->GetWidth(), 8 + 600) << t->GetLeft();
        EXPECT_EQ(port->TextWidth(t->GetText(), t->GetLength()), t->GetWidth());
    }
    EXPECT_EQ(int32_t(text.size()), total);
    EXPECT_GE(doc->GetHeight(), int32_t(text.size()) / 100 * 12); // lines of 100 characters, 12 pixels high
    EXPECT_LE(port->measured, int64_t(text.size()) * 16) << "bytes measured for " << text.size();
}

INSTANTIATE_TEST_SUITE_P(Runs, LongRunTest,
    testing::Values(LongRunCase{"OneWord", std::string(200000, 'x')}, LongRunCase{"Words", [] {
        std::string words;
        while (words.size() < 200000)
            words += "lorem ipsum dolor sit amet ";
        return words;
    }()}),
    [](const testing::TestParamInfo<LongRunCase>& info) { return std::string(info.param.name); });

TEST_F(DocumentTest, PlainTextIsPreformatted)
{
    Load("a <b>  c\nd", nullptr, "text/plain");
    std::vector<TextGlyph*> texts = Texts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_NE(0u, texts[0]->GetStyle().bits & kStyleFixed);
    EXPECT_NE(0u, texts[0]->GetStyle().bits & kStyleNoWrap);
    std::string all;
    for (TextGlyph* t : texts)
        all += std::string(t->GetText(), size_t(t->GetLength())) + "|";
    EXPECT_EQ("a |<b>  c |d|", all); // the line end became a break
}

TEST_F(DocumentTest, ImagesWithoutDataAreBroken)
{
    Load("<IMG SRC=missing.gif ALT=Home WIDTH=20>x");
    ASSERT_EQ(1, doc->ImageCount());
    ImageGlyph* image = doc->ImageAt(0);
    EXPECT_TRUE(image->IsBroken());
    int32_t done, expected;
    EXPECT_EQ(kStoreComplete, doc->GetStatus(&done, &expected));
}

// A server's image that ends before the six bytes that tell its kind: an
// empty body of a type that is not read (TIFF), or a cut-off GIF. It is
// broken and the page's load ends; before, it was waited for for good, and
// the page, whose lines wait for the image's size, stayed blank.
class ShortImagePlatform : public FormPlatform {
public:
    UResource* ReadFromNet(URLParser& url, const CString*, void*, const char*) override
    {
        CString text;
        url.WriteURL(text, true);
        return NewUResourceFromData(fBody.data(), int32_t(fBody.size()), text.mStr, fType.c_str());
    }
    std::string fBody;
    std::string fType;
};

TEST(ShortImageTest, ImagesEndingBeforeTheirKindIsKnownAreBroken)
{
    struct Case {
        const char* body;
        const char* type;
    };
    for (const Case& c : {Case{"", "image/tiff"}, Case{"GIF", "image/gif"}, Case{"\xFF\xD8", "image/jpeg"}}) {
        SCOPED_TRACE(c.type);
        ShortImagePlatform platform;
        platform.fBody = c.body;
        platform.fType = c.type;
        std::string html = "before <IMG SRC=\"http://example.org/pic\"> after";
        UResource* resource = NewUResourceFromData(html.data(), int32_t(html.size()), "http://example.org/page.html",
            "text/html");
        std::unique_ptr<Document> doc(NewDocument(resource, new FakePort, nullptr, false, 0, false, nullptr));
        OrdRect all(0, 0, 10000, 100000);
        for (int i = 0; i < 100; i++)
            doc->Idle(all);
        ASSERT_EQ(1, doc->ImageCount());
        EXPECT_TRUE(doc->ImageAt(0)->IsBroken());
        int32_t done, expected;
        EXPECT_EQ(kStoreComplete, doc->GetStatus(&done, &expected));
        UResourceCache::Expire("http://example.org/pic");
    }
}

// Two pictures of one URL, each of a given size, so the page is drawn before
// the picture comes: the second glyph takes the image the first one made,
// and is drawn again too. What the image decoded before it came was told to
// the first glyph only, and the second stayed empty on the screen for good.
// Every fetch of the picture's URL gets the one entry the test fills later,
// as a server's reply comes after the page.
class LateImagePlatform : public FormPlatform {
public:
    LateImagePlatform()
    {
        auto* imp = new UResourceImp;
        imp->CreateStore();
        imp->SetURL("http://example.org/same.gif");
        imp->SetContentType("image/gif");
        imp->SetStatus(kStoreWaiting);
        fHeld = std::make_unique<UResource>(imp);
    }
    UResource* ReadFromNet(URLParser&, const CString*, void*, const char*) override
    {
        return new UResource(fHeld->GetImp());
    }
    void Arrive(const std::string& body)
    {
        UResourceImp* imp = fHeld->GetImp();
        imp->SetContentLength(int32_t(body.size()));
        imp->Write(body.data(), int32_t(body.size()));
        imp->Flush(kStoreComplete);
    }
    std::unique_ptr<UResource> fHeld;
};

// A port that tells where pictures are drawn.
class PicturePort : public FakePort {
public:
    void DrawPixels(Pixels*, const OrdRect&, const OrdRect& destination) override { drawn.push_back(destination); }
    std::vector<OrdRect> drawn;
};

TEST(SharedImageTest, EveryGlyphOfAnImageIsDrawnAgainWhenItComes)
{
    LateImagePlatform platform;
    std::string html = "<IMG SRC=\"http://example.org/same.gif\" WIDTH=40 HEIGHT=30><P>"
                       "<IMG SRC=\"http://example.org/same.gif\" WIDTH=40 HEIGHT=30>";
    UResource* resource = NewUResourceFromData(html.data(), int32_t(html.size()), "http://example.org/page.html",
        "text/html");
    auto* port = new PicturePort;
    std::unique_ptr<Document> doc(NewDocument(resource, port, nullptr, false, 0, false, nullptr));
    OrdRect all(0, 0, 10000, 100000);
    // The page is laid out and drawn, the pictures empty.
    for (int i = 0; i < 20; i++)
        doc->Idle(all);
    doc->Draw(all, true);
    ASSERT_EQ(2, doc->ImageCount());
    ASSERT_TRUE(doc->ImageAt(0)->WasDrawn() && doc->ImageAt(1)->WasDrawn());
    // Then the picture comes: a yellow GIF of 4 by 3 pixels.
    const unsigned char gif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x04, 0x00, 0x03, 0x00, 0xf0, 0x00, 0x00, 0xff,
        0xff, 0x00, 0x00, 0x00, 0x00, 0x21, 0xf9, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00,
        0x04, 0x00, 0x03, 0x00, 0x00, 0x02, 0x03, 0x84, 0x8f, 0x56, 0x00, 0x3b};
    platform.Arrive(std::string(reinterpret_cast<const char*>(gif), sizeof(gif)));
    port->drawn.clear();
    for (int i = 0; i < 20; i++)
        doc->Idle(all);
    for (int32_t i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        ImageGlyph* glyph = doc->ImageAt(i);
        EXPECT_TRUE(glyph->IsLoaded());
        OrdRect place;
        glyph->GetImageRect(&place);
        EXPECT_TRUE(std::any_of(port->drawn.begin(), port->drawn.end(), [&](const OrdRect& r) {
            return r.left == place.left && r.top == place.top && r.right == place.right && r.bottom == place.bottom;
        })) << place.left << "," << place.top;
    }
    doc.reset();
    UResourceCache::Expire("http://example.org/same.gif");
}

TEST_F(DocumentTest, SelectRangeGivesItsRangeBack)
{
    Load("hello world, this is a page");
    doc->SelectText(6, 5);
    int32_t start = 0, length = 0;
    ASSERT_TRUE(doc->GetSelection(&start, &length));
    EXPECT_EQ(6, start);
    EXPECT_EQ(5, length);
    int32_t n = 0;
    char* text = doc->GetSelectedText(&n);
    EXPECT_EQ("world", std::string(text, size_t(n)));
    free(text);
}

// Far down a long page (past 32767 pixels), a selected word is lit on its
// own line and its top is that line's: the page scrolls to what Find found.
TEST_F(DocumentTest, ASelectionFarDownALongPageLiesOnItsLine)
{
    std::string html;
    for (int i = 0; i < 4000; i++)
        html += "<P>Paragraph " + std::to_string(i) + "\n";
    html += "<P>the needle";
    Load(html);
    const std::string text(doc->GetText(), size_t(doc->GetTextLength()));
    const size_t at = text.find("needle");
    ASSERT_NE(std::string::npos, at);
    TextGlyph* glyph = nullptr;
    for (TextGlyph* t : Texts())
        if (t->LocalOffset(int32_t(at)) != -1)
            glyph = t;
    ASSERT_NE(nullptr, glyph);
    ASSERT_GT(glyph->GetTop(), 100000);
    doc->SelectText(int32_t(at), 6);
    EXPECT_EQ(glyph->GetTop(), doc->GetSelectionTop());
    int32_t n = 0;
    char* selected = doc->GetSelectedText(&n);
    EXPECT_EQ("needle", std::string(selected ? selected : "", size_t(n)));
    free(selected);
}

TEST_F(DocumentTest, SelectionTopWithoutSelection)
{
    Load("x");
    EXPECT_EQ(-1, doc->GetSelectionTop());
}

TEST(TextDrawPortTest, GridPlacement)
{
    TextDrawPort port(0, 4, 10);
    port.DrawText(8, 24, "abc", 3, false);
    port.DrawText(0, 0, "xyz", 3, false); // the first byte lies left of column 0
    EXPECT_STREQ("yz", std::string(port.Row(0), 2).c_str());
    EXPECT_EQ("abc", std::string(port.Row(2), 3));
    EXPECT_EQ(2, port.LastRow());
    port.DrawRule(OrdRect(8, 36, 40, 38), false);
    EXPECT_EQ("----", std::string(port.Row(3), 4));
    EXPECT_EQ(12, port.GetLineHeight());
    EXPECT_EQ(24, port.TextWidth("abc", 3));
}

TEST_F(DocumentTest, TextPortRendersAPage)
{
    auto* port = new TextDrawPort(0, 100, 40);
    Load("<H1>Title</H1><P>Some words here.<UL><LI>item</UL><TABLE><TR><TD>a<TD>b</TABLE>", port);
    doc->SetWidth(40 * 8 + 16 + 16);
    doc->Idle(OrdRect(0, 0, 1000, 10000));
    doc->Draw(OrdRect(0, 0, 1000, 10000), true);
    // Disc bullets are shapes, not text; the list indent is 40 pixels, five
    // columns; cells sit 4 pixels apart, less than a column.
    EXPECT_EQ("Title\n"
              "\n"
              "Some words here.\n"
              "\n"
              "     item\n"
              "\n"
              "ab\n",
        port->Text());
}
