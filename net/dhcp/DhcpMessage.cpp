#include "DhcpMessage.h"

#include <cstring>

namespace dhcp {

namespace {

const uint8 kCookie[4] = {99, 130, 83, 99};

// Finds an option in one area: its value and length, or null.
const uint8* find_in(const uint8* area, size_t size, uint8 code, uint8* length)
{
    size_t i = 0;
    while (i < size) {
        uint8 c = area[i];
        if (c == 255)
            return nullptr;
        if (c == 0) {
            i++;
            continue;
        }
        if (i + 1 >= size)
            return nullptr;
        uint8 n = area[i + 1];
        if (i + 2 + n > size)
            return nullptr;
        if (c == code) {
            *length = n;
            return area + i + 2;
        }
        i += 2 + n;
    }
    return nullptr;
}

struct Areas {
    const uint8* bytes;
    size_t size;
    int overload = 0;

    const uint8* Find(uint8 code, uint8* length) const
    {
        const uint8* options = bytes + kOptionsOffset + 4;
        size_t optionSize = size - kOptionsOffset - 4;
        if (const uint8* v = find_in(options, optionSize, code, length))
            return v;
        if (overload & 1)
            if (const uint8* v = find_in(bytes + 108, 128, code, length))
                return v;
        if (overload & 2)
            if (const uint8* v = find_in(bytes + 44, 64, code, length))
                return v;
        return nullptr;
    }
};

uint32 read32(const uint8* p)
{
    uint32 v;
    memcpy(&v, p, 4);
    return v;
}

uint32 big32(const uint8* p) { return ((uint32)p[0] << 24) | ((uint32)p[1] << 16) | ((uint32)p[2] << 8) | p[3]; }

bool clean_text(const uint8* p, uint8 n, std::string* out)
{
    out->clear();
    for (uint8 i = 0; i < n; i++) {
        if (p[i] == 0 && i + 1 == n)
            break;   // a terminating zero some servers add
        if (p[i] < 0x20 || p[i] == 0x7F)
            return false;
        *out += (char)p[i];
    }
    return true;
}

}   // namespace

Message::Message()
{
    memset(fBytes, 0, sizeof fBytes);
    fOptionEnd = 4;
}

void Message::Begin(MessageType type, uint32 xid, const uint8* hardware, uint8 hardwareLength, bool broadcast,
    uint32 ciaddr)
{
    memset(fBytes, 0, sizeof fBytes);
    fBytes[0] = 1;
    fBytes[1] = 1;
    fBytes[2] = hardwareLength > 16 ? 16 : hardwareLength;
    memcpy(fBytes + 4, &xid, 4);
    if (broadcast)
        fBytes[10] = 0x80;
    memcpy(fBytes + 12, &ciaddr, 4);
    memcpy(fBytes + 28, hardware, fBytes[2]);
    memcpy(fBytes + kOptionsOffset, kCookie, 4);
    fOptionEnd = 4;
    uint8 t = type;
    AddOption(53, &t, 1);
}

status_t Message::AddOption(uint8 code, const void* value, uint8 length)
{
    size_t need = 2 + (size_t)length;
    if (fOptionEnd + need > kOptionsSize)
        return Y_NO_MEMORY;
    uint8* p = fBytes + kOptionsOffset + fOptionEnd;
    p[0] = code;
    p[1] = length;
    memcpy(p + 2, value, length);
    fOptionEnd += need;
    while (fOptionEnd % 4 != 0 && fOptionEnd < kOptionsSize)
        fBytes[kOptionsOffset + fOptionEnd++] = 0;
    return Y_OK;
}

status_t Message::AddAddress(uint8 code, uint32 address)
{
    return AddOption(code, &address, 4);
}

status_t Message::End()
{
    if (fOptionEnd + 1 > kOptionsSize)
        return Y_NO_MEMORY;
    fBytes[kOptionsOffset + fOptionEnd] = 255;
    fOptionEnd++;
    return Y_OK;
}

uint32 Message::Xid() const
{
    return read32(fBytes + 4);
}

bool parse_reply(const uint8* bytes, size_t size, uint32 xid, const uint8* hardware, uint8 hardwareLength,
    Reply* reply)
{
    *reply = Reply {};
    if (size < kOptionsOffset + 4 || bytes[0] != 2 || read32(bytes + 4) != xid)
        return false;
    if (hardwareLength > 16 || memcmp(bytes + 28, hardware, hardwareLength) != 0)
        return false;
    if (memcmp(bytes + kOptionsOffset, kCookie, 4) != 0)
        return false;
    Areas areas {bytes, size};
    uint8 n;
    if (const uint8* v = areas.Find(52, &n); v && n == 1)
        areas.overload = v[0];
    const uint8* v = areas.Find(53, &n);
    if (!v || n != 1)
        return false;
    reply->type = v[0];
    reply->yiaddr = read32(bytes + 16);
    if ((v = areas.Find(54, &n)) && n == 4) {
        reply->hasServer = true;
        reply->server = read32(v);
    }
    if ((v = areas.Find(51, &n)) && n == 4) {
        reply->hasLease = true;
        reply->lease = big32(v);
    }
    if ((v = areas.Find(58, &n)) && n == 4) {
        reply->hasT1 = true;
        reply->t1 = big32(v);
    }
    if ((v = areas.Find(59, &n)) && n == 4) {
        reply->hasT2 = true;
        reply->t2 = big32(v);
    }
    if ((v = areas.Find(1, &n)) && n == 4) {
        reply->hasMask = true;
        reply->mask = read32(v);
    }
    if ((v = areas.Find(3, &n)) && n >= 4) {
        reply->hasRouter = true;
        reply->router = read32(v);
    }
    if ((v = areas.Find(6, &n)))
        for (uint8 i = 0; i + 4 <= n; i += 4)
            reply->dns.push_back(read32(v + i));
    if ((v = areas.Find(15, &n)) && n > 0) {
        if (!clean_text(v, n, &reply->domain))
            return false;
        reply->hasDomain = true;
    }
    if ((v = areas.Find(12, &n)) && n > 0) {
        if (!clean_text(v, n, &reply->hostName))
            return false;
        reply->hostName = reply->hostName.substr(0, reply->hostName.find('.'));
        reply->hasHost = true;
    }
    if ((v = areas.Find(19, &n)) && n == 1)
        reply->forward = v[0] != 0;
    if ((reply->type == kOffer || reply->type == kAck) && !reply->hasServer)
        return false;
    if (reply->type == kAck && !reply->hasLease)
        return false;
    return true;
}

}   // namespace dhcp
