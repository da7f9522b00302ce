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
// reader's for one that does not parse.
CubeLut readLut(const QString& path, QString& reason) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        reason = file.errorString();
        return {};
    }
    try {
        return readCubeLut(QString::fromUtf8(file.readAll()));
    } catch (const FormatError& error) {
        reason = error.message();
    }
    return {};
}

}  // namespace

CubeLut readChosenLutFile(const QString& path) {
    QString reason;
    CubeLut lut = readLut(path, reason);
    if (!reason.isEmpty()) throw ValidationFailure(defaultLocalizations()->importRefusedLut(displayPath(QFileInfo(path).fileName()), isolated(reason)));
    return lut;
}

std::optional<ClipIssue> reelLutIssue(const std::optional<QString>& lutPath) {
    if (!lutPath || lutPath->isEmpty()) return std::nullopt;
    const QString name = QFileInfo(*lutPath).fileName();
    if (!QFileInfo(*lutPath).isFile()) {
        return ClipIssue{IssueLevel::error, defaultLocalizations()->reelLutGone(name), std::nullopt};
    }
    QString reason;
    readLut(*lutPath, reason);
    if (reason.isEmpty()) return std::nullopt;
    return ClipIssue{IssueLevel::error, defaultLocalizations()->reelLutUnreadable(name, reason), std::nullopt};
}

}  // namespace cutloom
