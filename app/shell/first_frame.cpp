#include "app/shell/first_frame.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace cutloom {

namespace {

// Watches the widget (whose update requests paint it) and its platform window (whose exposure
// paints it): once a paint has run, `then` is posted, so it runs after the frame has been flushed.
class FrameWatch : public QObject {
public:
    FrameWatch(QWidget* window, QObject* context, std::function<void()> then, int fallbackMs)
        : QObject(context), window_(window), then_(std::move(then)) {
        window->installEventFilter(this);
        if (QWindow* handle = window->windowHandle()) {
            handle->installEventFilter(this);
            handle_ = handle;
        }
        QTimer::singleShot(fallbackMs, this, [this] { finish(); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool painted = (watched == window_ && event->type() == QEvent::UpdateRequest) ||
                             (watched == handle_ && event->type() == QEvent::Expose);
        // Only an exposed window paints: the update or exposure has drawn the frame once the
        // event has been handled, which is when a posted call runs.
        if (painted && !posted_ && window_ && window_->windowHandle() && window_->windowHandle()->isExposed()) {
            posted_ = true;
            QTimer::singleShot(0, this, [this] { finish(); });
        }
        return false;
    }

private:
    void finish() {
        if (done_) return;
        done_ = true;
        if (window_) window_->removeEventFilter(this);
        if (handle_) handle_->removeEventFilter(this);
        const std::function<void()> then = std::move(then_);
        deleteLater();
        then();
    }

    QPointer<QWidget> window_;
    QPointer<QWindow> handle_;
    std::function<void()> then_;
    bool posted_ = false;
    bool done_ = false;
};

}  // namespace

void afterNextFrame(QWidget* window, QObject* context, std::function<void()> then, int fallbackMs) {
    if (window == nullptr || !window->isVisible()) {
        QTimer::singleShot(0, context, std::move(then));
        return;
    }
    new FrameWatch(window, context, std::move(then), fallbackMs);
}

}  // namespace cutloom
