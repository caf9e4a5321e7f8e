// Dovix: converts the sessions of an older installation (see
// SessionSettingConverter.h). Usage: Dovix <source folder> <session list>
// <destination folder>; an empty list or destination takes its default.
#include <iostream>

#include "tools/converter/SessionSettingConverter.h"

int main(int argc, char* argv[]) { return Tessaro::RunConverterCommand(argc, argv, std::cout); }
