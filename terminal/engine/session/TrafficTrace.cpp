#include "terminal/engine/session/TrafficTrace.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "crypto/Des.h"
#include "platform/Clock.h"
#include "platform/DebugFiles.h"
#include "platform/MessageBox.h"
#include "platform/SafeRewrite.h"
#include "sessionobjects/settingdata/SessionParams.h"

namespace kelvara::engine {
namespace {

using crypto::kDesBlockSize;

constexpr std::uint8_t kUnlockKey[kDesBlockSize] = {'P', 'l', 'o', 'm', 'r', 'a', 'v', '!'};
constexpr char kUnlockConstant[kDesBlockSize] = {'m', 'e', 'k', 'v', 'a', 'r', 't', 'o'};
constexpr std::size_t kUnlockLineLimit = 99;
constexpr std::size_t kTagLimit = 29;
constexpr const char* kCaption = "Kelvara";
constexpr const char* kContinuePrintingQuestion = "打印是否继续?";

// Only the first line counts, but an unlock file may carry more lines
// behind it; a file larger than this is not an unlock file and is not read.
constexpr std::size_t kUnlockFileReadLimit = 64 * 1024;

// The first line of the unlock file on a removable drive, if any. Read
// without blocking and only when it is a small regular file: this runs at
// every engine start.
bool ReadUnlockLine(std::string& line) {
    const std::string path = platform::FindDebugUnlockFile();
    std::string contents;
    if (path.empty() || !platform::ReadWholeFile(path, contents, kUnlockFileReadLimit)) return false;
    if (contents.empty()) return false;
    line = contents.substr(0, std::min(contents.find('\n'), kUnlockLineLimit));
    return true;
}

// Writes every byte of the pieces, going on after a short write or a
// signal; stops at a failure (a full disk loses the rest of this record,
// never the records before it).
void WriteAllPieces(int fd, iovec* pieces, int count) {
    while (count > 0) {
        const ssize_t written = ::writev(fd, pieces, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        std::size_t left = static_cast<std::size_t>(written);
        while (count > 0 && left >= pieces->iov_len) {
            left -= pieces->iov_len;
            ++pieces;
            --count;
        }
        if (count > 0) {
            pieces->iov_base = static_cast<char*>(pieces->iov_base) + left;
            pieces->iov_len -= left;
        }
    }
}

}  // namespace

bool IsValidUnlockLine(const std::string& line) {
    if (line.size() < kDesBlockSize) return false;
    std::uint8_t plain[kDesBlockSize];
    crypto::DesDecryptBlock(kUnlockKey, reinterpret_cast<const std::uint8_t*>(line.data()), plain);
    return std::memcmp(plain, kUnlockConstant, kDesBlockSize) == 0;
}

TrafficTrace::~TrafficTrace() { CloseFile(); }

// Created or emptied, as "wb+" would. The trace holds typed keys, passwords
// among them, so a new file is the user's alone; an existing one keeps the
// mode someone gave it.
bool TrafficTrace::OpenFile() {
    fd_ = ::open(platform::DebugTracePath().c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    return fd_ >= 0;
}

void TrafficTrace::CloseFile() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

TraceMode TrafficTrace::ModeOf(const SessionParams& record) const {
    if (record.DebugType == kTraceToFile || record.DebugType == kTraceToCom) {
        return static_cast<TraceMode>(record.DebugType);
    }
    std::string line;
    if (record.DebugType == kTraceOff && ReadUnlockLine(line) && IsValidUnlockLine(line)) return kTraceToFile;
    return kTraceOff;
}

void TrafficTrace::StartTrace(const SessionParams& record) {
    const TraceMode wanted = ModeOf(record);
    if (wanted == mode_ && wanted != kTraceOff) return;
    // Any mode the record names counts as asked for, even one it cannot run.
    const std::uint8_t asked = record.DebugType != kTraceOff ? record.DebugType : static_cast<std::uint8_t>(wanted);
    const bool modeChanged = asked != lastAsked_;
    lastAsked_ = asked;
    CloseTrace();
    mode_ = wanted;
    if (mode_ == kTraceToFile) {
        if (!OpenFile()) {
            // Tracing stays off for want of a file; the box is shown once.
            mode_ = kTraceOff;
            if (!createFailureShown_) {
                createFailureShown_ = true;
                platform::ShowMessageBox("DEBUG功能启动失败!", kCaption, platform::kMbIconError | platform::kMbSetForeground);
            }
        }
    } else if (mode_ == kTraceToCom && devices_ != nullptr && devices_->ComUnitIsOpen(0) == 0) {
        // On a serial session the host link has the unit open already: the
        // trace shares it and leaves it to the link.
        ComPortBlock block = record.ComPorts[0];
        devices_->ComUnitCommand(0, UNIT_OPEN, &block);
        comOpenedByTrace_ = true;
    }
    // Once a mode is asked for and whenever tracing starts; a file that
    // still cannot be created at a restart repeats neither box.
    if (mode_ != kTraceOff || (asked != kTraceOff && modeChanged)) {
        platform::ShowMessageBox("警告：这是一个DEBUG版本！不能应用于正式工作环境！！！", kCaption,
                                 platform::kMbStyleWarning);
    }
}

void TrafficTrace::WriteRecord(std::string_view header, const void* data, int length) {
    if (mode_ == kTraceToFile && fd_ >= 0) {
        // One system call for the record, header and bytes together.
        iovec pieces[2] = {{const_cast<char*>(header.data()), header.size()},
                           {const_cast<void*>(data), static_cast<std::size_t>(length)}};
        const int first = header.empty() ? 1 : 0;
        WriteAllPieces(fd_, pieces + first, 2 - first);
    } else if (mode_ == kTraceToCom && devices_ != nullptr) {
        if (!header.empty()) {
            devices_->ComUnitWrite(0, reinterpret_cast<const std::uint8_t*>(header.data()),
                                   static_cast<int>(header.size()));
        }
        devices_->ComUnitWrite(0, static_cast<const std::uint8_t*>(data), length);
    }
}

void TrafficTrace::TraceTraffic(const char* tag, const void* data, int length) {
    if (mode_ == kTraceOff || tag == nullptr || data == nullptr || length <= 0) return;
    const std::string current(tag, strnlen(tag, kTagLimit));
    std::string header;
    if (current != lastTag_) {
        lastTag_ = current;
        header = "\n[" + current + "]\n";
    }
    WriteRecord(header, data, length);
}

void TrafficTrace::CloseTrace() {
    if (mode_ == kTraceToFile) {
        CloseFile();
    } else if (mode_ == kTraceToCom && comOpenedByTrace_ && devices_ != nullptr) {
        devices_->ComUnitCommand(0, UNIT_CLOSE, nullptr);
    }
    comOpenedByTrace_ = false;
    mode_ = kTraceOff;
    lastTag_.clear();
}

void SleepMilliseconds(std::uint32_t ms) { platform::Clock().SleepMilliseconds(ms); }

void YieldTimeSlice() { SleepMilliseconds(0); }

bool AskContinuePrinting() {
    return platform::ShowMessageBox(kContinuePrintingQuestion, kCaption, platform::kMbStyleQuestionYesNo) ==
           platform::kIdYes;
}

void ContinuePrintingWentThrough() {
    platform::MessageSink().QuestionSettled(kContinuePrintingQuestion, kCaption, platform::kMbStyleQuestionYesNo);
}

void ShowInfoBox(const char* text) {
    platform::ShowMessageBox(text != nullptr ? text : "", kCaption, platform::kMbStyleInfo);
}

}  // namespace kelvara::engine
