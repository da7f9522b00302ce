/*
 * Runs a file pick as a round trip through the browser. DrivePicker::pick makes a Session, which
 * listens on loopback, then launches the page with the listener's port and a random state in its
 * query. What comes back goes from onReadable through parseRequestHead, the path check and
 * sameSecret to parsePickedFiles, and ends in Session::finish. A time-out, an abort, a failed
 * launch and destruction also end in finish or fail, where settled_ lets the first one win. A
 * settled Session stays alive briefly so its answers can be sent, then deletes itself, so
 * callbacks from outside hold it by QPointer.
 */
#include "app/publish/drive_picker.h"

#include "app/core/app_failure.h"
#include "app/core/logging.h"
#include "app/core/shared_qobject.h"
#include "app/core/web_address.h"
#include "app/data/app_settings.h"
#include "app/data/data_providers.h"
#include "app/data/shell_settings.h"
#include "app/platform/platform_plugins.h"

#include <QHostAddress>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <memory>

namespace cutloom {

namespace {

const Logger kLog(QStringLiteral("DrivePicker"));

// A request head larger than this is refused (the file list travels in the query).
constexpr qsizetype kMaxRequestHead = 512 * 1024;
// How long an answered connection may take to send its page once the pick has ended.
constexpr int kFlushGraceMs = 2000;

// Compiled once, on the first call, and shared afterwards. An id of 9 characters, or one with a
// dot in it, does not match.
const QRegularExpression& fileIdPattern() {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{10,200}$"));
    return pattern;
}

}  // namespace

// Works in a single pass over the text, so the ampersand that starts a replacement is not escaped
// again. Chained replace() calls would have to take the ampersand first to get the same result.
QString escapeHtml(const QString& text) {
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&#x27;"); break;
        case '/': out += QLatin1String("&#x2F;"); break;
        default: out += c;
        }
    }
    return out;
}

// The plus signs must go before the percent-decoding: "a+b%2Bc" becomes "a b+c", while the other
// order would turn the encoded plus into a blank too.
QString decodeQueryValue(QByteArray raw) {
    raw.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(raw));
}

// Reads the first line only; the header fields after it are ignored. "GET
// /picked?state=a&files=%5B%5D HTTP/1.1" gives the path "/picked" and the query state = "a", files
// = "[]".
std::optional<PickerRequest> parseRequestHead(const QByteArray& head) {
    const qsizetype lineEnd = head.indexOf("\r\n");
    const QList<QByteArray> parts = head.left(lineEnd < 0 ? head.size() : lineEnd).split(' ');
    if (parts.size() != 3 || !parts[2].startsWith("HTTP/")) return std::nullopt;
    const QByteArray& target = parts[1];
    const qsizetype mark = target.indexOf('?');
    PickerRequest request;
    // The path is percent-decoded only: a plus sign stands for a blank in the query, not here.
    request.path = QString::fromUtf8(QByteArray::fromPercentEncoding(mark < 0 ? target : target.left(mark)));
    if (mark >= 0) {
        // Split while still encoded, so a "%26" or "%3D" inside a value stays part of that value
        // instead of ending it.
        for (const QByteArray& pair : target.mid(mark + 1).split('&')) {
            if (pair.isEmpty()) continue;
            const qsizetype eq = pair.indexOf('=');
            const QString name = decodeQueryValue(eq < 0 ? pair : pair.left(eq));
            // A name without "=" is kept with a null text, so contains() still reports it. A
            // repeated name keeps its first value.
            if (!request.query.contains(name)) request.query.insert(name, eq < 0 ? QString() : decodeQueryValue(pair.mid(eq + 1)));
        }
    }
    return request;
}

namespace {

// Compares in time independent of where the texts differ (the state is a secret of the pick).
bool sameSecret(const QString& a, const QString& b) {
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    // The one early return. It reveals only a difference in length, and the length of the state is
    // no secret: randomPickerState gives 22 characters each time.
    if (x.size() != y.size()) return false;
    unsigned char diff = 0;
    // Gathers the differing bits of all bytes instead of stopping at the first: "ab" against "ac"
    // leaves 0x62 ^ 0x63 = 1, so the texts differ.
    for (qsizetype i = 0; i < x.size(); ++i) diff |= static_cast<unsigned char>(x[i] ^ y[i]);
    return diff == 0;
}

// The page is encoded first because Content-Length counts UTF-8 bytes, not characters; a
// translated page has more bytes than characters. "Connection: close" goes with answer(), which
// ends the connection after one page.
QByteArray httpAnswer(int status, const QByteArray& reason, const QString& page) {
    const QByteArray body = page.toUtf8();
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    out += "Content-Type: text/html; charset=utf-8\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Cache-Control: no-store\r\n";
    out += "Connection: close\r\n\r\n";
    return out + body;
}

// The check uses the canonical form of the code, the lookup the code as given. An unsupported
// language gets the default texts, so a pick does not fail over its language.
AppLocalizationsPtr catalogueFor(const QString& languageCode) {
    if (supportedLanguageCodes().contains(canonicalLanguageCode(languageCode))) {
        return lookupAppLocalizations(languageCode);
    }
    return defaultLocalizations();
}

}  // namespace

std::optional<QString> pickerProjectNumber(const QString& clientId) {
    const qsizetype hyphen = clientId.indexOf(QLatin1Char('-'));
    // Without a hyphen the whole id is tested. An empty id, or one that starts with a hyphen,
    // leaves an empty head, which the digit loop would let through; hence the separate check.
    const QString head = hyphen < 0 ? clientId : clientId.left(hyphen);
    // ASCII digits only (a Unicode \d would also take other scripts' digits).
    if (head.isEmpty()) return std::nullopt;
    for (const QChar c : head) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    }
    return head;
}

QString randomPickerState() {
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    // 128 bits at 6 bits per character make 22 characters. This alphabet passes through
    // percent-encoding unchanged, so the state looks the same in the page's address and in the
    // callback.
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Elements that do not fit are dropped one by one and the rest kept: of the ids "abc" and
// "abcdefghij", both with the name " clip.mp4 ", only the second stays, named "clip.mp4".
QList<DriveFileEntry> parsePickedFiles(const std::optional<QString>& files) {
    QList<DriveFileEntry> out;
    if (!files || files->isEmpty()) return out;
    nlohmann::json value;
    try {
        value = nlohmann::json::parse(files->toStdString());
    } catch (const std::exception& e) {
        kLog.warning(QStringLiteral("bad picker result"), QString::fromUtf8(e.what()));
        return out;
    }
    if (!value.is_array()) return out;
    for (const nlohmann::json& element : value) {
        if (!element.is_object()) continue;
        const auto id = element.find("id");
        const auto name = element.find("name");
        // The order matters: the end() tests come first because those iterators must not be
        // dereferenced.
        if (id == element.end() || name == element.end() || !id->is_string() || !name->is_string()) continue;
        const QString fileId = QString::fromStdString(id->get<std::string>());
        const QString fileName = QString::fromStdString(name->get<std::string>()).trimmed();
        if (!fileIdPattern().match(fileId).hasMatch() || fileName.isEmpty()) continue;
        out.append(DriveFileEntry{fileId, fileName, std::nullopt});
    }
    return out;
}

QString pickerResultPage(bool success, const AppLocalizationsPtr& l10n) {
    const AppLocalizationsPtr texts = l10n ? l10n : defaultLocalizations();
    const QString heading = success ? texts->filesPicked() : texts->noFilesPicked();
    const QString text = success ? texts->returnToClipvaneDownloading() : texts->returnToClipvaneTryAgain();
    const QString language = texts->localeName();
    // Compares the exact locale name; a catalogue for another right-to-left language has to be
    // added here.
    const bool rtl = language == QLatin1String("ar");
    // All five values go into one arg() call, which replaces the markers in a single pass. With
    // chained calls, a "%5" inside a translated text would be taken for a marker.
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"%1\" dir=\"%2\"><head><meta charset=\"utf-8\">"
                          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                          "<title>Clipvane</title><style>"
                          "html,body{margin:0;height:100%;background:#0E0E11;color:#F5F5F7;"
                          "font-family:system-ui,-apple-system,'Segoe UI',sans-serif}"
                          "main{display:flex;flex-direction:column;align-items:center;justify-content:center;"
                          "min-height:100%;padding:24px;box-sizing:border-box;text-align:center}"
                          "h1{margin:0 0 12px;font-size:24px;color:%3}p{margin:0;max-width:440px;color:#B0B0BA;"
                          "line-height:1.5}"
                          "</style></head><body><main><h1>%4</h1><p>%5</p></main></body></html>\n")
        .arg(escapeHtml(language), rtl ? QStringLiteral("rtl") : QStringLiteral("ltr"),
             success ? QStringLiteral("#34C759") : QStringLiteral("#FF7A59"), escapeHtml(heading), escapeHtml(text));
}

// One pick: the listener, its connections, the time-out and the result.
class DrivePicker::Session : public QObject {
public:
    // The timer is only set up here; pick() starts it once the listener is up.
    Session(DrivePicker* owner, QString state, AppLocalizationsPtr l10n)
        : QObject(owner), state_(std::move(state)), l10n_(std::move(l10n)) {
        promise_.start();
        connect(&server_, &QTcpServer::newConnection, this, [this] { takeConnections(); });
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] {
            kLog.info(QStringLiteral("picker timed out"));
            fail(NetworkFailure(l10n_->pickingFilesTimedOut()));
        });
    }

    ~Session() override {
        // The owner going away ends a pick that still waits.
        destroying_ = true;
        // Ends with an empty list, not a failure. closeAll leaves answered sockets to finish
        // sending, so the loop below cuts those, along with the sockets of a settled pick still in
        // its grace.
        if (!settled_) finish({});
        for (const QPointer<QTcpSocket>& s : sockets_) {
            if (s) s->abort();
        }
    }

    // Port 0 lets the system choose a free port, so several picks can run side by side. port() has
    // the chosen number only after this has succeeded.
    bool listen() { return server_.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return server_.serverPort(); }
    QString serverError() const { return server_.errorString(); }
    void startTimer(int ms) { timer_.start(ms); }
    QFuture<QList<DriveFileEntry>> future() { return promise_.future(); }
    bool isSettled() const { return settled_; }
    bool isListening() const { return server_.isListening(); }
    // Sockets already deleted are null here. One that is still sending its answer counts until it
    // is disconnected.
    int openConnections() const {
        int n = 0;
        for (const QPointer<QTcpSocket>& s : sockets_) {
            if (s && s->state() != QAbstractSocket::UnconnectedState) ++n;
        }
        return n;
    }

    void finish(const QList<DriveFileEntry>& files) {
        if (settled_) return;
        // Set before anything else: continuations of the future can run inside promise_.finish(),
        // and closeAll can lead back into onReadable. Both must find the pick settled.
        settled_ = true;
        promise_.addResult(files);
        promise_.finish();
        closeAll();
    }

    // Does nothing after a result, so a late time-out or launch error cannot replace files already
    // delivered.
    void fail(const AppFailure& failure) {
        if (settled_) return;
        settled_ = true;
        promise_.setException(failure);
        promise_.finish();
        closeAll();
    }

private:
    void takeConnections() {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            if (settled_) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            // The server is the parent of a new socket; moving it here ties its life to the
            // session instead.
            socket->setParent(this);
            sockets_.append(socket);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] { forget(socket); });
        }
    }

    void onReadable(QTcpSocket* socket) {
        if (answered_.contains(socket)) {
            socket->readAll();  // one request per connection; what follows is dropped
            return;
        }
        // A head may arrive in several pieces, so they are collected per socket until the blank
        // line that ends it.
        QByteArray& buffer = buffers_[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (buffer.size() > kMaxRequestHead) {
                kLog.info(QStringLiteral("picker request refused: too large"));
                answer(socket, 431, "Request Header Fields Too Large", false);
            }
            return;
        }
        const std::optional<PickerRequest> request = parseRequestHead(buffer.left(end));
        // Parsed before this line because buffer refers to the entry removed here; it must not be
        // used afterwards.
        buffers_.remove(socket);
        if (!request) {
            answer(socket, 400, "Bad Request", false);
            return;
        }
        // A browser may ask for other paths by itself, such as an icon. These get their 404 and
        // the pick goes on waiting.
        if (request->path != QLatin1String("/picked")) {
            kLog.info(QStringLiteral("picker request refused: wrong path"));
            answer(socket, 404, "Not Found", false);
            return;
        }
        // A wrong or absent state does not end the pick either, so a stray request cannot use up
        // the real callback. An absent state reads as an empty text and fails on its length.
        if (settled_ || !sameSecret(request->query.value(QStringLiteral("state")), state_)) {
            kLog.info(settled_ ? QStringLiteral("picker request refused: a result was already given")
                               : QStringLiteral("picker request refused: wrong state"));
            answer(socket, 200, "OK", false);
            return;
        }
        const auto files = request->query.contains(QStringLiteral("files"))
                               ? std::optional<QString>(request->query.value(QStringLiteral("files")))
                               : std::nullopt;
        const QList<DriveFileEntry> picked = parsePickedFiles(files);
        kLog.info(QStringLiteral("picker callback accepted: %1 files").arg(picked.size()));
        // Answered before finish(): closeAll spares sockets in answered_, while any other would be
        // treated as late and get the failure page. A callback without usable files also ends the
        // pick, with an empty list.
        answer(socket, 200, "OK", !picked.isEmpty());
        finish(picked);
    }

    // write() only queues the page; disconnectFromHost() closes once the queued bytes are out.
    // Using abort() here would lose them.
    void answer(QTcpSocket* socket, int status, const QByteArray& reason, bool success) {
        answered_.insert(socket);
        socket->write(httpAnswer(status, reason, pickerResultPage(success, l10n_)));
        socket->disconnectFromHost();
    }

    // Every way out: no new connection, the requests already received answered with the failure
    // page, every other connection closed; what is still sending gets a short grace.
    void closeAll() {
        timer_.stop();
        server_.close();
        // Slots can run inside this loop through waitForReadyRead and answer. It stays valid
        // because forget() does not touch sockets_.
        for (const QPointer<QTcpSocket>& s : sockets_) {
            if (!s || answered_.contains(s.data())) continue;
            if (s->state() == QAbstractSocket::ConnectedState) {
                // A request already on its way counts as received: reading it may answer it at once
                // (through onReadable, which refuses it as late).
                s->waitForReadyRead(0);
                // Checked again because the wait above may have run onReadable, which may have
                // answered this socket.
                if (!s || answered_.contains(s.data())) continue;
                QByteArray& buffer = buffers_[s.data()];
                buffer += s->readAll();
                if (buffer.contains("\r\n\r\n")) {
                    kLog.info(QStringLiteral("picker request refused: a result was already given"));
                    answer(s.data(), 200, "OK", false);
                    continue;
                }
            }
            s->abort();
        }
        buffers_.clear();
        // In the destructor there is no later: the remaining sockets are cut there, and
        // deleteLater() must not be set up for an object already going.
        if (destroying_) return;
        // The session goes once the answers had their grace; what still sends then is cut.
        QTimer::singleShot(kFlushGraceMs, this, [this] {
            for (const QPointer<QTcpSocket>& s : sockets_) {
                if (s) s->abort();
            }
            deleteLater();
        });
    }

    // Runs inside the socket's own disconnected signal, hence deleteLater() rather than delete.
    // The QPointer in sockets_ turns null by itself once the socket is gone.
    void forget(QTcpSocket* socket) {
        buffers_.remove(socket);
        socket->deleteLater();
    }

    QString state_;
    AppLocalizationsPtr l10n_;
    QTcpServer server_;
    QList<QPointer<QTcpSocket>> sockets_;
    // Bytes of heads still incomplete; an entry goes when its head is parsed or its socket
    // disconnects.
    QHash<QTcpSocket*, QByteArray> buffers_;
    QSet<QTcpSocket*> answered_;
    QTimer timer_;
    QPromise<QList<DriveFileEntry>> promise_;
    bool settled_ = false;
    bool destroying_ = false;
};

DrivePicker::DrivePicker(QUrl pageUrl, Launcher launcher, QObject* parent)
    : QObject(parent), pageUrl_(std::move(pageUrl)), launcher_(std::move(launcher)) {}

DrivePicker::~DrivePicker() {
    // Sessions are children: each ends its pick (empty) and closes its listener as it goes.
    qDeleteAll(findChildren<Session*>(Qt::FindDirectChildrenOnly));
}

int DrivePicker::openListeners() const {
    int n = 0;
    for (const Session* s : findChildren<Session*>(Qt::FindDirectChildrenOnly)) n += s->isListening() ? 1 : 0;
    return n;
}

int DrivePicker::openConnections() const {
    int n = 0;
    for (const Session* s : findChildren<Session*>(Qt::FindDirectChildrenOnly)) n += s->openConnections();
    return n;
}

QFuture<QList<DriveFileEntry>> DrivePicker::pick(CancelTokenPtr abort, const QString& accessToken,
                                                 const QString& projectNumber, const QString& languageCode) {
    if (abort && abort->isCancelled()) return QtFuture::makeReadyFuture(QList<DriveFileEntry>());
    const AppLocalizationsPtr l10n = catalogueFor(languageCode);
    const QString state = randomPickerState();
    auto* session = new Session(this, state, l10n);
    // Taken before any step that can settle the pick, so each path below can return it.
    QFuture<QList<DriveFileEntry>> result = session->future();
    QPointer<Session> guard(session);
    if (!session->listen()) {
        const QString error = session->serverError();
        kLog.warning(QStringLiteral("picker listener failed"), error);
        // No delete is needed: fail() leads to closeAll, which also schedules the session's
        // deletion.
        session->fail(NetworkFailure(l10n->couldNotConnectTo(QStringLiteral("127.0.0.1")), error));
        return result;
    }
    const quint16 port = session->port();
    kLog.info(QStringLiteral("picker listening on 127.0.0.1:%1").arg(port));
    session->startTimer(timeoutMs_);
    if (abort) {
        // The token may fire long after the pick; guard is null by then if the session has gone.
        abort->onCancel(session, [guard] {
            if (guard && !guard->isSettled()) {
                kLog.info(QStringLiteral("picker aborted"));
                guard->finish({});
            }
        });
    }

    // token, app, port, state, lang — in this order, each value percent-encoded.
    QString query = pageUrl_.query(QUrl::FullyEncoded);
    const auto add = [&query](const char* name, const QString& value) {
        if (!query.isEmpty()) query += QLatin1Char('&');
        query += QLatin1String(name) + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value));
    };
    add("token", accessToken);
    add("app", projectNumber);
    add("port", QString::number(port));
    add("state", state);
    add("lang", languageCode);
    QUrl page = pageUrl_;
    // The text is already encoded, so it is set in strict mode instead of having QUrl correct it.
    page.setQuery(query, QUrl::StrictMode);

    Launcher launcher = launcher_;
    if (!launcher) {
        launcher = [](const QUrl& url) -> QFuture<bool> {
            UrlLauncherPlugin* plugin = urlLauncherPlugin();
            if (!plugin) return QtFuture::makeReadyFuture(false);
            return plugin->launch(url);
        };
    }
    QFuture<bool> launched;
    // A launcher that throws at once becomes a failed future, so it takes the same path below as
    // one that fails later.
    try {
        launched = launcher(page);
    } catch (...) {
        launched = QtFuture::makeExceptionalFuture<bool>(std::current_exception());
    }
    // Taking the future rather than its value makes this continuation run for a failure as well. A
    // cancelled launch skips it and reaches onCanceled. With the session as context, neither runs
    // once the session is destroyed.
    launched
        .then(session,
              [guard, l10n](QFuture<bool> done) {
                  if (!guard || guard->isSettled()) return;
                  std::optional<QString> detail;
                  bool ok = false;
                  try {
                      ok = done.result();
                  } catch (...) {
                      detail = describeCurrentError();
                  }
                  // An opened browser settles nothing: the pick goes on waiting for the callback,
                  // the abort or the time-out.
                  if (ok) return;
                  kLog.warning(QStringLiteral("the browser did not open the picker page"), detail);
                  guard->fail(NetworkFailure(l10n->browserOpenFailed(), detail));
              })
        .onCanceled(session, [guard, l10n] {
            if (guard && !guard->isSettled()) guard->fail(NetworkFailure(l10n->browserOpenFailed()));
        });

    return result;
}

const Provider<DrivePicker> drivePickerProvider(QStringLiteral("drivePickerProvider"), [](ProviderRef& ref) {
    const QString name = QStringLiteral("drivePickerProvider");
    const std::shared_ptr<ShellSettings> settings = ref.watch(shellSettingsProvider);
    // A change of the address leads to a new picker. Picks still open on the old one end with an
    // empty list when it is destroyed.
    invalidateOnSetting(ref, settings, setting_keys::drivePickerUrl, name);
    // Trimmed, so a setting of blanks counts as unset. An address that isSafeEndpoint turns down
    // gives way to the default page too.
    const QString stored = settings->value(QLatin1String(setting_keys::drivePickerUrl)).trimmed();
    // The picker page receives the access token: https, or plain http only to a page on this machine.
    const QUrl page(stored.isEmpty() || !isSafeEndpoint(QUrl(stored)) ? QString::fromLatin1(kDefaultDrivePickerUrl) : stored);
    return sharedQObject(new DrivePicker(page));
});

}  // namespace cutloom
