// The form controls headless: a page laid out on the platform's drawing
// port in an offscreen bitmap, its fields kit controls there, and what
// each form then submits, as a table of pages.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <Bitmap.h>
#include <Control.h>
#include <View.h>

#include "YebDrawPort.h"
#include "YebPlatform.h"
#include "document/Document.h"
#include "form/InputGlyph.h"
#include "resource/UResource.h"

namespace {

// One page and what its form must submit. The name also becomes the test's name, with characters
// other than letters and digits turned into underscores.
struct Case {
    const char* name;
    const char* html;       // one form
    // Counts the form's fields from 0, not just its buttons: with a text field q and then the
    // buttons a and b, 2 is b.
    int32 submitter;        // the button that submits, or -1 for none
    // The URL (GET) or "URL BODY data" (POST); without a button, the
    // ACTION as it stands.
    const char* submitted;
};

const Case kCases[] = {
    {"first option when none is selected", "<form action=/s><select name=s><option>a<option>b</select></form>", -1,
        "/s?s=a"},
    {"the selected option's value, else its text",
        "<form action=/s><select name=s><option value=1>a<option selected value=2>b</select>"
        "<select name=t><option>x<option selected>y z</select></form>",
        -1, "/s?s=2&t=y+z"},
    {"separators are never sent",
        "<form action=/s><select name=s multiple><option>-<option selected>b<option selected>- </select></form>", -1,
        "/s?s=b"},
    {"a pop-up of several choices sends each", "<form action=/s><select name=m multiple>"
                                              "<option selected>a<option>b<option selected>c</select></form>",
        -1, "/s?m=a&m=c"},
    {"a list sends its selected rows only", "<form action=/s><select name=l size=3 multiple>"
                                           "<option>a<option selected>b<option selected>c</select></form>",
        -1, "/s?l=b&l=c"},
    {"a list with nothing selected sends nothing", "<form action=/s><select name=l size=2><option>a<option>b</select>"
                                                  "<input type=hidden name=h value=1></form>",
        -1, "/s?h=1"},
    {"a select without a name sends nothing, a text field its bare value",
        "<form action=/s><select><option>a</select><input value=\"bare one\"></form>", -1, "/s?bare+one"},
    {"one radio button on per name and form (the one laid out last turns the other off)",
        "<form action=/s><input type=radio name=r value=a checked><input type=radio name=r value=b checked>"
        "<input type=radio name=q value=c checked></form>",
        -1, "/s?r=b&q=c"},
    {"three checked radio buttons of one name: the last is on",
        "<form action=/s><input type=radio name=r value=a checked><input type=radio name=r value=b checked>"
        "<input type=radio name=r value=c checked><input type=radio name=r value=d></form>",
        -1, "/s?r=c"},
    {"check boxes send only when on", "<form action=/s><input type=checkbox name=a value=1 checked>"
                                      "<input type=checkbox name=b value=2></form>",
        -1, "/s?a=1"},
    {"a soft-wrapped text area sends only the typed breaks",
        "<form action=/s method=post><textarea name=t rows=2 cols=5>alpha beta gamma\r\ndelta</textarea></form>", -1,
        "/s BODY t=alpha+beta+gamma%0D%0Adelta"},
    {"a text area keeps its own blanks at line ends and nothing more",
        "<form action=/s method=post><textarea name=t rows=3 cols=20>one\ntwo \nthree</textarea></form>", -1,
        "/s BODY t=one%0D%0Atwo+%0D%0Athree"},
    {"a hard-wrapped text area sends the breaks shown",
        "<form action=/s method=post><textarea name=t rows=2 cols=8 wrap=hard>alpha beta gamma</textarea></form>", -1,
        "/s BODY t=alpha+%0D%0Abeta+%0D%0Agamma"},
    {"the pressed button is sent, the others not",
        "<form action=/s><input name=q value=x><input type=submit name=a value=A><input type=submit name=b value=B>"
        "<input type=reset name=c value=C></form>",
        2, "file:///s?q=x&b=B"},
    {"a password field sends what it holds", "<form action=/s><input type=password name=p value=\"s e\"></form>", -1,
        "/s?p=s+e"},
};

// The platform is shared by the suite's tests, while the bitmap, view and document are made anew
// for each one. Load and Submit lock the bitmap themselves; tests that touch the controls directly
// have to lock it too.
class FormControlTest : public testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite()
    {
        SetApplicationFile(LUMBRA_RESOURCES);
        sPlatform = new YebPlatform;
        // Names the fonts and sizes outright, so the layout does not hang on the defaults of the
        // machine.
        SetFontsForEncoding(0, "DejaVu Serif", 12, "DejaVu Sans Mono", 12);
    }
    static void TearDownTestSuite()
    {
        delete sPlatform;
        sPlatform = nullptr;
        SetApplicationFile(nullptr);
    }
    void SetUp() override
    {
        // The rectangle's edges are inclusive, so this is 600 by 400 pixels. Without the
        // accepts-views flag the bitmap could not hold the page view and its controls.
        fBitmap = std::make_unique<YBitmap>(YRect(0, 0, 599, 399), Y_BITMAP_ACCEPTS_VIEWS, Y_RGB32);
        fView = new YView(fBitmap->Bounds(), "HTMLView", Y_FOLLOW_NONE, Y_WILL_DRAW);
        fBitmap->AddChild(fView);
    }
    void TearDown() override
    {
        // The controls go with their fields, before the bitmap they stand in.
        fBitmap->Lock();
        fDocument.reset();
        fBitmap->Unlock();
    }
    // Takes the page from loading to drawn, since the controls tested belong to a page laid out
    // and shown. The document stays owned by the fixture; the pointer returned is good until the
    // next Load or TearDown.
    Document* Load(const std::string& html)
    {
        auto* port = new YebDrawPort;
        port->SetView(fView);
        UResource* resource = NewUResourceFromData(html.data(), int32_t(html.size()), "file:///page.html", "text/html");
        fBitmap->Lock();
        fDocument.reset(NewDocument(resource, port, nullptr, false, 0, false, nullptr));
        fDocument->SetWidth(600);
        // Far taller than the 400-pixel bitmap, so fields low on the page fall inside the area
        // too.
        OrdRect all(0, 0, 600, 100000);
        // Parsing goes on in steps. The bound of 100 keeps a page that does not finish from
        // hanging the test.
        for (int i = 0; i < 100 && fDocument->IsParsing(); i++)
            fDocument->Idle(all);
        // Gives the document one more turn after the parser is done, before it is drawn.
        fDocument->Idle(all);
        fDocument->Draw(all, true);
        fBitmap->Unlock();
        return fDocument.get();
    }
    // With a field the document submits, as for a pressed button, and the URL comes out resolved;
    // with null the first form is asked directly and its ACTION stays as written. The result is
    // the URL alone, or "URL BODY data" if the form returned a body.
    std::string Submit(InputGlyph* field)
    {
        CString url;
        fBitmap->Lock();
        // The body is handed over to the caller, so it is held here to be freed; null means that
        // there is none, as with GET.
        std::unique_ptr<CString> body(
            field ? fDocument->SubmitForm(field, url) : fDocument->FormAt(0)->Submit(nullptr, url));
        fBitmap->Unlock();
        // An empty CString may hold a null mStr, which std::string must not be built from.
        std::string out = url.mStr ? url.mStr : "";
        if (body)
            out += " BODY " + std::string(body->mStr ? body->mStr : "");
        return out;
    }

    static YebPlatform* sPlatform;
    std::unique_ptr<YBitmap> fBitmap;
    YView* fView = nullptr;
    std::unique_ptr<Document> fDocument;
};

YebPlatform* FormControlTest::sPlatform = nullptr;

} // namespace

TEST_P(FormControlTest, SubmitsWhatTheControlsHold)
{
    const Case& c = GetParam();
    Document* document = Load(c.html);
    // Submit with null uses form 0, so a case has to hold exactly one form.
    ASSERT_EQ(1, document->FormCount());
    Form* form = document->FormAt(0);
    ASSERT_GT(form->GetInputCount(), 0);
    // Every field but a hidden one has its control in the page view.
    EXPECT_GT(fView->CountChildren(), 0);
    EXPECT_EQ(c.submitted, Submit(c.submitter >= 0 ? form->GetInput(c.submitter) : nullptr));
}

INSTANTIATE_TEST_SUITE_P(Pages, FormControlTest, testing::ValuesIn(kCases),
    [](const testing::TestParamInfo<Case>& info) {
        // Test names may hold only letters, digits and underscores: "a list sends" becomes
        // "a_list_sends". Two cases whose names differ only in punctuation would clash.
        std::string name;
        // The cast matters for bytes above 127: as a negative char they would be outside what
        // isalnum accepts.
        for (const char* p = info.param.name; *p; p++)
            name += isalnum(uint8(*p)) ? *p : '_';
        return name;
    });

// Of two CHECKED buttons of one name the later is on when the page is shown
// and again after the user chose the other and the form was reset.
TEST_F(FormControlTest, ResetGivesTheRadioButtonsOfTheLoadedPage)
{
    // Both buttons are marked checked, so b, the later one, is on to begin with.
    Document* document = Load("<form action=/s><input type=radio name=r value=a checked>"
                              "<input type=radio name=r value=b checked><input type=reset></form>");
    Form* form = document->FormAt(0);
    EXPECT_EQ("/s?r=b", Submit(nullptr));
    fBitmap->Lock();
    // The first child of the view is the control of the first field, the button with value a.
    auto* first = dynamic_cast<YControl*>(fView->ChildAt(0));
    fBitmap->Unlock();
    // Checked only after unlocking, because a failed ASSERT returns from the test at once and
    // would leave the bitmap locked for TearDown.
    ASSERT_NE(nullptr, first);
    fBitmap->Lock();
    // Stands in for the user's click. Only r=a is submitted next, so turning a on has also turned
    // b off.
    first->SetValue(Y_CONTROL_ON);
    fBitmap->Unlock();
    EXPECT_EQ("/s?r=a", Submit(nullptr));
    fBitmap->Lock();
    // Field 2 is the reset button, after the two radio buttons. Both carry CHECKED in the page, so
    // the reset has to settle on b again just as the first layout did.
    document->ResetForm(form->GetInput(2));
    fBitmap->Unlock();
    EXPECT_EQ("/s?r=b", Submit(nullptr));
}
