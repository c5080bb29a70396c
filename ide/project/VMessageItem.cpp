/*
 * Turns error, warning and information records into message items with finished display text, and
 * draws and opens those items. The factories pick a subclass through NewItem, fill in its token,
 * record and line count, and hand the composed text to SetText. A located error first goes through
 * QuoteSource, which gets the file from a VMessageSourceCache, appends the source line and works
 * out where the underline goes. Draw, Height and Open then rely on the stored fields alone, so the
 * text, the line count and the underline position must agree by the time a factory returns.
 */
#include "VMessageItem.h"

#include "IDEWindowHooks.h"
#include "TextRoutines.h"

#include "Bitmap.h"
#include "Font.h"
#include "View.h"
#include "YApplication.h"
#include "YMessage.h"
#include "Window.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <mutex>

namespace {

const char kErrorPrefix[] = "Error   : ";
const char kWarningPrefix[] = "Warning : ";
// Used by TextOnly; FromErrorRec takes the shorter kWarningPrefix, while both share kErrorPrefix.
const char kTextOnlyWarningPrefix[] = "Warning   : ";
// These blanks are part of the text itself, so the underline column counts them.
const char kQuoteIndent[] = "   ";
// Clears the icon, which DrawIcon puts 2 in from the left and which is 16 wide, so it ends at 18.
constexpr float kTextLeft = 20;

// The records' text fields are fixed arrays that may be filled to the last byte without a
// terminator. strnlen stops at `max`, so the read stays inside the field.
std::string Bounded(const char* text, size_t max)
{
    return std::string(text, strnlen(text, max));
}

std::string FileName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void ReplaceAll(std::string* text, char from, char to)
{
    std::replace(text->begin(), text->end(), from, to);
}

// Looks for '\n' only, so text that may hold carriage returns has to be converted before it comes
// here.
void TrimLineFeeds(std::string* text)
{
    while (!text->empty() && text->back() == '\n')
        text->pop_back();
}

// The icons as character pictures: '.' is transparent.
const char* const kIconArt[3][16] = {
    {   // error: a red disc with a white cross
        ".....RRRRRR.....",
        "...RRRRRRRRRR...",
        "..RRRRRRRRRRRR..",
        ".RRRRRRRRRRRRRRk",
        ".RRRWWRRRRWWRRRk",
        "RRRRWWWRRWWWRRRR",
        "RRRRRWWWWWWRRRRk",
        "RRRRRRWWWWRRRRRk",
        "RRRRRRWWWWRRRRRk",
        "RRRRRWWWWWWRRRRk",
        "RRRRWWWRRWWWRRRk",
        ".RRRWWRRRRWWRRkk",
        ".RRRRRRRRRRRRRk.",
        "..RRRRRRRRRRRkk.",
        "...RRRRRRRRRkk..",
        ".....kkkkkkk....",
    },
    {   // warning: a yellow triangle with a black bar and dot
        ".......kk.......",
        "......kYYk......",
        "......kYYk......",
        ".....kYYYYk.....",
        ".....kYkkYk.....",
        "....kYYkkYYk....",
        "....kYYkkYYk....",
        "...kYYYkkYYYk...",
        "...kYYYkkYYYk...",
        "..kYYYYkkYYYYk..",
        "..kYYYYYYYYYYk..",
        ".kYYYYYkkYYYYYk.",
        ".kYYYYYkkYYYYYk.",
        "kYYYYYYYYYYYYYYk",
        "kkkkkkkkkkkkkkkk",
        "................",
    },
    {   // information: a blue disc with a white "i"
        ".....BBBBBB.....",
        "...BBBBBBBBBB...",
        "..BBBBBWWBBBBB..",
        ".BBBBBBWWBBBBBBk",
        ".BBBBBBBBBBBBBBk",
        "BBBBBBWWWBBBBBBB",
        "BBBBBBBWWBBBBBBk",
        "BBBBBBBWWBBBBBBk",
        "BBBBBBBWWBBBBBBk",
        "BBBBBBBWWBBBBBBk",
        "BBBBBBBWWBBBBBBk",
        ".BBBBBWWWWBBBBkk",
        ".BBBBBBBBBBBBBk.",
        "..BBBBBBBBBBBkk.",
        "...BBBBBBBBBkk..",
        ".....kkkkkkk....",
    },
};

// A character without a case of its own, '.' among them, becomes the transparent index, which
// Y_OP_OVER leaves undrawn.
uint8 IconIndex(char c)
{
    switch (c) {
    case 'R':
        return index_for_color(220, 0, 0);
    case 'W':
        return index_for_color(255, 255, 255);
    case 'k':
        return index_for_color(0, 0, 0);
    case 'Y':
        return index_for_color(255, 216, 0);
    case 'B':
        return index_for_color(0, 80, 216);
    default:
        return Y_TRANSPARENT_MAGIC_CMAP8;
    }
}

}  // namespace

// Drops only the marks, not the bytes: the next Contents call for a path does one stat and rereads
// the file only if it has changed.
void VMessageSourceCache::EndBatch()
{
    for (auto& [path, file] : fFiles)
        file.checked = false;
}

// Tries the cheapest answer first: an entry already checked in this batch, then an entry whose
// stat data still match, then a fresh read. The result points into fFiles, so it must not be kept
// across a later Contents or Clear, which may replace or drop the entry.
const VMessageSourceCache::File* VMessageSourceCache::Contents(const char* path)
{
    auto known = fFiles.find(path);
    if (known != fFiles.end() && known->second.checked)
        return &known->second;
    struct stat st;
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    // Seconds and nanoseconds in one number, so 2 s and 5 ns gives 2000000005. Two writes within
    // the same second can still be told apart.
    const int64 modified = int64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    if (known != fFiles.end() && known->second.device == st.st_dev && known->second.inode == st.st_ino
        && known->second.size == st.st_size && known->second.modified == modified) {
        known->second.checked = true;
        return &known->second;
    }
    // The values follow the field order of File. lineEnds starts at 0, which stands for a file
    // without any line end, and `checked` starts true because the stat has just been done.
    File file{st.st_dev, st.st_ino, st.st_size, modified, {}, {}, 0, true};
    std::ifstream in(path, std::ios::binary);
    if (!in || get_ref_for_path(path, &file.ref) != Y_OK)
        return nullptr;
    file.bytes.resize(size_t(st.st_size));
    in.read(file.bytes.data(), st.st_size);
    // The file may have shrunk since the stat, so only the bytes that really arrived are kept.
    file.bytes.resize(size_t(in.gcount()));
    const size_t firstEnd = file.bytes.find_first_of("\r\n");
    if (firstEnd != std::string::npos) {
        // Two bytes are enough to tell CR LF from a lone CR: "ab\r\ncd" gives "\r\n". Later line
        // ends are not examined, so a file with mixed ends is classed by its first.
        const std::string head = file.bytes.substr(firstEnd, 2);
        file.lineEnds = GetLineEndKind(head.c_str());
    }
    // A handful of files at most: a build reports on few files at a time.
    if (fFiles.size() >= 8)
        fFiles.clear();
    // `known` may have been invalidated by the clear, so the entry is found again by path. An
    // outdated entry for the same path is overwritten here.
    return &(fFiles[path] = std::move(file));
}

VMessageItem::VMessageItem(Kind kind) : fKind(kind) {}

VMessageItem::~VMessageItem() = default;
VErrorMessage::~VErrorMessage() = default;
VWarningMessage::~VWarningMessage() = default;
VInfoMessage::~VInfoMessage() = default;

static std::unique_ptr<VMessageItem> NewItem(VMessageItem::Kind kind)
{
    switch (kind) {
    case VMessageItem::Kind::Error:
        return std::make_unique<VErrorMessage>();
    case VMessageItem::Kind::Warning:
        return std::make_unique<VWarningMessage>();
    case VMessageItem::Kind::Info:
        return std::make_unique<VInfoMessage>();
    }
    return nullptr;
}

// Each tab becomes exactly one blank, so an underline column worked out on the text beforehand
// still fits.
void VMessageItem::SetText(const std::string& text)
{
    std::string shown = text;
    ReplaceAll(&shown, '\t', ' ');
    fText.SetTo(shown.c_str(), int32(shown.size()));
}

// "a\nb\n" as an error becomes "Error   : a\nb" with a line count of 2. The record keeps the text
// as it was passed, without prefix or trimming.
std::unique_ptr<VMessageItem> VMessageItem::TextOnly(bool warning, const char* text)
{
    auto item = NewItem(warning ? Kind::Warning : Kind::Error);
    std::string shown = std::string(warning ? kTextOnlyWarningPrefix : kErrorPrefix) + text;
    TrimLineFeeds(&shown);
    // Counted after the trimming; a trailing line feed would otherwise add an empty line to the
    // item's height.
    item->fLineCount = int32(std::count(shown.begin(), shown.end(), '\n')) + 1;
    item->fLine = 0;
    item->SetText(shown);
    item->fRecord.kind = warning ? kWarningMessages : kErrorMessages;
    item->fRecord.text = text;
    return item;
}

// Builds the text in order: prefix and message, then file name and line, then the quoted source.
// `sources` may be null, in which case the file is read for this one item.
std::unique_ptr<VMessageItem> VMessageItem::FromErrorRec(const ErrorRec& record, VMessageSourceCache* sources)
{
    const std::string message = Bounded(record.text, sizeof record.text);
    if (record.hasLocation == 0)
        return TextOnly(record.warning != 0, message.c_str());

    auto item = NewItem(record.warning ? Kind::Warning : Kind::Error);
    TokenRec& token = item->fToken;
    token.line = record.line - 1;
    token.offset = record.tokenOffset;
    token.length = record.tokenLength;
    token.shortLength = std::clamp<int32>(record.tokenTextLength, 0, 31);
    token.textOffset = record.tokenTextOffset;
    std::memcpy(token.text, record.tokenText, sizeof token.text);
    // The copied field may be full, so its last byte is given up for a terminator.
    token.text[sizeof token.text - 1] = '\0';
    for (char& c : token.text)
        if (c == '\r')
            c = '\n';
    token.definition = 0;
    item->fHasToken = true;

    std::string text = std::string(record.warning ? kWarningPrefix : kErrorPrefix) + message;
    // Has to come before the trimming and the counting, which both know only '\n'.
    ReplaceAll(&text, '\r', '\n');
    TrimLineFeeds(&text);
    item->fLineCount = int32(std::count(text.begin(), text.end(), '\n')) + 1;

    // The path is taken by its length, not by a terminator, and the length is capped at the size
    // of the field.
    const std::string path(record.path, std::min<size_t>(record.pathLength, sizeof record.path));
    item->fRecord.kind = record.warning ? kWarningMessages : kErrorMessages;
    item->fRecord.hasLocation = true;
    item->fRecord.path = path;
    item->fRecord.line = record.line;
    item->fRecord.text = message;
    if (path.find('/') != std::string::npos) {
        text += '\n';
        text += FileName(path);
        text += " line ";
        text += std::to_string(record.line);
        item->fLineCount++;
        item->fLine = record.line - 1;
    }
    // Must come before SetText, since it appends to `text`, and after the line count is final,
    // since the underline's line is taken from it.
    item->QuoteSource(record, path, sources, &text);
    item->SetText(text);
    return item;
}

// Quotes the token's source line under the message and marks the token in
// it; fixes the token's offset for files with CR LF line ends (the tools
// count a CR LF as two bytes, the editor as one).
void VMessageItem::QuoteSource(const ErrorRec& record, const std::string& path, VMessageSourceCache* sources,
    std::string* text)
{
    // Declared for the whole function because `source` may point into it until the end.
    VMessageSourceCache localCache;
    const VMessageSourceCache::File* source
        = path.empty() ? nullptr : (sources != nullptr ? sources : &localCache)->Contents(path.c_str());
    // Without a readable file, the bare name becomes the title by which Open looks for a window.
    if (source == nullptr) {
        fTitle = FileName(path).c_str();
        return;
    }
    // Set before the offset is tested, so a message whose offset no longer fits the file still
    // opens it, only without a quote.
    fHasFile = true;
    fFile = source->ref;
    int64 offset = record.tokenOffset;
    const std::string& file = source->bytes;
    if (offset < 0 || offset > int64(file.size()))
        return;
    // A token on a line end is marked at the character before it: in "ab\ncd" offset 2 becomes 1,
    // under the "b".
    if (offset > 0 && offset < int64(file.size()) && (file[size_t(offset)] == '\n' || file[size_t(offset)] == '\r'))
        offset--;
    const auto isEnd = [](char c) { return c == '\n' || c == '\r'; };
    // The line's start: after the last line end before the offset (a line
    // end at the offset itself still ends the line before it).
    size_t lineStart = size_t(offset);
    while (lineStart > 0 && !isEnd(file[lineStart - 1]))
        lineStart--;
    size_t lineEnd = lineStart;
    while (lineEnd < file.size() && !isEnd(file[lineEnd]))
        lineEnd++;
    const size_t lastLineStart = text->rfind('\n') == std::string::npos ? 0 : text->rfind('\n') + 1;
    text->append(kQuoteIndent);
    const size_t quoteStart = text->size();
    text->append(file, lineStart, lineEnd - lineStart);
    // Zero bytes would end the text early wherever it is used as a C string. They are replaced one
    // for one, so the columns stay right.
    std::replace(text->begin() + ptrdiff_t(quoteStart), text->end(), '\0', ' ');
    fUnderlined = true;
    fUnderlineLine = fLineCount - 1;
    fUnderlineColumn = int32(quoteStart - lastLineStart + (size_t(offset) - lineStart));

    // The record gave a length but no token text, so the text is cut from the file: at most 32
    // bytes, no more than the token or the rest of the file holds, and always leaving a byte for
    // the terminator.
    if (fToken.shortLength == 0 && fToken.length > 0) {
        const size_t length = std::min<size_t>({32, size_t(fToken.length), file.size() - size_t(offset)});
        const size_t stored = std::min<size_t>(length, sizeof fToken.text - 1);
        std::memcpy(fToken.text, file.data() + offset, stored);
        fToken.text[stored] = '\0';
        fToken.shortLength = int32(stored);
        fToken.textOffset = 0;
    }
    if (fToken.offset > 0 && source->lineEnds == 2)
        fToken.offset -= fToken.line;
}

// For located messages only, as hasLocation is set in every case. Clearing the record first leaves
// unassigned fields at 0 and ends the shorter strings.
void VMessageItem::ErrorRecFromPlugIn(const PlugInErrorRec& plugIn, ErrorRec* record)
{
    std::memset(record, 0, sizeof *record);
    record->hasLocation = 1;
    record->warning = plugIn.warning;
    record->line = plugIn.line;
    record->tokenOffset = plugIn.tokenOffset;
    record->tokenLength = plugIn.tokenLength;
    std::memcpy(record->tokenText, plugIn.tokenText, sizeof record->tokenText);
    record->tokenTextLength = plugIn.tokenTextLength;
    record->tokenTextOffset = plugIn.tokenTextOffset;
    record->carried[0] = plugIn.carried[0];
    record->carried[1] = plugIn.carried[1];
    const size_t pathLength = strnlen(plugIn.path, std::min(sizeof plugIn.path, sizeof record->path));
    record->pathLength = uint8(pathLength);
    std::memcpy(record->path, plugIn.path, pathLength);
    const size_t textLength = strnlen(plugIn.text, sizeof plugIn.text);
    // Stops one byte short of the field, so the zero from the memset stays as terminator.
    std::memcpy(record->text, plugIn.text, std::min(textLength, sizeof record->text - 1));
}

std::unique_ptr<VMessageItem> VMessageItem::FromInfo(const InfoStruct& record, const entry_ref* ref,
    bool multipleDefinition)
{
    auto item = NewItem(Kind::Info);
    const std::string text = Bounded(record.text, sizeof record.text);
    const std::string title = Bounded(record.title, sizeof record.title);
    Record& summary = item->fRecord;
    summary.kind = kInfoMessages;
    summary.multipleDefinition = multipleDefinition;
    summary.hasLocation = record.textOnly == 0;
    summary.line = record.line + 1;
    summary.info = record;
    summary.info.refSlot = 0;
    summary.path = title;
    summary.text = text;
    if (ref != nullptr)
        summary.ref = *ref;
    if (record.textOnly != 0 && !multipleDefinition) {
        item->fLine = -1;
        item->fLineCount = int32(std::count(text.begin(), text.end(), '\n')) + 1;
        item->SetText(text);
        return item;
    }
    // A ref counts only with both a device and a name. Otherwise the title is kept, and Open
    // searches for a window instead of opening a file.
    const bool hasRef = ref != nullptr && ref->device != -1 && ref->name != nullptr;
    if (hasRef) {
        item->fFile = *ref;
        item->fHasFile = true;
    } else {
        item->fTitle = title.c_str();
    }
    item->fLine = record.line;
    const std::string line = std::to_string(record.line + 1);
    if (multipleDefinition) {
        item->fHasFile = hasRef;
        item->SetText("Multiple Definitions in " + text + "\n" + kQuoteIndent + title + " line " + line + "\n"
            + kQuoteIndent);
        item->fLineCount = 2;
    } else {
        item->SetText(title + " line " + line + "\n" + kQuoteIndent + text);
        // One for the title line and one for the last line of the text, which has no line feed to
        // count: "a\nb" makes 3.
        item->fLineCount = int32(std::count(text.begin(), text.end(), '\n')) + 2;
    }
    item->fToken = record.token;
    item->fHasToken = true;
    return item;
}

float VMessageItem::Height(const font_height& metrics) const
{
    const float height = float(fLineCount) * (metrics.ascent + metrics.descent + metrics.leading) + 3;
    return height < 16 ? 19 : height;
}

// Splits the text again at each '\n' or '\r' instead of using fLineCount, and counts the pieces in
// `index` to find the one to underline.
void VMessageItem::Draw(YRect frame, YView* view)
{
    font_height metrics;
    view->GetFontHeight(&metrics);
    const float lineHeight = metrics.ascent + metrics.descent + metrics.leading;
    float baseline = frame.top + metrics.ascent + metrics.leading;
    const char* text = fText.String();
    const char* end = text + fText.Length();
    int32 index = 0;
    for (const char* start = text; start <= end; index++) {
        const char* stop = start;
        while (stop < end && *stop != '\n' && *stop != '\r')
            stop++;
        const int32 length = int32(stop - start);
        if (length > 0)
            view->DrawString(start, length, YPoint(frame.left + kTextLeft, baseline));
        if (fUnderlined && index == fUnderlineLine && fUnderlineColumn <= length) {
            const float from = frame.left + kTextLeft + view->StringWidth(start, fUnderlineColumn);
            // Columns and lengths are bytes. A token running past its line is cut there: 10 long
            // at column 20 of a 25 byte line is underlined for 5.
            const int32 tokenLength = std::clamp<int32>(fToken.length, 0, length - fUnderlineColumn);
            // The end point is itself drawn, hence the 1 less. An empty token puts `to` before
            // `from` and draws nothing.
            const float to = frame.left + kTextLeft + view->StringWidth(start, fUnderlineColumn + tokenLength) - 1;
            if (to >= from)
                view->StrokeLine(YPoint(from, baseline + 1), YPoint(to, baseline + 1));
        }
        baseline += lineHeight;
        start = stop + 1;
    }
}

static void DrawIcon(VMessageItem::Kind kind, YRect frame, YView* view)
{
    // The mode is put back because the text is drawn in the same view right afterwards.
    const drawing_mode mode = view->DrawingMode();
    view->SetDrawingMode(Y_OP_OVER);
    view->DrawBitmap(MessageIcon(kind), YPoint(frame.left + 2, frame.top + 2));
    view->SetDrawingMode(mode);
}

void VErrorMessage::Draw(YRect frame, YView* view)
{
    DrawIcon(Kind::Error, frame, view);
    VMessageItem::Draw(frame, view);
}

void VWarningMessage::Draw(YRect frame, YView* view)
{
    DrawIcon(Kind::Warning, frame, view);
    VMessageItem::Draw(frame, view);
}

void VInfoMessage::Draw(YRect frame, YView* view)
{
    DrawIcon(Kind::Info, frame, view);
    VMessageItem::Draw(frame, view);
}

// An item with a file goes to the application; one without goes to the window found by title, and
// nothing happens if the hook is unset or finds none.
void VMessageItem::Open()
{
    if (!fHasFile) {
        const auto finder = TheIDEWindowHooks().findWindowByTitle;
        YWindow* window = finder != nullptr ? finder(fTitle.String()) : nullptr;
        if (window == nullptr)
            return;
        YMessage message('GTLn');
        message.AddData("Token", kTokenType, &fToken, sizeof fToken);
        window->PostMessage(&message);
        return;
    }
    if (!fHasToken && fLine < 0)
        return;
    YMessage message('OpFi');
    message.AddRef("refs", &fFile);
    // The token takes precedence; the plain line number is sent only when there is none.
    if (fHasToken)
        message.AddData("Token", kTokenType, &fToken, sizeof fToken);
    else
        message.AddInt32("LineNumber", fLine);
    yeb_app_messenger.SendMessage(&message, static_cast<YHandler*>(nullptr), 0);
}

// The value of `kind` indexes both kIconArt and `icons`, so the pictures must stay in the order of
// the enum. The bitmaps are never deleted, so callers may keep the pointer but must not free it.
const YBitmap* MessageIcon(VMessageItem::Kind kind)
{
    static std::once_flag once;
    static YBitmap* icons[3];
    std::call_once(once, [] {
        for (int i = 0; i < 3; i++) {
            icons[i] = new YBitmap(YRect(0, 0, 15, 15), Y_CMAP8);
            uint8 pixels[256];
            for (int y = 0; y < 16; y++)
                for (int x = 0; x < 16; x++)
                    pixels[y * 16 + x] = IconIndex(kIconArt[i][y][x]);
            // The buffer has 16 bytes a row with no padding, which matches the bitmap because its
            // rows are a multiple of 4 bytes.
            icons[i]->SetBits(pixels, sizeof pixels, 0, Y_CMAP8);
        }
    });
    return icons[int(kind)];
}
