#pragma once
// The import from Google Drive into one project: a modal dialog over the state of the Drive
// connection. While it is read: a progress indicator. When reading it failed: the failure. Signed
// out, or signed in with a grant Google no longer refreshes: the sign-in panel (a sign-in waiting
// for the browser can be cancelled, which closes its listener). Signed in: the picker panel, which
// opens the picker page in the browser and waits for the picked files; each picked file becomes a download job of the media import. The compact
// auto-transcribe switch sits at the start of the action row, the close button at its end; closing
// ends a pick (and a sign-in) that still waits.
//
// UI thread only. Nothing here waits for a download: the jobs do.

#include "app/core/cancel_token.h"
#include "app/core/provider_container.h"
#include "app/data/rows.h"
#include "app/publish/drive_connection.h"

#include <QDialog>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;

namespace cutloom {

class AutoTranscribeToggle;
class DriveImportDialog;
class MediaImport;

// One picked file as a `download` job of the project (reference key: the project's id; title: the
// file's name) that downloads it into the project's "source" folder, registers it as a "drive"
// asset and queues its analysis. The future is the job's completion.
QFuture<void> enqueueDriveImport(const MediaImport& mediaImport, const Project& project, const DriveConnection& drive,
                                 const DriveFileEntry& file, bool autoTranscribe);

// A push button that can show a turning progress mark in place of its icon.
class BusyButton : public QPushButton {
    Q_OBJECT
public:
    explicit BusyButton(QWidget* parent = nullptr);
    // Busy: disabled, the progress mark and `busyText`; otherwise enabled with `icon` and `text`.
    void setBusy(bool busy);
    void setTexts(const QIcon& icon, const QString& text, const QString& busyText);
    bool isBusy() const { return busy_; }

private:
    void apply();
    QTimer turn_;
    int angle_ = 0;
    bool busy_ = false;
    QIcon icon_;
    QString text_;
    QString busyText_;
};

// What the dialog shows beyond the connection: the last failure, a running sign-in, a running pick.
class DriveImportDialogState : public QObject {
    Q_OBJECT
public:
    DriveImportDialogState(ProviderContainer& container, DriveImportDialog* dialog);

    const std::optional<QString>& error() const { return error_; }
    bool signingIn() const { return signingIn_; }
    // The abort of the running pick; none when no pick runs. Firing it ends the pick empty.
    const CancelTokenPtr& pickerWait() const { return pickerWait_; }
    // The cancel of the running sign-in; none when none runs.
    const CancelTokenPtr& signInCancel() const { return signInCancel_; }

    // Sign-in in the browser; then the account (and the connection the dialog shows) is read again.
    // A failure shows in the sign-in panel; a cancel shows nothing.
    QFuture<void> signIn();
    // Ends the running sign-in; its listener closes.
    void cancelSignIn();
    // Opens the picker and imports what comes back; a failure shows in the picker panel.
    QFuture<void> openPicker();
    // One download job per file, in order, with the auto-transcribe setting; then closes the dialog
    // and tells how many were queued.
    void importPicked(const QList<DriveFileEntry>& files);

    // The dialog is no longer shown: a waiting pick and sign-in end.
    void close();
    bool isShown() const { return shown_; }

Q_SIGNALS:
    void changed();

private:
    ProviderContainer& container_;
    QPointer<DriveImportDialog> dialog_;
    std::optional<QString> error_;
    bool signingIn_ = false;
    CancelTokenPtr pickerWait_;
    CancelTokenPtr signInCancel_;
    bool shown_ = true;
};

class DriveImportDialog : public QDialog {
    Q_OBJECT
public:
    enum class Panel { loading, error, signIn, picker };
    static constexpr int kWidth = 520;

    DriveImportDialog(ProviderContainer& container, Project project, QWidget* parent = nullptr);
    ~DriveImportDialog() override;

    const Project& project() const { return project_; }
    DriveImportDialogState* state() const { return state_; }
    Panel panel() const { return panel_; }
    // The connection shown (null while loading, on error and while signed out).
    const std::shared_ptr<DriveConnection>& connection() const { return connection_; }

    QLabel* panelTitle() const;
    QLabel* panelText() const;
    BusyButton* panelButton() const;
    QPushButton* cancelSignInButton() const { return cancelSignIn_; }
    QPushButton* closeButton() const { return close_; }
    AutoTranscribeToggle* autoTranscribeToggle() const { return autoTranscribe_; }

    // Reads driveConnectionProvider again (after a sign-in made it anew).
    void reloadConnection();
    // The connection's sign-in can give no token any more (Google refused its refresh): the dialog
    // shows the sign-in panel, saying so, in place of the picker.
    bool signInExpired() const;

    void done(int result) override;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct PanelView {
        QWidget* root = nullptr;
        QLabel* icon = nullptr;
        QLabel* title = nullptr;
        QLabel* text = nullptr;
        BusyButton* button = nullptr;
    };
    void build();
    PanelView makePanel(const QString& icon, const QString& objectName, bool withButton);
    void refresh();
    // Once the account read of this connection (`read`) ends with the sign-in expired, the sign-in
    // panel in place of the picker.
    void watchAccount(int read);

    ProviderContainer& container_;
    Project project_;
    DriveImportDialogState* state_ = nullptr;
    Panel panel_ = Panel::loading;
    std::shared_ptr<DriveConnection> connection_;
    QString connectionError_;
    int reads_ = 0;
    // The busy button that lost the keyboard, given it back when it can take it again.
    QPointer<QWidget> focusReturn_;

    QLabel* title_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QWidget* loading_ = nullptr;
    PanelView error_;
    PanelView signIn_;
    PanelView picker_;
    QPushButton* cancelSignIn_ = nullptr;
    AutoTranscribeToggle* autoTranscribe_ = nullptr;
    QPushButton* close_ = nullptr;
};

// Opens the dialog for the project, window-modal over `parent`; it deletes itself when closed.
DriveImportDialog* openDriveImportDialog(QWidget* parent, ProviderContainer& container, const Project& project);

}  // namespace cutloom
