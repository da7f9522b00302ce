/*
 * Lays a child that lets the mouse through over a target widget and shows it while that target has
 * the focus. An event filter on the target reports focus, size and child changes, and follow()
 * turns them into geometry, stacking order and visibility. ringScrollAreasThatTakeFocus() hooks
 * the application's focus signal and has showFocusRing() build the rings.
 */
#include "app/ui/focus_ring.h"

#include "app/ui/theme.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace cutloom {

FocusRing::FocusRing(QWidget* target, qreal radius) : QWidget(target), target_(target), radius_(radius) {
    setObjectName(QStringLiteral("focusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    target_->installEventFilter(this);
    // The target may already hold the focus, as it does when the focus signal led here, and then
    // no FocusIn follows to show the ring.
    follow();
}

void FocusRing::follow() {
    const bool focused = target_->hasFocus();
    if (focused) {
        setGeometry(target_->rect());
        raise();
    }
    setVisible(focused);
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    if (watched == target_) {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::Resize:
        case QEvent::Show:
            follow();
            break;
        case QEvent::ChildAdded:
            // A child added later would cover the ring.
            if (isVisible()) raise();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    theme::paintFocusRing(p, QRectF(rect()), radius_);
}

FocusRing* showFocusRing(QWidget* target, qreal radius) {
    // Direct children only: a ring found deeper belongs to a nested widget. An existing ring keeps
    // its first radius.
    if (auto* existing = target->findChild<FocusRing*>(QString(), Qt::FindDirectChildrenOnly)) return existing;
    return new FocusRing(target, radius);
}

void ringScrollAreasThatTakeFocus() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    static const char* const kInstalled = "cutloomScrollAreaRings";
    // The property marks the connection as made; a second one would run the handler twice.
    if (app == nullptr || app->property(kInstalled).toBool()) return;
    app->setProperty(kInstalled, true);
    QObject::connect(app, &QApplication::focusChanged, app, [](QWidget*, QWidget* now) {
        auto* area = qobject_cast<QAbstractScrollArea*>(now);
        if (area == nullptr || qobject_cast<QTextEdit*>(now) != nullptr || qobject_cast<QPlainTextEdit*>(now) != nullptr) {
            return;
        }
        showFocusRing(area);
    });
}

}  // namespace cutloom
