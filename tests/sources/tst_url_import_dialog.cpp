// The link import dialog: the link rules (parse, accept, count by site), the lookup's debounce and
// its late answers, errors, paste, the download action with its job titles, qualities and notice,
// and the video card. yt-dlp is a stand-in script that answers "-J" with a JSON document (and logs
// each call) so that timings can be controlled; one test runs Debian's real yt-dlp against a local
// server. Screenshots go to $CUTLOOM_SCREENSHOTS when it is set.

#include "app/ui/field_text.h"
#include "app/data/app_database.h"
#include "app/data/data_providers.h"
#include "app/l10n/localizations.h"
#include "app/ui/dialogs.h"
#include "app/shell/providers.h"
#include "app/ui/shared_controls.h"
#include "app/core/core_providers.h"
#include "app/core/shared_functions.h"
#include "app/data/shell_settings.h"
#include "app/captions/auto_transcribe_toggle.h"
#include "app/tools/job_queue.h"
#include "app/ui/section_card.h"
#include "app/tools/tool_providers.h"
#include "app/captions/whisper_providers.h"
#include "app/sources/url_import_dialog.h"
#include "tests/support/bidi_probe.h"
#include "tests/support/clip_generator.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/fake_tool.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QToolButton>

using namespace cutloom;
using namespace cutloom::test;

// Drives a real UrlImportDialog against a shell script playing yt-dlp and a small HTTP server, all
// inside a temporary folder made anew for every test and data row. A test sets its special
// conditions first, then calls openDialog(), which builds the provider container on first use and
// shows the dialog on a host widget. From there it edits the field or presses buttons and compares
// two sides: the dialog's own state and the log that the script writes, which tells how often and
// with what arguments yt-dlp was run. Lookups run in another process, so results are awaited by
// polling, while "nothing happens" is checked by waiting a fixed time. The two metatypes let the
// enums be columns of the data tables.
Q_DECLARE_METATYPE(SocialPlatform)
Q_DECLARE_METATYPE(DownloadQuality)

namespace {
const QString kYoutube = QStringLiteral("https://www.youtube.com/watch?v=abc123");

// Answers "-J" with a document titled after the link ("slow" links wait 1.5 s, "private" links
// fail as yt-dlp does, "live" links are live, "broken" links name a missing thumbnail); every
// other call (a download) fails at once. Each call is logged: "J <link>", "end <link>", "D <args>".
QString standInBody(const QString& log, const QString& thumbBase) {
    // The link is the last argument, which the empty "for last" loop leaves in $last. The argument
    // list is padded with spaces so that "-J" matches as a whole word at any position. Words in
    // the link choose the behaviour by substring and can be combined: "live-broken" is both live
    // and without a thumbnail. "J" is logged before the sleep and "end" after the answer is
    // written, so a test can tell a running lookup from a finished one.
    const QStringList script{
        "log='%1'",
        "for last; do :; done",
        "case \" $* \" in",
        "*\" -J \"*)",
        "  echo \"J $last\" >> \"$log\"",
        "  case \"$last\" in *slow*) sleep 1.5 ;; esac",
        "  case \"$last\" in *private*) echo \"ERROR: [youtube] abc: Private video. Sign in if you've been granted access\" >&2; echo \"end $last\" >> \"$log\"; exit 1 ;; esac",
        "  live=false; case \"$last\" in *live*) live=true ;; esac",
        "  thumb='%2/thumb.png'; case \"$last\" in *broken*) thumb='%2/missing.png' ;; esac",
        "  printf '{\"title\":\"Title of %s\",\"extractor_key\":\"Youtube\",\"duration\":83.4,\"uploader\":\"Some Uploader\",\"thumbnail\":\"%s\",\"formats\":[{\"height\":720},{\"height\":1080}],\"automatic_captions\":{\"en\":[]},\"is_live\":%s}\\n' \"$last\" \"$thumb\" \"$live\"",
        "  echo \"end $last\" >> \"$log\"",
        "  ;;",
        "*)",
        "  echo \"D $*\" >> \"$log\"",
        "  echo \"ERROR: Unable to download webpage: no network here\" >&2",
        "  exit 1",
        "  ;;",
        "esac"};
    // Both values go in through one arg() call, so a "%1" or "%2" inside a path is not replaced a
    // second time. The "%s" marks of the script's printf are left alone, since arg() replaces only
    // numbered places.
    return script.join(QLatin1Char('\n')).arg(log, thumbBase) + QLatin1Char('\n');
}

// Encodes a plain one-colour picture in memory. Only its size matters to the tests: 320x240 is
// 4:3, which differs from the shape the card shows.
QByteArray pngBytes(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 220));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
}  // namespace

// Qt Test runs the private slots in order on a single object, with init() and cleanup() around
// each data row, so anything a test changes in the members has to be set again in init(). The
// _data slots run before init() and cannot use the folder, the server or the dialog.
class TestUrlImportDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void acceptedLinks_data();
    void acceptedLinks();
    void parsedLinks_data();
    void parsedLinks();
    void siteCounts();
    void siteChipText_data();
    void siteChipText();

    void emptyDialog();
    void oneLookupAfterTypingPauses();
    void twoLinksDoNotLookUp();
    void removingALinkLooksUpTheRestUnlessSeen();
    void lateAnswerForEarlierLinkIsDropped();
    void answerAfterClosingChangesNothing();
    void failedLookupShowsError();
    void card_data();
    void card();
    void thumbnailOnlyFromPublicAddresses();
    void oversizedThumbnailIsNotReadToTheEnd();
    void paste_data();
    void paste();
    void download_data();
    void download();
    void qualityTilesChooseAndDefault();
    void autoTranscribeSwitchStoresSetting();
    void realYtDlpLooksUpLocalVideo();

private:
    void makeContainer();
    UrlImportDialog* openDialog();
    int lookups() const;
    QStringList logLines(const QString& prefix) const;
    void shoot(const QString& name);
    void typeText(const QString& text);

    // Holds the database, the log, the script and the models, so it has to outlive everything that
    // may still have a file open there.
    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<FakeHttpServer> server_;
    bool publicAddressesOnly_ = false;  // the real rule: the stand-in server on 127.0.0.1 is refused
    std::unique_ptr<ProviderContainer> container_;
    std::unique_ptr<QWidget> host_;
    // Turns null by itself when the dialog is deleted, which is how tests notice that a closed
    // dialog is really gone. A plain pointer from openDialog() dangles from that moment on.
    QPointer<UrlImportDialog> dialog_;
    QString log_;
    // Copied by makeContainer(), so a test that wants another program has to set it before
    // openDialog().
    QString ytDlp_;
    Project project_;
};

// The server has to listen before the script is written, because its address with the port is
// baked into the script's text. The log file does not exist until the script is first called;
// logLines() reads that as no calls.
void TestUrlImportDialog::init() {
    dir_ = std::make_unique<TempDir>();
    publicAddressesOnly_ = false;
    server_ = std::make_unique<FakeHttpServer>();
    QVERIFY(server_->listen());
    server_->serveFile("/thumb.png", pngBytes(320, 240));
    log_ = dir_->filePath("yt-dlp.log");
    QString base = server_->url("/").toString();
    // Drops the final slash, because the script adds its own: "%2/thumb.png" then gives one slash
    // and the path "/thumb.png" that the server knows.
    base.chop(1);
    ytDlp_ = writeFakeTool(dir_->mkdir("bin"), "yt-dlp", standInBody(log_, base));
    const QDateTime now = QDateTime::currentDateTime();
    project_ = Project{.id = "p1", .name = "P", .rootPath = dir_->filePath("project"), .storageTarget = "local",
                       .createdAt = now, .updatedAt = now};
}

// Runs after failed tests too, so each member may be unset or already gone; deleting a null dialog
// does nothing. The order goes from user to used: the dialog works with the container, the
// container's services use the server and the files, and the folder goes last. The clipboard
// belongs to the whole process, so text left by one paste row would leak into the next test.
void TestUrlImportDialog::cleanup() {
    delete dialog_.data();
    host_.reset();
    if (container_) container_->dispose();
    container_.reset();
    server_.reset();
    dir_.reset();
    QGuiApplication::clipboard()->clear();
}

// Builds the services the dialog reads, with files, settings and tools pointed at the temporary
// folder. publicAddressesOnly_ and ytDlp_ are read here once, so changing them after the dialog is
// open has no effect.
void TestUrlImportDialog::makeContainer() {
    container_ = std::make_unique<ProviderContainer>();
    container_->overrideWith(appPathsProvider, std::make_shared<AppPaths>(AppPaths{dir_->filePath("support"), dir_->filePath("work")}));
    auto db = std::make_shared<AppDatabase>(dir_->filePath("cutloom.sqlite"));
    container_->overrideWith(databaseProvider, db);
    container_->overrideWith(initialSettingsProvider, std::make_shared<SettingsMap>());
    if (!publicAddressesOnly_) {
        // The stand-in of the video site's image server runs on 127.0.0.1.
        container_->overrideWith(remoteAddressCheckProvider,
                                 std::make_shared<RemoteAddressCheck>([](const QUrl&) { return true; }));
    }
    const QString ytDlp = ytDlp_;
    // The recipe may run later, when the locator is first read, so it captures a copy of the path
    // rather than this object.
    container_->overrideRecipe(toolLocatorProvider, [ytDlp](ProviderRef&) {
        ToolLocator::Config c;
        c.overrides[Tool::ytDlp] = ytDlp;
        c.overrides[Tool::ffmpeg] = ffmpegPath();
        c.overrides[Tool::ffprobe] = ffprobePath();
        c.exists = ToolLocator::fileExists;
        return std::make_shared<ToolLocator>(c);
    });
    // The capabilities are given as a finished result, so the answer does not depend on the
    // machine that runs the test.
    auto caps = std::make_shared<FfmpegCapabilitiesState>();
    FfmpegCapabilities found;
    found.hardwareEncoders = {VideoEncoder::x264};
    caps->setResult(found);
    container_->overrideWith(ffmpegCapabilitiesProvider, caps);
    // The folder starts empty, so no speech model counts as installed.
    // autoTranscribeSwitchStoresSetting() later puts a file into this same folder. The base
    // address points at the local machine, which keeps a model download from reaching the
    // internet.
    const QString models = dir_->mkdir("models");
    container_->overrideRecipe(whisperModelStoreProvider, [models](ProviderRef&) {
        WhisperModelStore::Config c;
        c.supportModelsFolder = models;
        c.baseUrl = QStringLiteral("http://127.0.0.1:9/");
        return std::make_shared<WhisperModelStore>(c);
    });
    // The project exists in the database, as it does when its page opens the dialog.
    const Project p = project_;
    // The task captures the plain pointer; the database stays alive meanwhile because both the
    // local shared pointer and the container hold it.
    AppDatabase* raw = db.get();
    // Waits for the insert, so the row is there before the dialog can add jobs that refer to the
    // project. A failed QVERIFY leaves only this helper; the calling test goes on, already marked
    // as failed.
    QVERIFY(waitForFuture(raw->run([raw, p](Connection& c) { c.insert(raw->projects, p); })));
}

// Opens the dialog with an empty field and returns it for direct use. The container is made here
// and not in init(), which gives a test the time to change its conditions first.
UrlImportDialog* TestUrlImportDialog::openDialog() {
    if (!container_) makeContainer();
    host_ = std::make_unique<QWidget>();
    host_->resize(900, 900);
    // Owned by the host widget through Qt's parent link. It sits on the host and not on the
    // dialog, so the notice about added downloads can still be read after the dialog has closed.
    new SnackHost(host_.get());
    host_->show();
    dialog_ = openUrlImportDialog(host_.get(), *container_, project_);
    // QVERIFY contains a bare return and cannot be used in a function that returns a value, so a
    // dialog that does not appear is only reported as a warning.
    if (!QTest::qWaitForWindowExposed(dialog_)) qWarning("dialog not exposed");
    return dialog_;
}

QStringList TestUrlImportDialog::logLines(const QString& prefix) const {
    QFile f(log_);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList out;
    for (const QString& line : QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(prefix + ' ')) out << line.mid(prefix.size() + 1);
    }
    return out;
}

// Counts lookups that were started, including ones still running or ending in an error, since the
// script logs "J" before it does anything else.
int TestUrlImportDialog::lookups() const { return int(logLines("J").size()); }

// Sends one key event per character, so the dialog sees each unfinished form of the link as a
// separate edit. Tests about the typing pause need this; setFieldText() puts the whole text in as
// one step.
void TestUrlImportDialog::typeText(const QString& text) {
    dialog_->linkField()->setFocus();
    QTest::keyClicks(dialog_->linkField(), text);
}

// Takes the picture even when no folder is set, so painting and the width limit are checked in
// every run. Pending events are handled first, so that the layout reflects the last change.
void TestUrlImportDialog::shoot(const QString& name) {
    QCoreApplication::processEvents();
    const QImage image = dialog_->grab().toImage();
    QVERIFY(!image.isNull());
    QVERIFY(image.width() <= UrlImportDialog::kMaxWidth);
    const QString folder = qEnvironmentVariable("CUTLOOM_SCREENSHOTS");
    if (!folder.isEmpty()) image.save(QDir(folder).filePath(name + ".png"));
}

// --- Link rules --------------------------------------------------------------------------------

void TestUrlImportDialog::acceptedLinks_data() {
    QTest::addColumn<QString>("piece");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("https video page") << kYoutube << true;
    QTest::newRow("http other site") << "http://vimeo.com/123" << true;
    QTest::newRow("scheme in capitals") << "HTTPS://Example.org/v" << true;
    QTest::newRow("ip address") << "http://127.0.0.1:8080/clip.mp4" << true;
    QTest::newRow("ftp") << "ftp://files.example.com/clip.mp4" << false;
    QTest::newRow("dotless host") << "http://mediaserver/clip.mp4" << false;
    QTest::newRow("localhost") << "https://localhost/clip" << false;
    QTest::newRow("no scheme") << "www.youtube.com/watch?v=abc" << false;
    QTest::newRow("word") << "hello" << false;
    QTest::newRow("file") << "file:///home/me/clip.mp4" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("no host") << "https:///path.only" << false;
}
void TestUrlImportDialog::acceptedLinks() {
    QFETCH(QString, piece);
    QFETCH(bool, accepted);
    QCOMPARE(isAcceptedLink(piece), accepted);
}

void TestUrlImportDialog::parsedLinks_data() {
    // Links are pieces between white space of any kind, and a repeated link keeps its first place:
    // b, a, b, vimeo gives b, a, vimeo. Pieces that isAcceptedLink() refuses, such as "and" or the
    // ftp link, drop out without affecting their neighbours.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("links");
    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("only white space") << " \n\t " << QStringList{};
    QTest::newRow("same link twice, word between")
        << kYoutube + " and " + kYoutube << QStringList{kYoutube};
    QTest::newRow("order of first appearance, lines and tabs")
        << "  https://b.example.com/2\n\nhttps://a.example.com/1\thttps://b.example.com/2\r\nhttps://vimeo.com/9 "
        << QStringList{"https://b.example.com/2", "https://a.example.com/1", "https://vimeo.com/9"};
    QTest::newRow("non-links dropped") << "ftp://x.example.com/a http://intranet/b look https://ok.example.com/c"
                                       << QStringList{"https://ok.example.com/c"};
}
void TestUrlImportDialog::parsedLinks() {
    QFETCH(QString, text);
    QFETCH(QStringList, links);
    QCOMPARE(parseLinks(text), links);
}

void TestUrlImportDialog::siteCounts() {
    // The YouTube link stands in the text twice, but parseLinks() keeps it once; with the youtu.be
    // link that makes 2, not 3. Vimeo and example.org have no site of their own here and together
    // give the 2 under "other".
    const auto counts = countLinksBySite(parseLinks(
        kYoutube + " https://youtu.be/xyz https://www.tiktok.com/@a/video/1 https://vimeo.com/1 https://example.org/v " +
        kYoutube));
    QCOMPARE(counts.size(), size_t(6));  // every site, also those without links
    QCOMPARE(counts.at(SocialPlatform::youtube), 2);
    QCOMPARE(counts.at(SocialPlatform::tiktok), 1);
    QCOMPARE(counts.at(SocialPlatform::other), 2);
    QCOMPARE(counts.at(SocialPlatform::instagram), 0);
    QCOMPARE(counts.at(SocialPlatform::facebook), 0);
    QCOMPARE(counts.at(SocialPlatform::x), 0);
}

void TestUrlImportDialog::siteChipText_data() {
    // An empty label column means that no label is passed and the chip uses the site's own name.
    // The count is written out only above one: 1 gives "TikTok", 3 gives "+ many more sites ×3".
    QTest::addColumn<SocialPlatform>("platform");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("highlighted");
    QTest::newRow("none") << SocialPlatform::youtube << 0 << QString() << "YouTube" << false;
    QTest::newRow("one") << SocialPlatform::tiktok << 1 << QString() << "TikTok" << true;
    QTest::newRow("three others") << SocialPlatform::other << 3 << "+ many more sites" << "+ many more sites ×3" << true;
}
void TestUrlImportDialog::siteChipText() {
    QFETCH(SocialPlatform, platform);
    QFETCH(int, count);
    QFETCH(QString, label);
    QFETCH(QString, text);
    QFETCH(bool, highlighted);
    // A table column cannot leave a value out, so the empty string is turned into "no label" here.
    SiteChip chip(platform, count, label.isEmpty() ? std::nullopt : std::optional<QString>(label));
    QCOMPARE(chip.text(), text);
    QCOMPARE(chip.isHighlighted(), highlighted);
}

// --- The dialog --------------------------------------------------------------------------------

void TestUrlImportDialog::emptyDialog() {
    auto* d = openDialog();
    const auto l10n = AppLocalizations::of(d);
    QCOMPARE(d->windowTitle(), l10n->importFromURL());
    QCOMPARE(d->quality(), DownloadQuality::p1080);
    QCOMPARE(d->focusWidget(), static_cast<QWidget*>(d->linkField()));
    QVERIFY(d->width() <= UrlImportDialog::kMaxWidth);
    // Parts of the dialog are found by object name throughout these tests. Renaming one in the
    // dialog makes findChild() return null, and the next line that uses the pointer crashes
    // instead of failing with a message.
    auto* download = d->findChild<GradientActionButton*>("downloadButton");
    QVERIFY(!download->hasAction());
    QCOMPARE(download->label(), l10n->downloadAction());
    QVERIFY(!d->findChild<SectionCard*>("lookupNotice")->isVisible());
    QVERIFY(!d->findChild<SectionCard*>("errorNotice")->isVisible());
    QVERIFY(!d->findChild<SectionCard*>("severalLinksNotice")->isVisible());
    QCOMPARE(d->findChild<SiteChip*>("siteChip-other")->text(), l10n->manyMoreSites());
    for (auto* tile : d->findChildren<DownloadQualityTile*>()) {
        QVERIFY(tile->isEnabled());
        QCOMPARE(tile->isChosen(), tile->quality() == DownloadQuality::p1080);
    }
    shoot("url_import_empty");

    // A window too low for the content scrolls it.
    d->resize(UrlImportDialog::kMaxWidth, 320);
    QCoreApplication::processEvents();
    auto* scroll = d->findChild<QScrollArea*>("urlImportScroll");
    QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
    QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);

    // Pieces that are not links leave the button disabled and look nothing up.
    typeText("ftp://files.example.com/a.mp4 http://intranet/b");
    QVERIFY(!download->hasAction());
    QVERIFY(!d->isLookupPending());

    // The close button closes.
    d->findChild<QToolButton*>("closeButton")->click();
    // The deletion happens in the event loop after the click, so it is polled for. From here on d
    // must not be used.
    QTRY_VERIFY(dialog_.isNull());
}

void TestUrlImportDialog::oneLookupAfterTypingPauses() {
    auto* d = openDialog();
    typeText(kYoutube);
    // Started after the last key, so it reads slightly less than the true time since that key. The
    // lower limit of 550 ms below therefore cannot be met by counting typing time.
    QElapsedTimer sinceLastKey;
    sinceLastKey.start();
    QVERIFY(d->isLookupPending());
    // 400 ms is still within the pause, so neither a process nor the indicator may have started
    // yet.
    QTest::qWait(400);
    QCOMPARE(lookups(), 0);
    QVERIFY(!d->isLookingUp());
    QTRY_COMPARE_WITH_TIMEOUT(lookups(), 1, 2000);
    QVERIFY2(sinceLastKey.elapsed() >= 550, qPrintable(QString::number(sinceLastKey.elapsed())));
    // A separate wait from the one above: the script logs the call first and answers later, so a
    // count of 1 does not yet mean that the card has its data.
    QTRY_VERIFY_WITH_TIMEOUT(d->info().has_value(), 10000);
    QVERIFY(!d->isLookingUp());
    QCOMPARE(d->info()->title, "Title of " + kYoutube);
    QCOMPARE(lookups(), 1);
    QCOMPARE(*d->lastLookedUpLink(), kYoutube);
    QVERIFY(d->findChild<VideoInfoCard*>()->isVisible());
    auto* card = d->findChild<VideoInfoCard*>();
    // The picture is fetched by a request of its own after the card is shown.
    QTRY_VERIFY(card->hasThumbnail());
    shoot("url_import_card");

    // A trailing space clears the card and does not look the link up again.
    QTest::keyClick(d->linkField(), Qt::Key_Space);
    QVERIFY(!d->info());
    QVERIFY(!d->isLookupPending());
    // That no lookup follows can be seen only by waiting past the typing pause and counting again.
    QTest::qWait(800);
    QCOMPARE(lookups(), 1);
    QVERIFY(!d->info());
    QVERIFY(d->findChild<VideoInfoCard*>() == nullptr);

    // Submitting the field looks it up again at once.
    QTest::keyClick(d->linkField(), Qt::Key_Return);
    // Checked without waiting: Return starts the lookup within the key event and skips the pause.
    QVERIFY(d->isLookingUp());
    QTRY_VERIFY_WITH_TIMEOUT(d->info().has_value(), 10000);
    QCOMPARE(lookups(), 2);
    QCOMPARE(d->linkField()->toPlainText(), kYoutube + " ");  // Return submits, it adds no line
}

void TestUrlImportDialog::twoLinksDoNotLookUp() {
    auto* d = openDialog();
    const auto l10n = AppLocalizations::of(d);
    typeText(kYoutube);
    QTest::keyClick(d->linkField(), Qt::Key_Return, Qt::ShiftModifier);  // a new line, no submit
    QVERIFY(!d->isLookingUp());
    // Typed before the pause after the first link has run out. As soon as the second piece counts
    // as a link, the waiting lookup is called off, which is why the log is still empty at the end.
    typeText("https://vimeo.com/42");
    QCOMPARE(d->linkField()->toPlainText(), kYoutube + "\nhttps://vimeo.com/42");
    QVERIFY(!d->isLookupPending());
    auto* notice = d->findChild<SectionCard*>("severalLinksNotice");
    QVERIFY(notice->isVisible());
    QCOMPARE(d->findChild<QLabel*>("severalLinksText")->text(), l10n->urlsDownloadOneAfterAnother(2));
    // Pins the count at the start of the sentence; comparing the label with the same localized
    // text would not notice a lost number.
    QCOMPARE(l10n->urlsDownloadOneAfterAnother(2).left(2), QString("2 "));
    auto* download = d->findChild<GradientActionButton*>("downloadButton");
    QVERIFY(download->hasAction());
    QCOMPARE(download->label(), l10n->downloadCount(2));
    QVERIFY(d->findChild<SiteChip*>("siteChip-youtube")->isHighlighted());
    QVERIFY(d->findChild<SiteChip*>("siteChip-other")->isHighlighted());
    QVERIFY(!d->findChild<SiteChip*>("siteChip-tiktok")->isHighlighted());
    // Submitting with two links looks nothing up either.
    d->lookUpLink();
    QVERIFY(!d->isLookingUp());
    shoot("url_import_two_links");
    QTest::qWait(700);
    QCOMPARE(lookups(), 0);
}

// Follows the rule that an edit starts a lookup only if it leaves a single link that differs from
// the one looked up last. Going back to the YouTube link therefore starts nothing, while leaving
// only the Vimeo link does, which makes the second call in the log.
void TestUrlImportDialog::removingALinkLooksUpTheRestUnlessSeen() {
    auto* d = openDialog();
    const QString vimeo = QStringLiteral("https://vimeo.com/42");
    setFieldText(d->linkField(), kYoutube);
    d->lookUpLink();
    QTRY_VERIFY_WITH_TIMEOUT(d->info().has_value(), 10000);
    setFieldText(d->linkField(), kYoutube + "\n" + vimeo);
    QVERIFY(!d->isLookupPending());
    // Back to the link looked up last: no new lookup.
    setFieldText(d->linkField(), kYoutube);
    QVERIFY(!d->isLookupPending());
    // The other one has not been looked up: it is.
    setFieldText(d->linkField(), kYoutube + "\n" + vimeo);
    setFieldText(d->linkField(), vimeo);
    QVERIFY(d->isLookupPending());
    QTRY_COMPARE_WITH_TIMEOUT(lookups(), 2, 3000);
    QCOMPARE(logLines("J").last(), vimeo);
}

// Two lookups overlap: the slow one needs 1.5 s, the second one starts while it runs and answers
// first. The dialog has to judge an answer by the link it belongs to and not by the order of
// arrival.
void TestUrlImportDialog::lateAnswerForEarlierLinkIsDropped() {
    auto* d = openDialog();
    const QString slow = QStringLiteral("https://www.youtube.com/watch?v=slow1");
    const QString fast = QStringLiteral("https://www.youtube.com/watch?v=fast2");
    setFieldText(d->linkField(), slow);
    d->lookUpLink();
    // Makes sure the slow script is really running before it is overtaken; otherwise the test
    // might not produce a late answer at all.
    QTRY_COMPARE(lookups(), 1);
    QVERIFY(d->findChild<SectionCard*>("lookupNotice")->isVisible());
    shoot("url_import_looking_up");
    setFieldText(d->linkField(), fast);
    d->lookUpLink();
    QTRY_VERIFY_WITH_TIMEOUT(d->info().has_value(), 10000);
    QCOMPARE(d->info()->title, "Title of " + fast);
    // The slow answer arrives afterwards and is dropped: the field holds another link.
    QTRY_VERIFY_WITH_TIMEOUT(logLines("end").contains(slow), 10000);
    // "end" is logged just before the script exits, so the dialog may receive the answer a little
    // later. This wait gives a wrongly accepted answer time to replace the title.
    QTest::qWait(300);
    QCOMPARE(d->info()->title, "Title of " + fast);
    QVERIFY(!d->isLookingUp());

    // An answer for a link no longer in the field shows no card, but ends the indicator.
    setFieldText(d->linkField(), slow);
    d->lookUpLink();
    QVERIFY(d->isLookingUp());
    setFieldText(d->linkField(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(!d->isLookingUp(), 10000);
    QVERIFY(!d->info());
}

// The script sleeps for 1.5 s and so outlives the dialog. There is no comparison at the end: the
// test passes if the answer arrives without anything touching the deleted dialog.
void TestUrlImportDialog::answerAfterClosingChangesNothing() {
    auto* d = openDialog();
    setFieldText(d->linkField(), QStringLiteral("https://www.youtube.com/watch?v=slow3"));
    d->lookUpLink();
    QVERIFY(d->isLookingUp());
    d->reject();
    // d can still be read here, as the dialog marks itself closed at once and is deleted later
    // from the event loop.
    QVERIFY(d->isClosed());
    QTRY_VERIFY(dialog_.isNull());  // deleted on close; the late answer must not touch it
    // Shows that the script ran to its end after the dialog was gone, so there was a late answer
    // to deal with.
    QTRY_VERIFY_WITH_TIMEOUT(logLines("end").size() == 1, 10000);
    QTest::qWait(300);
}

void TestUrlImportDialog::failedLookupShowsError() {
    auto* d = openDialog();
    const auto l10n = AppLocalizations::of(d);
    const QString link = QStringLiteral("https://www.youtube.com/watch?v=private9");
    typeText(link);
    QTRY_VERIFY_WITH_TIMEOUT(d->error().has_value(), 10000);
    // The script's error line on stderr is turned into a localized sentence; the raw yt-dlp text
    // is not what the user sees.
    QCOMPARE(*d->error(), l10n->contentPrivateOnlyPublic());
    QVERIFY(!d->isLookingUp());
    QVERIFY(!d->info());
    QVERIFY(d->findChild<SectionCard*>("errorNotice")->isVisible());
    QCOMPARE(d->findChild<QLabel*>("errorText")->text(), l10n->contentPrivateOnlyPublic());
    // The download stays possible after a failed lookup.
    QVERIFY(d->findChild<GradientActionButton*>("downloadButton")->hasAction());
    shoot("url_import_error");
    // The next edit clears the error.
    QTest::keyClick(d->linkField(), Qt::Key_Space);
    QVERIFY(!d->error());
    QVERIFY(!d->findChild<SectionCard*>("errorNotice")->isVisible());
}

void TestUrlImportDialog::card_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<QStringList>("tags");
    QTest::addColumn<bool>("thumbnail");
    // Expected tags follow from the script's document: 83.4 seconds is 1 minute 23, shown as
    // "01:23"; the taller of the formats 720 and 1080 gives "1080p"; the "en" entry under
    // automatic captions gives the subtitles tag. "Youtube" is the extractor's spelling, not the
    // site name "YouTube" used in chips and job titles.
    const QString subs = defaultLocalizations()->subtitlesAvailable();
    QTest::newRow("plain") << "https://www.youtube.com/watch?v=one" << QStringList{"Youtube", "01:23", "1080p", subs} << true;
    // The script puts the link into the title, so a long link gives a long title. Spaces become
    // underscores because a space would split the link into several pieces.
    QTest::newRow("long title") << "https://www.youtube.com/watch?v=" + QString("a-very-long-title-part ").repeated(14).trimmed().replace(' ', '_')
                                << QStringList{"Youtube", "01:23", "1080p", subs} << true;
    QTest::newRow("live, thumbnail missing")
        << "https://www.youtube.com/watch?v=live-broken"
        << QStringList{"Youtube", "01:23", "1080p", subs, defaultLocalizations()->liveBadge()} << false;
}
void TestUrlImportDialog::card() {
    QFETCH(QString, link);
    QFETCH(QStringList, tags);
    QFETCH(bool, thumbnail);
    auto* d = openDialog();
    setFieldText(d->linkField(), link);
    d->lookUpLink();
    QTRY_VERIFY_WITH_TIMEOUT(d->findChild<VideoInfoCard*>() != nullptr, 10000);
    auto* card = d->findChild<VideoInfoCard*>();
    QCOMPARE(card->tagTexts(), tags);
    // hasThumbnail() is also false while the picture is loading, so the row without a thumbnail
    // means something only after loading has ended one way or the other.
    QTRY_VERIFY_WITH_TIMEOUT(card->isThumbnailSettled(), 10000);
    QCOMPARE(card->hasThumbnail(), thumbnail);
    auto* picture = card->findChild<QLabel*>("thumbnail");
    QCOMPARE(picture->size(), QSize(176, 99));
    QCOMPARE(!picture->pixmap().isNull(), thumbnail);
    // The source is 320x240, so an exact 176x99 shows that the picture was fitted to the frame's
    // shape and not merely scaled down.
    if (thumbnail) QCOMPARE(picture->pixmap().size(), QSize(176, 99));
    QCOMPARE(card->findChild<QLabel*>("videoUploader")->text(), QString("Some Uploader"));
    // Title, uploader and tags come from the video's page: never read as markup.
    for (const QLabel* label : card->findChildren<QLabel*>()) QCOMPARE(label->textFormat(), Qt::PlainText);
    // The title keeps to four lines.
    auto* title = card->findChild<QWidget*>("videoTitle");
    QVERIFY(title->height() <= 4 * QFontMetrics(title->font()).lineSpacing());
    // Turns the row's name into a file name: "live, thumbnail missing" becomes
    // "url_import_card_live_thumbnail_missing".
    shoot(QString("url_import_card_%1").arg(QTest::currentDataTag()).replace(' ', '_').remove(','));
}

// The metadata names a thumbnail on this machine: it is not fetched.
void TestUrlImportDialog::thumbnailOnlyFromPublicAddresses() {
    // Has to be set before openDialog(), since the container then keeps the real address check in
    // place of the one that accepts every address.
    publicAddressesOnly_ = true;
    auto* d = openDialog();
    setFieldText(d->linkField(), kYoutube);
    d->lookUpLink();
    QTRY_VERIFY_WITH_TIMEOUT(d->findChild<VideoInfoCard*>() != nullptr, 10000);
    auto* card = d->findChild<VideoInfoCard*>();
    QTRY_VERIFY_WITH_TIMEOUT(card->isThumbnailSettled(), 10000);
    QVERIFY(!card->hasThumbnail());
    // The count tells a picture that was not requested from one that was fetched and then thrown
    // away; the card looks the same in both cases.
    QCOMPARE(server_->requestCount("/thumb.png"), 0);
}

// A "thumbnail" of 9 MB that then stalls: the card gives up at its announced length instead of
// buffering it and waiting for the rest.
void TestUrlImportDialog::oversizedThumbnailIsNotReadToTheEnd() {
    // The body is 9 MB, but the server stops after the first 1 MB and holds the connection open.
    // The bytes are no picture either, so a missing thumbnail alone proves little; the evidence is
    // that the card settles and the connection is closed.
    HttpResponse huge{200, {{"Content-Type", "image/png"}}, QByteArray(9 * 1024 * 1024, 'x')};
    huge.stallAfter = 1024 * 1024;
    // Takes the place of the normal picture that init() set up under the same path.
    server_->on("GET", "/thumb.png", huge);
    auto* d = openDialog();
    setFieldText(d->linkField(), kYoutube);
    d->lookUpLink();
    QTRY_VERIFY_WITH_TIMEOUT(d->findChild<VideoInfoCard*>() != nullptr, 10000);
    auto* card = d->findChild<VideoInfoCard*>();
    QTRY_VERIFY_WITH_TIMEOUT(card->isThumbnailSettled(), 10000);
    QVERIFY(!card->hasThumbnail());
    QCOMPARE(server_->requestCount("/thumb.png"), 1);
    // The server still holds the stalled response, so the number drops to zero only when the
    // card's side gives up the connection.
    QTRY_COMPARE_WITH_TIMEOUT(server_->hangingConnections(), 0, 10000);
}

void TestUrlImportDialog::paste_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("result");
    // Clipboard text is trimmed and, if the field already has text, goes on a line of its own
    // after the field's trailing white space is removed. A blank clipboard leaves the field
    // untouched, down to its trailing space.
    QTest::newRow("into empty field, trimmed") << "" << "  " + kYoutube + " \n" << kYoutube;
    QTest::newRow("into blank field") << "  \n" << kYoutube << kYoutube;
    QTest::newRow("appended on a new line") << "https://vimeo.com/1 \n" << " " + kYoutube
                                            << "https://vimeo.com/1\n" + kYoutube;
    QTest::newRow("empty clipboard") << "https://vimeo.com/1 " << "" << "https://vimeo.com/1 ";
    QTest::newRow("blank clipboard") << "https://vimeo.com/1 " << " \n\t" << "https://vimeo.com/1 ";
}
void TestUrlImportDialog::paste() {
    QFETCH(QString, field);
    QFETCH(QString, clipboard);
    QFETCH(QString, result);
    auto* d = openDialog();
    {
        // Keeps the dialog from seeing the starting text as an edit. Otherwise a lookup might
        // already be pending before the paste, and the last check could not tell which of the two
        // caused it.
        const QSignalBlocker quiet(d->linkField());
        d->linkField()->setPlainText(field);
    }
    QGuiApplication::clipboard()->setText(clipboard);
    const bool changes = field != result;
    d->findChild<QToolButton*>("pasteButton")->click();
    QCOMPARE(d->linkField()->toPlainText(), result);
    // A paste that puts one new link in the field runs the edit rule (a lookup is due).
    QCOMPARE(d->isLookupPending(), changes && parseLinks(result).size() == 1);
}

void TestUrlImportDialog::download_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("lookUpFirst");
    QTest::addColumn<QString>("tap");  // the quality tile tapped before downloading, or none
    QTest::addColumn<DownloadQuality>("quality");
    QTest::addColumn<QStringList>("titles");
    const QString vimeo = QStringLiteral("https://vimeo.com/42");
    const QString tiktok = QStringLiteral("https://www.tiktok.com/@a/video/1");
    const QString priv = QStringLiteral("https://www.youtube.com/watch?v=private1");
    // A job takes the video's title only when a lookup has delivered one. After a failed lookup,
    // or without any, the title is built from the site name and the link.
    QTest::newRow("one link with its card") << kYoutube << true << QString() << DownloadQuality::p1080
                                            << QStringList{"Title of " + kYoutube};
    QTest::newRow("one link, lookup failed") << priv << true << QString() << DownloadQuality::p1080
                                             << QStringList{"YouTube • " + priv};
    QTest::newRow("one link, not looked up, audio only")
        << kYoutube << false << "quality-audioOnly" << DownloadQuality::audioOnly << QStringList{"YouTube • " + kYoutube};
    // The Vimeo link occurs twice in the text but gives one job, so four pieces make three titles.
    QTest::newRow("several links")
        << kYoutube + "\n" + vimeo + " " + tiktok + "\n" + vimeo << false << QString() << DownloadQuality::p1080
        << QStringList{"YouTube • " + kYoutube, "Situs lain • " + vimeo, "TikTok • " + tiktok};
    QTest::newRow("several links, 720p")
        << kYoutube + "\n" + vimeo << false << "quality-p720" << DownloadQuality::p720
        << QStringList{"YouTube • " + kYoutube, "Situs lain • " + vimeo};
}
void TestUrlImportDialog::download() {
    QFETCH(QString, text);
    QFETCH(bool, lookUpFirst);
    QFETCH(QString, tap);
    QFETCH(DownloadQuality, quality);
    QFETCH(QStringList, titles);
    auto* d = openDialog();
    setFieldText(d->linkField(), text);
    if (lookUpFirst) {
        d->lookUpLink();
        QTRY_VERIFY_WITH_TIMEOUT(!d->isLookingUp(), 10000);
        // Either outcome will do: the row with the private link is meant to end in an error and
        // still be downloadable.
        QVERIFY(d->info() || d->error());
    }
    if (!tap.isEmpty()) d->findChild<DownloadQualityTile*>(tap)->click();
    QCOMPARE(d->quality(), quality);
    auto* button = d->findChild<GradientActionButton*>("downloadButton");
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(d->isClosed());
    QTRY_VERIFY(dialog_.isNull());

    // One job per link, titled as the card or "<site> • <link>", in order (the queue lists the
    // newest first).
    auto queue = container_->read(jobQueueProvider);
    QStringList jobTitles;
    for (const JobSnapshot& s : queue->snapshots()) {
        QCOMPARE(s.kind, JobKind::download);
        QCOMPARE(s.referenceKey, project_.id);
        // (The title is one whole in its own direction: inside an isolate, which shows nothing.)
        jobTitles.prepend(withoutIsolates(s.title));
    }
    QCOMPARE(jobTitles, titles);
    // The notice counts the links.
    SnackHost* snack = SnackHost::find(host_.get());
    QVERIFY(snack && snack->current());
    QCOMPARE(snack->current()->text(), defaultLocalizations()->downloadsAddedToQueue(titles.size()));
    // Each link went to yt-dlp with the chosen quality (the stand-in refuses every download).
    const auto anyActive = [&queue] {
        const QList<JobSnapshot> all = queue->snapshots();
        return std::any_of(all.cbegin(), all.cend(), isJobActive);
    };
    // Each job has to end before the log is read, or calls could still be absent. The script fails
    // every download at once, so this does not depend on a network.
    QTRY_VERIFY_WITH_TIMEOUT(!anyActive(), 20000);
    const QStringList downloads = logLines("D");
    // One call per link also shows that a failed download is not tried again on its own.
    QCOMPARE(downloads.size(), titles.size());
    const QString format = ytDlpFormatArgs(quality).join(' ');
    // The script logs its arguments joined by single spaces, so the joined format arguments must
    // appear as one run of text.
    for (const QString& call : downloads) QVERIFY2(call.contains(format), qPrintable(call));
    // The check above takes its expected text from the same function the download uses; this
    // literal pins the height limit independently.
    if (quality == DownloadQuality::p1080) QVERIFY(downloads.first().contains("bv*[height<=1080]"));
}

void TestUrlImportDialog::qualityTilesChooseAndDefault() {
    auto* d = openDialog();
    QCOMPARE(d->quality(), DownloadQuality::p1080);
    QTest::mouseClick(d->findChild<DownloadQualityTile*>("quality-best"), Qt::LeftButton);
    QCOMPARE(d->quality(), DownloadQuality::best);
    // Counts the marked tiles, as choosing one has to release the tile that was marked by default.
    int chosen = 0;
    for (auto* tile : d->findChildren<DownloadQualityTile*>()) chosen += tile->isChosen() ? 1 : 0;
    QCOMPARE(chosen, 1);
    QVERIFY(d->findChild<DownloadQualityTile*>("quality-best")->isChosen());
    // Edits of the field keep the choice.
    typeText("https://vimeo.com/1");
    QCOMPARE(d->quality(), DownloadQuality::best);
    const QStringList names = [&] {
        QStringList n;
        // Collects name and second line in the order in which the tiles were created, so the
        // comparison below covers their sequence as well as their texts.
        for (auto* tile : d->findChildren<DownloadQualityTile*>()) n << tile->name() + "|" + tile->line();
        return n;
    }();
    const auto l10n = AppLocalizations::of(d);
    // The extra parentheses are needed: without them the preprocessor would split the list at its
    // commas into further macro arguments.
    QCOMPARE(names, (QStringList{l10n->best() + "|" + l10n->highestResolution(), "1080p|" + l10n->recommended(),
                                 "720p|" + l10n->smallerFile(), l10n->audioOnly() + "|" + l10n->noVideo()}));
}

void TestUrlImportDialog::autoTranscribeSwitchStoresSetting() {
    auto* d = openDialog();
    auto* toggle = d->findChild<AutoTranscribeToggle*>();
    QVERIFY(toggle);
    auto settings = container_->read(shellSettingsProvider);
    QVERIFY(toggle->isOn());  // on unless stored off
    const auto l10n = AppLocalizations::of(d);
    // The models folder is still empty, so the line says that the default model is not installed.
    QCOMPARE(toggle->modelLine(), l10n->modelNotInstalled(label(WhisperModel::base)));
    auto* sw = toggle->findChild<QAbstractButton*>("autoTranscribeSwitch");
    QVERIFY(sw->isChecked());
    sw->click();
    // Storing is asynchronous, so the new value is polled for; the switch is compared after it has
    // arrived.
    QTRY_COMPARE(settings->value("auto_transcribe"), QString("false"));
    QVERIFY(!sw->isChecked());
    // It is stored in the database too.
    const auto stored = container_->read(settingsControllerProvider)->map();
    QCOMPARE(stored.value("auto_transcribe"), QString("false"));
    sw->click();
    QTRY_COMPARE(settings->value("auto_transcribe"), QString("true"));
    QVERIFY(sw->isChecked());

    // With a model installed, the line names it.
    QFile model(dir_->filePath("models/" + whisperModelFileName(WhisperModel::small)));
    QVERIFY(model.open(QIODevice::WriteOnly));
    // The file holds filler, not a model: being larger than the minimum size is enough for the
    // store to count it as installed.
    model.write(QByteArray(WhisperModelStore::kMinimumModelBytes + 1, 'm'));
    model.close();
    // Done after the file is complete, so that the toggle finds the model when the changed setting
    // makes it work out its line again.
    QVERIFY(waitForFuture(settings->set("whisper_model", QString("small"))));
    QCOMPARE(toggle->modelLine(), l10n->textMadeOfflineModel(label(WhisperModel::small)));
}

// Checks that the dialog understands real yt-dlp output and not just the script's document. The
// real program writes no log, so lookups() and logLines() are of no use here.
void TestUrlImportDialog::realYtDlpLooksUpLocalVideo() {
    const QString real = QStandardPaths::findExecutable("yt-dlp");
    if (real.isEmpty()) QSKIP("Debian's yt-dlp is not installed");
    ytDlp_ = real;
    ClipSpec wanted;
    wanted.durationMs = 500;
    const QString clip = makeClip(dir_->path(), "served", wanted);
    QFile f(clip);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Any request method is accepted, because yt-dlp may probe an address before reading it. The
    // bytes are captured by value, as the handler runs later, whenever a request comes in.
    server_->on("*", "/media/talk.mp4", [bytes](const HttpRequest&) {
        HttpResponse resp;
        resp.withHeader("Content-Type", "video/mp4");
        resp.withHeader("Accept-Ranges", "bytes");
        resp.body = bytes;
        return resp;
    });
    auto* d = openDialog();
    typeText(server_->url("/media/talk.mp4").toString());
    // Waits for either outcome, so a failed lookup ends the wait early and the next line prints
    // yt-dlp's error instead of a bare timeout.
    QTRY_VERIFY_WITH_TIMEOUT(d->info().has_value() || d->error().has_value(), 30000);
    QVERIFY2(d->info(), qPrintable(d->error().value_or(QString())));
    // A bare media file has no page title, so the name comes from the address: "talk.mp4" gives
    // "talk".
    QCOMPARE(d->info()->title, QString("talk"));
    auto* card = d->findChild<VideoInfoCard*>();
    QVERIFY(card);
    QCOMPARE(card->tagTexts().first().toLower(), QString("generic"));
    // No thumbnail: the placeholder stays.
    QVERIFY(!card->hasThumbnail());
}

// Supplies main(). The class with Q_OBJECT lives in this source file, so its generated moc code
// has to be included here, after the class is complete.
CUTLOOM_TEST_MAIN(TestUrlImportDialog)
#include "tst_url_import_dialog.moc"
