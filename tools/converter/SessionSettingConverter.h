// The converter of an older installation's sessions: for each task of the
// index "taskname" in the source folder it reads the binary "<n>.cfg",
// writes it as a text session file "<new key>.conf" into the destination
// folder and appends the key and path to the session list. Progress and
// failures are reported on the given stream, one message a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "sessionobjects/settingdata/SessionSetting.h"

namespace Tessaro {

class CSessionSettingConverter {
public:
    // listPath and destinationFolder as given on the command line: empty
    // takes the default beside the source folder (see Run).
    CSessionSettingConverter(std::string listPath, std::string destinationFolder, std::ostream& out);
    virtual ~CSessionSettingConverter();

    // The whole conversion. An empty list path becomes the source folder's
    // "sessions.lst", an empty destination its "sessions/" folder. True
    // when the index is absent or empty, or at least one task converted.
    bool Run(const std::string& sourceFolder);

    bool ReadTaskIndex(const std::string& sourceFolder, std::vector<std::string>& paths);
    // True when at least one session was converted.
    bool ConvertAll(const std::vector<std::string>& paths);
    bool ConvertOne(const std::string& oldPath);

    // By extension: ".cfg" (any letter case) is the old binary format,
    // anything else the text format of the session object.
    bool LoadSessionFile(const std::string& path, CSessionSetting& session);
    bool SaveSessionFile(const std::string& path, CSessionSetting& session);

    // The first block of id in the file of the last load or save: its
    // length, 0 when missing, too long for size, or its sums fail.
    std::size_t ReadCfgBlock(std::uint8_t id, void* buffer, std::size_t size);
    // Replaces the blocks of id in that file (created when absent) by one
    // block of the data; the data bytes written, 0 on failure (an empty
    // block reports failure too).
    std::size_t WriteCfgBlock(std::uint8_t id, const void* data, std::size_t length);

    // Appends "key | path" as a line of the session list; a list whose
    // last line lacks its end gets one first.
    bool AppendToSessionList(const std::string& key, const std::string& path);

    const std::string& ListPath() const { return listPath_; }
    const std::string& DestinationFolder() const { return destinationFolder_; }
    CSessionSetting& Session() { return session_; }

private:
    void Say(const std::string& text);
    void ResetSession();
    bool LoadCfgFile(const std::string& path, CSessionSetting& session);
    bool SaveCfgFile(const std::string& path, CSessionSetting& session);
    void DropUnwritableKeys(KeyBindingTable& table);
    void ReportCutTexts();
    bool MakeDestinationFolder();

    CSessionSetting session_;
    std::string listPath_;
    std::string destinationFolder_;
    std::string cfgPath_;
    std::ostream& out_;
};

// The command line of the converter: exactly three arguments after the
// program name. 0 on success; -1 too few arguments, -2 too many, -3 the
// conversion failed (the process exit status shows them as 255, 254, 253).
int RunConverterCommand(int argc, const char* const argv[], std::ostream& out);

}  // namespace Tessaro
