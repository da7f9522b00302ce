#pragma once
// The choice of one project backup from Google Drive: a small dialog with a title and one row per
// backup in the order given (a backup icon, "project.json" and below it the backup's last change in
// local time as "yyyy-MM-dd HH:mm", an empty line when Drive gave no time). A click on a row, or
// Enter on the current row, closes it with that backup's id; Escape and the cancel button close it
// with none. Keyboard: the list has the focus, arrows move between rows. UI thread.

#include "app/publish/project_backups.h"

#include <QDialog>
#include <QFuture>
#include <QList>
#include <optional>

class QLabel;
class QListWidget;
class QPushButton;

namespace cutloom {

class BackupPickerDialog : public QDialog {
    Q_OBJECT
public:
    explicit BackupPickerDialog(QList<DriveFileEntry> entries, QWidget* parent = nullptr);

    QListWidget* list() const { return list_; }
    QLabel* titleLabel() const { return title_; }
    QPushButton* cancelButton() const { return cancel_; }
    const QList<DriveFileEntry>& entries() const { return entries_; }
    // The chosen backup's id; none until a row was chosen.
    const std::optional<QString>& choice() const { return choice_; }
    // Closes the dialog with the entry at `row` (ignored outside the list).
    void choose(int row);

    // The second line of a row: the time in local time, "yyyy-MM-dd HH:mm"; empty without a time.
    static QString shownTime(const std::optional<QDateTime>& time);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void retranslate();

    QList<DriveFileEntry> entries_;
    std::optional<QString> choice_;
    QLabel* title_ = nullptr;
    QListWidget* list_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// Shows the picker window-modally over `context`; the chosen id, or none when it was dismissed.
QFuture<std::optional<QString>> showBackupPicker(QWidget* context, const QList<DriveFileEntry>& entries);

}  // namespace cutloom
