// A first manager in a process of its own: takes the single-instance lock
// as kelvmgr does, starts one terminal as "连接" does, and exits at once, so
// a test can see what the terminal holds once the manager is gone.
// Arguments: program folder, connection key.
#include <QCoreApplication>

#include "manager/SingleInstance.h"
#include "manager/TerminalLauncher.h"

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 3) return 64;
    kelvara::manager::SingleInstance instance;
    if (!instance.Claim()) return 2;
    if (!kelvara::manager::StartTerminal(argv[1], argv[2])) return 3;
    return 0;
}
