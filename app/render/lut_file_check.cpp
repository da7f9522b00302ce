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

// What kind of file a table that cannot be used is: one the reader could not read, a 1D table,
// or a 3D table behind a 1D shaper.
enum class LutRefusal { none, unreadable, oneDimensional, shaper };

// The table, or the reason it cannot be had: the system's text for a file that does not open, the
// reader's for one that does not parse.
CubeLut readLut(const QString& path, QString& reason, LutRefusal& refusal) {
    refusal = LutRefusal::none;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        reason = file.errorString();
        refusal = LutRefusal::unreadable;
        return {};
    }
    try {
        return readCubeLut(QString::fromUtf8(file.readAll()));
    } catch (const OneDimensionalCubeLut& error) {
        reason = error.message();
        refusal = LutRefusal::oneDimensional;
    } catch (const ShaperCubeLut& error) {
        reason = error.message();
        refusal = LutRefusal::shaper;
    } catch (const FormatError& error) {
        reason = error.message();
        refusal = LutRefusal::unreadable;
    }
    return {};
}

}  // namespace

CubeLut readChosenLutFile(const QString& path) {
    QString reason;
    LutRefusal refusal = LutRefusal::none;
    CubeLut lut = readLut(path, reason, refusal);
    const QString name = displayPath(QFileInfo(path).fileName());
    switch (refusal) {
    case LutRefusal::none: break;
    case LutRefusal::oneDimensional:
        throw failureIn<ValidationFailure>(catalogueText(&AppLocalizations::importRefusedOneDimensionalLut, name));
    case LutRefusal::shaper: throw failureIn<ValidationFailure>(catalogueText(&AppLocalizations::importRefusedShaperLut, name));
    case LutRefusal::unreadable:
        throw failureIn<ValidationFailure>(catalogueText(&AppLocalizations::importRefusedLut, name, isolated(reason)));
    }
    return lut;
}

std::optional<CatalogueText> reelLutWarning(const std::optional<QString>& lutPath) {
    if (!lutPath || lutPath->isEmpty()) return std::nullopt;
    const QString name = displayPath(QFileInfo(*lutPath).fileName());
    if (!QFileInfo(*lutPath).isFile()) return catalogueText(&AppLocalizations::reelLutGone, name);
    QString reason;
    LutRefusal refusal = LutRefusal::none;
    readLut(*lutPath, reason, refusal);
    switch (refusal) {
    case LutRefusal::none: return std::nullopt;
    case LutRefusal::oneDimensional: return catalogueText(&AppLocalizations::reelLutOneDimensional, name);
    case LutRefusal::shaper: return catalogueText(&AppLocalizations::reelLutShaper, name);
    case LutRefusal::unreadable: break;
    }
    // The reason is the system's or the reader's own English words ("Not a 3D .cube LUT (size 2)"): one
    // run of its own, brackets and all.
    return catalogueText(&AppLocalizations::reelLutUnreadable, name, isolated(reason));
}

}  // namespace cutloom
