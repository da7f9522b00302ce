#pragma once
// One-shot cancellation and a job's pause state, shared between the job queue, the process runner,
// the downloader and any loop of a job's body. UI thread only; both objects are handed around as
// shared pointers so that a run can outlive the screen or the job record that started it.

#include <QObject>
#include <functional>
#include <memory>

namespace cutloom {

class CancelToken : public QObject {
    Q_OBJECT
public:
    CancelToken() = default;

    // Fires the token; a second call does nothing.
    void cancel();
    bool isCancelled() const { return cancelled_; }

    // Calls `reaction` once when the token fires, on `context`'s thread; if it has already fired the
    // reaction runs at once. The connection ends with `context`.
    void onCancel(QObject* context, std::function<void()> reaction);

Q_SIGNALS:
    void cancelled();

private:
    bool cancelled_ = false;
};

using CancelTokenPtr = std::shared_ptr<CancelToken>;
inline CancelTokenPtr makeCancelToken() { return std::make_shared<CancelToken>(); }

class PauseSignal : public QObject {
    Q_OBJECT
public:
    PauseSignal() = default;

    bool value() const { return value_; }
    // Stores a different value first and then publishes it; an equal value does nothing.
    void setValue(bool paused);

Q_SIGNALS:
    void changed(bool paused);

private:
    bool value_ = false;
};

using PauseSignalPtr = std::shared_ptr<PauseSignal>;
inline PauseSignalPtr makePauseSignal() { return std::make_shared<PauseSignal>(); }

}  // namespace cutloom
