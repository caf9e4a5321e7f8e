// IconGen: writes the suite's icon as a PNG file, for the desktop's
// shortcuts, which name it beside the programs.
//
//   IconGen <file.png>
#include <cstdio>

#include <QString>

#include "platform/qt/SuiteIcon.h"

namespace {

constexpr int kIconSize = 256;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: IconGen <file.png>\n");
        return 2;
    }
    if (!kelvara::platform::DrawSuiteIcon(kIconSize).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "IconGen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
