/*
 * Turns Qt's show, hide and window-block events into two callbacks: one that fires when a page
 * gets covered, one that fires when its window is free again. Both are event filters parented to
 * the page, so deleting the page ends the watch and drops a callback still waiting.
 */
#include "app/ui/cover_watch.h"

#include <QApplication>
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
            // The page may now sit in another window, so the filter that listens for blocking has
            // to move along.
            if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) watchWindow();
            // A spontaneous hide comes from the window system, such as minimising, and does not
            // count as covered.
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
        // When the page is itself the window, its filter from the constructor has to stay, or show
        // and hide would go unnoticed.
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

// Waits on the page's window for the end of the block, then runs once and goes.
class UnblockWait : public QObject {
public:
    UnblockWait(QWidget* page, std::function<void()> then) : QObject(page), page_(page), then_(std::move(then)) {
        window_ = page->window();
        window_->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The end of one block is not enough: if another modal dialog is still up, the wait goes
        // on.
        if (watched == window_ && event->type() == QEvent::WindowUnblocked && !blockedByDialog(page_)) {
            window_->removeEventFilter(this);
            // Moved to a local first, as the callback may delete the page and this object with it.
            // deleteLater is used because this object's own event filter is still running.
            std::function<void()> then = std::move(then_);
            deleteLater();
            if (then) then();
        }
        return false;
    }

private:
    QWidget* page_;
    QPointer<QWidget> window_;
    std::function<void()> then_;
};

}  // namespace

bool blockedByDialog(const QWidget* page) {
    if (!page) return false;
    const QWidget* modal = QApplication::activeModalWidget();
    // A page inside the modal dialog shares its window and so is not blocked by it.
    return modal && modal->isVisible() && modal->window() != page->window();
}

void whenNotBlocked(QWidget* page, std::function<void()> then) {
    if (!page) return;
    if (!blockedByDialog(page)) {
        if (then) then();
        return;
    }
    new UnblockWait(page, std::move(then));
}

void whenCovered(QWidget* page, std::function<void()> onCovered) {
    if (page) new CoverWatch(page, std::move(onCovered));
}

}  // namespace cutloom
