// Fuzzes the tokenizer: any bytes, in any encoding, fed in chunks.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "builder/DocumentBuilder.h"
#include "parser/Parser.h"
#include "parser/Tag.h"
#include "resource/UResource.h"

namespace {

// Touches everything it is given, so the sanitizers see every byte.
class TouchingBuilder : public DocumentBuilder {
public:
    void AddTag(int32_t tag, Tag* attributes) override
    {
        fSum += uint32_t(tag);
        for (Tag* a = attributes; a; a = a->NextTag())
            fSum += a->IsNumeric() ? uint32_t(a->Number()) : uint32_t(a->String()[0]);
    }
    void AddText(const char* text, int32_t count) override
    {
        for (int32_t i = 0; i < count; i++)
            fSum += uint8_t(text[i]);
    }
    uint32_t fSum = 0;
};

const int32_t kEncodings[] = {0, 10, 11, 12, 256, 257};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    int32_t encoding = kEncodings[data[0] % 6];
    int32_t chunk = 1 + (data[0] >> 3) * 97;
    data++;
    size--;
    std::unique_ptr<UResource> resource(NewUResourceFromData(data, int32_t(size), "http://h/f.html", "text/html"));
    Parser parser;
    parser.SetEncoding(encoding);
    parser.SetBuilder(new TouchingBuilder);
    parser.SetChunkSize(chunk);
    parser.SetResource(resource.get());
    if (size == 0)
        return 0;
    for (size_t turns = 0; turns < size + 2; turns++) {
        parser.Consume();
        if (parser.IsComplete())
            break;
    }
    return 0;
}
