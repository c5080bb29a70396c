#include "installer/Catalog.h"

#include <cctype>
#include <cstring>

#include "installer/Alerts.h"
#include "installer/Streams.h"

namespace installer {

namespace {

void ReportCodecError(const char* message)
{
    ShowAlert(message);
}

// Decodes a text block into bytes.
status_t ReadTextBlock(PackData& reader, YPositionIO* stream, std::string* text)
{
    MMallocIO memory;
    status_t status = reader.ReadDataBlock(&memory, stream, 0, nullptr);
    if (status != Y_OK)
        return status;
    text->assign(memory.Buffer() != nullptr ? memory.Buffer() : "", memory.Length());
    return Y_OK;
}

// The download-information trailer: "DIn_" in the last 4 bytes, the text's
// length from its start to the end in the 4 before them.
status_t ReadTrailer(PackData& reader, YFile* file, int64 dataOffset, PackageCatalog* catalog)
{
    off_t size = 0;
    if (file->GetSize(&size) != Y_OK || size - dataOffset < 8)
        return size - dataOffset < 8 && size >= dataOffset ? Y_OK : Y_ERROR;
    if (file->Seek(size - 4, Y_SEEK_SET) < 0)
        return Y_ERROR;
    int32 code, length;
    if (reader.ReadInt32(file, &code) != Y_OK)
        return Y_ERROR;
    if ((uint32)code != 'DIn_')
        return Y_OK;
    if (file->Seek(size - 8, Y_SEEK_SET) < 0 || reader.ReadInt32(file, &length) != Y_OK)
        return Y_ERROR;
    if (length < 8 || length > size - dataOffset)
        return Y_ERROR;
    size_t textLength = (size_t)length - 8;
    std::string text(textLength, '\0');
    if (file->ReadAtExactly(size - length, text.data(), textLength) != Y_OK)
        return Y_ERROR;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.size() > 127)
            line.resize(127);
        if (line.empty() || line[0] == '\r')
            break;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t colon = line.find(':');
        std::string key = line.substr(0, colon);
        std::string value;
        if (colon != std::string::npos) {
            value = line.substr(colon + 1);
            size_t first = value.find_first_not_of(' ');
            value.erase(0, first == std::string::npos ? value.size() : first);
        }
        for (char& c : key)
            c = (char)tolower((unsigned char)c);
        catalog->identification[key] = value;
    }
    return Y_OK;
}

}   // namespace

SPackData::SPackData(PackageFile* package)
    :
    fPackage(package)
{
    fZlib.SetErrorReporter(ReportCodecError);
    SetCodec(&fZlib);
    SetHookData(this);
}

SPackData::~SPackData()
{
    SetCodec(nullptr);
}

status_t SPackData::ReportProgress(int64 bytes)
{
    if (fPackage->cancel)
        return Y_CANCELED;
    if (fPackage->Sink() != nullptr)
        return fPackage->Sink()->Progress(bytes);
    return Y_OK;
}

status_t SPackData::ProgressHook(int64, int64 produced, void* hookData)
{
    return static_cast<SPackData*>(hookData)->ReportProgress(produced);
}

PackageCatalog::PackageCatalog() = default;

status_t PackageFile::ReadCatalog(PackageCatalog* catalog)
{
    status_t status = Open();
    if (status != Y_OK)
        return status;
    YPositionIO* file = fBuffered.get();
    PackData& reader = *fReader;
    if (file->Seek(fCatalogOffset, Y_SEEK_SET) < 0)
        return Y_ERROR;
    AttrHeader header;
    if ((status = reader.ReadAttrHeader(file, &header)) != Y_OK)
        return status;
    if (header.tag != 'PkgA' || header.type != kTypeGroup)
        return Y_ERROR;
    char small[256];
    while (true) {
        if ((status = reader.ReadAttrHeader(file, &header)) != Y_OK)
            return status;
        if (header.tag == 0)
            break;
        int32 value = 0;
        // Records whose type is not the one their tag expects are skipped.
        uint8 expected = 0xFF;
        switch (header.tag) {
            case kCatGroups: case kCatRows: case kCatFolderDests: case kCatDests:
                expected = kTypeGroup;
                break;
            case kCatInstallMessage: case kCatName: case kCatVersion: case kCatDeveloper:
            case kCatDescription: case kCatPid: case kCatVid:
                expected = kTypeString;
                break;
            case kCatLicence: case kCatIcon: case kCatHelp: case kCatLicenceStyle:
                expected = kTypeData;
                break;
            case kCatTopFolder: case kCatChooseFolder: case kCatReleaseDate: case kCatFlags:
            case kCatSoftType:
                expected = kTypeWords;
                break;
        }
        if (header.type != expected) {
            status = reader.SkipAttrData(file, header);
        } else if (expected == kTypeWords) {
            status = reader.ReadInt32(file, &value);
            // The rest of a longer word record.
            if (status == Y_OK && header.count > 1) {
                AttrHeader rest = header;
                rest.count = (uint16)(header.count - 1);
                status = reader.SkipAttrData(file, rest);
            }
        }
        if (status != Y_OK)
            return status;
        if (header.type != expected)
            continue;
        std::string text;
        switch (header.tag) {
            case kCatGroups: status = catalog->groups.ReadGroups(reader, file); break;
            case kCatRows: status = catalog->groups.ReadRows(reader, file); break;
            case kCatFolderDests:
                status = ReadFolderDestinations(reader, file, &catalog->folderDestinations);
                break;
            case kCatDests: status = ReadDestinations(reader, file, &catalog->destinations); break;
            case kCatInstallMessage:
                status = reader.ReadString(file, &catalog->installMessage);
                catalog->hasInstallMessage = status == Y_OK;
                break;
            case kCatTopFolder: catalog->createTopFolder = value != 0; break;
            case kCatLicence:
                status = ReadTextBlock(reader, file, &text);
                if (status == Y_OK)
                    catalog->licence = !text.empty() && text[0] != '\0' ? text : std::string();
                break;
            case kCatIcon:
                status = ReadTextBlock(reader, file, &catalog->icon);
                catalog->hasIcon = status == Y_OK;
                break;
            case kCatHelp:
                status = ReadTextBlock(reader, file, &text);
                if (status == Y_OK) {
                    catalog->hasHelp = !text.empty();
                    catalog->help = text;
                }
                break;
            case kCatChooseFolder: catalog->chooseFolder = value != 0; break;
            case kCatName:
                status = reader.ReadString(file, &catalog->name);
                catalog->hasName = status == Y_OK;
                break;
            case kCatVersion: status = reader.ReadString(file, &catalog->version); break;
            case kCatDeveloper: status = reader.ReadString(file, &catalog->developer); break;
            case kCatReleaseDate: catalog->releaseDate = value; break;
            case kCatDescription: status = reader.ReadString(file, &catalog->description); break;
            case kCatFlags:
                catalog->updateService = (value & kUpdateServiceFlag) != 0;
                catalog->scriptFailure = (value & kScriptFailureFlag) != 0;
                break;
            case kCatLicenceStyle:
                status = ReadTextBlock(reader, file, &catalog->licenceStyle);
                catalog->hasLicenceStyle = status == Y_OK;
                break;
            case kCatSoftType:
                catalog->hasSoftType = true;
                catalog->softType = value;
                break;
            case kCatPid:
            case kCatVid:
                status = reader.ReadStringInto(file, small, sizeof(small));
                if (status == Y_OK)
                    catalog->identification[header.tag == kCatPid ? "pid" : "vid"] = small;
                break;
        }
        if (status != Y_OK)
            return status;
    }
    return ReadTrailer(reader, fFile.get(), fDataOffset, catalog);
}

}   // namespace installer
