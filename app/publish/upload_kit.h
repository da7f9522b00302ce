#pragma once
// The Upload Kit: the sheet the user works from when the time to upload a planned reel has come.
// It shows the entry (platform, planned time, status, note), the file to upload (with a button that
// shows it in the file manager), the copy on Drive when the newest export has one, the reel's post
// title, caption and hashtags with copy buttons, the platform's upload page, and the actions that
// finish the entry: delete, skip, snooze (15 minutes, 1 hour, 1 day) and done.
//
// It is built once from what was read when it opened and does not follow later changes of the
// row. An action closes it once its write has succeeded; a write that fails shows an error notice
// in the kit, which stays open with the row as it was. UI thread.

#include "app/data/rows.h"
#include "app/model/enums.h"
#include "app/publish/schedules_repository.h"

#include <QDialog>
#include <QFuture>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace cutloom {

class LineClampLabel;

// The file the kit offers: the newest export's local path, else the reel's last render; the first
// of them that names an existing file, or none. Reads the disk: call it off the UI thread.
std::optional<QString> chooseUploadKitFile(const std::optional<ExportRow>& latestExport, const ReelRow& reel);

struct UploadKitContent {
    ScheduleWithReel entry;
    std::optional<ExportRow> latestExport;
    std::optional<QString> file;
};

class UploadKitDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 520;
    // Taller content scrolls.
    static constexpr int kMaxContentHeight = 560;
    enum class CopyRow { title, caption, hashtags };
    // Sets the entry "due" with its snooze time now + the duration (ReminderScheduler::snooze).
    using Snooze = std::function<QFuture<void>(const QString& scheduleId, qint64 durationMs)>;
    static constexpr qint64 kSnoozeChoicesMs[] = {15LL * 60 * 1000, 60LL * 60 * 1000, 24LL * 60 * 60 * 1000};

    UploadKitDialog(UploadKitContent content, std::shared_ptr<SchedulesRepository> schedules, Snooze snooze,
                    QWidget* parent = nullptr);

    const UploadKitContent& content() const { return content_; }
    SchedulePlatform platform() const { return platform_; }

    // The actions (the buttons and menu call these). Each answers true when its write succeeded
    // and the kit closed.
    QFuture<bool> removeEntry();
    QFuture<bool> skip();
    QFuture<bool> markDone();
    QFuture<bool> snoozeFor(qint64 durationMs);
    // Puts the row's text on the clipboard and says so; a missing or empty text does nothing.
    void copy(CopyRow row);
    // The text a copy row copies (empty when the reel has none).
    QString copyText(CopyRow row) const;

    QLabel* titleLabel() const { return title_; }
    QLabel* summaryLabel() const { return summary_; }
    // Null when the entry has no note.
    QLabel* noteLabel() const { return note_; }
    QLabel* fileLabel() const { return file_; }
    // Null when there is no file.
    QPushButton* revealButton() const { return reveal_; }
    // Null when the newest export has no Drive link.
    QPushButton* driveButton() const { return drive_; }
    QLabel* copyRowText(CopyRow row) const { return copyTexts_[int(row)]; }
    QToolButton* copyButton(CopyRow row) const { return copyButtons_[int(row)]; }
    // Null for a platform without an upload page.
    QPushButton* uploadPageButton() const { return uploadPage_; }
    QLabel* hintLabel() const { return hint_; }
    QPushButton* deleteButton() const { return delete_; }
    QPushButton* skipButton() const { return skip_; }
    QPushButton* snoozeButton() const { return snooze_; }
    QMenu* snoozeMenu() const { return snoozeMenu_; }
    QPushButton* doneButton() const { return done_; }
    bool isWriting() const { return writing_; }

    // Escape and the window's close button close the kit, except while an action's write runs (its
    // outcome is told in the kit).
    void reject() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void build();
    void retranslate();
    void fitContent();
    QFuture<bool> runAction(std::function<QFuture<void>()> write);
    void setActionsEnabled(bool enabled);
    void openLink(const QString& url);

    UploadKitContent content_;
    std::shared_ptr<SchedulesRepository> schedules_;
    Snooze snoozeAction_;
    SchedulePlatform platform_;
    bool writing_ = false;

    QScrollArea* scroll_ = nullptr;
    QLabel* dot_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* summary_ = nullptr;
    QLabel* note_ = nullptr;
    QLabel* file_ = nullptr;
    QPushButton* reveal_ = nullptr;
    QLabel* driveText_ = nullptr;
    QPushButton* drive_ = nullptr;
    QLabel* copyTexts_[3] = {};
    QToolButton* copyButtons_[3] = {};
    QPushButton* uploadPage_ = nullptr;
    QLabel* hint_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* skip_ = nullptr;
    QPushButton* snooze_ = nullptr;
    QMenu* snoozeMenu_ = nullptr;
    QPushButton* done_ = nullptr;
};

}  // namespace cutloom
