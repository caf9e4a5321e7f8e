// The manager's own texts (GBK once compiled) and the captions of its boxes.
#pragma once

#include <string>

namespace kelvara::manager {

// Captions.
inline constexpr char kManagerCaption[] = "Kelvara管理器";
inline constexpr char kNewConnectionCaption[] = "创建连接";
inline constexpr char kModifyConnectionCaption[] = "修改连接";

// Main dialog.
inline constexpr char kSelectConnectionMessage[] = "请选择一个连接。";
inline constexpr char kSelectCopyMessage[] = "请选择要复制的连接。";
inline constexpr char kNameTooLongMessage[] = "连接的名字过长，操作失败。";
inline constexpr char kConfirmDeleteMessage[] = "确实要删除当前连接吗?";
inline constexpr char kConfirmExitMessage[] = "您是否确定要退出?";
inline constexpr char kCopyListHeader[] = "将要复制的连接为：";
inline constexpr char kCopyListQuestion[] = "是否继续?";
inline constexpr char kSheetCaptionFormat[] = "  您正在设置“%s”的参数";
// Failures the list and the files must not hide: nothing was changed.
inline constexpr char kListSaveFailedMessage[] = "无法保存连接列表，操作失败。";
inline constexpr char kCopyFailedMessage[] = "复制连接失败，没有做任何改动。";
inline constexpr char kSessionFileUnreadableMessage[] = "连接的配置文件无法读取，没有做任何改动。";

// Connection dialog.
inline constexpr char kIllegalCharacterMessage[] = "连接名称中包含非法字符\n";
inline constexpr char kNoValidCharacterMessage[] = "连接名称中未包含有效字符\n";
inline constexpr char kDuplicateNameMessage[] = "连接名称与已有连接重名\n";
inline constexpr char kEmptyLoginHintMessage[] = "用户名提示信息不能为空";
inline constexpr char kEmptyUserNameMessage[] = "用户名不能为空";
inline constexpr char kEmptyPasswordHintMessage[] = "密码提示信息不能为空";
inline constexpr char kEmptyHostMessage[] = "服务器地址不能为空";
inline constexpr char kUnsavableCharacterMessage[] = "输入中包含无法保存的字符。";

// Data-exchange limits, counted in GBK bytes.
inline std::string TooLongMessage(int maxBytes) {
    return "请输入不超过 " + std::to_string(maxBytes) + " 个字节（一个汉字占两个字节）。";
}
inline std::string PortRangeMessage(int low, int high) {
    return "请输入一个介于 " + std::to_string(low) + " 和 " + std::to_string(high) + " 之间的整数。";
}


}  // namespace kelvara::manager
