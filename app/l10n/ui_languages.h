#pragma once
// The ten languages the application speaks.

#include <QList>
#include <QPair>
#include <QString>

namespace cutloom {

// (code, native name) in display order.
const QList<QPair<QString, QString>>& uiLanguageOptions();
// The English name of a language ("Chinese (Simplified)" for zh); empty for other codes.
QString uiLanguageEnglishName(const QString& code);
// The stored code when it is one of the ten, else "id".
QString normalizeUiLanguageCode(const QString& stored);

}  // namespace cutloom
