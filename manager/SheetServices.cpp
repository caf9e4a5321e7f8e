#include "manager/SheetServices.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFontDatabase>

#include <algorithm>

#include "platform/qt/QtFonts.h"
#include "platform/qt/QtText.h"

namespace kelvara::manager {
namespace {

using platform::FromGbk;
using platform::ToGbk;

bool IsRegularWeight(int weight) { return weight >= QFont::Normal && weight <= QFont::Medium; }

// A face the record can store: a GBK name of at most 19 bytes, not a
// vertical face ("@" prefix) and with an upright face of regular weight
// (normal or medium: the regular face of Debian's Chinese fonts is 500).
bool IsStorableFace(const QString& family, std::string& gbk) {
    bool ok = false;
    gbk = ToGbk(family, &ok);
    if (!ok || gbk.empty() || gbk.size() > kFaceNameMaxBytes || gbk.front() == '@') return false;
    if (!QFontDatabase::isScalable(family)) return false;
    for (const QString& style : QFontDatabase::styles(family)) {
        if (!QFontDatabase::italic(family, style) && IsRegularWeight(QFontDatabase::weight(family, style))) {
            return true;
        }
    }
    return false;
}

// Chinese faces count for both lists: no Chinese font here reports a fixed
// pitch, although their Chinese characters all have one width.
bool IsChineseFace(const QString& family) {
    return QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese);
}

bool IsLatinFixedFace(const QString& family) {
    return QFontDatabase::isFixedPitch(family) && QFontDatabase::writingSystems(family).contains(QFontDatabase::Latin);
}

const char kFileFilter[] = "Configuration Files (*.conf);;All Files (*)";

}  // namespace

std::vector<std::string> InstalledFaceNames(bool chinese) {
    std::vector<std::string> names;
    // The Windows faces a record may name, which the terminal maps to the
    // installed families, and the installed families themselves.
    for (const QString& face : platform::StoredFaceNames(chinese)) {
        bool ok = false;
        std::string gbk = ToGbk(face, &ok);
        if (ok && gbk.size() <= kFaceNameMaxBytes) names.push_back(gbk);
    }
    for (const QString& family : QFontDatabase::families()) {
        std::string gbk;
        if (!IsStorableFace(family, gbk)) continue;
        if (IsChineseFace(family) || (!chinese && IsLatinFixedFace(family))) names.push_back(gbk);
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

SheetServices DesktopSheetServices() {
    SheetServices services;
    services.listFonts = InstalledFaceNames;
    services.chooseColour = [](std::uint32_t start, QWidget* parent) -> std::optional<std::uint32_t> {
        const QColor initial(start & 0xFF, (start >> 8) & 0xFF, (start >> 16) & 0xFF);
        const QColor chosen = QColorDialog::getColor(initial, parent);
        if (!chosen.isValid()) return std::nullopt;
        return static_cast<std::uint32_t>(chosen.red()) | static_cast<std::uint32_t>(chosen.green()) << 8 |
               static_cast<std::uint32_t>(chosen.blue()) << 16;
    };
    services.chooseFile = [](FileChoice choice, QWidget* parent) -> std::string {
        QFileDialog dialog(parent);
        dialog.setNameFilter(QString::fromLatin1(kFileFilter));
        dialog.setDefaultSuffix(QStringLiteral("conf"));
        if (choice == FileChoice::Open) {
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(QFileDialog::ExistingFile);
        } else {
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setFileMode(QFileDialog::AnyFile);
        }
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
        bool ok = false;
        std::string path = ToGbk(dialog.selectedFiles().front(), &ok);
        return ok ? path : std::string();
    };
    services.runDialog = [](QDialog& dialog) { return dialog.exec(); };
    return services;
}

}  // namespace kelvara::manager
