#pragma once
// How instantiate_object reaches the classes of another program: an archive
// that names its exporter in "add_on" (the program's signature) has that
// program's library loaded. The storage kit, which can read the signatures
// of files, sets the loader when libyeb is loaded.

#include "ground/Status.h"
#include "ground/Types.h"

namespace yeb::support {

// Loads the library that exports the classes of the program with this
// signature (found only in the system's and the user's add-on and
// application folders) and returns its image, or a negative status.
using SignatureLoader = image_id (*)(const char* signature);
void set_signature_loader(SignatureLoader loader);

}   // namespace yeb::support
