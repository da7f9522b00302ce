#pragma once
// The reel's stored LUT file as it is on disk now, for the views that show it (the reel inspector's
// mark, the preview's grade): what is wrong with it (reelLutWarning), checked again whenever the
// path is set or the file or its folder changes on disk (moved, deleted, rewritten, put back).
//
// Lives on the UI thread; the file is read on the global thread pool and the result reported back
// on the UI thread. Only the newest check's result is used.

#include "app/core/catalogue_text.h"

#include <QObject>
#include <QString>
#include <optional>

class QFileSystemWatcher;
class QTimer;

namespace cutloom {

class ReelLutWatch : public QObject {
    Q_OBJECT
public:
    // `checks` false: only says when the file changes (for a view that reads the file itself).
    explicit ReelLutWatch(bool checks = true, QObject* parent = nullptr);
    ~ReelLutWatch() override;

    // Watches `path` (none: no LUT). Another path is checked at once; the same path changes nothing.
    void setPath(const std::optional<QString>& path);
    const std::optional<QString>& path() const { return path_; }

    // What is wrong with the LUT by the newest check that ended; none while it reads, without a LUT,
    // and until the first check of a path ends.
    const std::optional<CatalogueText>& warning() const { return warning_; }
    // A check has not reported back yet.
    bool isChecking() const { return checking_; }

Q_SIGNALS:
    // The file or its folder changed on disk: what reads the file reads it again.
    void fileChanged();
    // A check ended; warning() holds its result.
    void checked();

private:
    void watch();
    void check();

    std::optional<QString> path_;
    std::optional<CatalogueText> warning_;
    bool checks_ = true;
    bool checking_ = false;
    quint64 generation_ = 0;
    QFileSystemWatcher* watcher_ = nullptr;
    QTimer* settle_ = nullptr;
};

}  // namespace cutloom
