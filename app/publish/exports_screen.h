#pragma once
// The page of "/exports": the render jobs that still need attention (queued, running, or failed
// until retried or cleared) with their job rows, then the history of exported files, newest first,
// with their Drive links and the way to the file on disk. The render section follows the job queue;
// the history follows the `exports` and `reels` tables, so a publish run's new or updated row shows
// without any action. UI thread only.

#include "app/core/provider_container.h"
#include "app/data/watched_query.h"
#include "app/publish/exports_repository.h"

#include <QFuture>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

class QFrame;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace cutloom {

class AsyncContent;
class EmptyStateView;
class JobQueue;
class JobRowView;
class LineClampLabel;
class SectionHeader;

// A history row's second line: the preset name, " • ", the local creation time as
// "yyyy-MM-dd HH:mm", and " • " with the local path when the export has one; the time and the path
// kept left to right (displayPath).
QString exportHistorySubtitle(const ExportRow& row);

// What a history row's buttons do (tests put stand-ins here).
struct ExportRowActions {
    std::function<QFuture<void>(const QString& path)> reveal;  // default: openInFileExplorer
    std::function<QFuture<bool>(const QUrl& link)> openLink;    // default: the desktop's browser
};

class ExportHistoryRow : public QWidget {
    Q_OBJECT
public:
    ExportHistoryRow(const ExportWithReel& entry, ExportRowActions actions, QWidget* parent = nullptr);

    const ExportWithReel& entry() const { return entry_; }
    // "cloud_done" (green) for an uploaded export, else "movie".
    const QString& iconKind() const { return iconKind_; }
    QLabel* titleLabel() const { return title_; }
    LineClampLabel* subtitleLabel() const { return subtitle_; }
    // Null when the row has no such button: the link buttons need a Drive link, the folder button a
    // local file that existed when the row was built.
    QToolButton* copyLinkButton() const { return copyLink_; }
    QToolButton* openLinkButton() const { return openLink_; }
    QToolButton* folderButton() const { return folder_; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void retranslate();

    ExportWithReel entry_;
    ExportRowActions actions_;
    QString iconKind_;
    QLabel* title_ = nullptr;
    LineClampLabel* subtitle_ = nullptr;
    QToolButton* copyLink_ = nullptr;
    QToolButton* openLink_ = nullptr;
    QToolButton* folder_ = nullptr;
};

class ExportsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ExportsScreen(ProviderContainer& container, QWidget* parent = nullptr, ExportRowActions actions = {});

    // The header and card of the render jobs; hidden while there is none.
    QLabel* titleLabel() const { return title_; }
    QWidget* activeSection() const { return activeSection_; }
    QList<JobRowView*> activeRows() const;
    AsyncContent* history() const { return history_; }
    QList<ExportHistoryRow*> historyRows() const;
    // The history's empty state, or null while the history is not shown empty.
    EmptyStateView* historyEmptyState() const;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void retranslate();
    void rebuildActive();
    void rebuildHistory();

    ProviderContainer& container_;
    ExportRowActions actions_;
    QPointer<JobQueue> queue_;
    std::shared_ptr<WatchedQuery<QList<ExportWithReel>>> recent_;
    QLabel* title_ = nullptr;
    QWidget* activeSection_ = nullptr;
    SectionHeader* activeHeader_ = nullptr;
    QVBoxLayout* activeList_ = nullptr;
    SectionHeader* historyHeader_ = nullptr;
    AsyncContent* history_ = nullptr;
};

}  // namespace cutloom
