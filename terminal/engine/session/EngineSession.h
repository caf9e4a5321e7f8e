// Engine start and session control: the live record, connect, disconnect
// and reconnect, and the blocks the program reads from the engine.
//
// Every entry point runs on the UI thread; debug builds check it.
#pragma once

#include <cstdint>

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

// Clears the per-connection state: aux output, auto-login (its text buffer
// exists whenever auto-login is on), the print-cancelled flag and the aux
// routing.
void ResetSessionState(Engine& engine);

// 1: the live record (size 512); 2: the key-binding table (size 2200);
// anything else: null, size untouched. size may be null.
void* GetEngineBlock(Engine& engine, int which, int* size);

// The generation of the last network connection the engine started. The
// TCP unit tags its worker with it and reports the worker's complete end
// (after the protocol layer's clean-up) through OnNetworkSessionEnded.
std::uint32_t NetworkGeneration(const Engine& engine);

// Called on the UI thread once the connection of `generation` has ended
// completely. A reconnect that waited for it starts now; the end of any
// other generation is ignored.
void OnNetworkSessionEnded(Engine& engine, std::uint32_t generation);

// Asks for a network connection of the live record: started at once, or as
// soon as the previous connection has ended. Resets the session state and
// the parser when it starts.
void RequestNetworkSession(Engine& engine);

// Debug builds: asserts that the caller is the thread that started the
// engine.
void AssertOnUiThread(const Engine& engine);

}  // namespace kelvara::engine
