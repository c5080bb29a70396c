// The MIME table: magic bytes and names, cross-checked with `file --mime-type`
// on real files made here.

#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "mime/MimeType.h"

using enginetest::ShellQuote;

namespace {

// Checks the MIME matcher against fixed name and data pairs, then against files on disk. For the
// second part each row of kFiles is written or generated in a temporary directory, read back, and
// judged by both the system's file tool and the matcher. A row holds an expected answer for each,
// because the two differ for some formats. Both parts go through Match, which passes empty data as
// a null pointer with length 0.
const char* Match(const char* name, const std::string& data)
{
    return MatchMime(name, data.empty() ? nullptr : data.data(), int32_t(data.size()))->GetMimeType();
}

TEST(MimeType, TableRules)
{
    EXPECT_STREQ(Match("x.ps", "%PDF-1.4"), "application/x-pdf");
    EXPECT_STREQ(Match("a.zip", "PK\x03\x04"), "application/zip");
    // The explicit length keeps the leading NUL; without it the string would be empty. These bytes
    // match no signature, so the name decides.
    EXPECT_STREQ(Match("a.zip", std::string("\0\1\2\3", 4)), "application/zip"); // ".zip" before ".z"
    EXPECT_STREQ(Match("PAGE.HTML", ""), "text/html");
    EXPECT_STREQ(Match("notes.txt", "<b>hi</b>"), "text/html"); // magic wins over the name
    EXPECT_STREQ(Match("photo.gif", "\xFF\xD8\xFF\xE0"), "image/jpeg");
    // The ustar signature belongs at offset 257, beyond these 200 zero bytes, so only the name can
    // give the tar type.
    std::string tar(200, '\0');
    EXPECT_STREQ(Match("x.tar", tar), "application/x-tar");
    EXPECT_STREQ(Match("README", "plain words"), "text/plain");
    // Seven bytes with a NUL in the middle: the length carries the data past it, and the NUL is
    // what sets this case apart from the plain words above.
    EXPECT_STREQ(Match("README", std::string("bin\0ary", 7)), "application/octet-stream");
    // All eight characters are printable, yet the answer must not be text/plain.
    EXPECT_STREQ(Match("prog", "Joy!peff"), "application/octet-stream");
    EXPECT_STREQ(Match(nullptr, ""), "text/plain"); // no data counts as text
    EXPECT_STREQ(NormalizeMimeType("Application/X-Zip-Compressed"), "application/zip");
    EXPECT_STREQ(NormalizeMimeType("text/html"), "text/html");
    int rows = 0;
    for (const MimeType* row = MimeTableFirst(); row; row = static_cast<const MimeType*>(row->Next()))
        rows++;
    // Adding or removing a table row means changing this count as well.
    EXPECT_EQ(rows, 20);
    EXPECT_STREQ(GenericMimeType()->GetExtension(), ".dat");
}

struct FileCase {
    const char* name;
    const char* command; // makes the file at $F, or null for `contents`
    const char* contents;
    // Zero means that contents ends at its first NUL and is measured with strlen. Rows with
    // embedded NULs must give their length: "MM\0*" would otherwise be written as two bytes.
    size_t length;
    const char* ours;
    const char* files; // what `file --mime-type` says
};

// The browser keeps the older names for PostScript, PDF and gzip; for gzip
// the alias table maps the newer name back.
const FileCase kFiles[] = {
    {"a.gif", "/usr/bin/convert -size 9x9 xc:red $F", nullptr, 0, "image/gif", "image/gif"},
    {"a.jpg", "/usr/bin/convert -size 9x9 xc:red ppm:- | /usr/bin/cjpeg > $F", nullptr, 0, "image/jpeg", "image/jpeg"},
    {"a.png", "/usr/bin/convert -size 9x9 xc:red $F", nullptr, 0, "image/png", "image/png"},
    {"a.tif", "/usr/bin/convert -size 9x9 xc:red $F", nullptr, 0, "image/tiff", "image/tiff"},
    {"b.tif", nullptr, "MM\0*\0\0\0\x08\0\0", 10, "image/tiff", "image/tiff"},
    {"a.htm", nullptr, "<html><body>x</body></html>\n", 0, "text/html", "text/html"},
    {"a.ps", nullptr, "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 10 10\nshowpage\n", 0, "application/x-postscript",
        "application/postscript"},
    {"a.pdf", nullptr, "%PDF-1.4\n1 0 obj\n<<>>\nendobj\ntrailer\n<<>>\n%%EOF\n", 0, "application/x-pdf",
        "application/pdf"},
    {"a.tar", "cd $D && echo hi > t.txt && tar cf $F t.txt", nullptr, 0, "application/x-tar", "application/x-tar"},
    {"a.zip", "/usr/bin/python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); z.writestr('x','hello'); z.close()\" $F",
        nullptr, 0, "application/zip", "application/zip"},
    {"a.gz", "echo hello | gzip > $F", nullptr, 0, "application/x-gzip", "application/gzip"},
    {"a.z", nullptr, "\x1F\x9D\x90\x41\x00", 5, "application/x-compress", "application/x-compress"},
    {"a.wav", "/usr/bin/python3 -c \"import wave,sys; w=wave.open(sys.argv[1],'wb'); w.setnchannels(1); w.setsampwidth(2); w.setframerate(8000); w.writeframes(bytes(200)); w.close()\" $F",
        nullptr, 0, "audio/x-wav", "audio/x-wav"},
    {"a.avi", nullptr, "RIFF\x24\0\0\0AVI LIST\0\0\0\0hdrlavih", 28, "video/x-msvideo", "video/x-msvideo"},
    {"a.mov", nullptr, "\0\0\0\x08moov\0\0\0\x08mvhd", 16, "video/quicktime", "video/quicktime"},
    {"b.mov", nullptr, "\0\0\0\x08mdat\0\0\0\0", 12, "video/quicktime", "video/quicktime"},
    {"a.mpg", nullptr, "\0\0\x01\xBA\x44\0\x04\0\x04\x01\x01\x89\xC3\xF8", 14, "video/mpeg", "video/mpeg"},
    {"b.mpg", nullptr, "\0\0\x01\xB3\x16\0\xF0\x15\xFF\xFF\xE0\xA0", 12, "video/mpeg", "video/mpeg"},
    {"a.txt", nullptr, "just some words\n", 0, "text/plain", "text/plain"},
};

class MimeFileTest : public testing::TestWithParam<FileCase> {};

TEST_P(MimeFileTest, AgreesWithFile)
{
    REQUIRE_TOOL("/usr/bin/file", "file");
    REQUIRE_TOOL("/usr/bin/convert", "imagemagick");
    REQUIRE_TOOL("/usr/bin/cjpeg", "libjpeg-turbo-progs");
    const FileCase& c = GetParam();
    enginetest::TempDir dir;
    std::string path = dir.Path(c.name);
    if (c.command) {
        std::string command = c.command;
        // Each search starts again from the front, so the loop ends only because the quoted path
        // does not contain "$F" itself. The same holds for "$D" below.
        for (size_t at; (at = command.find("$F")) != std::string::npos;)
            command.replace(at, 2, ShellQuote(path));
        for (size_t at; (at = command.find("$D")) != std::string::npos;)
            command.replace(at, 2, ShellQuote(dir.Root()));
        enginetest::Run(command);
    } else {
        enginetest::WriteFile(path, std::string(c.contents, c.length ? c.length : strlen(c.contents)));
    }
    std::string data = enginetest::ReadFile(path);
    // A command that produced nothing is caught here, before an empty file is compared with
    // anything.
    ASSERT_FALSE(data.empty()) << c.name;
    std::string said = enginetest::Run("/usr/bin/file -b --mime-type " + ShellQuote(path));
    // The tool ends its answer with a newline, which would spoil the exact comparison. The cast
    // matters because isspace is undefined for negative char values.
    while (!said.empty() && isspace(static_cast<unsigned char>(said.back())))
        said.pop_back();
    EXPECT_EQ(said, c.files);
    // By content alone, then with a name that says something else.
    EXPECT_STREQ(Match("unnamed", data.substr(0, 1024)), c.ours);
    // The first 1024 bytes have to be enough: a tar header fills 512 and has its signature at 257,
    // so a.tar is recognised under either name.
    EXPECT_STREQ(Match("file.wrong", data.substr(0, 1024)), c.ours);
    if (std::string(c.files) == "application/gzip") {
        EXPECT_STREQ(NormalizeMimeType(said.c_str()), c.ours);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, MimeFileTest, testing::ValuesIn(kFiles), [](const testing::TestParamInfo<FileCase>& info) {
    std::string name = info.param.name;
    // Test names may hold only letters, digits and underscores, so "a.gif" becomes "a_gif". Every
    // row needs a name with exactly one dot, and no two rows may share a name.
    name[name.find('.')] = '_';
    return name;
});

} // namespace
