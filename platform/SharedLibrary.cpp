/*
 * Loads suite libraries with dlopen only by a path that holds a '/', building that path from the
 * program folder; a null handle means nothing was loaded.
 */
#include "platform/SharedLibrary.h"

#include <dlfcn.h>

#include "platform/Paths.h"

namespace kelvara::platform {

void* OpenLibraryAt(const std::string& path) {
    // Without a '/', dlopen would walk the search path.
    if (path.find('/') == std::string::npos) {
        return nullptr;
    }
    // RTLD_NOW resolves every symbol now, so a missing one fails this call rather than a later
    // one; RTLD_LOCAL keeps the library's symbols from later loads.
    return ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* OpenProgramLibrary(const std::string& fileName) {
    const std::string folder = ProgramDir();
    if (folder.empty() || fileName.empty() || fileName.find('/') != std::string::npos) {
        return nullptr;
    }
    return OpenLibraryAt(folder + "/" + fileName);
}

void* LibrarySymbol(void* library, const char* name) {
    return library != nullptr ? ::dlsym(library, name) : nullptr;
}

void CloseLibrary(void* library) {
    if (library != nullptr) {
        ::dlclose(library);
    }
}

}  // namespace kelvara::platform
