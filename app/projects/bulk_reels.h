#pragma once
// Planning several reels at once from typed clip lists (the bulk reels dialog): every row is read,
// checked and either becomes a reel to create or gets its list of errors. No side effects; the
// errors are in the catalogue given (the interface language). UI thread (it reads the catalogue).

#include "app/l10n/localizations.h"
#include "app/model/source_adjustments.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace cutloom {

// One row as typed: its title and its clip-list text.
struct BulkReelInput {
    QString title;
    QString text;
    bool operator==(const BulkReelInput&) const = default;
};

struct BulkReelPlan {
    // In row order: the segments and the title of each reel to create.
    std::vector<std::pair<std::vector<ReelSegment>, QString>> reels;
    // Row index (0-based, among all rows) -> its error texts. A row is in one of the two, or in
    // neither when it is empty.
    std::map<int, QStringList> errors;
    // What the dialog accepts: no errors and at least one reel.
    bool acceptable() const { return errors.empty() && !reels.empty(); }
};

// `defaultTitle(n)` names an untitled row; row i is number startNumber + i + 1 (empty rows keep
// their number). Lines without "@n" come from `defaultSource`; "@n" is `numberedSources[n - 1]`.
BulkReelPlan planBulkReels(const std::vector<BulkReelInput>& inputs, const std::function<QString(qint64)>& defaultTitle,
                           const QString& defaultSource, const QHash<QString, qint64>& sourceDurations,
                           qint64 startNumber, const QStringList& numberedSources, const AppLocalizations& texts);

}  // namespace cutloom
