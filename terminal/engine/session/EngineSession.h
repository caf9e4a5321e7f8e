// Engine start and session control: the live record, connect, disconnect
// and reconnect (over the host road's network connections,
// road/NetworkSessions.h), and the blocks the program reads from the engine.
//
// Every entry point runs on the UI thread; debug builds check it.
#pragma once

#include <cstdint>

#include "terminal/engine/road/NetworkSessions.h"

struct SessionParams;

namespace kelvara::engine {

struct Engine;

// Section kinds of the current session file.
constexpr int kSettingsParameters = 1;
constexpr int kSettingsKeyBindings = 2;

// Blocks of GetEngineBlock.
constexpr int kBlockSessionRecord = 1;  // the live SessionParams, 512 bytes
constexpr int kBlockKeyBindings = 2;    // the KeyBindingTable, 2200 bytes

// Starts the engine from the current session file. The first start
// initialises the TCP and COM units and connects; a later start (after the
// host has set parameters) compares the loaded record with the one the
// units were set up from and opens or closes ports as ApplySessionRecord
// does, leaving live units alone. Returns 1.
int StartEngine(Engine& engine);

// Makes `next` the live record: copies it first, then acts on the change
// (ports, caret, row count, character output, colours, router, status).
void ApplySessionRecord(Engine& engine, const SessionParams& next);

// The port part of ApplySessionRecord: acts on the change from `previous`
// to the live record (already copied in).
void ApplyPortChanges(Engine& engine, const SessionParams& previous);

// Opens the host link of the live record (nothing while local or
// disconnected).
void ConnectHost(Engine& engine);

// Gives a network connection up: the live record with LocalMode 2 is applied
// (through `scratch`), then TCP unit `tcpUnit` is closed. Returns the unit's
// answer.
int DropHostConnection(Engine& engine, SessionParams& scratch, int tcpUnit);

// 1: the live record (size 512); 2: the key-binding table (size 2200);
// anything else: null, size untouched. size may be null.
void* GetEngineBlock(Engine& engine, int which, int* size);

}  // namespace kelvara::engine
