// The texts that tell the user why a file could not be read or saved, from
// what the platform's read and rewrite helpers report.
#pragma once

#include <string>

#include "platform/SafeRewrite.h"

namespace Tessaro {

// Why: "磁盘空间不足", "不是普通文件", ... or the system's own text.
std::string FileFailureCause(const kelvara::platform::FileError& error);

// A failed save of a settings file: "无法打开配置文件: " and the path in
// double quotes when its temporary file could not be made; otherwise the
// step that failed ("无法写入配置文件", "无法替换配置文件"), the path and the
// cause on a line of its own.
std::string SaveFailureText(const kelvara::platform::FileError& error, const std::string& path);

// A settings file that is there but was not read: "无法打开配置文件: " and
// the path when it could not be opened or read; "配置文件: " + path +
// " 不是普通文件" (or " 过大") when it was refused unread.
std::string ReadFailureText(const kelvara::platform::FileError& error, const std::string& path);

// A session list that is there but was not read: "无法读取连接列表: ", the
// path in double quotes and the cause on a line of its own.
std::string ListReadFailureText(const kelvara::platform::FileError& error, const std::string& path);

}  // namespace Tessaro
