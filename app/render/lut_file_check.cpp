#include "app/render/lut_file_check.h"

#include "app/core/app_failure.h"
#include "app/core/bidi_text.h"
#include "app/l10n/catalogue_texts.h"
#include "app/l10n/localizations.h"
#include "app/model/format_error.h"

#include <QFile>
#include <QFileInfo>

namespace cutloom {

namespace {

// The table, or the reason it cannot be had: the system's text for a file that does not open, the
// reader's for one that does not parse. `oneDimensional` says that the file is a 1D table.
CubeLut readLut(const QString& path, QString& reason, bool& oneDimensional) {
    oneDimensional = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        reason = file.errorString();
        return {};
    }
    try {
        return readCubeLut(QString::fromUtf8(file.readAll()));
    } catch (const OneDimensionalCubeLut& error) {
        reason = error.message();
        oneDimensional = true;
    } catch (const FormatError& error) {
        reason = error.message();
    }
    return {};
}

}  // namespace

CubeLut readChosenLutFile(const QString& path) {
    QString reason;
    bool oneDimensional = false;
    CubeLut lut = readLut(path, reason, oneDimensional);
    const QString name = displayPath(QFileInfo(path).fileName());
    if (oneDimensional) throw failureIn<ValidationFailure>(catalogueText(&AppLocalizations::importRefusedOneDimensionalLut, name));
    if (!reason.isEmpty()) throw failureIn<ValidationFailure>(catalogueText(&AppLocalizations::importRefusedLut, name, isolated(reason)));
    return lut;
}

std::optional<CatalogueText> reelLutWarning(const std::optional<QString>& lutPath) {
    if (!lutPath || lutPath->isEmpty()) return std::nullopt;
    const QString name = QFileInfo(*lutPath).fileName();
    if (!QFileInfo(*lutPath).isFile()) return catalogueText(&AppLocalizations::reelLutGone, name);
    QString reason;
    bool oneDimensional = false;
    readLut(*lutPath, reason, oneDimensional);
    if (oneDimensional) return catalogueText(&AppLocalizations::reelLutOneDimensional, name);
    if (reason.isEmpty()) return std::nullopt;
    // The reason is the system's or the reader's own words.
    return catalogueText(&AppLocalizations::reelLutUnreadable, name, reason);
}

}  // namespace cutloom
