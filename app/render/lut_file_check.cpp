#include "app/render/lut_file_check.h"

#include "app/core/app_failure.h"
#include "app/core/bidi_text.h"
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
    if (oneDimensional) throw ValidationFailure(defaultLocalizations()->importRefusedOneDimensionalLut(name));
    if (!reason.isEmpty()) throw ValidationFailure(defaultLocalizations()->importRefusedLut(name, isolated(reason)));
    return lut;
}

std::optional<ClipIssue> reelLutIssue(const std::optional<QString>& lutPath) {
    if (!lutPath || lutPath->isEmpty()) return std::nullopt;
    const QString name = displayPath(QFileInfo(*lutPath).fileName());
    if (!QFileInfo(*lutPath).isFile()) {
        return ClipIssue{IssueLevel::warning, defaultLocalizations()->reelLutGone(name), std::nullopt};
    }
    QString reason;
    bool oneDimensional = false;
    readLut(*lutPath, reason, oneDimensional);
    if (oneDimensional) return ClipIssue{IssueLevel::error, defaultLocalizations()->reelLutOneDimensional(name), std::nullopt};
    if (reason.isEmpty()) return std::nullopt;
    // The reader's English detail ("Not a 3D .cube LUT (size 2)") reads whole, brackets and all.
    return ClipIssue{IssueLevel::warning, defaultLocalizations()->reelLutUnreadable(name, isolated(reason)), std::nullopt};
}

}  // namespace cutloom
