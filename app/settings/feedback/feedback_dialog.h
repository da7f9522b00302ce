#pragma once
// The feedback dialog: category, subject, message and the diagnostics box, sent to the vendor's web
// service; a failure stays under the form with everything typed kept, success closes the dialog with
// a thank-you notice. Window-modal; deleted when closed. UI thread only.

#include "app/settings/feedback/feedback_dialog_state.h"

#include <QDialog>
#include <QFuture>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTimer;

namespace cutloom {

class ProviderContainer;

class FeedbackDialog : public QDialog {
    Q_OBJECT
public:
    // `context`: the page it opens over (the thank-you notice shows there).
    FeedbackDialog(ProviderContainer& container, FeedbackCategory initial, QWidget* context);

    FeedbackDialogState* state() const { return state_; }
    QComboBox* categoryBox() const { return category_; }
    QLineEdit* subjectField() const { return subject_; }
    QPlainTextEdit* messageField() const { return message_; }
    QCheckBox* diagnosticsBox() const { return diagnostics_; }
    // The report exactly as it is sent, shown while the box is ticked.
    QPlainTextEdit* diagnosticsReport() const { return report_; }
    QLabel* errorLine() const { return error_; }
    QLabel* subjectRequired() const { return subjectRequired_; }
    QLabel* messageRequired() const { return messageRequired_; }
    QPushButton* sendButton() const { return send_; }
    QPushButton* cancelButton() const { return cancel_; }
    QScrollArea* formScroll() const { return scroll_; }

    // Validates (both fields must hold more than blanks) and sends.
    void submit();

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void retranslate();
    void fitFormHeight();
    void showState();
    void updateCounters();
    void keepMessageWithinLimit();

    QPointer<QWidget> context_;
    QScrollArea* scroll_ = nullptr;
    QWidget* form_ = nullptr;
    FeedbackDialogState* state_;
    QLabel* title_ = nullptr;
    QLabel* intro_ = nullptr;
    QLabel* categoryLabel_ = nullptr;
    QComboBox* category_ = nullptr;
    QLabel* subjectLabel_ = nullptr;
    QLineEdit* subject_ = nullptr;
    QLabel* subjectCounter_ = nullptr;
    QLabel* subjectRequired_ = nullptr;
    QLabel* messageLabel_ = nullptr;
    QPlainTextEdit* message_ = nullptr;
    QLabel* messageCounter_ = nullptr;
    QLabel* messageRequired_ = nullptr;
    QCheckBox* diagnostics_ = nullptr;
    QPlainTextEdit* report_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* send_ = nullptr;
    QTimer* spinner_ = nullptr;
    int spinnerStep_ = 0;
    bool validated_ = false;
    bool sendHadFocus_ = false;
};

// Opens the feedback dialog over `context` with `category` chosen; completes when it closes.
QFuture<void> showFeedbackDialog(QWidget* context, ProviderContainer& container,
                                 FeedbackCategory category = FeedbackCategory::feature);

}  // namespace cutloom
