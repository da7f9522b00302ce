#pragma once
// What the feedback form holds and does apart from its widgets: the category, whether the
// diagnostics report goes along, the busy flag and the last error; sending through the vendor API.
// UI thread only; the report is built on a worker.

#include "app/model/enums.h"
#include "app/settings/feedback/vendor_api_client.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <optional>

namespace cutloom {

class AppLocalizations;
class ProviderContainer;

// The name the request carries: "bug", "feature", "question", "other".
QString feedbackCategoryName(FeedbackCategory category);
QString feedbackCategoryIcon(FeedbackCategory category);
QString feedbackCategoryLabel(FeedbackCategory category, const AppLocalizations& l10n);

class FeedbackDialogState : public QObject {
    Q_OBJECT
public:
    static constexpr int kSubjectMaxLength = 120;
    static constexpr int kMessageMaxLength = 5000;

    FeedbackDialogState(ProviderContainer& container, FeedbackCategory initial, QObject* parent = nullptr);

    FeedbackCategory category() const { return category_; }
    bool includeDiagnostics() const { return includeDiagnostics_; }
    // The diagnostics report while the box is ticked, as the dialog shows it and the send carries
    // it, byte for byte; none while it is being read (or when the box is clear). It is read afresh
    // each time the box is ticked.
    std::optional<QString> diagnosticsReport() const { return includeDiagnostics_ ? report_ : std::nullopt; }
    bool busy() const { return busy_; }
    // The error line in the language of `l10n`: a failed send worded from its kind (the status and
    // the service's short reason, never its page), any other failure by its own text.
    std::optional<QString> errorText(const AppLocalizations& l10n) const;

    // Sets the category (none keeps it) and ticks the diagnostics exactly for a bug, whatever the
    // user chose before.
    void selectCategory(std::optional<FeedbackCategory> category);
    void setIncludeDiagnostics(bool include);
    // Starts sending; false (nothing sent) while busy or when either text is blank.
    bool submit(const QString& subject, const QString& message);

Q_SIGNALS:
    void changed();
    // The service took the message.
    void sent();

private:
    void finish(std::optional<QString> error, std::optional<FeedbackSendFailure> failure = std::nullopt);
    // Reads the report when the box is ticked (once per ticking).
    void readReport();

    ProviderContainer& container_;
    FeedbackCategory category_;
    bool includeDiagnostics_;
    std::optional<QString> logsDir_;
    std::optional<QString> report_;
    QFuture<QString> reading_;
    int readings_ = 0;
    bool busy_ = false;
    std::optional<QString> errorText_;
    std::optional<FeedbackSendFailure> sendFailure_;
};

}  // namespace cutloom
