#include "installer/Archive.h"

#include <cstring>

#include "installer/Catalog.h"
#include "installer/Streams.h"

namespace installer {

bool ArchiveItem::HasSafeName() const
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

ArchiveWalker::ArchiveWalker() = default;
ArchiveWalker::~ArchiveWalker() = default;

status_t ArchiveWalker::SetPackage(PackageFile* package)
{
    if (package->Stream() == nullptr || package->RecordReader() == nullptr)
        return Y_NO_INIT;
    // A stream of its own: a copy of the package's would share its position.
    fStream.reset();
    fFileStream = std::make_unique<YFile>(package->Path().c_str(), Y_READ_ONLY);
    if (fFileStream->InitCheck() != Y_OK)
        return fFileStream->InitCheck();
    fStream = std::make_unique<BufferedReader>(fFileStream.get());
    fReader = package->RecordReader();
    fArchiveOffset = package->ArchiveOffset();
    fFailed = false;
    return Y_OK;
}

status_t ArchiveWalker::Rewind()
{
    if (!fStream || fStream->Seek(fArchiveOffset, Y_SEEK_SET) < 0)
        return Y_ERROR;
    fFailed = false;
    AttrHeader header;
    if (fReader->ReadAttrHeader(fStream.get(), &header) != Y_OK || header.tag != 'FldI'
        || header.type != kTypeGroup)
        return Y_ERROR;
    return Y_OK;
}

status_t ArchiveWalker::ReadFields(ArchiveItem* item, ArchiveFileItem* file,
    ArchivePatchItem* patch)
{
    YPositionIO* s = fStream.get();
    PackData& r = *fReader;
    while (true) {
        AttrHeader h;
        if (r.ReadAttrHeader(s, &h) != Y_OK)
            return Y_ERROR;
        if (h.tag == 0)
            return r.SkipAttrData(s, h);
        status_t status = Y_OK;
        bool words = h.type == kTypeWords;
        bool handled = true;
        char text[256];
        int32 value;
        if (words && h.count == 1 && (h.tag == 'Grps' || h.tag == 'Dest' || h.tag == 'Cust'
                || h.tag == 'Plat' || h.tag == 'Repl' || h.tag == 'CTim' || h.tag == 'MTim'
                || h.tag == 'Mode')) {
            status = r.ReadInt32(s, &value);
            switch (h.tag) {
                case 'Grps': item->groups = value; break;
                case 'Dest': item->destination = value; break;
                case 'Cust': item->secondList = value != 0; break;
                case 'Plat': item->platform = value; break;
                case 'Repl': item->replace = value; break;
                case 'CTim': item->creationTime = value; break;
                case 'MTim': item->modificationTime = value; break;
                case 'Mode': item->mode = value; break;
            }
        } else if (words && h.count == 2 && (h.tag == 'OrgS' || h.tag == 'OffT'
                       || (h.tag == 'OldS' && patch != nullptr))) {
            int64 big;
            status = r.ReadInt64(s, &big);
            if (h.tag == 'OrgS')
                item->size = big;
            else if (h.tag == 'OffT' && file != nullptr)
                file->dataOffset = big;
            else if (h.tag == 'OldS')
                patch->oldSize = big;
        } else if (h.type == kTypeString && h.tag == 'Name') {
            status = r.ReadStringInto(s, text, sizeof(text));
            if (status == Y_OK)
                item->name.assign(text, strnlen(text, sizeof(text)));
            // A NUL inside the name would hide the rest of it: refuse it.
            if (status == Y_OK && item->name.size() != strlen(text))
                item->name.clear();
        } else if (h.type == kTypeString && h.tag == 'Mime' && file != nullptr) {
            status = r.ReadStringInto(s, text, sizeof(text));
            if (status == Y_OK)
                file->mime = text;
        } else if ((h.type == kTypeString || h.type == kTypeBlob) && h.tag == 'VrsI' && file != nullptr) {
            unsigned char block[20] = {};
            size_t length = 0;
            status = r.ReadBlock(s, block, sizeof(block), &length);
            if (status == Y_OK) {
                for (int i = 0; i < 5; i++) {
                    const unsigned char* b = block + i * 4;
                    item->version[i] = (int32)((uint32)b[0] << 24 | (uint32)b[1] << 16
                        | (uint32)b[2] << 8 | b[3]);
                }
            }
        } else {
            handled = false;
        }
        if (!handled)
            status = r.SkipAttrData(s, h);
        if (status != Y_OK)
            return status;
    }
}

ArchiveFolderItem* ArchiveWalker::ReadFolder()
{
    AttrHeader header;
    if (fReader->ReadAttrHeader(fStream.get(), &header) != Y_OK || header.tag != 'FDat'
        || header.type != kTypeGroup || ReadFields(&fFolder, nullptr, nullptr) != Y_OK) {
        fFailed = true;
        return nullptr;
    }
    return &fFolder;
}

int32 ArchiveWalker::NextItemKind()
{
    while (true) {
        AttrHeader h;
        if (fReader->ReadAttrHeader(fStream.get(), &h) != Y_OK) {
            fFailed = true;
            return kItemEnd;
        }
        if (h.tag == 0)
            return kItemEnd;
        if (h.type == kTypeGroup) {
            switch (h.tag) {
                case 'FldI': return kItemFolder;
                case 'FilI': return kItemFile;
                case 'PtcI': return kItemPatch;
                case 'ScrI': return kItemScript;
            }
        }
        // A folder holds nothing but items: another record among them is a
        // damaged head, and skipping it would lose or re-nest what follows.
        if (h.type == kTypeGroup || h.tag == 'FDat') {
            fFailed = true;
            return kItemEnd;
        }
        if (fReader->SkipAttrData(fStream.get(), h) != Y_OK) {
            fFailed = true;
            return kItemEnd;
        }
    }
}

bool ArchiveWalker::EndedCleanly()
{
    if (fFailed)
        return false;
    // The root's end mark closes the tree: another end mark, item or item
    // field after it means the walk ended early.
    // What follows is a file data record, other package data or the end.
    AttrHeader h;
    if (fReader->ReadAttrHeader(fStream.get(), &h) != Y_OK)
        return true;
    bool early = false;
    switch (h.tag) {
        case 0:
        case 'FldI': case 'FDat': case 'FilI': case 'PtcI': case 'ScrI':
        case 'Name': case 'Grps': case 'Dest': case 'Cust': case 'Plat': case 'Repl':
        case 'CTim': case 'MTim': case 'OrgS': case 'OffT': case 'Mode': case 'Mime':
        case 'VrsI': case 'OldS':
            early = true;
            break;
    }
    if (early)
        fFailed = true;
    return !early;
}

ArchiveFileItem* ArchiveWalker::ReadFile()
{
    if (ReadFields(&fFile, &fFile, nullptr) != Y_OK) {
        fFailed = true;
        return nullptr;
    }
    return &fFile;
}

ArchivePatchItem* ArchiveWalker::ReadPatch()
{
    if (ReadFields(&fPatch, &fPatch, &fPatch) != Y_OK) {
        fFailed = true;
        return nullptr;
    }
    return &fPatch;
}

ArchiveScriptItem* ArchiveWalker::ReadScript()
{
    if (ReadFields(&fScript, &fScript, nullptr) != Y_OK) {
        fFailed = true;
        return nullptr;
    }
    return &fScript;
}

}   // namespace installer
