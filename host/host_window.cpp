/*
 * Gives the window an edge-to-edge layout and turns Qt's close, state, activation, resize and move
 * events into one handler call or signals for whoever steers the window.
 */
#include "host/host_window.h"

#include <QCloseEvent>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

HostWindow::HostWindow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("HostWindow"));
    setWindowTitle(QStringLiteral("Clipvane"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Logical pixels: Qt applies the screen's scale factor itself.
    setGeometry(10, 10, 1280, 720);
}

void HostWindow::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window open; without a handler the request is simply dropped.
    if (preventClose_) {
        event->ignore();
        if (onCloseRequest_) {
            onCloseRequest_();
        }
        return;
    }
    QWidget::closeEvent(event);
}

void HostWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange) {
        // The event carries only the old state; the window already holds the new one.
        auto* change = static_cast<QWindowStateChangeEvent*>(event);
        Q_EMIT windowStateChangedTo(change->oldState(), windowState());
    } else if (event->type() == QEvent::ActivationChange) {
        Q_EMIT activated(isActiveWindow());
    }
    QWidget::changeEvent(event);
}

void HostWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Q_EMIT resized();
}

void HostWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    Q_EMIT moved();
}
