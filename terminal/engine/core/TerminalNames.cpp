#include "terminal/engine/core/TerminalNames.h"

#include <cstring>

namespace kelvara::engine {
namespace {

constexpr int kTerminalNameListCount = 2;

// Indexed by EmulationType; the null entry ends each list.
const char* const kTerminalNameLists[kTerminalNameListCount][kTerminalNameCount + 1] = {
    {"vt100", "vt220", "vt400", "ct100", "xenix", "vt400", "tvi925", "ansi", nullptr},
    {"vt100", "vt220", "vt400_7bits", "ct100", "xenix", "vt400_8bits", "tvi925", "ansi", nullptr},
};

// The session catalogue spells the two vt400 forms "vt4007" and "vt4008";
// a host that sets the type by those words means the same emulations.
struct NameAlias {
    const char* name;
    int type;
};
const NameAlias kParameterNameAliases[] = {
    {"vt4007", 2},
    {"vt4008", 5},
};

bool IsKnownList(int list) { return list >= 0 && list < kTerminalNameListCount; }

}  // namespace

const char* const* GetTerminalNameList(int list) {
    return IsKnownList(list) ? kTerminalNameLists[list] : nullptr;
}

int FindTerminalName(int list, const char* name) {
    if (!IsKnownList(list) || name == nullptr) return kTerminalNameCount;
    for (int type = 0; type < kTerminalNameCount; ++type) {
        if (std::strcmp(kTerminalNameLists[list][type], name) == 0) return type;
    }
    if (list == 1) {
        for (const NameAlias& alias : kParameterNameAliases) {
            if (std::strcmp(alias.name, name) == 0) return alias.type;
        }
    }
    return kTerminalNameCount;
}

const char* GetTerminalName(int type, int list) {
    if (!IsKnownList(list) || type < 0 || type > kTerminalNameCount) return nullptr;
    return kTerminalNameLists[list][type];
}

}  // namespace kelvara::engine
