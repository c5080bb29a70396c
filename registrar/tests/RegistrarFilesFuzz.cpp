// Outside bytes the registrar reads: the record file __reg_data and the
// first bytes of any file, which the sniffer and its text test look at.

#include "RegistrarRecord.h"
#include "Sniffer.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RegistrarRecord record = registrar::decode_record(data, (ssize_t)size, 1700000000);
    if (record.version != registrar::kRecordVersion)
        __builtin_trap();
    std::string type;
    size_t head = size < registrar::kSniffBytes ? size : registrar::kSniffBytes;
    // The name comes from the input too: its first bytes up to a zero.
    std::string path = "/x/";
    for (size_t i = 0; i < size && i < 24 && data[i] != 0; i++)
        path += (char)data[i];
    if (registrar::sniff(path.c_str(), data, head, nullptr, &type) == nullptr && type.empty())
        __builtin_trap();
    registrar::is_text(data, size);
    registrar::is_html(data, size);
    return 0;
}
