// The compact form of the auto-transcribe switch over the real settings store: on while the setting
// is missing, a click (or Space / Enter) stores the opposite of the stored value, the tool tip names
// the installed model or says that none is, and a model that a finished job brought shows at once.

#include "app/captions/whisper_model_store.h"
#include "app/core/app_paths.h"
#include "app/core/core_providers.h"
#include "app/data/data_providers.h"
#include "app/data/shell_settings.h"
#include "app/l10n/localizations.h"
#include "app/captions/auto_transcribe_toggle.h"
#include "app/tools/job_queue.h"
#include "app/tools/tool_providers.h"
#include "app/captions/whisper_providers.h"
#include "tests/support/future_wait.h"
#include "tests/support/screen_checks.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QFile>
#include <QLabel>

using namespace cutloom;
using namespace cutloom::test;

// Runs the real toggle widget against a temporary database, a provider container and a folder of
// model files, then checks its state, tool tip, colours and geometry. open() builds that fixture
// from the settings a test wants stored beforehand and returns the shown toggle. A test then acts
// through a click, a key, a setting or a job and mostly polls for the result, because stored
// values and the view follow later. cleanup() takes the fixture down again after each test
// function or data row, view first and folder last.
class TestAutoTranscribeToggle : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void missingSettingShowsOn();
    void clickStoresTheOpposite_data();
    void clickStoresTheOpposite();
    void keyboardToggles();
    void toolTipNamesTheModel();
    void finishedDownloadShowsAtOnce();
    void fullFormLooks_data();
    void fullFormLooks();
    void knobRestsAtTheStart_data();
    void knobRestsAtTheStart();

private:
    // Gives null when the host can't show the view, so callers check the pointer before they use
    // it. It must run before installModel() and stored(), which rely on the folder path and the
    // container it sets up.
    AutoTranscribeToggle* open(const QHash<QString, QString>& stored = {}, const QString& locale = QStringLiteral("en"),
                               bool compact = true);
    // Writes filler one byte longer than the store's minimum, and the tests then expect the model
    // to count as installed. The file is closed when this function returns, so all bytes are
    // written before the caller triggers a new look at the folder. A failing QVERIFY leaves only
    // this helper, not the test that called it.
    void installModel(WhisperModel model) {
        QFile file(models_ + QLatin1Char('/') + whisperModelFileName(model));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(WhisperModelStore::kMinimumModelBytes + 1, 'm'));
    }
    // Reads the settings controller's snapshot in memory, not the database. A key that isn't there
    // gives a null string.
    QString stored(const QString& key) const {
        return container_->read(settingsControllerProvider)->map().value(key);
    }

    // Members stand in the order open() fills them, apart from the plain path string. Implicit
    // destruction therefore also runs view, container, database, folder, the same order as
    // cleanup().
    std::unique_ptr<TempDir> dir_;
    std::shared_ptr<AppDatabase> database_;
    std::unique_ptr<ProviderContainer> container_;
    std::unique_ptr<ViewHost> host_;
    QString models_;
};

AutoTranscribeToggle* TestAutoTranscribeToggle::open(const QHash<QString, QString>& stored, const QString& locale,
                                                     bool compact) {
    dir_ = std::make_unique<TempDir>();
    database_ = std::make_shared<AppDatabase>(dir_->filePath("cutloom.sqlite"));
    SettingsRepository repository(database_.get());
    // Each setting is awaited, so the rows are in the database before the container and the widget
    // exist.
    for (auto it = stored.begin(); it != stored.end(); ++it) await(repository.put(it.key(), it.value()));
    container_ = std::make_unique<ProviderContainer>();
    container_->overrideWith(databaseProvider, database_);
    container_->overrideWith(appPathsProvider,
                             std::make_shared<AppPaths>(AppPaths{dir_->filePath("support"), dir_->filePath("work")}));
    // The same map that went into the database is also the starting snapshot, so both agree before
    // the first change.
    container_->overrideWith(initialSettingsProvider, std::make_shared<SettingsMap>(stored));
    models_ = dir_->mkdir("models");
    // The recipe captures this local copy by value, so it doesn't depend on the fixture object
    // whenever it runs.
    const QString models = models_;
    container_->overrideRecipe(whisperModelStoreProvider, [models](ProviderRef&) {
        WhisperModelStore::Config c;
        c.supportModelsFolder = models;
        // A loopback address keeps any download request on this machine.
        c.baseUrl = QStringLiteral("http://127.0.0.1:9/");
        return std::make_shared<WhisperModelStore>(c);
    });
    host_ = std::make_unique<ViewHost>(locale, 360);
    // Made outside the page, as the tool row makes it, then placed in it.
    auto* toggle = new AutoTranscribeToggle(*container_, compact);
    host_->add(toggle);
    if (!host_->show()) return nullptr;
    return toggle;
}

// Qt Test calls this after every test function and data row, failed ones included, hence the check
// for a container that open() may not have reached. The view goes first because the toggle was
// built with a reference to the container. The job queue is fetched through the container, so it
// has to be disposed before the container is.
void TestAutoTranscribeToggle::cleanup() {
    host_.reset();
    if (container_) {
        container_->read(jobQueueProvider)->dispose();
        container_->dispose();
    }
    container_.reset();
    database_.reset();
    dir_.reset();
}

void TestAutoTranscribeToggle::missingSettingShowsOn() {
    AutoTranscribeToggle* toggle = open();
    QVERIFY(toggle);
    QVERIFY(toggle->isCompact());
    QVERIFY(toggle->isOn());
    QVERIFY(toggle->toggleSwitch()->isChecked());
    // The compact row: the smaller switch and the title, the model's state only as the tool tip.
    QCOMPARE(toggle->toggleSwitch()->size(), QSize(35, 19));
    // The label exists in the compact form too and is only hidden, so it is found by name and then
    // asked for its visibility.
    QCOMPARE(toggle->findChild<QLabel*>("autoTranscribeModel")->isVisible(), false);
    bool titled = false;
    for (QLabel* label : toggle->findChildren<QLabel*>()) titled |= label->isVisible() && label->text() == "Auto-transcribe";
    QVERIFY(titled);
    QVERIFY2(layoutFaults(&host_->root).isEmpty(), qPrintable(layoutFaults(&host_->root).join("; ")));
}

void TestAutoTranscribeToggle::clickStoresTheOpposite_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("onAfter");
    // The null string marks a setting that is not stored at all, which differs from one stored
    // with some text.
    QTest::newRow("missing") << QString() << "false" << false;
    QTest::newRow("true") << "true" << "false" << false;
    QTest::newRow("false") << "false" << "true" << true;
    // Anything but "false" reads as on (the default), so a click turns it off.
    QTest::newRow("unreadable") << "maybe" << "false" << false;
}

void TestAutoTranscribeToggle::clickStoresTheOpposite() {
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(bool, onAfter);
    QHash<QString, QString> initial;
    if (!before.isNull()) initial.insert("auto_transcribe", before);
    AutoTranscribeToggle* toggle = open(initial);
    QVERIFY(toggle);
    // The starting state is derived from the expected end: the "maybe" row ends off, so it must
    // start on.
    QCOMPARE(toggle->isOn(), !onAfter);
    // Anywhere on the row, the title as well as the switch.
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(toggle->width() - 6, toggle->height() / 2));
    // Storing is asynchronous, so the snapshot is polled first and the switch after it. Once the
    // switch has followed, isOn() can be compared without waiting.
    QTRY_COMPARE(stored("auto_transcribe"), after);
    QTRY_COMPARE(toggle->toggleSwitch()->isChecked(), onAfter);
    QCOMPARE(toggle->isOn(), onAfter);
    // The row in the database, not only the snapshot.
    QCOMPARE(await(container_->read(settingsRepositoryProvider)->getSettingValue("auto_transcribe")),
             std::optional<QString>(after));
}

void TestAutoTranscribeToggle::keyboardToggles() {
    AutoTranscribeToggle* toggle = open();
    QVERIFY(toggle);
    QVERIFY(toggle->focusPolicy() & Qt::TabFocus);
    toggle->setFocus();
    QTest::keyClick(toggle, Qt::Key_Space);
    // Both the stored value and the switch must have followed before the next key is sent, or the
    // second press might start from the old state. The setting goes from absent to "false" to
    // "true"; it doesn't return to being absent.
    QTRY_COMPARE(stored("auto_transcribe"), QStringLiteral("false"));
    QTRY_VERIFY(!toggle->toggleSwitch()->isChecked());
    QTest::keyClick(toggle, Qt::Key_Return);
    QTRY_COMPARE(stored("auto_transcribe"), QStringLiteral("true"));
    QTRY_VERIFY(toggle->toggleSwitch()->isChecked());
}

void TestAutoTranscribeToggle::toolTipNamesTheModel() {
    AutoTranscribeToggle* toggle = open({{"whisper_model", "small"}});
    QVERIFY(toggle);
    const auto l10n = AppLocalizations::of(toggle);
    QCOMPARE(toggle->toolTip(), l10n->modelNotInstalled(label(WhisperModel::small)));
    QVERIFY(toggle->toolTip().contains("isn't installed"));
    // Another installed model stands in for the missing chosen one.
    installModel(WhisperModel::base);
    // The new choice, medium, has no file either, so the tool tip has to fall back to base. The
    // setting change gives the toggle a reason to look at the folder again.
    QVERIFY(waitForFuture(container_->read(shellSettingsProvider)->set("whisper_model", QString("medium"))));
    QTRY_COMPARE(toggle->toolTip(), l10n->textMadeOfflineModel(label(WhisperModel::base)));
}

void TestAutoTranscribeToggle::finishedDownloadShowsAtOnce() {
    AutoTranscribeToggle* toggle = open({{"whisper_model", "small"}});
    QVERIFY(toggle);
    const auto l10n = AppLocalizations::of(toggle);
    QCOMPARE(toggle->toolTip(), l10n->modelNotInstalled(label(WhisperModel::small)));
    // A model download is a job: the file appears, the job ends, nothing else changes.
    auto queue = container_->read(jobQueueProvider);
    // The job writes the file before it returns its ready future, so whoever looks when the job
    // ends finds the model. Capturing this is fine for the lifetime involved, as the test waits
    // for the job here.
    QVERIFY(waitForFuture(queue->enqueue(JobKind::download, "small model", "model:small", [this](JobContext) {
        installModel(WhisperModel::small);
        return QtFuture::makeReadyFuture();
    })));
    QTRY_COMPARE(toggle->toolTip(), l10n->textMadeOfflineModel(label(WhisperModel::small)));
}

// The four rows cross both inputs: the icon colour depends only on the setting and the status
// colour only on whether a model is installed.
void TestAutoTranscribeToggle::fullFormLooks_data() {
    QTest::addColumn<QString>("autoTranscribe");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QColor>("icon");
    QTest::addColumn<QColor>("status");
    const QColor dim(255, 255, 255, 97);
    QTest::newRow("on, model installed") << "true" << true << theme::accent << theme::green;
    QTest::newRow("on, no model") << "true" << false << theme::accent << theme::orange;
    QTest::newRow("off, model installed") << "false" << true << dim << theme::green;
    QTest::newRow("off, no model") << "false" << false << dim << theme::orange;
}

void TestAutoTranscribeToggle::fullFormLooks() {
    QFETCH(QString, autoTranscribe);
    QFETCH(bool, installed);
    QFETCH(QColor, icon);
    QFETCH(QColor, status);
    AutoTranscribeToggle* toggle = open({{"auto_transcribe", autoTranscribe}, {"whisper_model", "base"}}, "en", false);
    QVERIFY(toggle);
    if (installed) {
        installModel(WhisperModel::base);
        // A finished job makes the toggle look at the models again; a setting change does too.
        QVERIFY(waitForFuture(container_->read(shellSettingsProvider)->set("whisper_model", QString("base"))));
        // Storing "base" leaves the value as it was, while "small" really changes it. It also
        // leaves a chosen model without a file, so the green status comes from base standing in
        // for it.
        QVERIFY(waitForFuture(container_->read(shellSettingsProvider)->set("whisper_model", QString("small"))));
    }
    QTRY_COMPARE(toggle->statusColour(), status);
    QCOMPARE(toggle->iconColour(), icon);
    // The picture drawn is in that colour: its most opaque pixel.
    const QImage glyph = toggle->iconLabel()->pixmap().toImage();
    // Starts fully transparent so that any drawn pixel replaces it. Smoothed edges have a lower
    // alpha than the inside of the shape, so the most opaque pixel carries the true colour.
    QColor strongest(0, 0, 0, 0);
    for (int y = 0; y < glyph.height(); ++y)
        for (int x = 0; x < glyph.width(); ++x)
            if (glyph.pixelColor(x, y).alpha() > strongest.alpha()) strongest = glyph.pixelColor(x, y);
    QVERIFY(strongest.alpha() > 0);
    // Each channel may differ by up to 11. For the dimmed icon, with alpha 97, that allows 86 to
    // 108.
    QVERIFY2(qAbs(strongest.red() - icon.red()) < 12 && qAbs(strongest.green() - icon.green()) < 12 &&
                 qAbs(strongest.blue() - icon.blue()) < 12 && qAbs(strongest.alpha() - icon.alpha()) < 12,
             qPrintable(strongest.name(QColor::HexArgb)));
    // The model's state shows in full below the title.
    QVERIFY(toggle->findChild<QLabel*>("autoTranscribeModel")->isVisible());
}

void TestAutoTranscribeToggle::knobRestsAtTheStart_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("on");
    QTest::newRow("en off") << "en" << false;
    QTest::newRow("en on") << "en" << true;
    QTest::newRow("ar off") << "ar" << false;
    QTest::newRow("ar on") << "ar" << true;
}

void TestAutoTranscribeToggle::knobRestsAtTheStart() {
    QFETCH(QString, locale);
    QFETCH(bool, on);
    AutoTranscribeToggle* toggle = open({{"auto_transcribe", on ? "true" : "false"}}, locale);
    QVERIFY(toggle);
    ToggleSwitch* sw = toggle->toggleSwitch();
    QCOMPARE(sw->isChecked(), on);
    const QImage drawn = sw->grab().toImage();
    // Samples the middle row of the picture, where the knob is. Positions come from the picture's
    // own width, so they hold at any device pixel ratio.
    const auto white = [&drawn](int x) {
        const QColor c = drawn.pixelColor(x, drawn.height() / 2);
        return c.red() > 230 && c.green() > 230 && c.blue() > 230;
    };
    // The white knob: at the reading start while off, at the end while on.
    const int left = drawn.width() / 4;
    const int right = drawn.width() * 3 / 4;
    // Right-to-left text mirrors the switch. English on gives true != false, so the knob is right;
    // Arabic on gives true != true, so it is left.
    const bool knobRight = on != (locale == "ar");
    QCOMPARE(white(right), knobRight);
    QCOMPARE(white(left), !knobRight);
    // The switch stands at the start of the row, before the title.
    QLabel* title = nullptr;
    // The hidden model label is skipped, which leaves the title as the visible label found.
    for (QLabel* label : toggle->findChildren<QLabel*>()) {
        if (label->isVisible()) title = label;
    }
    QVERIFY(title);
    QCOMPARE(sw->x() < title->x(), locale != "ar");
    saveScreenshot(&host_->root, QStringLiteral("auto_transcribe_compact_") + (on ? "on" : "off"), locale);
}

CUTLOOM_TEST_MAIN(TestAutoTranscribeToggle)
#include "tst_auto_transcribe_toggle.moc"
