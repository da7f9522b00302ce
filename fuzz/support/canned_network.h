#pragma once
// An HTTP client for fuzz targets that sends nothing: each request is answered, in order, by the
// next answer of a script, so that a client's real reading of statuses, headers and bodies runs on
// arbitrary answers without a socket. Replies behave as Qt's HTTP replies do: the head
// (metaDataChanged), the body in two pieces (readyRead), then finished; a 4xx or 5xx status sets
// the error Qt gives it; a request after the last answer fails as a refused connection.
//
// The script is text: answers separated by a line "---"; in each, a first line with the status (no
// number, or 0: the connection fails), header lines "Name: value", an empty line, then the body to
// the end of the answer.

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPair>
#include <functional>

namespace cutloom::fuzz {

struct CannedAnswer {
    int status = 0;  // 0: no answer (connection refused)
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

QList<CannedAnswer> readCannedAnswers(const QByteArray& script);

struct SentRequest {
    QByteArray method;
    QNetworkRequest request;
    QByteArray body;
};

class CannedNetwork : public QNetworkAccessManager {
public:
    explicit CannedNetwork(QList<CannedAnswer> answers, QObject* parent = nullptr);
    const QList<SentRequest>& sent() const { return sent_; }
    // Called with each answer before it is served (a target may drop what it must not wait for).
    std::function<void(CannedAnswer&)> adjust;

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* outgoingData) override;

private:
    QList<CannedAnswer> answers_;
    qsizetype next_ = 0;
    QList<SentRequest> sent_;
};

}  // namespace cutloom::fuzz
