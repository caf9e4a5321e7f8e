#include "Utility/SystemErrorText.h"

#include <cerrno>
#include <cstring>

namespace Tessaro {

bool GetSystemErrorText(int code, std::string& text) {
    char buffer[256];
    // GNU strerror_r: may return a static text instead of filling buffer.
    const char* message = ::strerror_r(code, buffer, sizeof buffer);
    text = message ? message : "";
    return code > 0 && text.rfind("Unknown error", 0) != 0;
}

bool GetLastErrorText(std::string& text) {
    const int code = errno;
    return GetSystemErrorText(code, text);
}

}  // namespace Tessaro
