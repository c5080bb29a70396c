/*
 * Turns objects into messages and back by class name. Archive stores the demangled dynamic type
 * under "class". instantiate_object reads that name and looks for a factory function in the
 * registry, then among the symbols already loaded in the process, and last in an image that the
 * loader finds for the archive's "add_on" signature. The registry, the loader pointer and the
 * image map share sRegistryLock. When instantiate_object fails it returns nullptr with the reason
 * in errno.
 */
#include "YArchivable.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <cxxabi.h>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <string>
#include <typeinfo>

#include "ArchiveLoader.h"
#include "YMessage.h"

#include <ground/Image.h>

namespace {

std::mutex sRegistryLock;
yeb::support::SignatureLoader sLoader = nullptr;   // guarded by sRegistryLock
// The images loaded for signatures, kept for the rest of the run.
std::map<std::string, image_id>& signature_images()
{
    static std::map<std::string, image_id> sImages;
    return sImages;
}

// A signature is an application MIME type: "application/" and a subtype of
// letters, digits and "+-._"; nothing that could name a path.
bool plausible_signature(const char* signature)
{
    const char* prefix = "application/";
    size_t length = std::strlen(signature);
    // The length must exceed the prefix's 12 characters, so a bare "application/" is refused. The
    // prefix matches in either case.
    if (length <= std::strlen(prefix) || length > 255 || strncasecmp(signature, prefix, std::strlen(prefix)) != 0)
        return false;
    for (const char* p = signature + std::strlen(prefix); *p != '\0'; p++) {
        if (!(std::isalnum(static_cast<unsigned char>(*p)) || std::strchr("+-._", *p) != nullptr))
            return false;
    }
    // Single dots are allowed, as in "application/x-vnd.a", but two in a row are not. A second
    // slash has already failed the character test.
    return std::strstr(signature, "..") == nullptr;
}

// A function-local static is built on first use, so a registration made by another file's static
// initializer finds the map ready. Callers hold sRegistryLock while they use the reference.
std::map<std::string, instantiation_func>& registry()
{
    static std::map<std::string, instantiation_func> sRegistry;
    return sRegistry;
}

// The mangled name of `Name::Instantiate(YMessage*)` for a class in the
// global namespace (or a namespace path written with "::").
std::string mangled_instantiate(const char* className)
{
    std::string nested;
    int parts = 0;
    const char* p = className;
    while (*p != '\0') {
        const char* end = std::strstr(p, "::");
        size_t length = end != nullptr ? (size_t)(end - p) : std::strlen(p);
        // An empty part, as in "::Foo", yields an empty string, which the callers take as "no
        // symbol".
        if (length == 0)
            return {};
        for (size_t i = 0; i < length; i++) {
            char c = p[i];
            if (!(std::isalnum((unsigned char)c) || c == '_'))
                return {};
        }
        // Itanium C++ mangling puts each name's length before it: "a::Foo" gives "1a3Foo" and in
        // the end "_ZN1a3Foo11InstantiateEP8YMessage".
        nested += std::to_string(length) + std::string(p, length);
        parts++;
        p += length;
        if (end != nullptr)
            p += 2;
    }
    if (parts == 0)
        return {};
    return "_ZN" + nested + "11InstantiateEP8YMessage";
}

}   // namespace

YArchivable::YArchivable() = default;

YArchivable::YArchivable(YMessage*)
{
}

YArchivable::~YArchivable() = default;

const char* YArchivable::ClassName() const
{
    // Demangled once per dynamic type; the strings live as long as the process.
    static std::mutex sLock;
    // Entries are never erased and map nodes do not move, so a returned pointer stays valid while
    // other types are added.
    static std::map<std::string, std::string> sNames;
    const char* mangled = typeid(*this).name();
    std::lock_guard lock(sLock);
    auto it = sNames.find(mangled);
    if (it != sNames.end())
        return it->second.c_str();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    // A name that cannot be demangled is used in its mangled form. The copy is made before the
    // buffer from __cxa_demangle is freed.
    std::string name = status == 0 && demangled != nullptr ? demangled : mangled;
    std::free(demangled);
    return sNames.emplace(mangled, name).first->second.c_str();
}

status_t YArchivable::Archive(YMessage* into, bool) const
{
    if (into == nullptr)
        return Y_BAD_VALUE;
    return into->AddString("class", ClassName());
}

YArchivable* YArchivable::Instantiate(YMessage*)
{
    return nullptr;
}

// A null func removes the entry; a second registration under the same name replaces the first.
void register_instantiation_func(const char* className, instantiation_func func)
{
    if (className == nullptr)
        return;
    std::lock_guard lock(sRegistryLock);
    if (func == nullptr)
        registry().erase(className);
    else
        registry()[className] = func;
}

// A registered function wins over an exported symbol of the same class. The lock covers only the
// map and is released before dlsym runs.
instantiation_func find_instantiation_func(const char* className)
{
    if (className == nullptr)
        return nullptr;
    {
        std::lock_guard lock(sRegistryLock);
        auto it = registry().find(className);
        if (it != registry().end())
            return it->second;
    }
    std::string symbol = mangled_instantiate(className);
    if (symbol.empty())
        return nullptr;
    return (instantiation_func)dlsym(RTLD_DEFAULT, symbol.c_str());
}

instantiation_func find_instantiation_func(YMessage* archive)
{
    const char* className;
    if (archive == nullptr || archive->FindString("class", &className) != Y_OK)
        return nullptr;
    return find_instantiation_func(className);
}

// Every "class" entry is tried, not just the first, so an archive that lists several classes
// passes for each of them. The loop ends at the first index FindString cannot serve.
bool validate_instantiation(YMessage* from, const char* className)
{
    if (from == nullptr || className == nullptr)
        return false;
    const char* name;
    for (int32 i = 0; from->FindString("class", i, &name) == Y_OK; i++) {
        if (std::strcmp(name, className) == 0)
            return true;
    }
    errno = Y_BAD_VALUE;
    return false;
}

YArchivable* instantiate_object(YMessage* from, image_id* id)
{
    // The id stays -1 unless the factory comes from an image found by signature.
    if (id != nullptr)
        *id = -1;
    if (from == nullptr) {
        errno = Y_BAD_VALUE;
        return nullptr;
    }
    const char* className;
    if (from->FindString("class", &className) != Y_OK) {
        errno = Y_BAD_VALUE;
        return nullptr;
    }
    // The most derived class names the object to build.
    instantiation_func func = find_instantiation_func(className);
    if (func != nullptr) {
        // Clearing errno first lets a factory report its own error; a null result that leaves it
        // at 0 becomes Y_ERROR.
        errno = 0;
        YArchivable* object = func(from);
        if (object == nullptr && errno == 0)
            errno = Y_ERROR;
        return object;
    }
    // Another program's class: load its library by signature, never from a
    // path named in the archive.
    const char* signature;
    if (from->FindString("add_on", &signature) == Y_OK) {
        if (!plausible_signature(signature)) {
            errno = Y_BAD_VALUE;
            return nullptr;
        }
        image_id image = -1;
        {
            std::lock_guard lock(sRegistryLock);
            std::string key(signature);
            // MIME types ignore case, so "application/X-Foo" and "application/x-foo" share one
            // entry. The loader still gets the spelling from the archive.
            for (char& c : key)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            auto it = signature_images().find(key);
            if (it != signature_images().end()) {
                image = it->second;
            } else if (sLoader != nullptr) {
                // Keeping the lock during the load stops two threads from loading the same
                // signature twice. The loader must not call back into the registry functions,
                // since std::mutex is not recursive.
                image = sLoader(signature);
                // Only successes are remembered, so a signature that failed is tried again on the
                // next call.
                if (image >= 0)
                    signature_images()[key] = image;
            }
        }
        if (image < 0) {
            errno = Y_NAME_NOT_FOUND;
            return nullptr;
        }
        std::string symbol = mangled_instantiate(className);
        void* location = nullptr;
        // The search is confined to this image. If the symbol is absent, control falls through to
        // Y_NAME_NOT_FOUND below.
        if (!symbol.empty() && get_image_symbol(image, symbol.c_str(), Y_SYMBOL_TYPE_TEXT, &location) == Y_OK) {
            if (id != nullptr)
                *id = image;
            errno = 0;
            YArchivable* object = reinterpret_cast<instantiation_func>(location)(from);
            if (object == nullptr && errno == 0)
                errno = Y_ERROR;
            return object;
        }
    }
    errno = Y_NAME_NOT_FOUND;
    return nullptr;
}

// Replaces the loader for later lookups; images already loaded stay in the map and are still used.
void yeb::support::set_signature_loader(SignatureLoader loader)
{
    std::lock_guard lock(sRegistryLock);
    sLoader = loader;
}
