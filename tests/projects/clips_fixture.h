#pragma once
// What the clips tab suites share: the seeded container of the suggestion suites (project "p" over a
// real database, sources "Talk A", …, a navigator that records where the application was sent), a
// page-like window to show views in, reels stored through the real repository, and the dialogs the
// flows open found among the top-level windows as a user would meet them.

#include "app/core/new_uuid.h"
#include "app/data/data_providers.h"
#include "app/projects/reel_card.h"
#include "app/render/render_options_prompt.h"
#include "app/ui/next_step_action.h"
#include "tests/ai/suggest_fixture.h"
#include "tests/support/view_host.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace cutloom::test {

inline ReelSegment segment(const QString& assetId, qint64 startMs, qint64 endMs,
                           SegmentType type = SegmentType::clip) {
    return ReelSegment{.id = newUuid(), .assetId = assetId, .type = type, .startMs = startMs, .endMs = endMs};
}

struct ClipsRig {
    SuggestFixture fx;
    std::unique_ptr<ViewHost> host;

    void start(const QList<SeededSource>& sources, const QString& locale = QStringLiteral("en")) {
        fx.start(sources);
        host = std::make_unique<ViewHost>(locale, 900);
        host->root.resize(900, 700);
    }
    void stop() {
        QList<QPointer<QDialog>> dialogs;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QDialog*>(w)) dialogs.append(dialog);
        }
        for (const QPointer<QDialog>& dialog : dialogs) delete dialog.data();
        host.reset();
        fx.stop();
    }
    bool show() {
        host->root.show();
        return QTest::qWaitForWindowExposed(&host->root);
    }
    ProviderContainer& container() { return *fx.container; }
    std::shared_ptr<ReelRepository> reels() { return fx.container->read(reelRepositoryProvider); }
    QStringList& locations() { return fx.navigator->locations; }

    // A reel of project "p" stored with its segments; its draft.
    ReelDraft seedReel(const QString& title, std::vector<ReelSegment> segments = {}, ReelKind kind = ReelKind::reel) {
        ReelDraft draft = await(reels()->createReel("p", title, ReelAspect::portrait9x16, kind));
        if (!segments.empty()) {
            draft = draft.copyWith({.segments = std::move(segments)});
            await(reels()->saveDraft(draft));
        }
        return draft;
    }
    MediaAsset asset(const QString& id) {
        const auto found = await(fx.container->read(projectRepositoryProvider)->findAsset(id));
        if (!found) qFatal("no asset %s", qPrintable(id));
        return *found;
    }
    // The reel list of "p" as the tab watches it, once loaded with `count` reels.
    QList<ReelSummary> summaries(int count) {
        const auto list = projectReelSummariesProvider(*fx.container, "p");
        if (!waitUntil([&] { return list->hasValue() && list->value()->size() == count; })) return {};
        return *list->value();
    }
    const AppLocalizations& texts() { return *AppLocalizations::of(&host->root); }
    QLabel* notice() { return host->root.findChild<QLabel*>(QStringLiteral("snack")); }
};

// The shown dialog that holds a widget of type W (the newest one when there are several).
template <class W>
QDialog* shownDialogWith() {
    QDialog* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(w);
        if (dialog && dialog->isVisible() && !dialog->findChildren<W*>().isEmpty()) found = dialog;
    }
    return found;
}

// The shown top-level dialog of type D.
template <class D>
D* shownDialog() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<D*>(w); dialog && dialog->isVisible()) return dialog;
    }
    return nullptr;
}

// The option cards of a dialog, top to bottom.
inline QList<NextStepAction*> optionCards(QDialog* dialog) {
    QList<NextStepAction*> cards = dialog->findChildren<NextStepAction*>();
    std::sort(cards.begin(), cards.end(), [dialog](QWidget* a, QWidget* b) {
        return a->mapTo(dialog, QPoint()).y() < b->mapTo(dialog, QPoint()).y();
    });
    return cards;
}

// An export dialog that only records the reels it was opened with, and closes itself.
struct RecordingExport {
    QList<QList<ReelDraft>> opened;
    RecordingExport() {
        setExportDialogFactory([this](QWidget* parent, const QList<ReelDraft>& reels) -> QDialog* {
            opened.append(reels);
            auto* dialog = new QDialog(parent);
            QTimer::singleShot(0, dialog, &QDialog::reject);
            return dialog;
        });
    }
    ~RecordingExport() { setExportDialogFactory({}); }
};

}  // namespace cutloom::test
