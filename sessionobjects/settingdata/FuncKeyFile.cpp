/*
 * Keeps one function-key file in memory as a head of comment blocks plus a list of named groups,
 * and writes it back whole. Load reads the file once through ReadFile. On any failure it empties
 * the groups and sets loadFailed_, which SaveTo checks so that a partly read file is never
 * written. Group edits (StoreTableAsGroup, MergeFrom, RemoveGroup) change groups_ in place through
 * FindGroup and PutGroup. The saving calls all end in SaveTo, which builds the whole text and
 * hands it to RewriteFile, and failures reach the operator as message boxes under one fixed
 * caption.
 */
#include "sessionobjects/settingdata/FuncKeyFile.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "Utility/FileFailureText.h"
#include "Utility/FileHelpers.h"
#include "Utility/MessageHelpers.h"
#include "platform/SafeRewrite.h"
#include "sessionobjects/settingdata/GlobalConfig.h"

namespace {

// The largest function-key file read: each group is a few kilobytes.
constexpr std::size_t kFuncKeyFileReadLimit = std::size_t{8} << 20;

}  // namespace

namespace Tessaro {
namespace {

constexpr const char* kCaption = "功能键定义";

void ShowText(const std::string& text) { ShowInfoMessageText(text, kCaption); }

std::vector<CFuncKeys>::iterator FindGroup(std::vector<CFuncKeys>& groups, const std::string& name) {
    return std::find_if(groups.begin(), groups.end(), [&](const CFuncKeys& group) { return group.Name() == name; });
}

void PutGroup(std::vector<CFuncKeys>& groups, const CFuncKeys& group) {
    auto existing = FindGroup(groups, group.Name());
    if (existing != groups.end()) {
        *existing = group;
    } else {
        groups.push_back(group);
    }
}

}  // namespace

bool WriteOnlyExistent::operator()(const CFuncKeys& group) const {
    if (names_ == nullptr) return false;
    return std::find(names_->begin(), names_->end(), group.Name()) != names_->end();
}

CFuncKeySettings::CFuncKeySettings(const std::string& fileName) : path_(fileName) {
    if (!fileName.empty() && fileName == GetFuncKeyFilePath()) besideProgram_ = GetFuncKeyFileBesideProgram();
}

std::string CFuncKeySettings::SourcePath() const {
    if (besideProgram_.empty() || PathExists(path_.c_str()) || !PathExists(besideProgram_.c_str())) return path_;
    return besideProgram_;
}

CFuncKeySettings::~CFuncKeySettings() = default;

bool CFuncKeySettings::Load() {
    if (path_.empty()) return false;
    // Groups already in memory count as loaded; a file that has no groups is read again on every
    // call.
    if (!groups_.empty()) return true;
    try {
        ReadFile();
        loadFailed_ = false;
        return true;
    } catch (const std::runtime_error& error) {
        ShowText(std::string("读取失败:\n") + error.what());
    } catch (const std::invalid_argument& error) {
        ShowText(std::string("读取失败:\n") + error.what());
    } catch (...) {
        ShowText("读取功能键定义时产生未知错误");
    }
    // Half a file in memory must never be written back over the whole one.
    groups_.clear();
    head_.clear();
    loadFailed_ = true;
    return false;
}

void CFuncKeySettings::ReadFile() {
    head_.clear();
    const std::string source = SourcePath();
    // A missing file yields one empty head, so the first save writes a single empty line before
    // the groups.
    if (!PathExists(source.c_str())) {
        head_.emplace_back();
        return;
    }
    std::string contents;
    kelvara::platform::FileError failure;
    if (!kelvara::platform::ReadWholeFile(source, contents, kFuncKeyFileReadLimit, &failure)) {
        throw std::runtime_error(ReadFailureText(failure, source));
    }
    std::istringstream in(contents);
    CHeadComments head;
    // The head read stops at the first '[' or line comment, leaving that line for the first group.
    if (!head.ReadGroup(in)) throw std::runtime_error("配置文件的文件头注释无效");
    head_.push_back(head);
    // A group that reads no name ends the loop; errors inside a group throw through to Load.
    while (in.good()) {
        CFuncKeys group;
        if (!group.ReadGroup(in)) break;
        groups_.push_back(group);
    }
}

bool CFuncKeySettings::GetGroupNames(std::vector<std::string>& names) {
    if (groups_.empty() && !Load()) return false;
    names.clear();
    for (const CFuncKeys& group : groups_) names.push_back(group.Name());
    return true;
}

bool CFuncKeySettings::SaveTo(const std::string& fileName, const CheckFunctor* filter) {
    if (fileName.empty() || loadFailed_) return false;
    try {
        std::ostringstream out;
        bool written = true;
        for (const CHeadComments& head : head_) {
            // Once a write fails, the later heads and groups are skipped and nothing is saved.
            if (written) written = head.WriteGroup(out);
        }
        for (const CFuncKeys& group : groups_) {
            // The filter only picks groups; the head is always written.
            if (written && (filter == nullptr || (*filter)(group))) written = group.WriteGroup(out);
        }
        if (!written) return false;
        kelvara::platform::FileError failure;
        if (!kelvara::platform::RewriteFile(fileName, out.str(), &failure)) {
            ShowText(failure.step == kelvara::platform::FileStep::kOpen
                         ? "无法打开文件\"" + fileName + "\", 请检查输出路径的有效性及权限"
                         : std::string("保存失败:\n") + SaveFailureText(failure, fileName));
            return false;
        }
        return true;
    } catch (const std::runtime_error& error) {
        ShowText(std::string("保存失败:\n") + error.what());
    } catch (...) {
        ShowText("保存自定义功能键时产生未知错误");
    }
    return false;
}

bool CFuncKeySettings::SaveSelected(const std::string& fileName, const std::vector<std::string>& names) {
    if (fileName.empty()) return false;
    if (names.empty()) return true;
    WriteOnlyExistent filter(&names);
    return SaveTo(fileName, &filter);
}

bool CFuncKeySettings::StoreTableAsGroup(const std::string& name) {
    if (bindingTable_ == nullptr) return false;
    // Checking first lets the message name the key word without a name, or the name used twice,
    // instead of a bare failure.
    const std::string unwritable = FindUnwritableBinding(*bindingTable_);
    if (!unwritable.empty()) {
        ShowText("保存失败:\n" + unwritable);
        return false;
    }
    CFuncKeys group;
    if (!group.ReadBindingTable(bindingTable_)) return false;
    // The name is written on a line of its own: no control bytes in it.
    std::string cleanName = WithoutControlBytes(name);
    group.SetName(cleanName);
    // A replaced group loses its old comments: the new one carries only this line.
    group.Comments().push_back("# " + cleanName);
    PutGroup(groups_, group);
    return true;
}

bool CFuncKeySettings::SaveTableAsGroup(const std::string& fileName, const std::string& groupName) {
    if (fileName.empty() || path_.empty() || groupName.empty() || bindingTable_ == nullptr) return false;
    // Loading first keeps the file's other groups and its head in what SaveTo writes.
    if (!Load()) return false;
    if (!StoreTableAsGroup(groupName)) return false;
    return SaveTo(fileName);
}

bool CFuncKeySettings::SaveGroups(const std::string& groupName) {
    if (path_.empty() || groupName.empty()) return false;
    // The safe rewrite leaves the old file whole until the new one stands.
    return SaveTableAsGroup(path_, groupName);
}

bool CFuncKeySettings::MergeFrom(const CFuncKeySettings& other) {
    for (const CFuncKeys& group : other.groups_) PutGroup(groups_, group);
    return true;
}

bool CFuncKeySettings::ImportFrom(const std::string& fileName) {
    if (fileName.empty() || !Load()) return false;
    // Only the own file may be absent (it is created by the first save).
    if (!PathExists(fileName.c_str())) {
        ShowText("读取失败:\n无法打开配置文件: \"" + fileName + "\"");
        return false;
    }
    // A second settings object reads the other file, so a failure there leaves this one's groups
    // untouched.
    CFuncKeySettings source(fileName);
    if (!source.Load()) return false;
    // An import with no groups writes nothing.
    if (source.groups_.empty()) return true;
    MergeFrom(source);
    return SaveTo(path_);
}

bool CFuncKeySettings::RemoveGroup(const std::string& name) {
    if (name.empty()) return false;
    auto found = FindGroup(groups_, name);
    // An unknown name changes nothing and writes nothing.
    if (found == groups_.end()) return true;
    groups_.erase(found);
    return SaveTo(path_);
}

std::string GetFuncKeyFilePath() {
    const char* path = GetConfiguredPath(FKEY_FILE);
    // No configured path gives an empty string, for which Load and the saves return false.
    return path != nullptr ? path : std::string();
}

}  // namespace Tessaro
