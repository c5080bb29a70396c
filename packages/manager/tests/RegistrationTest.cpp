// Registration: the name and e-mail checks, and `pellamctl register`
// against the store server: success, a refusal, an HTTP error, the record
// updates and the kind 8 log entries.

#include "manager/Registration.h"

#include <filesystem>
#include <fstream>

#include "Peers.h"
#include "ground/Status.h"
#include "installer/LogFile.h"
#include "installer/PackageRoster.h"
#include "installer/Settings.h"
#include <testing/TestRoot.h>

using namespace verdan_test;
using installer::PackageItem;
using installer::PackageRoster;
namespace fs = std::filesystem;

namespace {

TEST(RegistrationCheckTest, EmailAddresses)
{
    // The table asks for text before the @, between the @ and a dot, and after that dot; dots
    // before the @ are allowed.
    struct Case {
        const char* address;
        bool valid;
    } cases[] = {
        {"a@b.c", true},
        {"ann.example@mail.example.org", true},
        {"@b.c", false},
        {"a@.c", false},
        {"a@b.", false},
        {"ab.c", false},
        {"a@b", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(IsValidEmail(c.address), c.valid);
    }
}

TEST(RegistrationCheckTest, NamesAndTheWholeForm)
{
    // A null name or email leaves the field out of the message, while "" adds an empty one; a null
    // problem means the form is accepted. The email is optional, but one that is given must be
    // valid.
    struct Case {
        const char* name;
        const char* email;
        const char* problem;
    } cases[] = {
        {nullptr, nullptr, "Please enter a name."},
        {"", "a@b.c", "Please enter a name."},
        {"A.", nullptr, "Invalid name."},
        {" - ", nullptr, "Invalid name."},
        {"Al", nullptr, nullptr},
        {"Al", "", nullptr},
        {"Al", "al@", "Invalid email address."},
        {"Ann Example", "ann@example.org", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(none)");
        YMessage data;
        if (c.name)
            data.AddString("name", c.name);
        if (c.email)
            data.AddString("email", c.email);
        const char* problem = CheckRegistrationData(data);
        // EXPECT_STREQ compares the wording, so an accepted form, which returns null, needs its
        // own check.
        if (c.problem) {
            EXPECT_STREQ(problem, c.problem);
        } else {
            EXPECT_EQ(problem, nullptr);
        }
    }
}

// Each test gets its own store server and saved settings. The tests write package records to disk,
// run pellamctl on them as a separate command, then read back the records, the installer log and
// the server's request log.
class RegistrationTest : public NetServerSuite {
protected:
    void SetUp() override
    {
        std::string files = root_path() + "/store";
        fs::create_directories(files);
        // Answers are keyed by the package's vid. V1 and V5 have no entry here, and the tests
        // expect those to succeed with "REG-" and the vid as the pid. The temporary stream closes
        // at the end of the statement, so the file is complete before the server starts.
        std::ofstream(files + "/catalog.json") << R"({"registration": {
            "V2": {"status": -2, "message": "Please check the e-mail address", "upservice": 0},
            "V3": {"http_status": 500, "html": "<html>Down</html>"},
            "V4": {"status": -2, "message": "Bitte pr\u00c3\u00bcfen Sie die E-Mail-Adresse: sie ist zu lang f\u00c3\u00bcr unseren Server, so \u00c3\u00a4ndern", "upservice": 0}}})";
        // The server has to run before the settings are written, because Url() needs its port. A
        // failure here keeps the test body from running.
        ASSERT_TRUE(fStore.Start(files));
        installer::SettingsFile settings(false);
        settings.settings.RemoveName("comm/servername");
        settings.settings.AddString("comm/servername", fStore.Url().c_str());
        settings.registration.MakeEmpty();
        settings.registration.AddString("name", "Ann Example");
        settings.registration.AddString("email", "ann@example.org");
        // The space and the ampersand make the request check in the first test prove that values
        // are escaped.
        settings.registration.AddString("city", "Rome & Paris");
        // pellamctl is a process of its own and sees these values only once they are saved.
        settings.Save();
    }

    // Creates a record on disk and returns its path. The file name joins the package name and the
    // version, so "One" with version "1" becomes One1.db.
    std::string Make(const char* name, const char* vid, bool offered = true)
    {
        PackageRoster roster;
        PackageItem item;
        item.record.ReplaceString("package", name);
        item.record.ReplaceString("version", "1");
        item.record.ReplaceString("vid", vid);
        item.record.ReplaceBool("regservice", offered);
        EXPECT_EQ(roster.CreateRecord(&item), Y_OK);
        return system_path("/boot/home/config/settings/Glenvar/packages") + "/" + name + "1.db";
    }

    // Loads the record afresh from disk, so it shows what pellamctl wrote and not what Make had in
    // memory.
    PackageItem Read(const std::string& path)
    {
        PackageRoster roster;
        PackageItem item;
        YEntry entry(path.c_str());
        EXPECT_EQ(roster.ReadRecord(&item, &entry, installer::kRecordAll), Y_OK);
        return item;
    }

    // Flattens each registration entry into the package name followed by its strings, in log
    // order; entries of other kinds are passed over.
    std::vector<std::vector<std::string>> LogEntries()
    {
        installer::LogFile log;
        std::vector<std::vector<std::string>> entries;
        while (auto entry = log.NextEntry()) {
            if (entry->what != installer::kLogRegistered)
                continue;
            std::vector<std::string> fields;
            const char* s;
            entry->FindString("pkgname", &s);
            fields.push_back(s);
            // The number of strings varies: a success has one, a failure has the message and then
            // "Registration Failed".
            for (int32 i = 0; entry->FindString("strings", i, &s) == Y_OK; i++)
                fields.push_back(s);
            entries.push_back(fields);
        }
        return entries;
    }

    // The caller quotes the paths, so one call can take several records. Error output is merged
    // in, so the tests can match messages from either stream.
    std::string Register(const std::string& records, int* status)
    {
        return run_command(bin_path("pellamctl") + " register " + records + " 2>&1", status);
    }

    peers::StoreServer fStore;
};

TEST_F(RegistrationTest, SuccessRefusalAndHTTPError)
{
    std::string one = Make("One", "V1");
    std::string two = Make("Two", "V2");
    std::string three = Make("Three", "V3");
    // Counts taken up front let the checks below look only at what this test adds.
    size_t before = fStore.Requests().size();
    size_t logged = LogEntries().size();
    int status = -1;
    std::string out = Register("'" + one + "'", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "registered One1.db REG-V1\n");
    PackageItem item = Read(one);
    EXPECT_EQ(item.Int32("registered"), 1);
    EXPECT_EQ(item.String("pid"), "REG-V1");
    auto requests = fStore.Requests();
    ASSERT_EQ(requests.size(), before + 1);
    // The 41 characters include the CR, which proves that nothing follows HTTP/1.0 on the request
    // line.
    EXPECT_EQ(requests[before].substr(0, 41), "POST /services/registration.asp HTTP/1.0\r");
    // Starting the match at the empty line pins the whole body: the settings fields in the order
    // they were added, then pid and vid. The pid is empty because the package is not registered
    // yet, and the @ stays unescaped.
    EXPECT_NE(requests[before].find("\r\n\r\nname=Ann%20Example&email=ann@example.org&city=Rome%20%26%20Paris&pid=&vid=V1\r\n"),
        std::string::npos)
        << requests[before];

    out = Register("'" + two + "'", &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("Please check the e-mail address"), std::string::npos) << out;
    item = Read(two);
    EXPECT_EQ(item.Int32("registered"), 0);
    // Starts as true, so the check below passes only if the refusal's "upservice": 0 was stored in
    // the record as false.
    bool up = true;
    EXPECT_EQ(item.record.FindBool("upservice", &up), Y_OK);
    EXPECT_FALSE(up);

    // The HTTP status is reported as the error, and the page text of the answer is not expected in
    // the output.
    out = Register("'" + three + "'", &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("Error posting data: HTTP Error 500."), std::string::npos) << out;

    // A long message is logged cut between characters: its 79th byte
    // is the first of a two-byte letter. (The store sends each character of
    // the catalog's text as one byte; V4's are the UTF-8 bytes.)
    std::string four = Make("Four", "V4");
    out = Register("'" + four + "'", &status);
    EXPECT_EQ(status, 1);

    auto entries = LogEntries();
    // One entry for each of the four attempts, so refusals and HTTP errors are logged as well as
    // successes.
    ASSERT_EQ(entries.size(), logged + 4);
    // The expected text is 78 bytes long: the letter that would fill bytes 79 and 80 is dropped
    // whole. The literal is split after \xBC because the "fe" that follows would otherwise be read
    // as more hex digits.
    EXPECT_EQ(entries[logged + 3],
        (std::vector<std::string> {"Four",
            "Bitte pr\xC3\xBC" "fen Sie die E-Mail-Adresse: sie ist zu lang f\xC3\xBCr unseren Server, so ",
            "Registration Failed"}));
    EXPECT_EQ(entries[logged], (std::vector<std::string> {"One", "Registration Successful"}));
    EXPECT_EQ(entries[logged + 1],
        (std::vector<std::string> {"Two", "Please check the e-mail address", "Registration Failed"}));
    EXPECT_EQ(entries[logged + 2],
        (std::vector<std::string> {"Three", "Error posting data: HTTP Error 500.", "Registration Failed"}));
}

TEST_F(RegistrationTest, PackagesWithoutRegistrationAreSkipped)
{
    // One package has registration switched off and the other has it on but an empty vid; each
    // leads to its own message.
    std::string no = Make("Closed", "V9", false);
    std::string novid = Make("Novid", "");
    std::string yes = Make("Open", "V5");
    size_t requests = fStore.Requests().size();
    size_t logged = LogEntries().size();
    int status = -1;
    // All three go in one run, which shows that a skipped package neither stops the ones after it
    // nor makes the exit status a failure.
    std::string out = Register("'" + no + "' '" + novid + "' '" + yes + "'", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("Registration is not supported for the package \"Closed\"."), std::string::npos) << out;
    EXPECT_NE(out.find("The package Novid does not contain the necessary information"), std::string::npos);
    EXPECT_NE(out.find("registered Open1.db REG-V5\n"), std::string::npos);
    // Only the third package reached the server; the skipped ones sent nothing.
    EXPECT_EQ(fStore.Requests().size(), requests + 1);
    // A server that is not there: nothing logged.
    fStore.Stop();
    // This package is already registered, yet the command still tries to connect and fails.
    out = Register("'" + yes + "'", &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("Could not connect: "), std::string::npos) << out;
    // The one new entry is the success from the first run; the skipped packages and the failed
    // connection added none.
    EXPECT_EQ(LogEntries().size(), logged + 1);
}

}   // namespace
