// What the parameter sheet asks of the desktop: the installed font faces,
// a colour chosen in a colour dialog, and a file chosen in a file dialog.
// The sheet reaches them only through SheetServices, so a test puts its own
// answers in place of the real dialogs.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QDialog;
class QWidget;

namespace kelvara::manager {

// Longest face name a record's font field holds (20 bytes with the NUL).
constexpr std::size_t kFaceNameMaxBytes = 19;

enum class FileChoice { Open, Save };

struct SheetServices {
    // The face names (GBK) of one font list, sorted and each once: the
    // Latin list (fixed-pitch faces, and the Chinese ones) or the Chinese
    // list. Only names that fit a record's font field.
    std::function<std::vector<std::string>(bool chinese)> listFonts;
    // A colour dialog starting at the colour (0x00BBGGRR); nothing when it
    // was cancelled.
    std::function<std::optional<std::uint32_t>(std::uint32_t start, QWidget* parent)> chooseColour;
    // A file dialog for a function-key file (filter "*.conf"); the chosen
    // path in GBK, empty when cancelled.
    std::function<std::string(FileChoice choice, QWidget* parent)> chooseFile;
    // Runs one of the function-key page's dialogs modally (QDialog result).
    std::function<int(QDialog& dialog)> runDialog;
};

// The real ones: QFontDatabase, QColorDialog, QFileDialog.
SheetServices DesktopSheetServices();

// The face lists of the font database (see listFonts).
std::vector<std::string> InstalledFaceNames(bool chinese);

}  // namespace kelvara::manager
