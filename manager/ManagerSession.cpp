/*
 * Reads and writes one connection's session file. Each call first points the current-session-file
 * functions at the node's path, then loads or saves one section: the task name or the parameter
 * record. The record being edited lives in the one ManagerState that State() returns. A record
 * that cannot be read is replaced by defaults rather than left as it was.
 */
#include "manager/ManagerSession.h"

#include "Utility/StringHelpers.h"
#include "manager/ManagerTexts.h"
#include "platform/Gbk.h"
#include "sessionobjects/settingdata/RecordDefaults.h"
#include "sessionobjects/settingdata/SessionList.h"
#include "sessionobjects/settingdata/SessionSetting.h"

namespace kelvara::manager {
namespace {

constexpr int kTaskNameSection = static_cast<int>(Tessaro::SectionIndex::TaskName);
constexpr int kParameterSection = static_cast<int>(Tessaro::SectionIndex::Parameters);
constexpr std::size_t kSheetCaptionMaxBytes = 259;
constexpr std::uint16_t kDefaultPort = 23;

}  // namespace

// Built on first use and kept for the life of the process.
ManagerState& State() {
    static ManagerState state;
    return state;
}

std::string LoadNodeTaskName(const SessionNode* node) {
    if (node == nullptr || !SetCurrentSessionFile(node->path)) return {};
    std::string name;
    if (!LoadCurrentSessionSettings(kTaskNameSection, &name)) return {};
    return Tessaro::Trim(name);
}

bool SaveNodeTaskName(const std::string& name, const SessionNode* node) {
    if (node == nullptr || !SetCurrentSessionFile(node->path)) return false;
    return SaveCurrentSessionSettings(kTaskNameSection, &name);
}

namespace {

// Any result other than Read resets the record to the defaults and returns the result unchanged,
// so callers can tell a failed read from the other outcomes.
Tessaro::SectionReadResult LoadEditedRecord(const SessionNode* node) {
    SessionParams& record = State().EditedSessionParams;
    Tessaro::SectionReadResult result = Tessaro::SectionReadResult::Failed;
    if (node != nullptr && SetCurrentSessionFile(node->path)) {
        result = LoadCurrentSessionSection(kParameterSection, &record);
    }
    if (result == Tessaro::SectionReadResult::Read) return result;
    record = SessionParams{};
    record.HostPort = kDefaultPort;
    // Profile 0 keeps its keys in the table only: nothing is saved.
    ApplyProfileDefaults(&record, 0, SaveKeyBindingsFn());
    return result;
}

}  // namespace

bool LoadEditedSessionParams(const SessionNode* node) {
    return LoadEditedRecord(node) == Tessaro::SectionReadResult::Read;
}

bool LoadNodeForSaving(const SessionNode* node, std::string& taskName) {
    taskName.clear();
    if (node == nullptr || !SetCurrentSessionFile(node->path)) return false;
    std::string name;
    // Only Failed stops the command; any other outcome goes on, with whatever name came back and,
    // for the record, the defaults.
    if (LoadCurrentSessionSection(kTaskNameSection, &name) == Tessaro::SectionReadResult::Failed) return false;
    if (LoadEditedRecord(node) == Tessaro::SectionReadResult::Failed) return false;
    taskName = Tessaro::Trim(name);
    return true;
}

bool SaveEditedSessionParams(const SessionNode* node) {
    if (node == nullptr || !SetCurrentSessionFile(node->path)) return false;
    return SaveCurrentSessionSettings(kParameterSection, &State().EditedSessionParams);
}

std::string FormatSheetCaption(const std::string& taskName) {
    std::string caption = kSheetCaptionFormat;
    // The format's single "%s" is replaced by the task name, so "ab" gives "  您正在设置“ab”的参数";
    // GbkCutLength then sets how much of a long caption is kept.
    caption.replace(caption.find("%s"), 2, taskName);
    return caption.substr(0, platform::GbkCutLength(caption, kSheetCaptionMaxBytes));
}

}  // namespace kelvara::manager
