/*
 * Keeps at most one QTranslator for Qt's own texts, held in a function-local static and swapped on
 * each change of language. Applying a language first clears the old translator, so a failed load
 * or install leaves none from here.
 */
#include "app/l10n/toolkit_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

namespace cutloom {

namespace {
QString& chosenFolder() {
    static QString folder;
    return folder;
}

std::unique_ptr<QTranslator>& installed() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}
}  // namespace

QString toolkitTranslationsFolder() {
    // An empty chosen folder means Qt's own, so setting an empty string restores it.
    return chosenFolder().isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : chosenFolder();
}

void setToolkitTranslationsFolder(const QString& folder) { chosenFolder() = folder; }

void clearToolkitTranslations() {
    if (installed()) {
        // Unregistered before it is destroyed, so the application never holds a dangling
        // translator.
        QCoreApplication::removeTranslator(installed().get());
        installed().reset();
    }
}

bool applyToolkitTranslations(const QString& languageCode) {
    clearToolkitTranslations();
    auto translator = std::make_unique<QTranslator>();
    // QLocale's interface languages: "pt" finds qtbase_pt_BR, "zh" finds qtbase_zh_CN.
    if (!translator->load(QLocale(languageCode), QStringLiteral("qtbase"), QStringLiteral("_"),
                          toolkitTranslationsFolder())) {
        return false;
    }
    if (!QCoreApplication::installTranslator(translator.get())) return false;
    // Ownership is kept here because installTranslator does not take it.
    installed() = std::move(translator);
    return true;
}

}  // namespace cutloom
