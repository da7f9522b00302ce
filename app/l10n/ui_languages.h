#pragma once
// The ten languages the application speaks.

#include <QList>
#include <QPair>
#include <QString>

namespace cutloom {

// (code, native name) in display order.
const QList<QPair<QString, QString>>& uiLanguageOptions();
// The stored code when it is one of the ten, else "id".
QString normalizeUiLanguageCode(const QString& stored);

}  // namespace cutloom
