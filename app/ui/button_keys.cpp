#include "app/ui/button_keys.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>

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
        // A dialog presses its focused push button on Enter itself.
        if (qobject_cast<QPushButton*>(button) != nullptr && qobject_cast<QDialog*>(button->window()) != nullptr) {
            return false;
        }
        button->click();
        return true;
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

void installReturnKeyActivation() {
    static ReturnKeyActivation* installed = nullptr;
    if (installed == nullptr && QCoreApplication::instance() != nullptr) {
        installed = new ReturnKeyActivation(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(installed);
    }
}

}  // namespace cutloom
