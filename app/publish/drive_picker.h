#pragma once
// The Drive picker: files are chosen on the vendor's picker page in the system browser, which gets
// the user's access token, the Google Cloud project number and the port of a one-shot listener on
// 127.0.0.1; the page sends the chosen files back to "/picked" on that listener. A pick lasts from
// opening the browser until the first accepted callback, the abort, or the time-out, and on every
// way out the listener and all of its connections are closed.
//
// The page's address carries the access token: it is never written to a log line, and neither are
// the callback's state or the listener's requests.
//
// UI thread only: the listener and its connections run on the event loop.

#include "app/core/cancel_token.h"
#include "app/core/provider_container.h"
#include "app/l10n/localizations.h"
#include "app/publish/drive_connection.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace cutloom {

// The picker page on the vendor's web site, used while the setting drive_picker_url is unset.
inline constexpr char kDefaultDrivePickerUrl[] = "https://clipvane.app/drive-picker";

// The Google Cloud project number: the client id's part before its first hyphen when it is made of
// digits only; none otherwise.
std::optional<QString> pickerProjectNumber(const QString& clientId);

// 16 bytes of the system's secure generator, base64url without "=" (22 characters).
QString randomPickerState();

// The picked files of the callback's "files" parameter (a JSON list of {"id", "name"}): only
// elements whose id matches ^[A-Za-z0-9_-]{10,200}$ and whose trimmed name is not empty, in order,
// with the trimmed name. None, an empty text and a JSON value that is not a list give an empty list;
// a text that is not JSON is logged as the warning "bad picker result" and gives an empty list.
QList<DriveFileEntry> parsePickedFiles(const std::optional<QString>& files);

// One query value decoded as a browser's form encoding writes it ("+" is a blank, then %XX, then
// UTF-8 with malformed bytes replaced).
QString decodeQueryValue(QByteArray raw);

// A request to the listener: its decoded path and the first value of each query name.
struct PickerRequest {
    QString path;
    QHash<QString, QString> query;
};
// The request line's target ("/picked?state=…&files=…") of a request head; none when the line is not
// three parts with an "HTTP/" version.
std::optional<PickerRequest> parseRequestHead(const QByteArray& head);

// The text with "&", "<", ">", both quote marks and "/" replaced by character references.
QString escapeHtml(const QString& text);

// The listener's answer page: a small dark HTML page titled "Clipvane" with the success or failure
// heading and text of `l10n` (defaultLocalizations() when null), HTML-escaped.
QString pickerResultPage(bool success, const AppLocalizationsPtr& l10n = {});

class DrivePicker : public QObject {
    Q_OBJECT
public:
    static constexpr int kTimeoutSeconds = 600;
    // Opens a URL in the system browser; true when the desktop took it.
    using Launcher = std::function<QFuture<bool>(const QUrl&)>;

    // `launcher` empty: the host's URL-launcher plug-in.
    explicit DrivePicker(QUrl pageUrl, Launcher launcher = {}, QObject* parent = nullptr);
    ~DrivePicker() override;

    // Starts a listener, opens the page with "token", "app", "port", "state" and "lang" (in this
    // order) and gives the files of the first accepted callback, possibly none. `abort` firing
    // ends the pick with an empty list. Fails with NetworkFailure when no callback came in time or
    // the browser could not be opened.
    QFuture<QList<DriveFileEntry>> pick(CancelTokenPtr abort, const QString& accessToken, const QString& projectNumber,
                                        const QString& languageCode);

    const QUrl& pageUrl() const { return pageUrl_; }
    // The wait for a callback (tests shorten it).
    void setTimeoutMs(int milliseconds) { timeoutMs_ = milliseconds; }
    int timeoutMs() const { return timeoutMs_; }
    // Listeners and connections of picks that are still open (0 once every pick has ended).
    int openListeners() const;
    int openConnections() const;

private:
    class Session;
    QUrl pageUrl_;
    Launcher launcher_;
    int timeoutMs_ = kTimeoutSeconds * 1000;
};

// One per container, over the setting drive_picker_url (made again when it changes).
extern const Provider<DrivePicker> drivePickerProvider;

}  // namespace cutloom
