/*
 * Turns a folder's entries into an HTML page written straight into a resource entry. Begin writes
 * the head and the bar of parent links, which it derives from the entry's URL, so that URL has to
 * be final by then. AddEntry only collects rows in memory, because End picks a layout by their
 * number before it writes them. End also closes the page and sets its length, so the three are
 * called in that order, once for each page.
 */
#include "FileSystemHTML.h"

#include <cstdio>
#include <cstring>

#include "base/Debug.h"
#include "parser/Parser.h"
#include "resource/UResource.h"

namespace {

// A name as the page shows it: the listing is UTF-8, as the system's names
// are; a name that is not (an FTP server's in ISO 8859-1) is taken as that.
std::string ShownName(const std::string& name)
{
    // Only visible text passes through here. WriteRow builds its links from the raw bytes, so a
    // link asks for a name just as the server spelled it.
    if (IsWellFormedUTF8(name.data(), int32_t(name.size())))
        return name;
    CString text;
    ConvertToUTF8(kEncodingISOLatin1, name.data(), int32_t(name.size()), text);
    return text.mStr ? std::string(text.mStr, size_t(text.Length())) : "";
}

} // namespace

std::string EscapeHTML(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string EscapeLink(const std::string& name)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The byte has to be unsigned: 0xE9 becomes "%E9", while a negative char would miss the range
    // test and index kHex below its start. The range test also catches a zero byte before strchr,
    // which would find its own terminator. "a b#1" becomes "a%20b%231".
    for (unsigned char c : name) {
        if (c <= 0x20 || c >= 0x7F || strchr("%\"<>&#?';", c)) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

FileSystemHTML::~FileSystemHTML() = default;

void FileSystemHTML::Write(const std::string& text, bool lineEnd)
{
    // Begin, WriteRow and End hold the entry's lock around their calls to this.
    int32_t status = fEntry->Write(text.data(), int32_t(text.size()));
    LBAssert(status == int32_t(text.size()) || status == 0, "mResImp->Write(html,strlen(html)) == 0", "FILESYSTEMHTML",
        __LINE__);
    fWritten += int32_t(text.size());
    if (lineEnd) {
        fEntry->Write("\r\n", 2);
        fWritten += 2;
    }
}

void FileSystemHTML::Begin()
{
    fEntry->Lock();
    // Read as UTF-8: the names are the system's own, not ISO 8859-1 text.
    fEntry->SetContentType("text/html;charset=utf-8");
    std::string url = fEntry->GetURL() ? fEntry->GetURL() : "";
    if (url.size() > 1024)
        url.resize(1024);
    std::string title = url.size() > 6 ? url.substr(6) : "";
    Write("<HTML><HEAD><TITLE>" + EscapeHTML(ShownName(title)) + "</TITLE></HEAD><BODY BGCOLOR=#FFFFFF>", true);
    Write("<HR>", true);
    Write("<TABLE WIDTH=100% CELLSPACING=0 BORDER=0><TR><TD WIDTH=85% BGCOLOR=#E0E0E0>", true);
    std::string parentLink;
    size_t previous = std::string::npos;
    bool any = false;
    for (size_t i = 7; i < url.size(); i++) {
        if (url[i] != '/')
            continue;
        if (previous == std::string::npos) {
            previous = i;
            continue;
        }
        any = true;
        std::string name = url.substr(previous + 1, i - previous - 1);
        std::string folder = url.substr(0, i);
        if (i == url.size() - 1) {
            Write("<A HREF=\"" + EscapeHTML(folder) + "/\"><B>" + EscapeHTML(ShownName(name)) + "</B></A>", false);
        } else {
            // Overwritten for each enclosing folder, so after the loop it holds the nearest one,
            // which is where "up one level" leads.
            parentLink = "<A HREF=\"" + EscapeHTML(folder) + "/\">";
            Write(parentLink + EscapeHTML(ShownName(name)) + "</A><IMG SRC=\"lumbra:Divider.gif\" ALIGN=ABSMIDDLE>",
                false);
        }
        previous = i;
    }
    if (!any)
        Write("<IMG SRC=\"lumbra:Divider.gif\" ALIGN=ABSMIDDLE>", false);
    if (!parentLink.empty())
        Write("</TD><TD ALIGN=RIGHT WIDTH=15% BGCOLOR=#E0E0FF>" + parentLink
                + "..up one level</A><IMG SRC=\"lumbra:UpArrow.gif\" BORDER=0 ALIGN=ABSMIDDLE HSPACE=2>",
            false);
    Write("</TD></TR></TABLE>", true);
    Write("<HR>", true);
    Write("<TABLE WIDTH=100% BORDER=0>", true);
    fEntry->Unlock();
}

void FileSystemHTML::AddEntry(char kind, int32_t size, int32_t date, const char* name)
{
    fEntries.push_back(Entry{kind, size, date, name ? name : ""});
    fCount++;
}

void FileSystemHTML::WriteRow(const Entry& entry)
{
    const std::string& name = entry.name;
    auto has = [&name](const char* part) { return name.find(part) != std::string::npos; };
    std::string icon;
    std::string suffix;
    if (entry.kind == 'd') {
        icon = "Folder.gif";
        // The slash makes relative links inside the folder resolve below it, and lets
        // FTP::Retrieve list the folder without probing it as a file.
        if (name.empty() || name.back() != '/')
            suffix = "/";
    } else if (has("gif") || has("jpg") || has("GIF") || has("JPG")) {
        // The first group that matches wins: "photo.jpg.txt" gets this icon, not the one for text.
        icon = "Image.gif";
    } else if (has("htm") || has("HTM")) {
        icon = "HTML.gif";
    } else if (has("txt") || has("doc") || has("TXT") || has("DOC")) {
        icon = "Text.gif";
    } else if (has("mov") || has("mpg") || has("MOV") || has("MPG")) {
        icon = "Mov.gif";
    } else {
        icon = "File.gif";
    }
    fEntry->Lock();
    Write("<TR><TD WIDTH=80% BGCOLOR=#F0F0F0><A HREF=\"" + EscapeLink(name) + suffix + "\"><IMG SRC=\"lumbra:" + icon
            + "\" ALIGN=ABSMIDDLE BORDER=0 HSPACE=6>" + EscapeHTML(ShownName(name)) + "</A></TD>",
        false);
    Write("<TD ALIGN=RIGHT WIDTH=20%>", false);
    // Kilobytes are rounded to the nearest: 1535 shows as "1K" and 1536 as "2K". From 1048576 on,
    // one decimal is shown, so 1572864 is "1.5 MB". A folder's cell is just closed, without a
    // size.
    char size[64];
    if (entry.kind == 'd')
        snprintf(size, sizeof(size), "</TD>");
    else if (entry.size == 1)
        snprintf(size, sizeof(size), "1 byte</TD>");
    else if (entry.size < 1024)
        snprintf(size, sizeof(size), "%d bytes</TD>", entry.size);
    else if (entry.size < 1048576)
        snprintf(size, sizeof(size), "%dK</TD>", (entry.size + 512) / 1024);
    else
        snprintf(size, sizeof(size), "%2.1f MB</TD>", entry.size / 1048576.0);
    Write(size, false);
    Write("</TR>", true);
    fEntry->Unlock();
}

void FileSystemHTML::End()
{
    // WriteRow locks the entry again while this lock is held, so the code relies on the lock
    // nesting within one thread.
    fEntry->Lock();
    if (fCount == 0) {
        Write("<TR><TD BGCOLOR=#F0F0FF>Empty</TD></TR>", true);
    } else if (fCount < 20) {
        for (const Entry& e : fEntries)
            WriteRow(e);
    } else {
        // From 20 entries on there are two columns, and the left one takes the odd entry: 21
        // entries split into 11 and 10.
        size_t half = size_t(fCount + 1) / 2;
        Write("<TD WIDTH=50%><TABLE BORDER=0>", true);
        for (size_t i = 0; i < half; i++)
            WriteRow(fEntries[i]);
        Write("</TABLE></TD>", true);
        Write("<TD WIDTH=50%><TABLE BORDER=0>", true);
        for (size_t i = half; i < fEntries.size(); i++)
            WriteRow(fEntries[i]);
        Write("</TABLE></TD>", true);
    }
    Write("</TABLE>", true);
    Write("<HR>", true);
    Write("</BODY>", true);
    // The length is known only now, after the last write.
    fEntry->SetContentLength(fEntry->GetLength());
    fEntry->Unlock();
}
