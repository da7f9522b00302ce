/*
 * Carries the feedback form from its first state to the outcome of a send, with no widget code. A
 * chosen category decides whether a diagnostics report goes along; the report is built
 * asynchronously and held so that the screen and the request share the same text. submit() checks
 * the input, marks the object busy and chains report, request and result; every way out of a
 * started send ends in finish(). Listeners hear changed() after each step and read the new state
 * through the getters, so fields are set before the signal goes out.
 */
#include "app/settings/feedback/feedback_dialog_state.h"

#include "app/core/app_failure.h"
#include "app/core/bidi_text.h"
#include "app/core/core_providers.h"
#include "app/core/diagnostics_report.h"
#include "app/data/data_providers.h"
#include "app/data/settings_controller.h"
#include "app/l10n/localizations.h"
#include "app/settings/feedback/vendor_api_client.h"

#include <QFuture>

namespace cutloom {

QString feedbackCategoryName(FeedbackCategory category) { return enumName(category); }

// The `other` case leaves the switch by break and shares the final return, so a value outside the
// enumerators also gets the speech bubble.
QString feedbackCategoryIcon(FeedbackCategory category) {
    switch (category) {
        case FeedbackCategory::bug: return QStringLiteral("bug_report");
        case FeedbackCategory::feature: return QStringLiteral("lightbulb_outline");
        case FeedbackCategory::question: return QStringLiteral("help_outline");
        case FeedbackCategory::other: break;
    }
    return QStringLiteral("chat_bubble_outline");
}

QString feedbackCategoryLabel(FeedbackCategory category, const AppLocalizations& l10n) {
    switch (category) {
        case FeedbackCategory::bug: return l10n.problemError();
        case FeedbackCategory::feature: return l10n.featureRequest();
        case FeedbackCategory::question: return l10n.question();
        case FeedbackCategory::other: break;
    }
    return l10n.other();
}

// The box starts ticked for a bug only. The folder is looked up before readReport(), which hands
// logsDir_ to the builder; with another category that call returns at once and nothing is read.
FeedbackDialogState::FeedbackDialogState(ProviderContainer& container, FeedbackCategory initial, QObject* parent)
    : QObject(parent), container_(container), category_(initial), includeDiagnostics_(initial == FeedbackCategory::bug) {
    try {
        logsDir_ = container_.read(appPathsProvider)->logsDir();
    } catch (...) {
        // Without the folders the report holds the versions only.
    }
    readReport();
}

void FeedbackDialogState::selectCategory(std::optional<FeedbackCategory> category) {
    if (category) {
        category_ = *category;
    }
    // The old value is kept to spot the step from clear to ticked. Choosing bug again while the
    // box is ticked keeps the report already held, while going from question to bug reads a new
    // one.
    const bool was = includeDiagnostics_;
    includeDiagnostics_ = category_ == FeedbackCategory::bug;
    if (includeDiagnostics_ && !was) readReport();
    Q_EMIT changed();
}

void FeedbackDialogState::setIncludeDiagnostics(bool include) {
    if (include == includeDiagnostics_) return;
    includeDiagnostics_ = include;
    if (include) readReport();
    Q_EMIT changed();
}

void FeedbackDialogState::readReport() {
    if (!includeDiagnostics_) return;
    report_.reset();
    reading_ = buildDiagnosticsReportAsync(logsDir_);
    // Each reading gets its own number. Tick, clear and tick again gives readings 1 and 2; when
    // the first one ends it finds 1 against readings_ == 2 and leaves report_ alone.
    const int reading = ++readings_;
    // Only the newest reading is shown: a report read for an earlier ticking is dropped.
    reading_.then(this, [this, reading](const QString& report) {
        if (reading != readings_) return;
        report_ = report;
        Q_EMIT changed();
    });
}

bool FeedbackDialogState::submit(const QString& subject, const QString& message) {
    if (busy_ || subject.trimmed().isEmpty() || message.trimmed().isEmpty()) {
        return false;
    }
    QString locale = QStringLiteral("id");
    try {
        locale = container_.read(settingsControllerProvider)->snapshot().locale;
    } catch (...) {
        // Without settings the message still goes, in the default language.
    }
    // Set before changed() so that listeners already see the busy state, and a second submit()
    // from one of them returns false. The old error goes at the same moment, so a retry doesn't
    // show the last failure.
    busy_ = true;
    errorText_.reset();
    sendFailure_.reset();
    Q_EMIT changed();

    std::shared_ptr<VendorApiClient> client;
    try {
        client = container_.read(vendorApiClientProvider);
    } catch (...) {
        finish(describeCurrentError());
        // Still true: the attempt was accepted, and its failure has been reported through finish()
        // and not through the return value.
        return true;
    }
    // Fixed here as text and copied into the continuation, so choosing another category during the
    // send doesn't alter this message.
    const QString categoryName = feedbackCategoryName(category_);
    // The report the dialog shows goes, not one read again now (the log has grown since).
    QFuture<QString> diagnostics = !includeDiagnostics_ ? QtFuture::makeReadyFuture(QString())
                                   : report_            ? QtFuture::makeReadyFuture(*report_)
                                                        : reading_;
    diagnostics
        .then(this, [client, categoryName, locale, subject, message](const QString& report) {
            return client->sendFeedback(message, categoryName, report, locale, subject);
        })
        .unwrap()
        .then(this, [this] {
            // The handlers below run from the narrowest type to the widest: a FeedbackSendFailure
            // keeps its kind for errorText(), another std::exception gives only its text, and the
            // last one takes whatever is left. With std::exception first, the kind would be lost.
            finish(std::nullopt);
        })
        .onFailed(this, [this](const FeedbackSendFailure& failure) { finish(failure.message(), failure); })
        .onFailed(this, [this](const std::exception& error) { finish(describeError(error)); })
        .onFailed(this, [this] { finish(describeCurrentError()); });
    return true;
}

std::optional<QString> FeedbackDialogState::errorText(const AppLocalizations& l10n) const {
    // Without a typed failure the stored text is returned as it is. A typed one is worded on each
    // call, so the line follows a change of language.
    if (!sendFailure_) return errorText_;
    const FeedbackSendFailure& failure = *sendFailure_;
    switch (failure.kind()) {
    case FeedbackSendFailure::Kind::noAddress:
        return l10n.feedbackNoServiceAddress();
    case FeedbackSendFailure::Kind::timedOut:
        return l10n.feedbackServiceTimedOut();
    case FeedbackSendFailure::Kind::unreachable:
        return l10n.feedbackServiceUnreachable(isolated(failure.host()));
    case FeedbackSendFailure::Kind::refused: {
        // "HTTP 500" reads as one left-to-right run in every sentence, its brackets the sentence's.
        const QString status = isolated(QStringLiteral("HTTP %1").arg(failure.status()));
        return failure.reason().isEmpty() ? l10n.feedbackRefused(status)
                                          : l10n.feedbackRefusedBecause(status, isolated(failure.reason()));
    }
    }
    return errorText_;
}

// No error means success. busy_ is cleared before changed() so the form can be used again, and
// sent() comes last, when the state is already final.
void FeedbackDialogState::finish(std::optional<QString> error, std::optional<FeedbackSendFailure> failure) {
    errorText_ = std::move(error);
    sendFailure_ = std::move(failure);
    busy_ = false;
    Q_EMIT changed();
    if (!errorText_) {
        Q_EMIT sent();
    }
}

}  // namespace cutloom
