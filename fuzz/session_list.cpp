// The session list reader and the rewrite that keeps the lines it skips,
// over arbitrary bytes. Checks memory safety (ASan/UBSan) and that a
// rewrite reads back as exactly the nodes written: no kept line turns into
// an entry and no entry is lost.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "sessionobjects/settingdata/GlobalConfig.h"
#include "sessionobjects/settingdata/SessionList.h"

namespace {

const std::string& Folder() {
    static const std::string folder = [] {
        static char name[] = "/tmp/kelvara-fuzz-list-XXXXXX";
        if (::mkdtemp(name) == nullptr) abort();
        std::atexit([] {
            ::unlink((std::string(name) + "/sessions.lst").c_str());
            ::unlink((std::string(name) + "/tglobal.conf").c_str());
            ::rmdir(name);
        });
        std::ofstream(std::string(name) + "/tglobal.conf") << "SESSION_FILE=" << name << "/sessions.lst\r\n";
        if (LoadGlobalConfigFrom(name) != 0) abort();
        return std::string(name);
    }();
    return folder;
}

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string list = Folder() + "/sessions.lst";
    {
        std::ofstream out(list, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    SessionNode* head = nullptr;
    const int read = ReadSessionList(&head);
    // One entry out, one in: the rewrite moves, drops and adds lines.
    if (head != nullptr) RemoveSessionNode(&head, head->key);
    NewSessionNode(&head, "qz0000fuzz", "/s/fuzz.conf");
    const int written = WriteSessionList(head);
    Check(written == read - (read > 0 ? 1 : 0) + 1);

    SessionNode* back = nullptr;
    Check(ReadSessionList(&back) == written);
    const SessionNode* a = head;
    const SessionNode* b = back;
    for (; a != nullptr && b != nullptr; a = a->next, b = b->next) {
        Check(std::strcmp(a->key, b->key) == 0 && std::strcmp(a->path, b->path) == 0);
    }
    Check(a == nullptr && b == nullptr);
    FreeSessionList(&head);
    FreeSessionList(&back);
    return 0;
}
