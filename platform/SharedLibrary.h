// Libraries of the suite that the terminal binds at run time by file name.
// They are taken from the program folder only, by full path, so no search
// path (LD_LIBRARY_PATH, the working folder, the system folders) can put
// another file in their place.
#pragma once

#include <string>

namespace kelvara::platform {

// dlopen of ProgramDir()/fileName; null when the program folder is unknown
// or the library cannot be loaded.
void* OpenProgramLibrary(const std::string& fileName);
// dlopen of an exact path (it must hold a '/'); null otherwise.
void* OpenLibraryAt(const std::string& path);
void* LibrarySymbol(void* library, const char* name);
void CloseLibrary(void* library);

}  // namespace kelvara::platform
