#pragma once
// The Google Drive section of the settings screen: DriveSettingsGroup, one row showing the signed-in
// Google account (being read, failed, not connected, an account), and while a sign-in started here
// waits for the browser, a connecting row with a cancel button that ends the sign-in and closes its
// listener. Connecting and disconnecting refresh the account, which every Drive feature follows.
// UI thread only.

#include "app/core/cancel_token.h"
#include "app/core/provider_container.h"

#include <QFuture>
#include <QPointer>
#include <QWidget>

class QProgressBar;
class QPushButton;

namespace cutloom {

class SettingsGroupView;
class SettingsListRow;
class ProgressSpinner;

// Signs in (consent in the system browser) and refreshes the account; a failure is shown as an
// error notice over `context`. `cancel` ends a sign-in that waits for the browser, silently. True
// when the account was connected.
QFuture<bool> connectGoogleDrive(QWidget* context, ProviderContainer& container, CancelTokenPtr cancel = {});
// Signs out (forgets the client and deletes the stored credentials) and refreshes the account,
// also when the sign-out failed (its failure is the future's).
QFuture<void> disconnectGoogleDrive(ProviderContainer& container);

class DriveSettingsGroup : public QWidget {
    Q_OBJECT
public:
    enum class State { reading, failed, none, account, connecting };

    explicit DriveSettingsGroup(ProviderContainer& container, QWidget* parent = nullptr);
    ~DriveSettingsGroup() override;

    State state() const { return state_; }
    SettingsListRow* row() const { return row_; }
    QProgressBar* readingBar() const { return reading_; }
    // The row's trailing button of the state (connect, disconnect, sign out); hidden while reading.
    QPushButton* actionButton() const { return action_; }
    // Shown only while connecting.
    QPushButton* cancelButton() const { return cancel_; }

    void connectDrive();
    void disconnectDrive();
    void cancelConnect();
    // Reads the account again (the provider's current value).
    void reload();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    ProviderContainer& container_;
    SettingsGroupView* group_ = nullptr;
    SettingsListRow* row_ = nullptr;
    QProgressBar* reading_ = nullptr;
    ProgressSpinner* spinner_ = nullptr;
    QPushButton* action_ = nullptr;
    QPushButton* cancel_ = nullptr;

    State state_ = State::reading;
    QString failure_;
    QString title_;
    QString email_;
    CancelTokenPtr connecting_;
    int reads_ = 0;
    bool disconnecting_ = false;
};

// Registers the group as the Google Drive section of the settings screen.
void registerDriveSettings();

}  // namespace cutloom
