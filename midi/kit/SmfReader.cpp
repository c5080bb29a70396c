#include "SmfReader.h"

#include "ground/Status.h"

#include <cstring>
#include <vector>

namespace {

const status_t kBadMidiData = Y_MIDI_ERROR_BASE + 0x101;
const uint32 kReadBufferSize = 4096;

// Bytes through the read buffer, counting down the bytes left in the chunk
// being read. Nothing is taken past the chunk or the file.
class Reader {
public:
    explicit Reader(const SmfSource& source) : fSource(source) {}

    bool Raw(uint8* byte)
    {
        if (fPosition == fFill) {
            if (fAtEnd)
                return false;
            ssize_t got = fSource(fBuffer, sizeof(fBuffer));
            if (got <= 0) {
                fAtEnd = true;
                return false;
            }
            fFill = uint32(got);
            fPosition = 0;
        }
        *byte = fBuffer[fPosition++];
        return true;
    }
    // A byte of the current chunk.
    bool Byte(uint8* byte)
    {
        if (fBytesLeft == 0 || !Raw(byte))
            return false;
        fBytesLeft--;
        return true;
    }
    bool Tag(char tag[4])
    {
        for (int i = 0; i < 4; i++) {
            uint8 byte;
            if (!Raw(&byte))
                return false;
            tag[i] = char(byte);
        }
        return true;
    }
    bool Number(uint32* value, int size, bool inChunk)
    {
        *value = 0;
        for (int i = 0; i < size; i++) {
            uint8 byte;
            if (!(inChunk ? Byte(&byte) : Raw(&byte)))
                return false;
            *value = (*value << 8) | byte;
        }
        return true;
    }
    // A variable-length number: at most four bytes of seven bits.
    bool VariableNumber(uint32* value)
    {
        *value = 0;
        for (int i = 0; i < 4; i++) {
            uint8 byte;
            if (!Byte(&byte))
                return false;
            *value = (*value << 7) | (byte & 0x7F);
            if (!(byte & 0x80))
                return true;
        }
        return false;
    }
    // `length` bytes of the chunk, only when the chunk holds them. The
    // vector grows with the bytes actually read, never ahead of them.
    bool Data(std::vector<uint8>* data, uint32 length, bool append = false)
    {
        if (length > fBytesLeft)
            return false;
        if (!append)
            data->clear();
        for (uint32 i = 0; i < length; i++) {
            uint8 byte;
            if (!Byte(&byte))
                return false;
            data->push_back(byte);
        }
        return true;
    }
    void StartChunk(uint32 length) { fBytesLeft = length; }
    bool InChunk() const { return fBytesLeft > 0; }
    void SkipChunk()
    {
        uint8 byte;
        while (fBytesLeft > 0 && Byte(&byte)) {
        }
    }

private:
    const SmfSource& fSource;
    uint8 fBuffer[kReadBufferSize];
    uint32 fFill = 0;
    uint32 fPosition = 0;
    bool fAtEnd = false;
    uint32 fBytesLeft = 0;
};

int data_bytes_of(uint8 status)
{
    switch (status >> 4) {
    case 0x8:
    case 0x9:
    case 0xA:
    case 0xB:
    case 0xE: return 2;
    case 0xC:
    case 0xD: return 1;
    default: return 0;
    }
}

void read_track(Reader& reader, SmfSink& sink)
{
    uint32 ticks = 0;
    uint8 status = 0;
    std::vector<uint8> message;   // the system exclusive message being put together
    std::vector<uint8> data;
    bool continuation = false;

    while (reader.InChunk()) {
        uint32 delta;
        uint8 byte;
        if (!reader.VariableNumber(&delta) || !reader.Byte(&byte))
            break;
        ticks += delta;
        bool dataFirst = !(byte & 0x80);
        if (!dataFirst)
            status = byte;

        int count = data_bytes_of(status);
        if (count > 0) {
            uint8 values[2] = {0, 0};
            int at = 0;
            if (dataFirst)
                values[at++] = byte;
            bool complete = true;
            while (complete && at < count)
                complete = reader.Byte(&values[at++]);
            if (!complete)
                break;
            sink.ChannelMessage(ticks, status, values[0], values[1]);
            continue;
        }
        // Meta and system exclusive bytes end running status: a data byte
        // under them (or under no status) is a bad byte, skipped.
        if (dataFirst)
            continue;
        if (status == 0xFF) {
            uint8 type;
            uint32 size;
            if (!reader.Byte(&type) || !reader.VariableNumber(&size) || !reader.Data(&data, size))
                break;
            // A tempo of 0 has no length of a beat: dropped.
            if (type == 0x51 && size >= 3 && (data[0] != 0 || data[1] != 0 || data[2] != 0))
                sink.Tempo(ticks, data[0], data[1], data[2]);
            continue;
        }
        if (status == 0xF0 || status == 0xF7) {
            uint32 size;
            if (!reader.VariableNumber(&size))
                break;
            if (status == 0xF7 && !continuation) {
                // An escape packet outside a message: read and dropped.
                if (!reader.Data(&data, size))
                    break;
                continue;
            }
            if (!reader.Data(&message, size, status == 0xF7))
                break;
            continuation = true;
            if (!message.empty() && message.back() == 0xF7) {
                sink.SystemExclusive(ticks, message.data(), uint32(message.size() - 1));
                message.clear();
                continuation = false;
            }
            continue;
        }
        // Other status bytes carry nothing in a file: skipped.
    }
    // What a broken event left of the chunk is not read as events.
    reader.SkipChunk();
}

}   // namespace

status_t read_standard_midi_file(const SmfSource& source, SmfSink& sink, int16* division, int32* tracks)
{
    Reader reader(source);
    *tracks = 0;
    char tag[4];
    uint32 length = 0;
    uint32 format = 0;
    uint32 trackCount = 0;
    uint32 value = 0;
    if (!reader.Tag(tag) || memcmp(tag, "MThd", 4) != 0 || !reader.Number(&length, 4, false))
        return kBadMidiData;
    reader.StartChunk(length);
    if (!reader.Number(&format, 2, true) || !reader.Number(&trackCount, 2, true) || !reader.Number(&value, 2, true))
        return kBadMidiData;
    // A division of 0, or SMPTE time without ticks per frame, has no length
    // of a tick.
    if (value == 0 || ((value & 0x8000) && (value & 0xFF) == 0))
        return kBadMidiData;
    *division = int16(value);
    reader.SkipChunk();

    while (reader.Tag(tag) && memcmp(tag, "MTrk", 4) == 0) {
        if (!reader.Number(&length, 4, false))
            break;
        reader.StartChunk(length);
        (*tracks)++;
        read_track(reader, sink);
    }
    return Y_OK;
}
