// The function-key file: named groups of function-key definitions that an
// operator stores from a connection's bindings, loads into a connection,
// exports, imports and deletes.
//
// Format (GBK text, "\r\n" line ends, read lines trimmed):
//   the head: its C-style comment blocks, each followed by a line end (one
//   empty line when there are none);
//   each group: its comments ("#", "//" or C-style), "[" name "]{", one
//   line "<key>=value" per key, and "}".
//
// Every write replaces the file whole through the platform's safe-rewrite
// helper. A file that failed to load part-way is never written over: its
// groups are dropped and saving is refused until a load succeeds. A file
// that does not exist reads as empty and is created by the first save.
// The configured file, when it was moved to the data folder because the
// program folder cannot be written, reads the group file beside the
// program in its place until it exists; writes always go to the own file.
#pragma once

#include <string>
#include <vector>

#include "sessionobjects/settingdata/FuncKeyGroup.h"
#include "sessionobjects/settingdata/KeyBindingTable.h"

namespace Tessaro {

// Chooses the groups that are written.
class CheckFunctor {
public:
    virtual ~CheckFunctor() = default;
    virtual bool operator()(const CFuncKeys& group) const = 0;
};

// Accepts a group whose name equals one of the names (letter case counts).
class WriteOnlyExistent : public CheckFunctor {
public:
    explicit WriteOnlyExistent(const std::vector<std::string>* names) : names_(names) {}
    bool operator()(const CFuncKeys& group) const override;

private:
    const std::vector<std::string>* names_;
};

class CFuncKeySettings {
public:
    explicit CFuncKeySettings(const std::string& fileName);
    virtual ~CFuncKeySettings();

    void SetBindingTable(KeyBindingTable* table) { bindingTable_ = table; }

    // Reads the file into the groups and the head, once: with groups in
    // memory nothing is read. Errors are shown in a message box.
    bool Load();
    bool GetGroupNames(std::vector<std::string>& names);
    // Writes the head and the groups the filter accepts (all without one).
    bool SaveTo(const std::string& fileName, const CheckFunctor* filter = nullptr);
    // Export of the named groups; true and nothing written for no names.
    bool SaveSelected(const std::string& fileName, const std::vector<std::string>& names);
    // A group of that name made from the binding table, in place of a group
    // of the same name or appended.
    bool StoreTableAsGroup(const std::string& name);
    bool SaveTableAsGroup(const std::string& fileName, const std::string& groupName);
    // Stores the table as that group and replaces the own file.
    bool SaveGroups(const std::string& groupName);
    // Takes over the other file's groups (same name: replaced in place).
    bool MergeFrom(const CFuncKeySettings& other);
    // Loads another function-key file and merges it into this one.
    bool ImportFrom(const std::string& fileName);
    // Removes one group and rewrites the file; true when no group has the name.
    bool RemoveGroup(const std::string& name);

    const std::string& Path() const { return path_; }
    // The file the groups are read from: Path(), or while that does not
    // exist the group file beside the program it stands in for.
    std::string SourcePath() const;
    const std::vector<CFuncKeys>& Groups() const { return groups_; }
    const std::vector<CHeadComments>& Head() const { return head_; }

private:
    void ReadFile();

    KeyBindingTable* bindingTable_ = nullptr;
    std::string path_;
    std::string besideProgram_;  // read while path_ does not exist; empty: none
    std::vector<CFuncKeys> groups_;
    std::vector<CHeadComments> head_;
    bool loadFailed_ = false;
};

// The configured function-key file path.
std::string GetFuncKeyFilePath();

}  // namespace Tessaro
