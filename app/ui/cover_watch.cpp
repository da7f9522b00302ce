#include "app/ui/cover_watch.h"

#include <QEvent>
#include <QPointer>

namespace cutloom {

namespace {

class CoverWatch : public QObject {
public:
    CoverWatch(QWidget* page, std::function<void()> onCovered)
        : QObject(page), page_(page), onCovered_(std::move(onCovered)) {
        page->installEventFilter(this);
        watchWindow();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == page_) {
            if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) watchWindow();
            if (event->type() == QEvent::Hide && !event->spontaneous()) covered();
        } else if (watched == window_ && event->type() == QEvent::WindowBlocked) {
            covered();
        }
        return false;
    }

private:
    void watchWindow() {
        QWidget* window = page_->window();
        if (window == window_) return;
        if (window_ && window_ != page_) window_->removeEventFilter(this);
        window_ = window;
        if (window_ != page_) window_->installEventFilter(this);
    }
    void covered() {
        if (onCovered_) onCovered_();
    }

    QWidget* page_;
    QPointer<QWidget> window_;
    std::function<void()> onCovered_;
};

}  // namespace

void whenCovered(QWidget* page, std::function<void()> onCovered) {
    if (page) new CoverWatch(page, std::move(onCovered));
}

}  // namespace cutloom
