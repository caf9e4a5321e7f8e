// Pimla: appends the installed input methods to the IME list file beside
// it and starts the program named by its first argument on that file (see
// ImeLister.h). Usage: Pimla <program to start>.
#include <iostream>

#include "platform/InputMethods.h"
#include "platform/Paths.h"
#include "platform/ime/IbusInputMethods.h"
#include "tools/imelister/ImeLister.h"

int main(int argc, char* argv[]) {
    kelvara::platform::IbusInputMethods ibus;
    kelvara::platform::SetInputMethods(&ibus);
    return Tessaro::RunImeLister(argc, argv, kelvara::platform::ProgramFile(), kelvara::platform::InputMethods(),
                                 std::cerr);
}
