// Names the manager offers: the default name of a new connection and the
// name of a copy. Both look at the names the connections have now.
#pragma once

#include <string>
#include <vector>

namespace kelvara::manager {

// "仿真窗口" followed by one more than the largest number n of the names
// "仿真窗口n" (blanks around a name ignored; n all digits, within 32 bits);
// "仿真窗口1" when there is none.
std::string MakeDefaultConnectionName(const std::vector<std::string>& names);

// "复件 " + name, else "复件 (2) " + name, else the next free counter, taking
// a name as free only when no connection has it in any letter case. A name
// that already carries a counter ("复件 (3) abc") gets the next one.
std::string MakeCopyName(const std::string& name, const std::vector<std::string>& names);

// The task names the connection dialog and the list accept: 19 GBK bytes.
bool IsNameTooLong(const std::string& name);

}  // namespace kelvara::manager
