// A size change in the captions inspector, with the preset grid open against the same change with
// it collapsed, measured in the same run: each of 100 steps moves the caption size slider one
// notch, which reports the new style, commits it, lets the pane show the new values in place and
// grabs the whole pane (360 x 1200). The grid's ten tiles draw their samples once per style, so an
// open grid should cost little more than a collapsed one. Goals: a ratio of at most 1.5, and under
// 8 ms a step with the grid open.

#include "app/data/app_database.h"
#include "app/data/reel_repository.h"
#include "app/editor/edits/editor_controller.h"
#include "app/editor/panels/captions/captions_inspector.h"
#include "app/editor/panels/captions/text_clip_inspector.h"
#include "app/editor/panels/captions/text_style_controls.h"
#include "app/editor/panels/inspector_pane.h"
#include "app/editor/panels/inspector_section.h"
#include "app/editor/panels/panel_controls.h"
#include "app/l10n/localizations.h"
#include "app/ui/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSlider>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace cutloom;

namespace {

constexpr int kSteps = 100;

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The median milliseconds of one step, with the preset section open or collapsed.
double measure(bool presetsOpen) {
    QTemporaryDir dir;
    AppDatabase db(dir.filePath(QStringLiteral("bench.sqlite")));
    ReelDraft draft;
    draft.id = QStringLiteral("r1");
    draft.projectId = QStringLiteral("p1");
    draft.title = QStringLiteral("Bench");
    ReelSegment s;
    s.id = QStringLiteral("s1");
    s.assetId = QStringLiteral("a1");
    s.startMs = 0;
    s.endMs = 30000;
    draft.segments = {s};
    ReelDocument document;
    document.captions.enabled = true;
    EditorController controller(EditorSnapshot::create(draft, document), ReelRepository(&db));

    QWidget page;
    auto* scope = new LocalizationScope(&page);
    scope->setLocale(AppLocale{QStringLiteral("en"), QString(), QString()});
    theme::applyDarkTheme(&page);
    auto* column = new QVBoxLayout(&page);
    column->setContentsMargins(0, 0, 0, 0);
    InspectorPane::Services services;
    services.buildInspector = buildCaptionPanelInspector;
    auto* pane = new InspectorPane(controller, std::move(services), &page);
    column->addWidget(pane);
    page.resize(360, 1200);
    page.show();
    controller.select(SelectionRef::captions());
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();

    auto* inspector = qobject_cast<CaptionsInspector*>(pane->routedInspector());
    if (!inspector) {
        std::printf("the captions inspector did not open\n");
        return 0;
    }
    if (inspector->presetSection()->isExpanded() != presetsOpen) inspector->presetSection()->toggle();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    QSlider* size = inspector->styleControls()->sizeSlider()->inspectorSlider()->slider();
    const int low = size->minimum() + (size->maximum() - size->minimum()) / 4;
    (void)pane->grab();

    std::vector<double> steps;
    QElapsedTimer timer;
    for (int i = 0; i < kSteps; ++i) {
        timer.start();
        // Up and down over 20 notches: every step is a new size.
        size->setValue(low + (i / 20 % 2 ? 20 - i % 20 : i % 20 + 1));
        QCoreApplication::processEvents();
        (void)pane->grab();
        steps.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    if (qobject_cast<CaptionsInspector*>(pane->routedInspector()) != inspector) {
        std::printf("the inspector was built anew during the steps\n");
    }
    controller.dispose();
    return median(steps);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("bench_captions_inspector: %d caption size steps (report, commit, update, grab of a 360 x 1200 pane)\n",
                kSteps);
    // Once before measuring, so that fonts and caches are warm in both.
    measure(true);
    const double open = measure(true);
    const double collapsed = measure(false);
    std::printf("open: %.2f ms\n", open);
    std::printf("collapsed: %.2f ms\n", collapsed);
    std::printf("ratio open/collapsed: %.2f (goal <= 1.5)\n", collapsed > 0 ? open / collapsed : 0.0);
    return 0;
}
