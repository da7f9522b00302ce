/*
 * Turns a script into a list of answers and serves them through the createRequest hook of
 * QNetworkAccessManager, so client code makes its requests as usual. Each request is recorded,
 * takes the next answer and gets a reply that holds its own copy of it. The reply stays silent
 * until the event loop runs a queued call, which then emits head, body and end in one go. A slot
 * may abort or delete the reply during any of these signals, so a guard pointer is checked before
 * members are touched again.
 */
#include "fuzz/support/canned_network.h"

#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <cstring>

namespace cutloom::fuzz {

namespace {

// Called for statuses from 400 up. One without its own case falls to the default: 502 gives
// UnknownServerError, 422 UnknownContentError.
QNetworkReply::NetworkError errorOfStatus(int status) {
    // The errors Qt's HTTP backend gives these statuses.
    switch (status) {
    case 400: return QNetworkReply::ProtocolInvalidOperationError;
    case 401: return QNetworkReply::AuthenticationRequiredError;
    case 403: return QNetworkReply::ContentAccessDenied;
    case 404: return QNetworkReply::ContentNotFoundError;
    case 405: return QNetworkReply::ContentOperationNotPermittedError;
    case 407: return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409: return QNetworkReply::ContentConflictError;
    case 410: return QNetworkReply::ContentGoneError;
    case 418: return QNetworkReply::ProtocolInvalidOperationError;
    case 500: return QNetworkReply::InternalServerError;
    case 501: return QNetworkReply::OperationNotImplementedError;
    case 503: return QNetworkReply::ServiceUnavailableError;
    default: return status > 500 ? QNetworkReply::UnknownServerError : QNetworkReply::UnknownContentError;
    }
}

class CannedReply : public QNetworkReply {
public:
    CannedReply(QNetworkAccessManager::Operation op, const QNetworkRequest& request, CannedAnswer answer,
                QObject* parent)
        : QNetworkReply(parent), answer_(std::move(answer)) {
        setRequest(request);
        setUrl(request.url());
        setOperation(op);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        // Queued because the caller can connect its slots only once createRequest has returned.
        // With the reply as context, the call is dropped if the reply is deleted first.
        QMetaObject::invokeMethod(this, [this] { deliver(); }, Qt::QueuedConnection);
    }

    void abort() override {
        // An abort before delivery ends the reply here, and deliver() then stops at its first
        // check.
        if (isFinished()) return;
        end(OperationCanceledError, QStringLiteral("Operation canceled"));
    }
    bool isSequential() const override { return true; }
    // Counts only what deliver() has released: with 5 of 10 body bytes released and 2 read, 3
    // remain.
    qint64 bytesAvailable() const override { return (available_ - read_) + QNetworkReply::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 n = std::min(maxSize, available_ - read_);
        // 0 means more may still come; -1, the end of the data, is given only once the reply has
        // finished.
        if (n <= 0) return isFinished() ? -1 : 0;
        std::memcpy(data, answer_.body.constData() + read_, size_t(n));
        read_ += n;
        return n;
    }

private:
    void deliver() {
        if (isFinished()) return;
        if (answer_.status == 0) {
            end(ConnectionRefusedError, QStringLiteral("Connection refused"));
            return;
        }
        // Status and headers are set before metaDataChanged, so its slots can already read them.
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, answer_.status);
        setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, QByteArrayLiteral("Canned"));
        for (const auto& [name, value] : answer_.headers) setRawHeader(name, value);
        const QPointer<CannedReply> self(this);
        Q_EMIT metaDataChanged();
        // The body in two pieces, as a network would hand it over.
        const qint64 size = answer_.body.size();
        // A 5-byte body is released up to 2, then up to 5. A 1-byte body comes in one piece, since
        // its half is 0, and an empty one emits no readyRead.
        for (const qint64 upTo : {size / 2, size}) {
            if (!self || isFinished()) return;
            if (upTo <= available_) continue;
            available_ = upTo;
            Q_EMIT readyRead();
            if (!self || isFinished()) return;
            Q_EMIT downloadProgress(available_, size);
        }
        if (!self || isFinished()) return;
        // The error follows the body, so a client can read an error answer's text. A 3xx ends
        // without error, and its Location is not followed here.
        if (answer_.status >= 400) {
            end(errorOfStatus(answer_.status), QStringLiteral("Server replied: Canned"));
        } else {
            end(NoError, QString());
        }
    }

    void end(NetworkError error, const QString& text) {
        const QPointer<CannedReply> self(this);
        if (error != NoError) {
            setError(error, text);
            Q_EMIT errorOccurred(error);
            if (!self) return;
        }
        // Set before the signal, so that slots of finished() see isFinished() as true.
        setFinished(true);
        Q_EMIT finished();
    }

    CannedAnswer answer_;
    // Invariant: 0 <= read_ <= available_ <= body size.
    qint64 available_ = 0;
    qint64 read_ = 0;
};

QByteArray withoutCarriageReturn(QByteArray line) {
    if (line.endsWith('\r')) line.chop(1);
    return line;
}

}  // namespace

QList<CannedAnswer> readCannedAnswers(const QByteArray& script) {
    QList<CannedAnswer> answers;
    QList<QByteArray> pieces;
    QByteArray rest = script;
    // The line breaks around "---" belong to the separator: "200\n\nhi\n---\n404" gives the body
    // "hi", then a bare 404. An empty script still gives one answer, with status 0.
    for (qsizetype at = rest.indexOf("\n---\n"); at >= 0; at = rest.indexOf("\n---\n")) {
        pieces.append(rest.left(at));
        rest = rest.mid(at + 5);
    }
    pieces.append(rest);
    for (const QByteArray& piece : pieces) {
        CannedAnswer answer;
        qsizetype lineEnd = piece.indexOf('\n');
        bool ok = false;
        // The whole line must be a number: "204 No Content" does not convert and becomes status 0.
        const int status = withoutCarriageReturn(piece.left(lineEnd < 0 ? piece.size() : lineEnd)).trimmed().toInt(&ok);
        // Qt reads a three-digit status; anything else is no answer at all.
        answer.status = ok && status >= 200 && status <= 999 ? status : 0;
        qsizetype at = lineEnd < 0 ? piece.size() : lineEnd + 1;
        while (at < piece.size()) {
            lineEnd = piece.indexOf('\n', at);
            const QByteArray line = withoutCarriageReturn(piece.mid(at, lineEnd < 0 ? -1 : lineEnd - at));
            at = lineEnd < 0 ? piece.size() : lineEnd + 1;
            if (line.isEmpty()) break;
            const qsizetype colon = line.indexOf(':');
            // A line without a colon, or with nothing before it, is skipped and the head goes on.
            if (colon <= 0) continue;
            answer.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        // Without an empty line, the head has used up the piece and the body is empty.
        answer.body = piece.mid(at);
        answers.append(answer);
    }
    return answers;
}

CannedNetwork::CannedNetwork(QList<CannedAnswer> answers, QObject* parent)
    : QNetworkAccessManager(parent), answers_(std::move(answers)) {}

QNetworkReply* CannedNetwork::createRequest(Operation op, const QNetworkRequest& request, QIODevice* outgoingData) {
    SentRequest sent;
    sent.request = request;
    sent.method = request.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray();
    if (sent.method.isEmpty()) {
        switch (op) {
        case GetOperation: sent.method = "GET"; break;
        case PostOperation: sent.method = "POST"; break;
        case PutOperation: sent.method = "PUT"; break;
        case DeleteOperation: sent.method = "DELETE"; break;
        case HeadOperation: sent.method = "HEAD"; break;
        default: sent.method = "?"; break;
        }
    }
    if (outgoingData != nullptr) sent.body = outgoingData->readAll();
    sent_.append(sent);
    CannedAnswer answer = next_ < answers_.size() ? answers_[next_++] : CannedAnswer{};
    // Works on this request's copy, so the script itself stays unchanged.
    if (adjust) adjust(answer);
    return new CannedReply(op, request, std::move(answer), this);
}

}  // namespace cutloom::fuzz
