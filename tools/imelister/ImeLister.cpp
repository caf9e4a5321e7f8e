/*
 * Builds a comment block naming the installed input methods and appends it to conf/IMEs.conf
 * beside the program, then replaces this process with the program named by argv[1]. RunImeLister
 * finds the list path with ListFileBeside and gets the methods from the IInputMethods. It builds
 * the block with MakeImeListBlock, which uses AsctimeText, BoundedLineText and Line, and appends
 * the block through AppendToFile. StartInPlace is called only after the file has been written.
 */
#include "tools/imelister/ImeLister.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "Utility/PathHelpers.h"
#include "platform/Clock.h"
#include "platform/Gbk.h"
#include "platform/Paths.h"
#include "platform/SafeRewrite.h"

namespace Tessaro {
namespace {

using kelvara::platform::InputMethod;

// The path is relative to the folder that holds the program; ListFileBeside joins it to the
// program path.
constexpr const char* kListFileInProgramFolder = "conf/IMEs.conf";
// Every line of the block ends in CR LF, whatever the platform.
constexpr const char* kLineEnd = "\r\n";
constexpr const char* kDashLine = "#----------------------------";
// The name and description buffers hold 260 bytes with their zero.
constexpr std::size_t kMaxNameLength = kMaxPathLength;
// Exit statuses are one byte, and 255 is the failure (-1).
constexpr int kMaxReportedCount = 254;

// text cut to at most limit bytes, never inside a double-byte character,
// with control bytes as blanks.
std::string BoundedLineText(const std::string& text, std::size_t limit) {
    // Characters are taken whole, measured by GbkCharLength, and the loop stops at the first one
    // that would pass limit. With limit 259 and 258 bytes kept, a double-byte character is dropped
    // along with everything after it. Only single-byte characters are tested for controls, so the
    // bytes of a double-byte character are copied unchanged.
    std::string bounded;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = kelvara::platform::GbkCharLength(text, pos);
        if (bounded.size() + length > limit) break;
        for (std::size_t i = 0; i < length; ++i) {
            const unsigned char byte = static_cast<unsigned char>(text[pos + i]);
            bounded += (length == 1 && (byte < 0x20 || byte == 0x7F)) ? ' ' : text[pos + i];
        }
        pos += length;
    }
    return bounded;
}

// The C library's asctime form, "Sat Dec 12 17:09:37 2026\n", with every
// field kept in range.
std::string AsctimeText(const std::tm& time) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[64];
    // Only the weekday and month are clamped, because they index the name tables. The other fields
    // print as given, and the year prints as 1900 + tm_year, so 126 prints 2026.
    std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", kDays[std::clamp(time.tm_wday, 0, 6)],
                  kMonths[std::clamp(time.tm_mon, 0, 11)], time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec,
                  1900 + time.tm_year);
    return text;
}

std::string Line(const std::string& text) { return text + kLineEnd; }

// The list file beside the program, or empty when the program path is
// unusable or the result would not fit 260 bytes.
std::string ListFileBeside(const std::string& programFile) {
    // A path longer than kMaxPathLength, or one with no separator of either kind, gives empty,
    // which RunImeLister treats as a silent failure.
    if (programFile.empty() || programFile.size() > kMaxPathLength) return {};
    const std::size_t slash = kelvara::platform::GbkFindLast(programFile, '/');
    const std::size_t backslash = kelvara::platform::GbkFindLast(programFile, '\\');
    if (slash == std::string::npos && backslash == std::string::npos) return {};
    // The later of the last '/' and the last '\\' is the separator, so "/opt/tessaro/Pimla" keeps
    // "/opt/tessaro/" and yields "/opt/tessaro/conf/IMEs.conf".
    const std::size_t separator =
        slash == std::string::npos ? backslash : (backslash == std::string::npos ? slash : std::max(slash, backslash));
    const std::string path = programFile.substr(0, separator + 1) + kListFileInProgramFolder;
    return path.size() <= kMaxPathLength ? path : std::string();
}

bool AppendToFile(const std::string& path, const std::string& block) {
    std::string contents;
    // A missing file counts as empty. An existing file that cannot be read fails here rather than
    // being replaced by the block alone.
    if (::access(kelvara::platform::ToSystemPath(path).c_str(), F_OK) == 0 &&
        !kelvara::platform::ReadWholeFile(path, contents)) {
        return false;
    }
    return kelvara::platform::RewriteFile(path, contents + block);
}

// Starts program in place of this one with the list's path; returns only
// when that fails.
void StartInPlace(const char* program, const std::string& listFile) {
    // The converted path is kept in a local, so the pointer handed to execv stays valid. The
    // const_cast only fits execv's argument type.
    const std::string listArgument = kelvara::platform::ToSystemPath(listFile);
    char* const arguments[] = {const_cast<char*>(program), const_cast<char*>(listArgument.c_str()), nullptr};
    // All C streams are flushed first, because execv replaces the process and anything still
    // buffered would be lost.
    std::fflush(nullptr);
    ::execv(program, arguments);
}

}  // namespace

std::string MakeImeListBlock(const std::vector<InputMethod>& methods, const std::tm& time) {
    // Starting with a line end puts the heading on a line of its own even when the file does not
    // end in one.
    std::string block = kLineEnd;
    block += Line("# 当前系统中可用的输入法列表");
    block += Line(kDashLine);
    std::string stamp = AsctimeText(time);
    stamp.pop_back();  // its "\n" becomes the line end
    block += Line("# 此数据生成于" + stamp);
    block += Line("# **请在保存此文件前删除此部分数据**");
    block += Line(kDashLine);
    for (auto it = methods.rbegin(); it != methods.rend(); ++it) {
        if (it->fileName.empty() || it->keyboardLayout) continue;
        block += Line("#-- " + BoundedLineText(it->fileName, kMaxNameLength) + " : " +
                      BoundedLineText(it->description, kMaxNameLength));
    }
    block += Line(kDashLine);
    return block;
}

int RunImeLister(int argc, const char* const argv[], const std::string& programFile,
                 kelvara::platform::IInputMethods& inputMethods, std::ostream& errors) {
    // argv[1] must be present, since it names the program to start afterwards.
    if (argc < 2 || argv == nullptr || argv[1] == nullptr) return -1;
    const std::string listFile = ListFileBeside(programFile);
    if (listFile.empty()) return -1;
    const std::vector<InputMethod> methods = inputMethods.List();
    if (methods.empty()) {
        errors << "Error: Could not get keyboard layout list 1\n" << std::flush;
        return -1;
    }
    if (!AppendToFile(listFile, MakeImeListBlock(methods, kelvara::platform::Clock().LocalTime()))) {
        errors << "Error: Could not open the file " << listFile << "\n" << std::flush;
        return -1;
    }
    // The count covers every method listed, keyboard layouts included, although the block names
    // only the others.
    const int count = static_cast<int>(std::min<std::size_t>(methods.size(), kMaxReportedCount));
    // Only existence is checked. When argv[1] does not exist, or execv fails, the count is
    // returned and the list file keeps its new block.
    if (::access(argv[1], F_OK) == 0) StartInPlace(argv[1], listFile);
    return count;
}

}  // namespace Tessaro
