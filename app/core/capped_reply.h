#pragma once
// The body of a network reply read under a cap, however the server sends it: with a length it
// announces, chunked or until it closes. The reply's read buffer is bounded, so Qt's network thread
// stops taking bytes from the socket while the reader has not taken the ones before (without that
// bound it takes everything the server sends, however busy the reader's thread is), and the reply
// is aborted as soon as the announced length or the bytes received pass the cap. What is held stays
// within the cap and one read buffer. Every read of a capped answer goes through here.
//
// A redirect Qt follows starts a new request inside the reply, which takes the bound only once the
// reader's thread has run two more posted calls (Qt offers no earlier hook): a thread blocked in that
// short gap lets Qt's network thread take the redirected answer without bound until it runs again.
//
// The reader's thread (the reply's).

#include <QByteArray>
#include <functional>
#include <memory>

class QNetworkReply;

namespace cutloom {

class CappedReplyBody {
public:
    // Starts reading `reply` (call it before the event loop delivers any of the answer). When the
    // answer passes `cap`, the body is dropped, overCap() holds from then on, `onOverCap` runs
    // (when given) and the reply is aborted, which finishes it.
    static std::shared_ptr<CappedReplyBody> read(QNetworkReply* reply, qint64 cap, std::function<void()> onOverCap = {});

    // Takes what is left in the reply (call it once the reply has finished).
    void drain();
    bool overCap() const { return overCap_; }
    const QByteArray& body() const { return body_; }
    qint64 cap() const { return cap_; }

    // The reply's read buffer: small enough that a blocked reader holds little, large enough that a
    // fast answer is not slowed by the hand-over between threads.
    static constexpr qint64 kReadBufferBytes = 256 * 1024;

private:
    CappedReplyBody(QNetworkReply* reply, qint64 cap, std::function<void()> onOverCap);
    void take();
    void exceeded();

    QNetworkReply* reply_;
    qint64 cap_;
    std::function<void()> onOverCap_;
    QByteArray body_;
    bool overCap_ = false;
};

}  // namespace cutloom
