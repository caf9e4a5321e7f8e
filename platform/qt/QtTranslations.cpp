/*
 * Loads Qt's Simplified Chinese catalog from Qt's translations folder into a translator parented
 * to the application.
 */
#include "platform/qt/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace kelvara::platform {

QTranslator* InstallQtChineseTranslations() {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) return nullptr;
    auto* translator = new QTranslator(application);
    // "qt_zh_CN" gathers the translations of every Qt module installed.
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // A failed load or install deletes the translator at once, so none stays attached to the
    // application.
    if (!translator->load(QStringLiteral("qt_zh_CN"), folder) || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}

}  // namespace kelvara::platform
