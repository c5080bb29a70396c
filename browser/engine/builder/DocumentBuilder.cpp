#include "builder/DocumentBuilder.h"

DocumentBuilder::~DocumentBuilder() = default;
void DocumentBuilder::AddTag(int32_t, Tag*) {}
void DocumentBuilder::AddText(const char*, int32_t) {}

void DocumentBuilder::SetEncoding(int32_t encoding)
{
    fEncoding = encoding;
}

void DocumentBuilder::ChangeStyle(uint32_t, uint32_t, bool) {}
