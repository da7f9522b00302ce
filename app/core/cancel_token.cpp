/*
 * Both objects store their new state and then signal it, and ignore a repeated call.
 */
#include "app/core/cancel_token.h"

namespace cutloom {

void CancelToken::cancel() {
    if (cancelled_) {
        return;
    }
    // Set before the signal, so a reaction that calls onCancel() again runs at once.
    cancelled_ = true;
    Q_EMIT cancelled();
}

void CancelToken::onCancel(QObject* context, std::function<void()> reaction) {
    if (cancelled_) {
        reaction();
        return;
    }
    connect(this, &CancelToken::cancelled, context, std::move(reaction), Qt::SingleShotConnection);
}

void PauseSignal::setValue(bool paused) {
    if (paused == value_) {
        return;
    }
    value_ = paused;
    Q_EMIT changed(paused);
}

}  // namespace cutloom
