// YMailMessage's queued files: their bytes, attributes and MIME parts
// (read back with Python's email package).

#include "post/MailMessage.h"

#include "Node.h"
#include "ground/FindDirectory.h"
#include "ground/TypeCodes.h"

#include <testing/TestRoot.h>

#include "parsedate.h"

#include <gtest/gtest.h>

#include <ctime>

#include <atomic>
#include <fstream>
#include <set>
#include <thread>

#include <dirent.h>
#include <string>

using namespace verdan_test;

namespace {

std::string attr_string(const std::string& path, const char* name)
{
    YNode node(path.c_str());
    attr_info info;
    if (node.GetAttrInfo(name, &info) != Y_OK || info.size <= 0)
        return "<none>";
    // The buffer takes the stored size, and std::string keeps a NUL behind it, so the c_str()
    // below ends even when the stored bytes have no terminator. A stored terminator is dropped in
    // the same step.
    std::string buffer((size_t)info.size, '\0');
    ssize_t n = node.ReadAttr(name, Y_STRING_TYPE, 0, buffer.data(), buffer.size());
    return n > 0 ? std::string(buffer.c_str()) : "<none>";
}

int32 attr_flags(const std::string& path)
{
    YNode node(path.c_str());
    // Stays -1 when the attribute cannot be read. The test with the reader thread relies on that
    // to tell missing flags from any real value.
    int32 value = -1;
    node.ReadAttr("MAIL:flags", Y_INT32_TYPE, 0, &value, sizeof value);
    return value;
}

}   // namespace

// Sends one message with every kind of recipient field and compares the whole queued file and its
// attributes, then a second one with the default arguments and its own date. The field names come
// as "From: ", "To" and "Cc:" on purpose: colon and blank are optional for the caller and the file
// has them in one form.
TEST(MailMessage, QueuedFileHoldsCrLfLinesAndEnvelope)
{
    YMailMessage message;
    ASSERT_EQ(message.AddHeaderField("From: ", "Alice <alice@example.org>"), Y_OK);
    ASSERT_EQ(message.AddHeaderField("To", "Bob <bob@example.org>, \"Doe, Carol\" <carol@example.org>"), Y_OK);
    ASSERT_EQ(message.AddHeaderField("Cc:", "dave@example.org"), Y_OK);
    ASSERT_EQ(message.AddHeaderField("Bcc: ", "<eve@example.org>"), Y_OK);
    ASSERT_EQ(message.AddHeaderField("Subject: ", "Hello"), Y_OK);
    // Mixes a bare LF, a CRLF, a lone dot and a last line without an end. In the file each line
    // ends in CRLF, with "last" given one too, and the dots stay as they are: none is doubled at
    // this stage.
    const char body[] = "line one\n.\n..two\r\nlast";
    ASSERT_EQ(message.AddContent(body, (int32)strlen(body)), Y_OK);
    // The clock is read on both sides of Send, so the Date written must lie between the two. Both
    // bounds are inclusive because Date counts whole seconds and all three may be equal.
    time_t before = time(nullptr);
    ASSERT_EQ(message.Send(false, true), Y_OK);
    time_t after = time(nullptr);
    std::string path = message.QueuedPath();
    std::string home;
    find_directory(Y_USER_DIRECTORY, &home, false);
    // rfind with position 0 can match only at the start, so this checks that the path begins with
    // the out folder.
    EXPECT_EQ(path.rfind(home + "/mail/out/", 0), 0u) << path;
    // Dated when it was queued, as no Date was given.
    std::string text = read_file(path);
    // The match starts at the CR that ends the line before, so date + 2 is the "D" and date + 8
    // the first character of the value ("\r\nDate: " is 8 characters).
    size_t date = text.find("\r\nDate: ");
    ASSERT_NE(date, std::string::npos) << text;
    // Searching from date + 2 steps over the line break just matched; from date itself the search
    // would find that one again.
    size_t dateEnd = text.find("\r\n", date + 2);
    time_t written = parsedate(text.substr(date + 8, dateEnd - date - 8).c_str(), -1);
    EXPECT_GE(written, before) << text.substr(date, dateEnd - date);
    EXPECT_LE(written, after) << text.substr(date, dateEnd - date);
    // Takes out the whole Date line: its text is dateEnd - date - 2 characters and its own CRLF
    // adds the 2 back. What is left does not depend on the clock and can be compared as one
    // string.
    text.erase(date + 2, dateEnd - date);
    // There is no Bcc line here although one was added. Eve appears only in the recipients
    // attribute checked next, so the other receivers cannot see her in the message.
    EXPECT_EQ(text,
        "From: Alice <alice@example.org>\r\n"
        "To: Bob <bob@example.org>, \"Doe, Carol\" <carol@example.org>\r\n"
        "Cc: dave@example.org\r\n"
        "Subject: Hello\r\n"
        "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
        "\r\n"
        "line one\r\n.\r\n..two\r\nlast\r\n");
    // The envelope joins To, Cc and Bcc in that order, as bare addresses in angle brackets. The
    // comma inside "Doe, Carol" is quoted and does not split the entry.
    EXPECT_EQ(attr_string(path, "MAIL:recipients"),
        "<bob@example.org>,<carol@example.org>,<dave@example.org>,<eve@example.org>");
    EXPECT_EQ(attr_string(path, "MAIL:from"), "Alice <alice@example.org>");
    EXPECT_EQ(attr_string(path, "MAIL:status"), "Pending");
    EXPECT_EQ(attr_string(path, "MAIL:subject"), "Hello");
    // With true as its second argument, Send sets the pending flag alone. The default call further
    // down adds Y_MAIL_SAVE.
    EXPECT_EQ(attr_flags(path), Y_MAIL_PENDING);
    YNode node(path.c_str());
    char type[64] = {};
    // One byte less than the zeroed array is read, so the string is terminated whatever the
    // attribute holds.
    node.ReadAttr("VERDAN:TYPE", Y_MIME_STRING_TYPE, 0, type, sizeof type - 1);
    EXPECT_STREQ(type, "text/x-email");

    // Kept once sent unless asked to remove it; a Date given is the one.
    YMailMessage kept;
    kept.AddHeaderField("To: ", "bob@example.org");
    // The lower case name must still count as the date. It is written as given, and no second one
    // may be generated beside it.
    kept.AddHeaderField("date", "Mon, 28 Dec 2026 10:00:00 +0100");
    kept.AddContent("x", 1);
    ASSERT_EQ(kept.Send(), Y_OK);
    std::string keptText = read_file(kept.QueuedPath());
    // The last 7 characters are the end of the last header line, the empty line, the one-letter
    // body and the line end added to it.
    EXPECT_EQ(keptText.substr(keptText.size() - 7), "\r\n\r\nx\r\n");
    EXPECT_EQ(keptText.find("\r\ndate: Mon, 28 Dec 2026 10:00:00 +0100\r\n"), 19u) << keptText;
    EXPECT_EQ(keptText.find("Date:"), std::string::npos) << keptText;
    EXPECT_EQ(attr_flags(kept.QueuedPath()), Y_MAIL_PENDING | Y_MAIL_SAVE);
    EXPECT_NE(kept.QueuedPath(), path);
}

// Builds a To value of 1748 characters, well beyond one line, and undoes the folding by hand to
// show that nothing was lost or added. The expected recipients are built in the same loop, so the
// envelope is checked for all 80 addresses.
TEST(MailMessage, LongHeaderLinesAreFoldedAtBlanks)
{
    std::string to, recipients;
    for (int i = 0; i < 80; i++) {
        std::string address = "person" + std::to_string(i) + "@example.org";
        to += (i ? ", " : "") + address;
        recipients += (i ? ",<" : "<") + address + ">";
    }
    std::string unbroken(1200, 'x');
    YMailMessage message;
    ASSERT_EQ(message.AddHeaderField("To: ", to.c_str()), Y_OK);
    // With its name this line is 1212 characters, over the limit, but it has no blank to break at.
    // Breaking it elsewhere would change the value, so it has to come out in one piece.
    ASSERT_EQ(message.AddHeaderField("X-Unbroken: ", unbroken.c_str()), Y_OK);
    ASSERT_EQ(message.AddHeaderField("Subject: ", "short"), Y_OK);
    message.AddContent("x", 1);
    ASSERT_EQ(message.Send(false, true), Y_OK);
    std::string text = read_file(message.QueuedPath());
    size_t head = text.find("\r\n\r\n");
    ASSERT_NE(head, std::string::npos);
    // Every line of To fits mail's 998 octets, and unfolding gives the value.
    size_t begin = text.find("To: "), end = text.find("\r\nX-Unbroken: ");
    ASSERT_EQ(begin, 0u);
    ASSERT_NE(end, std::string::npos);
    std::string field = text.substr(0, end), unfolded;
    // Walks the lines of the field. For the last one no CRLF is found, next becomes the size of
    // the field, and at = next + 2 then passes the end and stops the loop.
    for (size_t at = 0, next; at <= field.size(); at = next + 2) {
        next = field.find("\r\n", at);
        if (next == std::string::npos)
            next = field.size();
        EXPECT_LE(next - at, 998u);
        // Each line after the first must begin with a blank, which marks it as a continuation. The
        // blank belongs to the value: a fold puts a CRLF in front of it, so dropping only the CRLF
        // restores the text.
        EXPECT_TRUE(at == 0 || field[at] == ' ');
        unfolded += field.substr(at, next - at);
    }
    // Without this check a To field left on one line would be caught by the length alone; here the
    // fold itself is required.
    EXPECT_NE(field.find("\r\n"), std::string::npos);
    EXPECT_EQ(unfolded, "To: " + to);
    // A value without a blank cannot be folded and stays whole; short
    // fields are as they were.
    EXPECT_NE(text.find("\r\nX-Unbroken: " + unbroken + "\r\nSubject: short\r\n"), std::string::npos);
    EXPECT_EQ(attr_string(message.QueuedPath(), "MAIL:recipients"), recipients);
}

// The envelope recipients of the address forms mail allows: comments,
// groups and quoted names go, the addresses stay.
TEST(MailMessage, RecipientsOfCommentsAndGroups)
{
    // A comma separates recipients only outside comments and quoted names, and parentheses inside
    // quotes do not start a comment. A group's name up to the colon and its closing semicolon are
    // dropped, and ";," leaves no empty entry between the group and the next address.
    const struct {
        const char* to;
        const char* recipients;
    } cases[] = {
        {"ann@example.org (Ann Lee)", "<ann@example.org>"},
        {"ann@example.org (Ann (at home))", "<ann@example.org>"},
        {"ann@example.org (Lee, Ann), bob@example.org", "<ann@example.org>,<bob@example.org>"},
        {"(first) ann@example.org", "<ann@example.org>"},
        {"Ann Lee (work) <ann@example.org>", "<ann@example.org>"},
        {"Team: ann@example.org, bob@example.org;", "<ann@example.org>,<bob@example.org>"},
        {"Team: Ann <ann@example.org>;, carol@example.org", "<ann@example.org>,<carol@example.org>"},
        {"undisclosed-recipients:;, dave@example.org", "<dave@example.org>"},
        {"\"Lee, Ann (x)\" <ann@example.org>", "<ann@example.org>"},
    };
    for (const auto& c : cases) {
        YMailMessage message;
        ASSERT_EQ(message.AddHeaderField("To", c.to), Y_OK) << c.to;
        message.AddContent("x", 1);
        ASSERT_EQ(message.Send(), Y_OK) << c.to;
        EXPECT_EQ(attr_string(message.QueuedPath(), "MAIL:recipients"), c.recipients) << c.to;
        // Only the envelope is reduced to addresses. MAIL:to keeps comments, groups and names as
        // the caller wrote them.
        EXPECT_EQ(attr_string(message.QueuedPath(), "MAIL:to"), c.to);
    }
    // A group with no one in it names no recipient.
    YMailMessage empty;
    empty.AddHeaderField("To", "undisclosed-recipients:;");
    // The same empty group followed by dave in the table above is sent, so it is the lack of any
    // address that makes Send refuse, not the group.
    EXPECT_EQ(empty.Send(), Y_BAD_VALUE);
}

TEST(MailMessage, RefusesInjectedHeadersAndMessagesWithoutRecipient)
{
    // A line break inside a value is accepted only when a blank or tab follows, since that is a
    // fold. Followed by anything else it would start a header of its own, as the Bcc and
    // X-Injected rows try. Of the control characters here the tab passes and the bell does not,
    // and a field name may be neither empty nor contain a blank.
    struct Case {
        const char* field;
        const char* value;
        status_t result;
    } cases[] = {
        {"To: ", "a@example.org\r\nBcc: victim@example.org", Y_BAD_VALUE},
        {"Subject: ", "one\nX-Injected: yes", Y_BAD_VALUE},
        {"Subject: ", "bell\a", Y_BAD_VALUE},
        {"Subject: ", "folded\r\n\tsecond line", Y_OK},
        {"Subject: ", "tab\tinside", Y_OK},
        {"X Bad Name", "v", Y_BAD_VALUE},
        {"", "v", Y_BAD_VALUE},
        {"X-Fine", "v", Y_OK},
    };
    for (const Case& c : cases) {
        YMailMessage message;
        EXPECT_EQ(message.AddHeaderField(c.field, c.value), c.result) << c.field << c.value;
    }
    YMailMessage none;
    none.AddHeaderField("Subject: ", "nobody");
    none.AddContent("text", 4);
    EXPECT_EQ(none.Send(), Y_BAD_VALUE);
    // A refused message leaves no path behind, so a caller can tell from QueuedPath that nothing
    // was queued.
    EXPECT_TRUE(none.QueuedPath().empty());
    // Clobbering replaces earlier values of the field.
    YMailMessage message;
    message.AddHeaderField("To: ", "first@example.org");
    message.AddHeaderField("To: ", "second@example.org", true);
    ASSERT_EQ(message.Send(), Y_OK);
    // Checked on the envelope, so the replaced address must be gone from the delivery as well as
    // from the header. The message has no content, which Send accepts.
    EXPECT_EQ(attr_string(message.QueuedPath(), "MAIL:recipients"), "<second@example.org>");
}

// Queues a text with two enclosures and lets an independent reader take it apart, comparing types,
// names, sizes and bytes.
TEST(MailMessage, EnclosuresAreMimePartsPythonReadsBack)
{
    ASSERT_EQ(run_command("/usr/bin/python3 -c 'import email'").find("Error"), std::string::npos)
        << "python3 is missing: install the package python3";
    std::string enclosure = root_path() + "/data.bin";
    std::string bytes;
    // Since 7 is odd, each run of 256 bytes holds every byte value once, NUL, CR and LF included.
    // The term i / 256 shifts each run by one (the second starts at 1, not 0), so a lost or
    // swapped run would show.
    for (int i = 0; i < 200000; i++)
        bytes += (char)(i * 7 + i / 256);
    // The temporary stream is closed at the end of the statement, so the bytes are on file before
    // AddEnclosure reads them.
    std::ofstream(enclosure, std::ios::binary) << bytes;
    std::string small = root_path() + "/note \"x\".txt";
    std::ofstream(small, std::ios::binary) << "ab";
    // The 11 bytes are "text/plain" and its terminator. This attribute decides the type of the
    // part; data.bin is given none and comes out as application/octet-stream.
    YNode(small.c_str()).WriteAttr("VERDAN:TYPE", Y_MIME_STRING_TYPE, 0, "text/plain", 11);

    YMailMessage message;
    message.AddHeaderField("From: ", "Postwick");
    message.AddHeaderField("To: ", "alice@example.org");
    message.AddHeaderField("Subject: ", "ERROR");
    const char text[] = "The following message failed to be sent...\n\n";
    message.AddContent(text, (int32)strlen(text));
    ASSERT_EQ(message.AddEnclosure(enclosure.c_str()), Y_OK);
    ASSERT_EQ(message.AddEnclosure(small.c_str()), Y_OK);
    // A failed enclosure does not spoil the message: Send succeeds afterwards and the reader finds
    // just the two good ones.
    EXPECT_EQ(message.AddEnclosure((root_path() + "/missing").c_str()), Y_ENTRY_NOT_FOUND);
    ASSERT_EQ(message.Send(), Y_OK);
    std::string queued = message.QueuedPath();
    EXPECT_EQ(attr_string(queued, "MAIL:from"), "<Postwick>");   // the envelope form
    std::string lines = read_file(queued);
    // Looks at each LF in the whole file, encoded parts and boundaries included, and wants a CR
    // before it. The i++ moves past the LF just found.
    for (size_t i = 0; (i = lines.find('\n', i)) != std::string::npos; i++)
        ASSERT_EQ(lines[i - 1], '\r') << "bare LF at " << i;

    std::string script = root_path() + "/parts.py";
    // Each decoded part is saved under its length, so the three parts need different sizes: 44 for
    // the text, 200000 and 2 for the enclosures. A part without a file name is printed as text,
    // the others as a length only.
    std::ofstream(script) << "import email, sys\n"
                             "m = email.message_from_binary_file(open(sys.argv[1], 'rb'))\n"
                             "print(m.get_content_type())\n"
                             "for p in m.walk():\n"
                             "    if p.is_multipart(): continue\n"
                             "    d = p.get_payload(decode=True)\n"
                             "    open(sys.argv[2] + str(len(d)), 'wb').write(d)\n"
                             "    shown = d.strip().decode() if p.get_filename() is None else len(d)\n"
                             "    print(p.get_content_type(), p.get_filename(), shown)\n";
    int status = -1;
    std::string out = run_command("/usr/bin/python3 " + script + " '" + queued + "' " + root_path() + "/part", &status);
    ASSERT_EQ(status, 0) << out;
    // The parts come in the order they were added, the text first. The quotes in the second file
    // name must survive being written inside a quoted parameter.
    EXPECT_EQ(out,
        "multipart/mixed\n"
        "text/plain None The following message failed to be sent...\n"
        "application/octet-stream data.bin 200000\n"
        "text/plain note \"x\".txt 2\n");
    EXPECT_EQ(read_file(root_path() + "/part200000"), bytes);
    // The text part is the content whole, its last line break included
    // (the reader gives its lines back with LF ends).
    EXPECT_EQ(read_file(root_path() + "/part44"), text);
}

// An enclosure whose name is not ASCII is named in the UTF-8 form of MIME
// parameters (RFC 2231): the header holds ASCII only and a reader gets the
// name back whole; written raw, Python's reader gave a replacement
// character for each of its bytes.
TEST(MailMessage, EnclosureNamesBeyondASCIIReadBackWhole)
{
    ASSERT_EQ(run_command("/usr/bin/python3 -c 'import email'").find("Error"), std::string::npos)
        << "python3 is missing: install the package python3";
    // The literal is split after \x9f because the "e" would otherwise be read as another hex
    // digit. The name also has a quote and a percent sign, both of which have a meaning in the
    // encoded form, and a character of four bytes.
    const std::string name = "Gr\xc3\xbc\xc3\x9f" "e \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80 'q' 100%.txt";
    std::string enclosure = root_path() + "/" + name;
    std::ofstream(enclosure, std::ios::binary) << "ab";
    YMailMessage message;
    message.AddHeaderField("To: ", "alice@example.org");
    ASSERT_EQ(message.AddEnclosure(enclosure.c_str()), Y_OK);
    ASSERT_EQ(message.Send(), Y_OK);
    std::string text = read_file(message.QueuedPath());
    // The loop variable must be unsigned: where char is signed, a byte of 0x80 or more would be
    // negative and pass the test.
    for (unsigned char c : text)
        ASSERT_LT(c, 0x80) << text;
    std::string script = root_path() + "/names.py";
    // The name is read twice, as the file name and as the "name" parameter of the content type, so
    // both must be encoded. Writing bytes to stdout.buffer keeps the result independent of the
    // locale.
    std::ofstream(script) << "import email, email.utils, sys\n"
                             "m = email.message_from_binary_file(open(sys.argv[1], 'rb'))\n"
                             "for p in m.walk():\n"
                             "    if p.get_filename() is not None:\n"
                             "        shown = p.get_filename() + '|' + email.utils.collapse_rfc2231_value(p.get_param('name'))\n"
                             "        sys.stdout.buffer.write(shown.encode('utf-8', 'backslashreplace'))\n";
    int status = -1;
    std::string out = run_command("/usr/bin/python3 " + script + " '" + message.QueuedPath() + "'", &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(out, name + "|" + name);
}

// A subject beyond ASCII goes out as encoded words of whole characters;
// written raw, readers showed its bytes as replacement characters. The
// MAIL:subject attribute keeps the text as given.
TEST(MailMessage, SubjectsBeyondASCIIGoOutAsEncodedWords)
{
    ASSERT_EQ(run_command("/usr/bin/python3 -c 'import email'").find("Error"), std::string::npos)
        << "python3 is missing: install the package python3";
    // Makes a subject of 140 bytes, or 188 characters in base64, while an encoded word may have 75
    // at most. Several words are needed, and the many three-byte letters give a careless cut
    // plenty of chances to fall inside one.
    std::string subject = "Gr\xc3\xbc\xc3\x9f" "e \xe2\x80\x94 ";
    for (int i = 0; i < 12; i++)
        subject += "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e ";   // three letters of three bytes
    subject += "\xf0\x9f\x98\x80 end";
    YMailMessage message;
    message.AddHeaderField("To: ", "alice@example.org");
    ASSERT_EQ(message.AddHeaderField("Subject: ", subject.c_str()), Y_OK);
    ASSERT_EQ(message.Send(), Y_OK);
    EXPECT_EQ(attr_string(message.QueuedPath(), "MAIL:subject"), subject);
    std::string text = read_file(message.QueuedPath());
    for (unsigned char c : text.substr(0, text.find("\r\n\r\n")))
        ASSERT_LT(c, 0x80) << text;
    // Each word holds whole characters, and the words give the subject back.
    std::string script = root_path() + "/subject.py";
    // Every word is first decoded alone, which raises an error and a nonzero status if a character
    // is split between two words. The second step joins the words before decoding and would not
    // notice such a split.
    std::ofstream(script) << "import base64, email, email.header, re, sys\n"
                             "m = email.message_from_binary_file(open(sys.argv[1], 'rb'))\n"
                             "for w in re.findall(r'=\\?UTF-8\\?B\\?([^?]*)\\?=', m['Subject']):\n"
                             "    base64.b64decode(w).decode('utf-8')\n"
                             "shown = str(email.header.make_header(email.header.decode_header(m['Subject'])))\n"
                             "sys.stdout.buffer.write(shown.encode('utf-8', 'backslashreplace'))\n";
    int status = -1;
    std::string out = run_command("/usr/bin/python3 " + script + " '" + message.QueuedPath() + "'", &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(out, subject);
}

// Display names beyond ASCII in the address fields go out as encoded
// words, quoted ones too; the envelope and the attributes keep the fields
// as given.
TEST(MailMessage, DisplayNamesBeyondASCIIGoOutAsEncodedWords)
{
    ASSERT_EQ(run_command("/usr/bin/python3 -c 'import email'").find("Error"), std::string::npos)
        << "python3 is missing: install the package python3";
    const std::string from = "J\xc3\xb6rg M\xc3\xbcller <jorg@example.org>";
    // Three cases in one field: a quoted name with a comma and a letter beyond ASCII, an address
    // without a name, and a plain ASCII name.
    const std::string to = "\"Doe, \xc3\x85nna\" <anna@example.org>, plain@example.org, Bob <bob@example.org>";
    YMailMessage message;
    ASSERT_EQ(message.AddHeaderField("From: ", from.c_str()), Y_OK);
    ASSERT_EQ(message.AddHeaderField("To: ", to.c_str()), Y_OK);
    ASSERT_EQ(message.Send(), Y_OK);
    EXPECT_EQ(attr_string(message.QueuedPath(), "MAIL:from"), from);
    EXPECT_EQ(attr_string(message.QueuedPath(), "MAIL:to"), to);
    EXPECT_EQ(attr_string(message.QueuedPath(), "MAIL:recipients"),
        "<anna@example.org>,<plain@example.org>,<bob@example.org>");
    std::string text = read_file(message.QueuedPath());
    for (unsigned char c : text.substr(0, text.find("\r\n\r\n")))
        ASSERT_LT(c, 0x80) << text;
    std::string script = root_path() + "/names.py";
    std::ofstream(script) << "import email, email.policy, sys\n"
                             "m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)\n"
                             "shown = ''\n"
                             "for field in ('From', 'To'):\n"
                             "    for a in m[field].addresses:\n"
                             "        shown += a.display_name + '=' + a.addr_spec + ';'\n"
                             "sys.stdout.buffer.write(shown.encode('utf-8', 'backslashreplace'))\n";
    int status = -1;
    std::string out = run_command("/usr/bin/python3 " + script + " '" + message.QueuedPath() + "'", &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(out,
        "J\xc3\xb6rg M\xc3\xbcller=jorg@example.org;Doe, \xc3\x85nna=anna@example.org;=plain@example.org;"
        "Bob=bob@example.org;");
}

// Queues 400 messages while a second thread scans the folder. Whoever sees MAIL:status as
// "Pending" may act on the file at once, so flags and recipients must be there by the time the
// status is.
TEST(MailMessage, AQueuedMessageIsNeverSeenPendingWithoutItsFlags)
{
    std::string home;
    find_directory(Y_USER_DIRECTORY, &home, false);
    const std::string out = home + "/mail/out";
    // A reader (the daemon's query, a mail program waiting for "Pending")
    // watching the out folder while messages are queued.
    std::atomic<bool> done{false};
    std::atomic<int> seen{0};
    std::atomic<bool> failed{false};
    // A plain string is enough: only the reader writes it, and the test reads it after join.
    std::string fault;
    std::thread reader([&] {
        std::set<std::string> whole;   // looked at once complete: skipped
        while (!failed) {
            // Read before the scan, not after it, so that one full scan still runs once all
            // messages are queued.
            const bool last = done.load();
            if (DIR* dir = opendir(out.c_str())) {
                while (dirent* entry = readdir(dir)) {
                    if (entry->d_name[0] == '.')
                        continue;
                    std::string path = out + "/" + entry->d_name;
                    // The status is read before the other attributes. The other way round, a
                    // message completed between the reads would be reported as faulty. A file that
                    // is not yet pending is not remembered and gets looked at again in the next
                    // scan.
                    if (whole.count(path) != 0 || attr_string(path, "MAIL:status") != "Pending")
                        continue;
                    seen++;
                    if (attr_flags(path) == -1 || attr_string(path, "MAIL:recipients") == "<none>") {
                        fault = path + " is Pending without its flags or recipients";
                        failed = true;
                        // Leaves only the loop over the entries, so the folder is still closed
                        // before the failed flag ends the thread.
                        break;
                    }
                    whole.insert(path);
                }
                closedir(dir);
            }
            if (last)
                break;
        }
    });
    for (int i = 0; i < 400 && !failed; i++) {
        YMailMessage message;
        message.AddHeaderField("To: ", "bob@example.org");
        message.AddHeaderField("Subject: ", ("number " + std::to_string(i)).c_str());
        message.AddContent("x", 1);
        ASSERT_EQ(message.Send(false, true), Y_OK);
    }
    // Must come before join, as the reader goes on scanning until it sees this or a fault.
    done = true;
    reader.join();
    EXPECT_EQ(fault, "");
    // Without a message seen as pending the test would pass having checked nothing.
    EXPECT_GT(seen.load(), 0);
}
