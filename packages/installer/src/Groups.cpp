#include "installer/Groups.h"

#include <cinttypes>
#include <cstdio>

namespace installer {

namespace {

// Reads the nested records of one group record, calling field for each
// head; unknown fields are skipped by the caller's handler answering false.
template <typename Field>
status_t ReadFields(PackData& reader, YPositionIO* stream, Field field)
{
    while (true) {
        AttrHeader header;
        status_t status = reader.ReadAttrHeader(stream, &header);
        if (status != Y_OK)
            return status;
        if (header.type == kTypeEnd)
            return Y_OK;
        bool handled = false;
        status = field(header, &handled);
        if (status == Y_OK && !handled)
            status = reader.SkipAttrData(stream, header);
        if (status != Y_OK)
            return status;
    }
}

}   // namespace

status_t GroupSet::ReadGroups(PackData& reader, YPositionIO* stream)
{
    return ReadFields(reader, stream, [&](const AttrHeader& h, bool* handled) -> status_t {
        if (h.tag != 'IGrp' || h.type != kTypeGroup)
            return Y_OK;
        *handled = true;
        GroupItem group;
        status_t status = ReadFields(reader, stream, [&](const AttrHeader& f, bool* mine) -> status_t {
            if (f.type != kTypeString)
                return Y_OK;
            std::string* target = f.tag == 'GrpN' ? &group.name
                : f.tag == 'GrpD' ? &group.description
                : f.tag == 'GrHt' ? &group.help : nullptr;
            if (target == nullptr)
                return Y_OK;
            *mine = true;
            return reader.ReadString(stream, target);
        });
        if (status != Y_OK)
            return status;
        groups.push_back(std::move(group));
        rowOfGroup.push_back(0);
        return Y_OK;
    });
}

status_t GroupSet::ReadRows(PackData& reader, YPositionIO* stream)
{
    int32 counter = 0;
    return ReadFields(reader, stream, [&](const AttrHeader& h, bool* handled) -> status_t {
        if (h.tag != 'GrId' || h.type != kTypeWords || h.count < 1)
            return Y_OK;
        *handled = true;
        IndexItem row;
        status_t status = reader.ReadInt32(stream, &row.groupId);
        if (status == Y_OK && h.count > 1) {
            AttrHeader rest = h;
            rest.count = (uint16)(h.count - 1);
            status = reader.SkipAttrData(stream, rest);
        }
        if (status != Y_OK)
            return status;
        // Rows naming no group read before are kept as separators.
        if (row.groupId != -1) {
            if (row.groupId < 0 || (size_t)row.groupId >= rowOfGroup.size())
                row.groupId = -1;
            else
                rowOfGroup[(size_t)row.groupId] = counter++;
        }
        rows.push_back(row);
        return Y_OK;
    });
}

static status_t ReadPathRecord(PackData& reader, YPositionIO* stream, DestList* list,
    bool withCode)
{
    std::unique_ptr<DestItem> item;
    status_t status = ReadFields(reader, stream, [&](const AttrHeader& f, bool* mine) -> status_t {
        if (f.tag == 'PaNa' && f.type == kTypeString) {
            *mine = true;
            std::string path;
            status_t s = reader.ReadString(stream, &path);
            if (s == Y_OK)
                item = std::make_unique<DestItem>(path, withCode ? DestItem::kPathCode : 0);
            return s;
        }
        if (withCode && f.tag == 'FDst' && f.type == kTypeWords && f.count == 1) {
            *mine = true;
            int32 code;
            status_t s = reader.ReadInt32(stream, &code);
            if (s == Y_OK && item)
                item->code = code;
            return s;
        }
        return Y_OK;
    });
    if (status == Y_OK && item)
        list->push_back(std::move(item));
    return status;
}

status_t ReadFolderDestinations(PackData& reader, YPositionIO* stream, DestList* list)
{
    return ReadFields(reader, stream, [&](const AttrHeader& h, bool* handled) -> status_t {
        if (h.tag != 'DPat' || h.type != kTypeGroup)
            return Y_OK;
        *handled = true;
        return ReadPathRecord(reader, stream, list, true);
    });
}

status_t ReadDestinations(PackData& reader, YPositionIO* stream, DestList* list)
{
    return ReadFields(reader, stream, [&](const AttrHeader& h, bool* handled) -> status_t {
        if (h.type != kTypeGroup || (h.tag != 'DPat' && h.tag != 'DQue'))
            return Y_OK;
        *handled = true;
        if (h.tag == 'DPat')
            return ReadPathRecord(reader, stream, list, false);
        int64 size = 0;
        std::string name, signature;
        bool haveName = false, haveSignature = false;
        status_t status = ReadFields(reader, stream, [&](const AttrHeader& f, bool* mine) -> status_t {
            if (f.tag == 'DQSz' && f.type == kTypeWords && f.count == 2) {
                *mine = true;
                return reader.ReadInt64(stream, &size);
            }
            if ((f.tag == 'DQTi' || f.tag == 'DQMi') && f.type == kTypeString) {
                *mine = true;
                bool& have = f.tag == 'DQTi' ? haveName : haveSignature;
                have = true;
                return reader.ReadString(stream, f.tag == 'DQTi' ? &name : &signature);
            }
            return Y_OK;
        });
        if (status == Y_OK && haveName && haveSignature)
            list->push_back(std::make_unique<FindItem>(name, size, signature));
        return status;
    });
}

FindItem::FindItem(std::string name, int64 s, const std::string& signature)
    :
    DestItem(std::move(name), kPathCode),
    size(s)
{
    char text[64];
    snprintf(text, sizeof(text), "size = %" PRId64, size);
    predicates.push_back(text);
    // The signature comes from the package: quoted, it stays one value.
    if (!signature.empty())
        predicates.push_back("VERDAN:APP_SIG = " + QuoteQueryString(signature));
}

std::string QuoteQueryString(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

}   // namespace installer
