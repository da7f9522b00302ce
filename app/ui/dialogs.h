#pragma once
// Questions to the user and floating notices. Dialogs are window-modal and answer asynchronously
// (the caller continues with the answer); dismissing counts as no. A notice shows for 4 seconds in
// the nearest SnackHost and replaces the one shown before.

#include <QLabel>
#include <QFuture>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QTimer;

namespace cutloom {

QFuture<bool> showConfirmDialog(QWidget* context, const QString& title, const QString& message,
                                const QString& confirmLabel, bool destructive = false);
// Says why a typed text cannot be taken; the empty text when it can.
using TextPromptCheck = std::function<QString(const QString& trimmedText)>;
// A text prompt; its answer is the text trimmed, none when cancelled. With `check`, a text it
// refuses keeps the prompt open with the text as typed and the reason under the field (the reason
// goes once the text is changed so that it fits).
QFuture<std::optional<QString>> showTextPrompt(QWidget* context, const QString& title, const QString& label = QString(),
                                               const QString& initialText = QString(),
                                               const std::optional<QString>& confirmLabel = std::nullopt,
                                               TextPromptCheck check = {});

// The notice area of a page scaffold: a floating bar at the bottom of the widget it covers.
class SnackHost : public QObject {
    Q_OBJECT
public:
    explicit SnackHost(QWidget* covered);
    void show(const QString& text, bool error);
    // The notice now shown, or null.
    QLabel* current() const { return current_; }
    static SnackHost* find(QWidget* context);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    QWidget* covered_;
    QPointer<QLabel> current_;
    QTimer* timer_;
};

void showSnack(QWidget* context, const QString& text, bool error = false);
// Runs the action; true when it completed. Any failure is shown as an error notice (while the
// context still exists) and answers false; the error is consumed.
QFuture<bool> runWithErrorNotice(QWidget* context, const std::function<QFuture<void>()>& action);
// As runWithErrorNotice, and the failure is also written to the log as an uncaught error (with the
// stack of the call that started the action): for actions whose failures nobody else reports.
QFuture<bool> runLoggingErrors(QWidget* context, const std::function<QFuture<void>()>& action);

}  // namespace cutloom
