// The manager's process-wide state and the small operations through which
// every command reads and writes one connection's session file: the one
// edited record, the program folder and the parameter sheet's caption. All
// of it is used on the UI thread only.
#pragma once

#include <string>

#include "sessionobjects/settingdata/SessionParams.h"

struct SessionNode;

namespace kelvara::manager {

struct ManagerState {
    // The record the connection dialog and the property pages edit; loaded
    // from and saved to one connection's session file at a time.
    SessionParams EditedSessionParams{};
    // Folder of the running manager: the terminal program is beside it.
    std::string ProgramFolder;
    // "  您正在设置“<task name>”的参数", read by the parameter sheet.
    std::string SheetCaption;
};

ManagerState& State();

// The task name of the node's session file, trimmed; empty when the file
// cannot be read.
std::string LoadNodeTaskName(const SessionNode* node);
bool SaveNodeTaskName(const std::string& name, const SessionNode* node);

// Loads the node's record into EditedSessionParams. When the file or its
// section cannot be read, the record gets the defaults of profile 0 (port
// 23) and false comes back.
bool LoadEditedSessionParams(const SessionNode* node);
// For a command that saves what it loads: the node's trimmed task name and
// its record in EditedSessionParams, as the two above load them. False
// when the file is there but one of the two cannot be read (the reader has
// said why): nothing may then be saved over it.
bool LoadNodeForSaving(const SessionNode* node, std::string& taskName);
// Saves EditedSessionParams into the node's file; false for a null node or
// a failed save (the library has shown its message).
bool SaveEditedSessionParams(const SessionNode* node);

// The caption of the parameter sheet for a task name (at most 259 bytes).
std::string FormatSheetCaption(const std::string& taskName);

}  // namespace kelvara::manager
