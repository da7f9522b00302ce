#pragma once
// The check that every Tab stop shows the keyboard where it is: each control Tab reaches must look
// different while it holds the focus (a ring, a border, a highlight) from how it looks without it.

#include <QAbstractAnimation>
#include <QApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QStringList>
#include <QWidget>
#include <QtTest/QtTest>

namespace cutloom::test {

// How many pixels of the two pictures differ clearly (any channel by more than 40).
inline int changedPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return a.width() * a.height();
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int changed = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            if (std::abs(qRed(p[col]) - qRed(q[col])) > 40 || std::abs(qGreen(p[col]) - qGreen(q[col])) > 40 ||
                std::abs(qBlue(p[col]) - qBlue(q[col])) > 40) {
                ++changed;
            }
        }
    }
    return changed;
}

// The control's place in its window with a two-pixel margin, as the window paints it.
inline QImage pictureOf(QWidget* control) {
    QCoreApplication::processEvents();
    QWidget* window = control->window();
    const QRect place = QRect(control->mapTo(window, QPoint(0, 0)), control->size()).adjusted(-2, -2, 2, 2);
    return window->grab(place.intersected(window->rect())).toImage();
}

// Waits until no animation of the control (nor one its parent runs for it, as a tile's fade) is
// running: a focus ring that fades in or out has reached its end. Endless loops (a turning busy
// mark) are not waited for. False at the deadline.
inline bool animationsSettled(QWidget* control, int timeoutMs = 3000) {
    const auto running = [control] {
        QList<QAbstractAnimation*> animations = control->findChildren<QAbstractAnimation*>();
        if (QWidget* parent = control->parentWidget()) {
            animations += parent->findChildren<QAbstractAnimation*>(Qt::FindDirectChildrenOnly);
        }
        for (QAbstractAnimation* a : animations) {
            if (a->state() == QAbstractAnimation::Running && a->loopCount() != -1) return true;
        }
        return false;
    };
    QDeadlineTimer deadline(timeoutMs);
    QCoreApplication::processEvents();
    while (running()) {
        if (deadline.hasExpired()) return false;
        QTest::qWait(2);
    }
    return true;
}

inline QString describe(QWidget* w) {
    QString text = QStringLiteral("%1 \"%2\"").arg(QLatin1String(w->metaObject()->className()), w->objectName());
    for (QWidget* p = w->parentWidget(); p && text.size() < 160; p = p->parentWidget()) {
        if (!p->objectName().isEmpty()) {
            text += QStringLiteral(" in \"%1\"").arg(p->objectName());
            break;
        }
    }
    return text;
}

// Walks Tab from `first` round the chain (or `limit` presses) and names every stop that draws no
// mark: its picture with the focus equals its picture once the focus has left it.
inline QStringList unmarkedFocusStops(QWidget* first, int limit = 80) {
    QStringList faults;
    QWidget* window = first->window();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window)) return {QStringLiteral("the window never became active")};
    first->setFocus(Qt::TabFocusReason);
    QList<QWidget*> seen;
    QWidget* at = QApplication::focusWidget();
    for (int i = 0; i < limit && at && !seen.contains(at); ++i) {
        seen << at;
        if (!animationsSettled(at)) faults << describe(at) + QStringLiteral(" (its focus animation never ended)");
        const QImage focused = pictureOf(at);
        at->clearFocus();
        if (!animationsSettled(at)) faults << describe(at) + QStringLiteral(" (its unfocus animation never ended)");
        const QImage unfocused = pictureOf(at);
        if (changedPixels(focused, unfocused) < 12) faults << describe(at);
        at->setFocus(Qt::TabFocusReason);
        QTest::keyClick(at, Qt::Key_Tab);
        at = QApplication::focusWidget();
    }
    return faults;
}

}  // namespace cutloom::test
