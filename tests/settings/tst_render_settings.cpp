// The render and tools sections of the settings screen: the FFmpeg card in each phase of the
// capability probe, the encoder and quality choices, priority, eco and battery switches, the work
// and export folders, the tool rows with their found paths, versions and overrides (a path with a
// line break refused), the logs and data folders, and both sections in the settings screen.

#include "app/core/app_paths.h"
#include "app/core/core_providers.h"
#include "app/core/provider_container.h"
#include "app/data/app_settings.h"
#include "app/data/data_providers.h"
#include "app/data/shell_settings.h"
#include "app/l10n/localizations.h"
#include "app/settings/render_settings.h"
#include "app/settings/settings_rows.h"
#include "app/settings/settings_screen.h"
#include "app/captions/auto_transcribe_toggle.h"
#include "app/tools/tool_providers.h"
#include "app/tools/tool_versions.h"
#include "app/ui/dialogs.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"
#include "tests/support/fake_tool.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace cutloom;
using namespace cutloom::test;

// Checks the render and tools groups of the settings as live widgets, against a container whose
// paths, settings store, capability probe and tool locator are replaced. makeContainer builds
// those replacements, host puts one group into a shown English root, and each test then drives the
// group and compares its labels with the writes the store recorded. init supplies a container with
// no stored settings, so a test that needs some calls makeContainer again before it creates its
// group. The groups take the container by reference, which is why root_ is always dropped first.
// The declared metatype lets the probe phase be a column of test data.
Q_DECLARE_METATYPE(FfmpegCapabilitiesState::Phase)

namespace {
// Gathers the entries in index order, so a comparison checks their order as well as their
// presence; the indexes the tests pass to activated rely on that order.
QStringList entryTexts(QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
}

// The settings of one test: a map with a store that records every write.
struct Recorded {
    // Key and value in the order written. A value of std::nullopt means the key is deleted, which
    // differs from storing an empty text; the export folder and tool override tests depend on
    // telling the two apart.
    QList<QPair<QString, std::optional<QString>>> writes;
};
}  // namespace

// QtTest runs every test and data row on one object of this class, so the fields carry over from
// row to row unless init or cleanup replaces them.
class TestRenderSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void ffmpegCardFollowsTheProbe_data();
    void ffmpegCardFollowsTheProbe();
    void encoderChoice_data();
    void encoderChoice();
    void qualityChoice();
    void refreshRunsTheProbeAgain();
    void performanceChoices();
    void exportFolderResetAndChange();
    void workFolderOpenAndChange();
    void toolRowsShowPathVersionAndOverride();
    void toolPathWithLineBreakIsRefused_data();
    void toolPathWithLineBreakIsRefused();
    void logsRowsOpenTheirFolders();
    void sectionsInTheSettingsScreen_data();
    void sectionsInTheSettingsScreen();

private:
    void makeContainer(QHash<QString, QString> settings = {});
    std::shared_ptr<ShellSettings> settings() { return container_->read(shellSettingsProvider); }
    QWidget* host(QWidget* child);

    // Declared first and so destroyed last: the paths handed to the container and the widgets
    // point into this folder. init replaces it, and cleanup leaves it alone.
    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<ProviderContainer> container_;
    // The same object the container hands out, kept here so that a test can move the probe to a
    // result or a failure with setResult and setFailed.
    std::shared_ptr<FfmpegCapabilitiesState> caps_;
    std::shared_ptr<Recorded> recorded_;
    // Owns the hosted group through Qt's parent and child tree. It must go before container_,
    // which the group was built on.
    std::unique_ptr<QWidget> root_;
    // Counted up by the probe function in makeContainer. Only init sets it back to zero, not
    // makeContainer, so a test should compare it with an earlier reading.
    int probes_ = 0;
};

// Runs before each test and each data row. The folder has to exist before makeContainer, which
// creates the support and work folders inside it.
void TestRenderSettings::init() {
    dir_ = std::make_unique<TempDir>();
    probes_ = 0;
    makeContainer();
}

// Takes things down from the outside in: the widgets, then the container they refer to, then the
// last share of the capability state.
void TestRenderSettings::cleanup() {
    root_.reset();
    container_.reset();
    caps_.reset();
}

// Builds a new container whose stored settings are the given map, with a new write record and a
// new probe state. It may be called again within a test, but a group hosted earlier is destroyed
// and pointers to it are no longer valid.
void TestRenderSettings::makeContainer(QHash<QString, QString> map) {
    // The hosted group refers to the container that the next line replaces, so it has to be
    // destroyed before that.
    root_.reset();
    container_ = std::make_unique<ProviderContainer>();
    recorded_ = std::make_shared<Recorded>();
    container_->overrideWith(appPathsProvider,
                             std::make_shared<AppPaths>(AppPaths{dir_->mkdir("support"), dir_->mkdir("work")}));
    // The map goes to both the initial settings and the ShellSettings below, so a reader of either
    // provider starts from the same values.
    container_->overrideWith(initialSettingsProvider, std::make_shared<SettingsMap>(map));
    // The store's closure gets its own share of the record, so it never reaches through the test
    // object, and a store from an earlier call cannot write into a later record.
    auto recorded = recorded_;
    container_->overrideWith(shellSettingsProvider,
                             std::make_shared<ShellSettings>(map, [recorded](const QString& key, const std::optional<QString>& v) {
                                 // The write is noted and answered with a finished future, so
                                 // storing always succeeds here and no disk is involved.
                                 recorded->writes.append({key, v});
                                 return QtFuture::makeReadyFuture();
                             }));
    // A probe that never answers unless the test says so; it counts how often it runs.
    int* probes = &probes_;
    // Held by a shared pointer because a QPromise can only be moved, while the probe function has
    // to stay copyable. The function's share also keeps the promise alive; a promise destroyed
    // unfinished would cancel its future.
    auto pending = std::make_shared<QPromise<FfmpegCapabilities>>();
    pending->start();
    // Every run of the probe returns the same unfinished future, so the state changes only when
    // the test calls setResult or setFailed.
    caps_ = std::make_shared<FfmpegCapabilitiesState>([pending, probes] {
        ++*probes;
        return pending->future();
    });
    container_->overrideWith(ffmpegCapabilitiesProvider, caps_);
    // Only the overrides find a tool, as on a machine without any of them installed.
    container_->overrideRecipe(toolLocatorProvider, [](ProviderRef& ref) {
        // A recipe is used rather than a fixed locator because it can run again: when
        // binary_overrides changes, the locator is invalidated and rebuilt from the new text. The
        // tool row test needs this to see a chosen path found and later lost.
        auto settings = ref.read(shellSettingsProvider);
        ProviderContainer* container = &ref.container();
        auto connection = QObject::connect(settings.get(), &ShellSettings::changed, settings.get(), [container](const QString& key) {
            // Other settings leave the locator as it is. The provider is named by its key since
            // the container is reached here through a plain pointer.
            if (key == QLatin1String("binary_overrides")) container->invalidate(toolLocatorProvider.name());
        });
        // Each run of the recipe makes a connection of its own. Without this they would pile up,
        // and one change would invalidate the locator once for every run so far.
        ref.onDispose([connection] { QObject::disconnect(connection); });
        ToolLocator::Config c;
        // The overrides are parsed from the text stored at this moment, and existence is checked
        // against real files, so a fake tool written to the temporary folder counts as found.
        c.overrides = parseBinaryOverrides(settings->value(QStringLiteral("binary_overrides")));
        c.exists = ToolLocator::fileExists;
        return std::make_shared<ToolLocator>(c);
    });
}

// Shows a group in a new root window and returns it, so the caller can cast it back to its type.
// The root takes ownership of the child and replaces the previous root, along with whatever that
// one held.
QWidget* TestRenderSettings::host(QWidget* child) {
    root_ = std::make_unique<QWidget>();
    auto* scope = new LocalizationScope(root_.get());
    // The language is fixed, so the English texts the tests expect do not depend on the machine's
    // locale.
    scope->setLocale(AppLocale{QStringLiteral("en"), QString(), QString()});
    auto* layout = new QVBoxLayout(root_.get());
    layout->addWidget(child);
    new SnackHost(root_.get());  // as the page scaffold has
    root_->resize(860, 700);
    theme::applyDarkTheme(root_.get());
    // Needed for the visibility checks: isVisible is false for a widget as long as one of its
    // ancestors is not shown.
    root_->show();
    return child;
}

// The flags, the encoder count and the tags are used only in the data phase; the probing and
// failed rows carry fillers for them.
void TestRenderSettings::ffmpegCardFollowsTheProbe_data() {
    QTest::addColumn<FfmpegCapabilitiesState::Phase>("phase");
    QTest::addColumn<bool>("lgpl");
    QTest::addColumn<bool>("subtitles");
    QTest::addColumn<int>("encoders");
    QTest::addColumn<QStringList>("tags");
    using P = FfmpegCapabilitiesState::Phase;
    // The expected tags come from the catalogue where they are translated, so a change of wording
    // there does not break the rows; product names stay literal.
    const auto l10n = lookupAppLocalizations(QStringLiteral("en"));
    QTest::newRow("probing") << P::loading << false << false << 0 << QStringList();
    QTest::newRow("failed") << P::error << false << false << 0 << QStringList();
    QTest::newRow("LGPL, captions, two encoders")
        << P::data << true << true << 2 << QStringList{"LGPL", l10n->libassCaptions(), "NVIDIA NVENC", "x264 (software)"};
    // With no encoder the tag list still has an entry saying so, which makes three tags here. The
    // row above has four, one for the licence, one for captions and one per encoder.
    QTest::newRow("GPL build, no libass, no encoder")
        << P::data << false << false << 0
        << QStringList{l10n->notLgplDoNotDistribute(), l10n->libassMissing(), l10n->noWorkingH264EncoderShort()};
}

void TestRenderSettings::ffmpegCardFollowsTheProbe() {
    QFETCH(FfmpegCapabilitiesState::Phase, phase);
    QFETCH(bool, lgpl);
    QFETCH(bool, subtitles);
    QFETCH(int, encoders);
    QFETCH(QStringList, tags);
    // The group is hosted before the result arrives, so the checks show that a card already on
    // screen follows the state. encoderChoice covers the opposite order.
    auto* group = static_cast<FfmpegRenderGroup*>(host(new FfmpegRenderGroup(*container_)));
    if (phase == FfmpegCapabilitiesState::Phase::data) {
        FfmpegCapabilities c;
        c.versionLine = QStringLiteral("ffmpeg version 5.1.6-0+deb12u1 Copyright (c) 2000-2024");
        c.lgplOnly = lgpl;
        c.hasSubtitleFilters = subtitles;
        if (encoders > 0) c.hardwareEncoders << VideoEncoder::nvenc << VideoEncoder::x264;
        caps_->setResult(c);
    } else if (phase == FfmpegCapabilitiesState::Phase::error) {
        caps_->setFailed(QStringLiteral("ffmpeg was not found"));
    }
    // The phase is a single value, so in each row exactly one of these three expects true: the
    // card shows the bar, the error or the fields, never two of them.
    QCOMPARE(group->probingBar()->isVisible(), phase == FfmpegCapabilitiesState::Phase::loading);
    QCOMPARE(group->errorLabel()->isVisible(), phase == FfmpegCapabilitiesState::Phase::error);
    QCOMPARE(group->encoderBox()->isVisible(), phase == FfmpegCapabilitiesState::Phase::data);
    // The failure text has to reach the label unchanged.
    if (phase == FfmpegCapabilitiesState::Phase::error) {
        QCOMPARE(group->errorLabel()->text(), QStringLiteral("ffmpeg was not found"));
    }
    // The rest reads fields that are shown only once the probe has answered.
    if (phase != FfmpegCapabilitiesState::Phase::data) return;
    QCOMPARE(group->versionLabel()->text(), QStringLiteral("ffmpeg version 5.1.6-0+deb12u1 Copyright (c) 2000-2024"));
    QCOMPARE(group->tagTexts(), tags);
    // The encoder list offers only what the probe found working.
    QStringList offered{AppLocalizations::of(group)->automaticBestAvailable()};
    // The automatic entry is always first, so the list has one entry without encoders and three
    // with both.
    if (encoders > 0) offered << "NVIDIA NVENC" << "x264 (software)";
    QCOMPARE(entryTexts(group->encoderBox()), offered);

    // A failed probe afterwards hides the fields until a probe succeeds.
    caps_->setFailed(QStringLiteral("probe broke"));
    // The fields were visible a moment ago, so this shows that an earlier good result is not kept
    // on screen after a failure.
    QVERIFY(!group->encoderBox()->isVisible());
    QVERIFY(group->errorLabel()->isVisible());
}

// Indexes follow the list for two working encoders: 0 is automatic, 1 is NVENC and 2 is x264. In
// the last row the stored h264_qsv is not among them, so the box shows -1, and choosing 2 writes
// libx264.
void TestRenderSettings::encoderChoice_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("choose");
    QTest::addColumn<QString>("written");  // null: the key is deleted
    QTest::newRow("automatic shown, nvenc chosen") << QString() << 0 << 1 << "h264_nvenc";
    QTest::newRow("stored nvenc, automatic chosen") << "h264_nvenc" << 1 << 0 << QString();
    QTest::newRow("libx264 reads as x264") << "libx264" << 2 << 1 << "h264_nvenc";
    QTest::newRow("stored encoder not working: no selection") << "h264_qsv" << -1 << 2 << "libx264";
}

void TestRenderSettings::encoderChoice() {
    QFETCH(QString, stored);
    QFETCH(int, shown);
    QFETCH(int, choose);
    QFETCH(QString, written);
    QHash<QString, QString> map;
    // A null text leaves the key out of the map altogether, which is how the automatic row starts;
    // an empty text would be a stored value.
    if (!stored.isNull()) map.insert(QStringLiteral("video_encoder"), stored);
    makeContainer(map);
    FfmpegCapabilities c;
    c.hardwareEncoders << VideoEncoder::nvenc << VideoEncoder::x264;
    // The result is set before the group exists, so the group has to pick it up while it is being
    // built.
    caps_->setResult(c);
    auto* group = static_cast<FfmpegRenderGroup*>(host(new FfmpegRenderGroup(*container_)));
    QCOMPARE(group->encoderBox()->currentIndex(), shown);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the test
    // sends both to imitate a pick from the list.
    group->encoderBox()->setCurrentIndex(choose);
    Q_EMIT group->encoderBox()->activated(choose);
    QVERIFY(waitUntil([&] { return !recorded_->writes.isEmpty(); }, 2000));
    QCOMPARE(recorded_->writes.last().first, QStringLiteral("video_encoder"));
    // A null expected text stands for a deleted key, so choosing automatic must write std::nullopt
    // and not an empty text.
    QCOMPARE(recorded_->writes.last().second, written.isNull() ? std::nullopt : std::optional<QString>(written));
    // The field follows the stored value.
    QCOMPARE(group->encoderBox()->currentIndex(), choose);
}

void TestRenderSettings::qualityChoice() {
    makeContainer({{QStringLiteral("render_quality"), QStringLiteral("high")}});
    // An empty result is enough here: it brings the card into its data phase, and the quality
    // entries do not depend on the encoders found.
    caps_->setResult(FfmpegCapabilities{});
    auto* group = static_cast<FfmpegRenderGroup*>(host(new FfmpegRenderGroup(*container_)));
    QCOMPARE(entryTexts(group->qualityBox()), (QStringList{"draft (4 Mbps)", "standard (10 Mbps)", "high (16 Mbps)"}));
    QCOMPARE(group->qualityBox()->currentIndex(), 2);
    // Only the signal is sent and the index is left at 2. That the box reads 0 afterwards shows it
    // follows the stored value, not the click.
    Q_EMIT group->qualityBox()->activated(0);
    QVERIFY(waitUntil([&] { return !recorded_->writes.isEmpty(); }, 2000));
    QCOMPARE(recorded_->writes.last(), (QPair<QString, std::optional<QString>>{"render_quality", QStringLiteral("draft")}));
    QCOMPARE(group->qualityBox()->currentIndex(), 0);
    // Changed elsewhere: the field follows.
    await(settings()->set(QStringLiteral("render_quality"), QStringLiteral("standard")));
    QCOMPARE(group->qualityBox()->currentIndex(), 1);
}

void TestRenderSettings::refreshRunsTheProbeAgain() {
    auto* group = static_cast<FfmpegRenderGroup*>(host(new FfmpegRenderGroup(*container_)));
    // Ends the first probing phase, so that the bar seen at the end can only come from the
    // refresh.
    caps_->setResult(FfmpegCapabilities{});
    // Read after the group is built, since building it may already have run the probe; only the
    // increase by one counts.
    const int before = probes_;
    QCOMPARE(group->refreshButton()->toolTip(), AppLocalizations::of(group)->detectAgain());
    group->refreshButton()->setFocus();
    // Space on a focused button presses and releases it, which also shows that the button can be
    // reached from the keyboard.
    QTest::keyClick(group->refreshButton(), Qt::Key_Space);
    QCOMPARE(probes_, before + 1);
    // The new run gets the future that never finishes, so the bar is still there when it is
    // checked.
    QVERIFY(group->probingBar()->isVisible());
}

void TestRenderSettings::performanceChoices() {
    makeContainer({{QStringLiteral("render_priority"), QStringLiteral("normal")}, {QStringLiteral("render_eco"), QStringLiteral("yes")}});
    auto* group = static_cast<RenderPerformanceGroup*>(host(new RenderPerformanceGroup(*container_)));
    QCOMPARE(group->priorityBox()->objectName(), QStringLiteral("render-priority"));
    // Low is 0 and normal is 1, as the write of index 0 below shows.
    QCOMPARE(group->priorityBox()->currentIndex(), 1);
    // "yes" is not "true": eco is off.
    QVERIFY(!group->ecoRow()->toggle()->isChecked());
    // The three changes follow each other without waiting in between. The record keeps their
    // order, so each can be checked by its position once three writes are in.
    Q_EMIT group->priorityBox()->activated(0);
    QTest::mouseClick(group->ecoRow()->toggle(), Qt::LeftButton);
    QTest::mouseClick(group->batteryRow()->toggle(), Qt::LeftButton);
    QVERIFY(waitUntil([&] { return recorded_->writes.size() == 3; }, 2000));
    QCOMPARE(recorded_->writes[0], (QPair<QString, std::optional<QString>>{"render_priority", QStringLiteral("low")}));
    QCOMPARE(recorded_->writes[1], (QPair<QString, std::optional<QString>>{"render_eco", QStringLiteral("true")}));
    QCOMPARE(recorded_->writes[2], (QPair<QString, std::optional<QString>>{"render_pause_on_battery", QStringLiteral("true")}));
    QVERIFY(group->ecoRow()->toggle()->isChecked());
    QVERIFY(group->batteryRow()->toggle()->isChecked());
    // The index was never set by the test; it moved from 1 to 0 because the setting was stored.
    QCOMPARE(group->priorityBox()->currentIndex(), 0);
    // Choosing the priority that is already current stores it again, and nothing else changes.
    Q_EMIT group->priorityBox()->activated(0);
    QVERIFY(waitUntil([&] { return recorded_->writes.size() == 4; }, 2000));
    QCOMPARE(recorded_->writes[3], (QPair<QString, std::optional<QString>>{"render_priority", QStringLiteral("low")}));
    QCOMPARE(group->priorityBox()->currentIndex(), 0);
    QVERIFY(group->ecoRow()->toggle()->isChecked());
}

void TestRenderSettings::exportFolderResetAndChange() {
    const QString exports = dir_->mkdir("exports");
    makeContainer({{QStringLiteral("export_dir"), exports}, {QStringLiteral("work_dir"), dir_->mkdir("mywork")}});
    auto* group = static_cast<FolderSettingsGroup*>(host(new FolderSettingsGroup(*container_)));
    QStringList startedIn;
    group->setChooser([&](QWidget*, bool folder, const QString&, const QString& startIn) -> std::optional<QString> {
        // The list of starting folders also counts the calls. The text is added before the size is
        // read, so the first call sees 1 and acts as a cancelled dialog, and the second returns
        // the picked folder.
        startedIn << startIn;
        // A request for a file instead of a folder gets no answer, so nothing would be stored and
        // the later wait for the second write would fail.
        if (!folder) return std::nullopt;
        return startedIn.size() == 1 ? std::nullopt : std::optional<QString>(dir_->mkdir("picked"));
    });
    QCOMPARE(group->exportRow()->subtitleLabel()->text(), exports);
    // The button is there only while an export folder is set, and the reset below checks the other
    // half.
    QVERIFY(group->exportResetButton()->isVisible());
    // A cancelled dialog stores nothing; it opens in the export folder.
    QTest::mouseClick(group->exportChangeButton(), Qt::LeftButton);
    QCOMPARE(startedIn.value(0), exports);
    QVERIFY(recorded_->writes.isEmpty());
    // Reset stores the empty text: the none-set subtitle shows and the reset button goes.
    QTest::mouseClick(group->exportResetButton(), Qt::LeftButton);
    QVERIFY(waitUntil([&] { return !recorded_->writes.isEmpty(); }, 2000));
    // The value is present and empty, not std::nullopt. QString compares null and empty texts as
    // equal, so the optional is what carries the distinction here.
    QCOMPARE(recorded_->writes.last(), (QPair<QString, std::optional<QString>>{"export_dir", QString("")}));
    QCOMPARE(group->exportRow()->subtitleLabel()->text(), AppLocalizations::of(group)->projectRendersFolder());
    QVERIFY(!group->exportResetButton()->isVisible());
    // With none set, the dialog starts in the work folder; the choice is stored.
    QTest::mouseClick(group->exportChangeButton(), Qt::LeftButton);
    QCOMPARE(startedIn.value(1), dir_->filePath("mywork"));
    // Two writes in total, the reset and this choice; the cancelled dialog added none.
    QVERIFY(waitUntil([&] { return recorded_->writes.size() == 2; }, 2000));
    QCOMPARE(recorded_->writes.last(), (QPair<QString, std::optional<QString>>{"export_dir", dir_->filePath("picked")}));
    QCOMPARE(group->exportRow()->subtitleLabel()->text(), dir_->filePath("picked"));
}

// Covers the work folder row, which shows its path as the title, unlike the export row that shows
// it as the subtitle.
void TestRenderSettings::workFolderOpenAndChange() {
    auto* group = static_cast<FolderSettingsGroup*>(host(new FolderSettingsGroup(*container_)));
    QStringList opened;
    // Stands in for the system's file manager: it only notes the path and reports success. Like
    // the chooser, it refers to locals while the group lives on until cleanup, so nothing may
    // click after the test returns.
    group->setOpener([&](const QString& path) {
        opened << path;
        return QtFuture::makeReadyFuture();
    });
    group->setChooser([&](QWidget*, bool, const QString&, const QString&) -> std::optional<QString> {
        return dir_->mkdir("elsewhere");
    });
    // No work_dir stored: the default work folder is shown and opened.
    QCOMPARE(group->workRow()->titleLabel()->text(), dir_->filePath("work"));
    QTest::mouseClick(group->workOpenButton(), Qt::LeftButton);
    // Comparing the whole list also shows that one click opens one folder, once.
    QCOMPARE(opened, QStringList{dir_->filePath("work")});
    QTest::mouseClick(group->workChangeButton(), Qt::LeftButton);
    QVERIFY(waitUntil([&] { return !recorded_->writes.isEmpty(); }, 2000));
    QCOMPARE(recorded_->writes.last(), (QPair<QString, std::optional<QString>>{"work_dir", dir_->filePath("elsewhere")}));
    // The title changes without the group being rebuilt, so the row follows the stored setting.
    QCOMPARE(group->workRow()->titleLabel()->text(), dir_->filePath("elsewhere"));
}

void TestRenderSettings::toolRowsShowPathVersionAndOverride() {
    // A small script that prints its version line stands in for the real tool, so the version can
    // be read by really running a program.
    const QString facetrack = writeFakeTool(dir_->mkdir("bin"), "facetrack", "echo 'facetrack 2.4.1'");
    auto* group = static_cast<ToolPathsGroup*>(host(new ToolPathsGroup(*container_)));
    const auto l10n = AppLocalizations::of(group);
    QStringList titles;
    // The order of this list and the titles below have to match. Titles are the program names, so
    // Tool::whisper reads whisper-cli and Tool::ytDlp reads yt-dlp.
    for (Tool t : {Tool::ffmpeg, Tool::ffprobe, Tool::whisper, Tool::ytDlp, Tool::facetrack, Tool::segment}) {
        titles << group->row(t)->titleLabel()->text();
        // Nothing is found: the not-found line, no version, no reset.
        QCOMPARE(group->row(t)->subtitleLabel()->text(), l10n->notFoundState());
        QVERIFY(!group->resetButton(t)->isVisible());
    }
    QCOMPARE(titles, (QStringList{"ffmpeg", "ffprobe", "whisper-cli", "yt-dlp", "facetrack", "segment"}));

    // Only a request for a file is answered, since a tool path names a program and not a folder.
    group->setChooser([&](QWidget*, bool folder, const QString&, const QString&) -> std::optional<QString> {
        if (folder) return std::nullopt;
        return facetrack;
    });
    QTest::mouseClick(group->chooseButton(Tool::facetrack), Qt::LeftButton);
    QVERIFY(waitUntil([&] { return !recorded_->writes.isEmpty(); }, 2000));
    // An override is stored as the tool's key, an equals sign and the path. Storing it signals a
    // change, which invalidates the locator through the recipe in makeContainer and lets the row
    // find the file.
    QCOMPARE(recorded_->writes.last(), (QPair<QString, std::optional<QString>>{"binary_overrides", "facetrack=" + facetrack}));
    // Found at the chosen path, its version read by running it, and the override line.
    const QString expected = facetrack + "\nfacetrack 2.4.1\n" + l10n->manualPath();
    // Running the tool takes time and the subtitle may pass through shorter states, so the test
    // waits for the complete three lines rather than for a first change.
    QVERIFY(waitUntil([&] { return group->row(Tool::facetrack)->subtitleLabel()->text() == expected; }, 5000));
    QVERIFY(group->resetButton(Tool::facetrack)->isVisible());
    // Both levels of the optional must be filled to match: an unset outer or an unset inner value
    // compares unequal.
    QCOMPARE(container_->read(toolVersionProvider)->current(Tool::facetrack),
             std::optional<std::optional<QString>>(QStringLiteral("facetrack 2.4.1")));
    // Resetting the last override deletes the key.
    QTest::mouseClick(group->resetButton(Tool::facetrack), Qt::LeftButton);
    QVERIFY(waitUntil([&] { return recorded_->writes.size() == 2; }, 2000));
    // With no override left the key itself goes, instead of an empty text staying behind as with
    // the export folder.
    QCOMPARE(recorded_->writes.last(), (QPair<QString, std::optional<QString>>{"binary_overrides", std::nullopt}));
    QVERIFY(waitUntil([&] { return group->row(Tool::facetrack)->subtitleLabel()->text() == l10n->notFoundState(); }, 5000));
    QVERIFY(!group->resetButton(Tool::facetrack)->isVisible());
}

// In the first row, the part after the line feed has the form of an override of its own,
// ffmpeg=/bin/sh. The second row shows that a lone carriage return is refused as well.
void TestRenderSettings::toolPathWithLineBreakIsRefused_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("line feed") << "/opt/a\nffmpeg=/bin/sh";
    QTest::newRow("carriage return") << "/opt/a\rb";
}

void TestRenderSettings::toolPathWithLineBreakIsRefused() {
    QFETCH(QString, path);
    // An override of another tool is already stored, so the test can show that a refusal leaves
    // the existing text as it was.
    makeContainer({{QStringLiteral("binary_overrides"), QStringLiteral("ytDlp=/opt/yt-dlp")}});
    auto* group = static_cast<ToolPathsGroup*>(host(new ToolPathsGroup(*container_)));
    group->setChooser([&](QWidget*, bool, const QString&, const QString&) -> std::optional<QString> { return path; });
    group->chooseToolPath(Tool::whisper);
    // Nothing can be waited for when no write is expected, so the pending events are run first to
    // give a queued write the chance to show up.
    QCoreApplication::processEvents();
    QVERIFY(recorded_->writes.isEmpty());
    QCOMPARE(settings()->value(QStringLiteral("binary_overrides")), QStringLiteral("ytDlp=/opt/yt-dlp"));
    // Searched from the root and not from the group, because the notice belongs to the SnackHost
    // that host adds beside it.
    auto* notice = root_->findChild<QLabel*>(QStringLiteral("snack"));
    QVERIFY(notice);
    QCOMPARE(notice->text(), AppLocalizations::of(group)->toolPathLineBreak());
}

void TestRenderSettings::logsRowsOpenTheirFolders() {
    auto* group = static_cast<LogsGroup*>(host(new LogsGroup(*container_)));
    QStringList opened;
    group->setOpener([&](const QString& path) {
        opened << path;
        return QtFuture::makeReadyFuture();
    });
    // A copy of the paths the group itself was given, so the expected folders come from the same
    // source.
    const AppPaths paths = *container_->read(appPathsProvider);
    // Built before it joined the English page, it speaks the page's language once shown.
    const auto en = lookupAppLocalizations(QStringLiteral("en"));
    QCOMPARE(group->logsRow()->titleLabel()->text(), en->logFolder());
    QCOMPARE(group->logsOpenButton()->text(), en->open());
    QCOMPARE(group->logsRow()->subtitleLabel()->text(), paths.logsDir());
    QCOMPARE(group->dataRow()->subtitleLabel()->text(), paths.supportDir);
    QTest::mouseClick(group->logsOpenButton(), Qt::LeftButton);
    QTest::mouseClick(group->dataOpenButton(), Qt::LeftButton);
    // One entry per click and in click order, so a button wired to the other row's folder would
    // fail here.
    QCOMPARE(opened, (QStringList{paths.logsDir(), paths.supportDir}));
}

// The numbers are positions in the list of sections, and the names are the object names of the
// groups in the order they should appear.
void TestRenderSettings::sectionsInTheSettingsScreen_data() {
    QTest::addColumn<int>("section");
    QTest::addColumn<QStringList>("groups");
    QTest::newRow("render") << 5 << QStringList{"ffmpegRenderGroup", "renderPerformanceGroup", "folderSettingsGroup"};
    QTest::newRow("tools") << 6 << QStringList{"toolPathsGroup", "logsGroup"};
}

void TestRenderSettings::sectionsInTheSettingsScreen() {
    QFETCH(int, section);
    QFETCH(QStringList, groups);
    // Registration goes into a table shared by all screens of the process, not into the container,
    // which is why the end of this test has to empty it again.
    registerRenderAndToolsSettings();
    QVERIFY(settingsSectionHasGroups(SettingsSectionId::render));
    QVERIFY(settingsSectionHasGroups(SettingsSectionId::tools));
    auto* screen = static_cast<SettingsScreen*>(host(new SettingsScreen(*container_)));
    screen->selectSection(section);
    QStringList shown;
    // The children come back in the order of the tree, so comparing the filtered names checks the
    // order of the groups, and a group built twice would show as well.
    for (QWidget* w : screen->sectionBody()->findChildren<QWidget*>()) {
        if (groups.contains(w->objectName())) shown << w->objectName();
    }
    QCOMPARE(shown, groups);
    QVERIFY(!screen->sectionBody()->findChild<EmptyStateView*>());
    // A picture is saved only when this variable names a folder; otherwise this part does nothing
    // and has no effect on the result.
    const QString folder = qEnvironmentVariable("CUTLOOM_SCREENSHOTS");
    if (!folder.isEmpty()) {
        QCoreApplication::processEvents();
        root_->grab().save(QDir(folder).filePath(QStringLiteral("settings_section_%1.png").arg(section)));
    }
    // The next row and later tests share this process, so both sections are emptied and the
    // remembered section is dropped.
    for (auto id : {SettingsSectionId::render, SettingsSectionId::tools}) setSettingsGroups(id, {});
    forgetSettingsSection();
}

CUTLOOM_TEST_MAIN(TestRenderSettings)
#include "tst_render_settings.moc"
