/*
 * Builds the texts shown to the user when a file fails, from a platform FileError that carries the
 * failed step and an errno code. FileFailureCause tests the two refusal steps first, then gives a
 * fixed text for the codes a user can act on. Failing both, it gives the code number and the
 * system's text when there is one. The save and list-read texts put that cause on a second line,
 * while the read text names only the step.
 */
#include "Utility/FileFailureText.h"

#include <cerrno>

#include "Utility/SystemErrorText.h"

namespace Tessaro {
namespace {

using kelvara::platform::FileError;
using kelvara::platform::FileStep;

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// The causes a user can act on, in the system's language.
const char* KnownCause(int code) {
    switch (code) {
        case ENOSPC: return "磁盘空间不足";
        case EDQUOT: return "超出磁盘配额";
        case EACCES:
        case EPERM: return "没有访问权限";
        case EROFS: return "文件系统为只读";
        case EIO: return "读写设备出错";
        case EFBIG: return "文件超过允许的大小";
        case EISDIR: return "目标是一个文件夹";
        case ENOENT: return "文件或文件夹不存在";
        case ENOTDIR: return "路径中有一项不是文件夹";
        case EBUSY: return "文件正被使用";
        case ENAMETOOLONG: return "文件名过长";
        case ELOOP: return "符号链接循环";
        default: return nullptr;
    }
}

}  // namespace

std::string FileFailureCause(const FileError& error) {
    if (error.step == FileStep::kNotRegularFile) return "不是普通文件";
    if (error.step == FileStep::kTooLarge) return "文件过大";
    // The step tests come first, so a refused file reports its refusal whatever code it carries.
    if (const char* known = KnownCause(error.code)) return known;
    std::string system;
    GetSystemErrorText(error.code, system);
    // Example: an unlisted code 1234 with empty system text yields the prefix and "1234" alone;
    // with text, ": " and the text follow.
    return "系统错误 " + std::to_string(error.code) + (system.empty() ? "" : ": " + system);
}

std::string SaveFailureText(const FileError& error, const std::string& path) {
    switch (error.step) {
        // An open failure gets no cause line, unlike the other steps.
        case FileStep::kOpen: return "无法打开配置文件: " + Quoted(path);
        case FileStep::kRename: return "无法替换配置文件: " + Quoted(path) + "\n" + FileFailureCause(error);
        default: return "无法写入配置文件: " + Quoted(path) + "\n" + FileFailureCause(error);
    }
}

std::string ReadFailureText(const FileError& error, const std::string& path) {
    switch (error.step) {
        case FileStep::kNotRegularFile: return "配置文件: " + Quoted(path) + " 不是普通文件";
        case FileStep::kTooLarge: return "配置文件: " + Quoted(path) + " 过大";
        default: return "无法打开配置文件: " + Quoted(path);
    }
}

std::string ListReadFailureText(const FileError& error, const std::string& path) {
    return "无法读取连接列表: " + Quoted(path) + "\n" + FileFailureCause(error);
}

}  // namespace Tessaro
