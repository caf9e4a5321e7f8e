#include "tools/converter/SessionSettingConverter.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "Utility/FileHelpers.h"
#include "Utility/PathHelpers.h"
#include "Utility/StringHelpers.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/SafeRewrite.h"
#include "sessionobjects/settingdata/HotkeyNames.h"
#include "sessionobjects/settingdata/RecordDefaults.h"
#include "sessionobjects/settingdata/SessionFileFormat.h"
#include "sessionobjects/settingdata/SessionList.h"
#include "tools/converter/OldSessionFormat.h"

namespace Tessaro {
namespace {

constexpr const char* kIndexFileName = "taskname";
constexpr const char* kDefaultListName = "sessions.lst";
constexpr const char* kDefaultDestinationName = "sessions/";
constexpr const char* kOldExtension = ".cfg";
constexpr const char* kListLineEnd = "\r\n";
// Keys are made from the clock: consecutive sessions wait this long so that
// their keys differ.
constexpr std::uint32_t kKeyPauseMilliseconds = 47;

// folder, a separator unless it ends in one, and name.
std::string InFolder(const std::string& folder, const std::string& name) {
    if (!folder.empty() && kelvara::platform::IsPathSeparator(folder.back())) return folder + name;
    return folder + "/" + name;
}

bool IsOldSessionFile(const std::string& path) {
    std::string extension;
    return GetPathExtension(path, extension) && EqualsIgnoreCase(extension, kOldExtension);
}

std::string HexKeyWord(std::uint16_t key) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(key));
    return text;
}

}  // namespace

CSessionSettingConverter::CSessionSettingConverter(std::string listPath, std::string destinationFolder,
                                                   std::ostream& out)
    : listPath_(std::move(listPath)), destinationFolder_(std::move(destinationFolder)), out_(out) {
    // The converter writes the older, 79-entry form of "Global Parameters":
    // the old record ends after "Display Fonts Chinese".
    session_.SetParameterEntryCount(CSettingConstants::kOldFormLastIndex + 1);
    // Key names tell which old bindings the text format can hold.
    BuildHotkeyMap();
}

CSessionSettingConverter::~CSessionSettingConverter() = default;

void CSessionSettingConverter::Say(const std::string& text) { out_ << text << std::endl; }

bool CSessionSettingConverter::Run(const std::string& sourceFolder) {
    if (sourceFolder.empty()) return false;
    if (listPath_.empty()) listPath_ = InFolder(sourceFolder, kDefaultListName);
    if (destinationFolder_.empty()) destinationFolder_ = InFolder(sourceFolder, kDefaultDestinationName);
    std::vector<std::string> paths;
    if (!ReadTaskIndex(sourceFolder, paths)) return false;
    Say("\nTotal session count is " + std::to_string(paths.size()) + "\n");
    return paths.empty() || ConvertAll(paths);
}

bool CSessionSettingConverter::ReadTaskIndex(const std::string& sourceFolder, std::vector<std::string>& paths) {
    Say("Getting the session paths...\n");
    const std::string indexPath = InFolder(sourceFolder, kIndexFileName);
    if (!PathExists(indexPath.c_str())) return true;
    std::string index;
    if (!kelvara::platform::ReadWholeFile(indexPath, index)) return false;
    for (const TaskIndexRecord& record : ParseTaskIndex(index)) {
        std::string path = InFolder(sourceFolder, std::to_string(record.number) + kOldExtension);
        Say("Current task name is : " + record.name + "\nSetting file path is : \n\t" + path);
        paths.push_back(std::move(path));
    }
    return true;
}

bool CSessionSettingConverter::ConvertAll(const std::vector<std::string>& paths) {
    std::size_t converted = 0;
    for (const std::string& path : paths) {
        if (ConvertOne(path)) ++converted;
    }
    Say("\nTotal converted session count is: " + std::to_string(converted) + "\n");
    return converted > 0;
}

bool CSessionSettingConverter::ConvertOne(const std::string& oldPath) {
    Say("\nConverting: \n\t" + oldPath);
    // Nothing of the task before (host, user, password, keys) may reach
    // this one, whatever its file lacks.
    ResetSession();
    if (!LoadSessionFile(oldPath, session_)) {
        Say("Failed to read the setting file.");
        return false;
    }
    ReportCutTexts();
    kelvara::platform::Clock().SleepMilliseconds(kKeyPauseMilliseconds);
    // A key of the clock that no "<key>.conf" of the folder has yet, so no
    // earlier session file is ever replaced.
    SessionNode* node = NewSessionNode(nullptr, nullptr, destinationFolder_.c_str());
    if (node == nullptr) {
        Say("The new generated path is invalid.\n");
        return false;
    }
    const std::string key = node->key;
    const std::string newPath = node->path;
    FreeSessionList(&node);
    Say("New uuid is : " + key);
    if (!MakeDestinationFolder()) return false;
    Say("The new setting path is :\n" + newPath);
    if (!SaveSessionFile(newPath, session_)) {
        Say("Failed to write the text formatted setting file.");
        return false;
    }
    if (!AppendToSessionList(key, newPath)) {
        Say("Failed to save the session list.");
        // A session file that no list line names would only be found by
        // the next run as a taken key: take it back.
        DeleteFileIfExists(newPath.c_str());
        return false;
    }
    Say("Session \"" + session_.TaskName() + "\" has been converted successfully.");
    return true;
}

bool CSessionSettingConverter::MakeDestinationFolder() {
    if (CreateDirectoryTree(destinationFolder_.c_str()) != nullptr) return true;
    Say("The destination folder path is invalid.\n");
    Say("Can not access the destination path:\n" + destinationFolder_);
    return false;
}

void CSessionSettingConverter::ResetSession() {
    session_.TaskName().clear();
    SetSessionRecordDefaults(&session_.Params());
    session_.KeyBindings() = KeyBindingTable{};
}

bool CSessionSettingConverter::LoadSessionFile(const std::string& path, CSessionSetting& session) {
    if (IsOldSessionFile(path)) return LoadCfgFile(path, session);
    session.SetPath(path);
    return session.Load(SectionMask::All);
}

bool CSessionSettingConverter::SaveSessionFile(const std::string& path, CSessionSetting& session) {
    if (IsOldSessionFile(path)) return SaveCfgFile(path, session);
    session.SetPath(path);
    return session.Save(SectionMask::All);
}

bool CSessionSettingConverter::LoadCfgFile(const std::string& path, CSessionSetting& session) {
    cfgPath_ = path;
    if (!PathExists(path.c_str())) return false;
    char taskName[kCfgTaskNameMax + 1] = {};
    const std::size_t nameLength = ReadCfgBlock(kCfgTaskName, taskName, kCfgTaskNameMax);
    if (nameLength == 0) return false;
    // A record block shorter than the old record fills only its length.
    if (ReadCfgBlock(kCfgRecord, &session.Params(), kOldSessionRecordSize) == 0) return false;
    session.TaskName() = std::string(taskName, strnlen(taskName, nameLength));
    // The bindings are optional: a missing or failing block leaves none.
    KeyBindingTable keys{};
    if (ReadCfgBlock(kCfgKeyBindings, &keys, sizeof keys) != 0) {
        DropUnwritableKeys(keys);
        session.KeyBindings() = keys;
    }
    return true;
}

// A key whose sequence claims more than its 41 bytes, or whose key word has
// no name in the function-key section, cannot be written: it is left out
// with a warning rather than failing the whole session.
void CSessionSettingConverter::DropUnwritableKeys(KeyBindingTable& table) {
    for (FuncKeyRecord& record : table.records) {
        if (record.key == 0) continue;
        const char* reason = nullptr;
        if (record.length > FuncKeyRecord::kMaxSequence) {
            reason = " is longer than 41 bytes; the key is left out.";
        } else if (HotkeyCodeToName(record.key).empty()) {
            reason = " has no key name; the key is left out.";
        }
        if (reason == nullptr) continue;
        Say("Warning: the function key " + HexKeyWord(record.key) + reason);
        record = FuncKeyRecord{};
    }
}

// The old record's text fields may fill their whole buffer, where the text
// format keeps one byte less: such a value is written cut, and a cut Host
// Name points the session at another host. The conversion goes on; the
// operator reads which field of which task to mend.
void CSessionSettingConverter::ReportCutTexts() {
    for (const CutTextField& cut : FindCutTextFields(session_.Params(), CSettingConstants::kOldFormLastIndex + 1)) {
        Say("Warning: the task \"" + session_.TaskName() + "\": the value of \"" + cut.name + "\" has " +
            std::to_string(cut.length) + " bytes and only " + std::to_string(cut.kept) +
            " fit its field; it is converted cut.");
    }
}

bool CSessionSettingConverter::SaveCfgFile(const std::string& path, CSessionSetting& session) {
    cfgPath_ = path;
    const std::string& name = session.TaskName();
    return WriteCfgBlock(kCfgTaskName, name.data(), name.size()) != 0 &&
           WriteCfgBlock(kCfgRecord, &session.Params(), kOldSessionRecordSize) != 0 &&
           WriteCfgBlock(kCfgKeyBindings, &session.KeyBindings(), sizeof(KeyBindingTable)) != 0;
}

std::size_t CSessionSettingConverter::ReadCfgBlock(std::uint8_t id, void* buffer, std::size_t size) {
    std::string file;
    if (cfgPath_.empty() || !kelvara::platform::ReadWholeFile(cfgPath_, file)) return 0;
    return Tessaro::ReadCfgBlock(file, id, buffer, size);
}

std::size_t CSessionSettingConverter::WriteCfgBlock(std::uint8_t id, const void* data, std::size_t length) {
    if (cfgPath_.empty() || data == nullptr || length == 0 || length > 0xFFFF) return 0;
    std::string file;
    if (PathExists(cfgPath_.c_str()) && !kelvara::platform::ReadWholeFile(cfgPath_, file)) return 0;
    const std::string updated = ReplaceCfgBlock(file, id, std::string_view(static_cast<const char*>(data), length));
    return kelvara::platform::RewriteFile(cfgPath_, updated) ? length : 0;
}

bool CSessionSettingConverter::AppendToSessionList(const std::string& key, const std::string& path) {
    std::string list;
    if (PathExists(listPath_.c_str()) && !kelvara::platform::ReadWholeFile(listPath_, list)) return false;
    // A last line without its end would run into the new one.
    if (!list.empty() && list.back() != '\n') list += kListLineEnd;
    list += key + " | " + path + kListLineEnd;
    return kelvara::platform::RewriteFile(listPath_, list);
}

int RunConverterCommand(int argc, const char* const argv[], std::ostream& out) {
    constexpr int kArgumentCount = 3;
    if (argc - 1 < kArgumentCount) {
        out << "There are not enough arguments for this command." << std::endl;
        return -1;
    }
    if (argc - 1 > kArgumentCount) {
        out << "There are too many arguments for this command." << std::endl;
        return -2;
    }
    CSessionSettingConverter converter(argv[2], argv[3], out);
    if (!converter.Run(argv[1])) {
        out << "Error happened during the operations of the command." << std::endl;
        return -3;
    }
    return 0;
}

}  // namespace Tessaro
