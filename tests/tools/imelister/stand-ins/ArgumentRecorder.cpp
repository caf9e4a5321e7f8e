// Stands in for the editor that the IME lister starts: writes each of its
// arguments, one a line, into the file named by KELVARA_ARGUMENT_RECORD.
#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
    const char* record = std::getenv("KELVARA_ARGUMENT_RECORD");
    if (record == nullptr) return 2;
    std::FILE* out = std::fopen(record, "wb");
    if (out == nullptr) return 3;
    for (int i = 0; i < argc; ++i) std::fprintf(out, "%s\n", argv[i]);
    return std::fclose(out) == 0 ? 0 : 4;
}
