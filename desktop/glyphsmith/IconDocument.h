#pragma once
// IconDocument: the icons one Glyphsmith window edits, as an ordered list of
// records read from a file's attributes (or one default record for an
// untitled document). Record 0 is the file's own icon, named by the file's
// application signature; every other record is the icon the application
// shows for a document type and is named by that type. Each record holds a
// 32x32 and a 16x16 icon in the screen's 8-bit colour map (255 transparent).
//
// The document knows nothing of drawing: the editing buffers, the floating
// selection and undo live in IconEditor, the display in TIconView. It is
// used from one window's thread.

#include "Bitmap.h"
#include "Entry.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

class YFile;

struct IconRecord {
    IconRecord();
    YBitmap* Icon(int16 size) { return size == 16 ? mini.get() : large.get(); }
    uint8* Bits(int16 size) { return static_cast<uint8*>(Icon(size)->Bits()); }

    char name[256] = {};   // the signature (record 0) or the type
    int32 typeIndex = -1;  // order in which the type icons were read; -1 made here
    std::unique_ptr<YBitmap> large;
    std::unique_ptr<YBitmap> mini;
};

class IconDocument {
public:
    // A document holds at most this many records.
    static constexpr int32 kMaxRecords = 256;
    // The longest name written into a file.
    static constexpr size_t kMaxWrittenName = 240;

    // One record with an empty name and the default picture.
    IconDocument();

    int32 CountRecords() const { return int32(fRecords.size()); }
    IconRecord* RecordAt(int32 index) const;
    // A new transparent record at the end; nullptr once the document is full.
    IconRecord* AppendTransparent();
    // Removes a record other than record 0.
    bool RemoveAt(int32 index);
    // Puts a dropped or pasted bitmap in place of a record's icon of its size;
    // only a 32x32 or 16x16 8-bit bitmap is taken.
    bool ReplaceIcon(int32 index, std::unique_ptr<YBitmap> icon);

    enum class ReadResult { Read, NoEntry, NotOpened };
    // Reads the icons of the file at `ref` (not following a link): its own
    // icon into record 0, then one record per type icon. The file is left
    // open read-write in `file`, its name in `name`. A type icon that cannot
    // be read in both sizes is reported on standard output and skipped; its
    // attributes stay in the file when the document is written.
    ReadResult Read(const entry_ref& ref, std::unique_ptr<YFile>* file, std::string* name);
    // Replaces the file's type icons with the document's records. Unnamed
    // records are named "Untitled-1", "Untitled-2" ... (in the document too),
    // passing over the names other records already have;
    // names are written cut to kMaxWrittenName bytes. The file's own
    // standard icon attributes are never written or removed. Y_OK, or the
    // first failure (every record is still tried).
    status_t Write(YFile* file);
    // Removes every icon attribute of the file except its standard icon and
    // the type icons that could not be read.
    void RemoveTypeIcons(YFile* file) const;
    // The attributes read found unreadable.
    const std::set<std::string>& Unreadable() const { return fUnreadable; }

    // The pictures of a new document.
    static void DefaultPicture(int16 size, uint8* bits);

private:
    std::vector<std::unique_ptr<IconRecord>> fRecords;
    std::set<std::string> fUnreadable;   // attribute names, both sizes
};

// A fresh 8-bit icon bitmap of that size (32 or 16), all transparent.
std::unique_ptr<YBitmap> make_icon_bitmap(int16 size, bool acceptsViews = false);
