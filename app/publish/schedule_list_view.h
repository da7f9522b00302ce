#pragma once
// The upload calendar as a list: one card per entry (already filtered, in planned order) with a
// dot in the platform's colour, the reel's title, the line "platform • d/M HH:mm • reminder", and
// the status as a tag (orange for "due", green for "done", neutral otherwise). A click on a card,
// or Enter / Space on the focused card, asks for the entry's Upload Kit. Without entries it shows
// the shared empty state. It calls no service. UI thread.

#include "app/publish/schedule_entry_chip.h"
#include "app/publish/schedules_repository.h"

#include <QList>
#include <QWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace cutloom {

class EmptyStateView;
class TagChip;

class ScheduleListCard : public QWidget {
    Q_OBJECT
public:
    ScheduleListCard(ScheduleWithReel entry, ScheduleEntryChip::OpenHandler onOpen, QWidget* parent = nullptr);

    const ScheduleWithReel& entry() const { return entry_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    TagChip* statusTag() const { return status_; }
    void retranslate();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    ScheduleWithReel entry_;
    ScheduleEntryChip::OpenHandler onOpen_;
    QLabel* title_;
    QLabel* subtitle_;
    TagChip* status_ = nullptr;
};

class ScheduleListView : public QWidget {
    Q_OBJECT
public:
    explicit ScheduleListView(ScheduleEntryChip::OpenHandler onOpen, QWidget* parent = nullptr);

    void setEntries(const QList<ScheduleWithReel>& entries);
    const QList<ScheduleListCard*>& cards() const { return cards_; }
    // Shown only while there are no entries.
    EmptyStateView* emptyState() const { return empty_; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void retranslate();

    ScheduleEntryChip::OpenHandler onOpen_;
    EmptyStateView* empty_;
    QScrollArea* scroll_;
    QVBoxLayout* column_;
    QList<ScheduleListCard*> cards_;
};

}  // namespace cutloom
