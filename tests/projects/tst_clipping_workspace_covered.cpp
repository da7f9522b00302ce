// The clipping workspace with the real player (libmpv, no sound device): a segment that plays stops
// as soon as something lies over the workspace — each of its dialogs (rename, export, AI
// suggestions) or a page shown in its place — and nothing starts again when the cover goes.

#include "app/player/mpv_player.h"
#include "app/player/player_controller.h"
#include "app/projects/clipping_workspace_page.h"
#include "app/publish/export_dialog.h"
#include "app/render/render_options_prompt.h"
#include "app/ui/button_keys.h"
#include "tests/projects/workspace_fixture.h"
#include "tests/projects/workspace_page_fixture.h"
#include "tests/support/clip_generator.h"
#include "tests/support/test_environment.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QStackedWidget>

using namespace cutloom;
using namespace cutloom::test;

class TestClippingWorkspaceCovered : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void dialogStopsPlayback_data();
    void dialogStopsPlayback();
    void pageOverTheWorkspaceStopsPlayback();

private:
    // The workspace of reel r1 over a 30 s source, with its 29 s segment playing (far longer than any
    // wait below, so only the cover can stop it).
    // With `withExport` the application's export dialog is registered first (the export button is
    // enabled only while one can be made).
    ClippingWorkspacePage* showPlaying(bool withExport = false);
    static QDialog* openModal() {
        return qobject_cast<QDialog*>(QApplication::activeModalWidget());
    }

    WorkspaceRig rig_;
    ClippingWorkspacePage* page_ = nullptr;
};

void TestClippingWorkspaceCovered::initTestCase() {
    qputenv("CUTLOOM_MPV_AO", "null");  // no sound device on a test machine
    installReturnKeyActivation();
}

void TestClippingWorkspaceCovered::init() { rig_ = WorkspaceRig{}; }

void TestClippingWorkspaceCovered::cleanup() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
    }
    QCoreApplication::processEvents();
    setExportDialogFactory({});
    page_ = nullptr;
    rig_.tearDown();
}

ClippingWorkspacePage* TestClippingWorkspaceCovered::showPlaying(bool withExport) {
    rig_.makeContainer(1, 30000);
    if (withExport) registerExportDialog(*rig_.container);
    ClipSpec clip;
    clip.durationMs = 30000;
    clip.width = 160;
    clip.height = 90;
    QString error;
    // The source's stored path is <dir>/a.mp4.
    if (makeClip(rig_.dir->path(), QStringLiteral("a"), clip, &error).isEmpty()) qFatal("clip: %s", qPrintable(error));
    seedReel(rig_.database.get(), "p", "Morning talk", ReframeMode::center,
             {segment("s1", "a", SegmentType::hook, 500, 29500)});
    ClippingWorkspaceServices services;
    services.countPendingAnalyses = [](const ReelDraft&) { return QtFuture::makeReadyFuture(0); };
    page_ = rig_.show(QStringLiteral("r1"), QStringLiteral("en"), PlayerController::create(), services);
    if (!page_) return nullptr;
    if (!waitUntil([this] { return page_->view() == ClippingWorkspacePage::View::workspace; }, 10000)) return nullptr;
    PlayerController* player = page_->state()->player();
    if (!static_cast<MpvPlayer*>(player->player())->isReady()) return nullptr;
    page_->state()->playSegment(QStringLiteral("s1"));
    if (!waitUntil([player] { return player->playing() && player->position() > 600; }, 15000)) return nullptr;
    return page_;
}

void TestClippingWorkspaceCovered::dialogStopsPlayback_data() {
    QTest::addColumn<QString>("dialog");
    QTest::newRow("rename") << "rename";
    QTest::newRow("export") << "export";
    QTest::newRow("AI suggestions") << "ai";
}

void TestClippingWorkspaceCovered::dialogStopsPlayback() {
    QFETCH(QString, dialog);
    ClippingWorkspacePage* page = showPlaying(dialog == QLatin1String("export"));
    QVERIFY(page);
    PlayerController* player = page->state()->player();
    const AppLocalizationsPtr l10n = defaultLocalizations();
    QAbstractButton* button = nullptr;
    for (QAbstractButton* b : page->findChildren<QAbstractButton*>()) {
        const bool match = (dialog == QLatin1String("rename") && b->text() == QLatin1String("Morning talk")) ||
                           (dialog == QLatin1String("export") && b->text() == l10n->exportStep()) ||
                           (dialog == QLatin1String("ai") && b->objectName() == QLatin1String("aiSuggestButton"));
        if (match && b->isVisible()) button = b;
    }
    QVERIFY2(button, qPrintable(dialog));
    QVERIFY(button->isEnabled());
    button->click();
    QVERIFY2(waitUntil([] { return openModal() != nullptr; }, 10000), qPrintable(dialog + " never opened"));
    QVERIFY(waitUntil([player] { return !player->playing(); }, 5000));
    const qint64 stoppedAt = player->position();

    // Closing the dialog starts nothing again.
    openModal()->reject();
    QVERIFY(waitUntil([] { return openModal() == nullptr; }, 5000));
    QVERIFY(!player->playing());
    QVERIFY(std::abs(player->position() - stoppedAt) <= 100);
}

void TestClippingWorkspaceCovered::pageOverTheWorkspaceStopsPlayback() {
    ClippingWorkspacePage* page = showPlaying();
    QVERIFY(page);
    PlayerController* player = page->state()->player();
    // Another page takes the workspace's place in the window (as the navigator shows the editor).
    auto* stack = new QStackedWidget;
    auto* other = new QWidget;
    delete rig_.root->layout()->replaceWidget(page, stack);  // the page's old layout item is ours
    stack->addWidget(page);
    stack->addWidget(other);
    stack->show();
    QVERIFY(waitUntil([player] { return player->playing(); }, 5000));
    stack->setCurrentWidget(other);
    QVERIFY(waitUntil([player] { return !player->playing(); }, 5000));
    stack->setCurrentWidget(page);
    QCoreApplication::processEvents();
    QVERIFY(!player->playing());
}

CUTLOOM_TEST_MAIN(TestClippingWorkspaceCovered)
#include "tst_clipping_workspace_covered.moc"
