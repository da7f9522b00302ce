#include "app/ui/button_keys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace cutloom {

namespace {
class ReturnKeyActivation : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || key->isAutoRepeat()) {
            return false;
        }
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (button == nullptr || !button->hasFocus() || !button->isEnabled() || !button->isVisible()) {
            return false;
        }
        // Also in a dialog: Enter on a focused button presses that button, whatever its autoDefault
        // says (buttons that keep Enter in a text field from reaching them turn autoDefault off, and
        // a dialog would hand such a button's Enter to its default button). Enter in a text field
        // still reaches the dialog, which presses its default button.
        button->click();
        return true;
    }
};

class ModalDialogFocus : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::WindowActivate) return false;
        auto* window = qobject_cast<QWidget*>(watched);
        QWidget* modal = QApplication::activeModalWidget();
        if (window == nullptr || !window->isWindow() || modal == nullptr || modal == window || !modal->isVisible()) {
            return false;
        }
        if (!blocks(modal, window)) return false;
        // Later, not inside the activation the window system is delivering.
        QTimer::singleShot(0, modal, [dialog = QPointer<QWidget>(modal)] {
            if (dialog && dialog->isVisible() && QApplication::activeModalWidget() == dialog) {
                dialog->raise();
                dialog->activateWindow();
            }
        });
        return false;
    }

private:
    // Whether `modal` keeps `window` from input: an application-modal one every window, a
    // window-modal one the windows it stands over.
    static bool blocks(const QWidget* modal, const QWidget* window) {
        if (modal->windowModality() == Qt::ApplicationModal) return true;
        for (const QWidget* over = modal->parentWidget(); over != nullptr; over = over->parentWidget()) {
            if (over->window() == window) return true;
            over = over->window();
        }
        return false;
    }
};
}  // namespace

bool pressedByKey(QKeyEvent* event, const std::function<void()>& action) {
    const int key = event->key();
    if (!action || event->isAutoRepeat() || (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space)) {
        return false;
    }
    action();
    event->accept();
    return true;
}

void installModalDialogFocus() {
    static ModalDialogFocus* installed = nullptr;
    if (installed == nullptr && QCoreApplication::instance() != nullptr) {
        installed = new ModalDialogFocus(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(installed);
    }
}

void installReturnKeyActivation() {
    static ReturnKeyActivation* installed = nullptr;
    if (installed == nullptr && QCoreApplication::instance() != nullptr) {
        installed = new ReturnKeyActivation(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(installed);
    }
}

}  // namespace cutloom
