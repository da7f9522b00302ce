#pragma once
// Checks for screenshot tests: what a user would see as sloppy in a shown window (a button or a
// one-line label narrower than its text, a field squeezed below its height, a widget running out of
// the window), the focus chain that
// Tab walks, and saving the window's picture when CUTLOOM_SCREENSHOT_DIR is set.

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QWidget>
#include <QtTest/QtTest>

namespace cutloom::test {

// Lets pending layout requests run, as they do before the window is painted.
inline void settleLayouts() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
}

// One line for each fault found in `window` (a shown top-level widget); empty when all fits.
inline QStringList layoutFaults(QWidget* window) {
    settleLayouts();
    QStringList faults;
    const QRect bounds = window->rect();
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window || !w->isVisibleTo(window)) continue;
        const QString name = QStringLiteral("%1 \"%2\"").arg(QLatin1String(w->metaObject()->className()), w->objectName());
        if (auto* button = qobject_cast<QAbstractButton*>(w); button && !button->text().isEmpty()) {
            // A button whose label wraps (its height follows its width) cuts it only when it is
            // lower than its lines need.
            if (button->hasHeightForWidth() && button->height() < button->heightForWidth(button->width())) {
                faults << name + QStringLiteral(" cuts its wrapped text \"%1\" (%2 < %3 px high)")
                                     .arg(button->text())
                                     .arg(button->height())
                                     .arg(button->heightForWidth(button->width()));
            } else if (!button->hasHeightForWidth() && button->width() < button->sizeHint().width()) {
                faults << name + QStringLiteral(" cuts its text \"%1\" (%2 < %3)")
                                     .arg(button->text())
                                     .arg(button->width())
                                     .arg(button->sizeHint().width());
            }
        }
        if ((qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w)) &&
            w->height() < w->minimumSizeHint().height()) {
            faults << name + QStringLiteral(" is squeezed to %1 px high (%2 needed)").arg(w->height()).arg(w->minimumSizeHint().height());
        }
        if (auto* label = qobject_cast<QLabel*>(w); label && w->metaObject() == &QLabel::staticMetaObject &&
                                                     !label->wordWrap() && !label->text().isEmpty() &&
                                                     label->pixmap().isNull() &&
                                                     label->width() < label->minimumSizeHint().width()) {
            faults << name + QStringLiteral(" cuts its text \"%1\"").arg(label->text());
        }
        // What lies in a scrolled area is reached by scrolling.
        bool scrolled = false;
        for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget()) {
            if (qobject_cast<QAbstractScrollArea*>(p)) scrolled = true;
        }
        if (!scrolled && !bounds.contains(QRect(w->mapTo(window, QPoint(0, 0)), w->size()))) {
            faults << name + QStringLiteral(" runs out of the window");
        }
    }
    return faults;
}

// The widgets Tab visits, starting at `first`, until the chain comes back round (or `limit` presses).
inline QList<QWidget*> tabChain(QWidget* first, int limit = 80) {
    QList<QWidget*> chain;
    first->window()->activateWindow();
    if (!QTest::qWaitForWindowActive(first->window())) return chain;
    first->setFocus(Qt::TabFocusReason);
    QWidget* at = QApplication::focusWidget();
    for (int i = 0; i < limit && at && !chain.contains(at); ++i) {
        chain << at;
        QTest::keyClick(at, Qt::Key_Tab);
        at = QApplication::focusWidget();
    }
    return chain;
}

// Empty when every one of `controls` is in `chain`, in the given order; otherwise what is wrong.
inline QString notInOrder(const QList<QWidget*>& chain, const QList<QWidget*>& controls) {
    int last = -1;
    for (int i = 0; i < controls.size(); ++i) {
        const int at = chain.indexOf(controls[i]);
        const QString name = QStringLiteral("control %1 (%2 \"%3\")")
                                 .arg(i)
                                 .arg(QLatin1String(controls[i]->metaObject()->className()), controls[i]->objectName());
        if (at < 0) return name + QStringLiteral(" is not reached by Tab");
        if (at < last) return name + QStringLiteral(" is reached out of reading order");
        last = at;
    }
    return QString();
}

inline void saveScreenshot(QWidget* window, const QString& name, const QString& locale) {
    const QString out = qEnvironmentVariable("CUTLOOM_SCREENSHOT_DIR");
    settleLayouts();
    if (!out.isEmpty()) window->grab().save(out + QStringLiteral("/%1_%2.png").arg(name, locale));
}

}  // namespace cutloom::test
