#pragma once
// The answer of a window-modal dialog as a future: read from the dialog when it finishes (the
// first finish counts; a dialog can report its end twice, accepted and then closed), or none when
// the dialog goes away without finishing (its window was closed under it). UI thread.

#include <QDialog>
#include <QFuture>
#include <QPromise>
#include <functional>
#include <memory>
#include <optional>

namespace cutloom {

template <class T>
QFuture<std::optional<T>> dialogAnswer(QDialog* dialog, std::function<std::optional<T>()> read) {
    auto promise = std::make_shared<QPromise<std::optional<T>>>();
    promise->start();
    const auto settle = [promise](std::optional<T> value) {
        if (promise->future().isFinished()) return;
        promise->addResult(std::move(value));
        promise->finish();
    };
    QObject::connect(dialog, &QDialog::finished, dialog, [settle, read](int) { settle(read()); });
    QObject::connect(dialog, &QObject::destroyed, [settle] { settle(std::nullopt); });
    return promise->future();
}

// The window a dialog opened from `context` belongs to.
inline QWidget* dialogParent(QWidget* context) { return context != nullptr ? context->window() : nullptr; }

// Opens `dialog` (made over dialogParent(context)) window-modally, deleted when it closes, reading
// in the page's direction (the window itself keeps the application's), and gives its answer.
template <class T>
QFuture<std::optional<T>> openForAnswer(QDialog* dialog, QWidget* context, std::function<std::optional<T>()> read) {
    if (context != nullptr) dialog->setLayoutDirection(context->layoutDirection());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    auto answer = dialogAnswer<T>(dialog, std::move(read));
    dialog->open();
    dialog->activateWindow();
    return answer;
}

}  // namespace cutloom
