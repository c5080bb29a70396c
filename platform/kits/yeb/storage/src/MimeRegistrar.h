#pragma once
// The MIME database's side of the registrar's MIME table: changes of an
// application's supported types and of a type's extensions are told to the
// registrar (requests 189 and 190), which keeps the maps the look-ups use.

class YMessage;

namespace storage::mime_registrar {

void supported_types_changed(const char* signature, const YMessage* types);
void extensions_changed(const char* type, const YMessage* oldExtensions, const YMessage* newExtensions);

}   // namespace storage::mime_registrar
