// The text style controls: the font choices (system families, loaded, known, the current one at
// the end), what each control reports (toggles, cleared colours, fractional sizes), bold by
// keyboard, and font import through the host's file dialog into a real font library: a good file
// applies its family, a broken one and one whose family would break subtitle styles give an error
// and change nothing.

#include "app/captions/font_library.h"
#include "app/core/app_failure.h"
#include "app/editor/panels/captions/text_style_controls.h"
#include "app/editor/panels/color_field.h"
#include "app/editor/panels/panel_controls.h"
#include "app/ui/button_keys.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QComboBox>
#include <QSlider>
#include <QToolButton>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// The seven families that every list of choices must open with, in this order. The counts of 7 and
// 8 further down rest on the length of this list.
const QStringList kSystem{"Arial", "Arial Black", "Impact", "Georgia", "Verdana", "Trebuchet MS", "Courier New"};

// Text style controls in a shown window with a real font library on a temporary directory; the
// file dialog and the error notice are replaced by callbacks that record what they get. The
// callbacks hold `this`, so an instance must stay where it was built. `dir` comes first among the
// members and is therefore destroyed last, after the library and the window.
struct Controls {
    TempDir dir;
    std::shared_ptr<FontLibrary> fonts;
    ViewHost host{QStringLiteral("en"), 380};
    // Each report in the order it came, as the style and the name of the changed field; back() is
    // the latest one.
    std::vector<std::pair<CaptionStyle, QString>> reports;
    // The answer of the file dialog, empty for a cancelled one. It is read when the controls call
    // pickFile, so a test sets it before importFont().
    std::optional<QString> picked;
    QStringList pickedLabels;
    QStringList pickedExtensions;
    QStringList errors;
    TextStyleControls* controls = nullptr;

    explicit Controls(CaptionStyle style = CaptionStyle{}) {
        fonts = std::make_shared<FontLibrary>(dir.filePath(QStringLiteral("fonts")), binaryDir() + QStringLiteral("/data/assets"));
        TextStyleControls::Services s;
        s.fonts = fonts;
        s.pickFile = [this](const QString& label, const QStringList& extensions) {
            // Labels pile up, so a test can see that the dialog was asked for once; of the
            // extensions only the last list is kept.
            pickedLabels << label;
            pickedExtensions = extensions;
            return QtFuture::makeReadyFuture(picked);
        };
        s.runWithErrorNotice = [this](std::function<QFuture<void>()> action) {
            // The continuation takes the future itself and so also runs after a failure;
            // waitForFinished() then rethrows the exception, which leads to onFailed. There the
            // text is recorded and the result becomes false, so a failed action still ends in a
            // normal future.
            return action().then([](QFuture<void> f) { f.waitForFinished(); return true; }).onFailed([this](const std::exception& e) {
                errors << describeError(e);
                return false;
            });
        };
        controls = host.add(new TextStyleControls(style, [this](const CaptionStyle& st, const QString& field) {
            reports.emplace_back(st, field);
        }, std::move(s)));
        // Only a warning: most checks work on the widgets directly, and the keyboard test waits
        // for an active window itself.
        if (!host.show()) qWarning("not shown");
    }
    // The bytes of a bundled font, or an empty array if it cannot be opened.
    QByteArray asset(const QString& name) {
        QFile f(binaryDir() + QStringLiteral("/data/assets/fonts/") + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

}  // namespace

class TestTextStyleControls : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { installReturnKeyActivation(); }

    void fontChoices_data() {
        QTest::addColumn<QStringList>("loaded");
        QTest::addColumn<QStringList>("known");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty library") << QStringList() << QStringList() << "Impact" << kSystem;
        // A current family found in no other list still has to be offered, so it goes to the end.
        QTest::newRow("current family eighth") << QStringList() << QStringList() << "Comic Neue" << kSystem + QStringList{"Comic Neue"};
        // Loaded families come before known ones: Zeta is taken from the loaded set, Alpha follows
        // from the known list, and the second Zeta is dropped.
        QTest::newRow("Zeta before Alpha") << QStringList{"Zeta"} << QStringList{"Alpha", "Zeta"} << "Arial"
                                           << kSystem + QStringList{"Zeta", "Alpha"};
        // Upper case sorts before lower case: A (65), G (71), b (98). Anton is also the current
        // family and must appear just once.
        QTest::newRow("code-unit order") << QStringList{"beta", "Gamma", "Anton"} << QStringList() << "Anton"
                                         << kSystem + QStringList{"Anton", "Gamma", "beta"};
        QTest::newRow("a system family loaded once") << QStringList{"Impact"} << QStringList() << "Impact" << kSystem;
    }
    void fontChoices() {
        QFETCH(QStringList, loaded);
        QFETCH(QStringList, known);
        QFETCH(QString, current);
        QFETCH(QStringList, expected);
        // A QSet has no fixed order, so the expected order of the loaded families can only come
        // from sorting inside the function.
        QCOMPARE(textStyleFontChoices(QSet<QString>(loaded.begin(), loaded.end()), known, current), expected);
    }

    void controlsShowTheStyleAndOfferItsFamily() {
        CaptionStyle style;
        style.fontFamily = QStringLiteral("Comic Neue");
        Controls c(style);
        QComboBox* box = c.controls->fontChoice()->comboBox();
        // Seven system families plus Comic Neue.
        QCOMPARE(box->count(), 8);
        QCOMPARE(box->currentText(), QStringLiteral("Comic Neue"));
        c.controls->setStyle(style.copyWith({.fontFamily = QStringLiteral("Georgia")}));
        QCOMPARE(c.controls->fontChoice()->comboBox()->currentText(), QStringLiteral("Georgia"));
        // Georgia is a system family, so the entry that was there only for Comic Neue goes away.
        QCOMPARE(c.controls->fontChoice()->comboBox()->count(), 7);
    }

    void reports() {
        CaptionStyle style;
        style.bold = true;
        style.boxColor = 0xCC000000;
        Controls c(style);
        c.controls->boldButton()->click();
        QCOMPARE(c.reports.back().second, QStringLiteral("bold"));
        QCOMPARE(c.reports.back().first.bold, false);
        // Turning bold back on gives the starting style again, which proves the report changed no
        // other field.
        QVERIFY(c.reports.back().first.copyWith({.bold = true}) == style);
        c.controls->upperButton()->click();
        QCOMPARE(c.reports.back().second, QStringLiteral("upper"));
        QCOMPARE(c.reports.back().first.upperCase, true);
        // The box cleared: a style without box.
        ColorMenuButton* box = c.controls->boxField()->button();
        box->openMenu();
        // The popup may come up after openMenu() returns, so wait for it before using its
        // swatches.
        QTRY_VERIFY(box->popup() != nullptr);
        box->popup()->swatches().first()->click();  // the none swatch comes first
        QCOMPARE(c.reports.back().second, QStringLiteral("box"));
        QVERIFY(!c.reports.back().first.boxColor.has_value());
        // The size as dragged, not rounded.
        InspectorSlider* size = c.controls->sizeSlider()->inspectorSlider();
        // The seven extra positions have to land on a fractional size, or the check below could
        // not tell a rounded report from an exact one.
        size->slider()->setValue(size->slider()->value() + 7);
        QCOMPARE(c.reports.back().second, QStringLiteral("size"));
        QVERIFY(c.reports.back().first.size != std::round(c.reports.back().first.size));
        // The shadow slider reports under "shadow", the outline width under "outlineW".
        c.controls->shadowSlider()->inspectorSlider()->slider()->setValue(100);
        QCOMPARE(c.reports.back().second, QStringLiteral("shadow"));
        c.controls->outlineWidthSlider()->inspectorSlider()->slider()->setValue(500);
        QCOMPARE(c.reports.back().second, QStringLiteral("outlineW"));
        QCOMPARE(c.reports.back().first.outlineWidth, 10.0);
        // The shadow colour is never changed.
        for (const auto& [s, field] : c.reports) QCOMPARE(s.shadowColor, style.shadowColor);
    }

    void boldByKeyboard() {
        CaptionStyle style;
        style.bold = false;
        Controls c(style);
        c.host.root.activateWindow();
        // Key focus needs an active window; without it focusWidget() could be null.
        QVERIFY(QTest::qWaitForWindowActive(&c.host.root));
        c.controls->sizeSlider()->inspectorSlider()->slider()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // Fixes the tab order: the bold button follows the size slider.
        QCOMPARE(QApplication::focusWidget(), c.controls->boldButton());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        // Exactly one report, so moving the focus there reported nothing.
        QCOMPARE(c.reports.size(), size_t(1));
        QCOMPARE(c.reports.back().second, QStringLiteral("bold"));
        QCOMPARE(c.reports.back().first.bold, true);
        // Shown on: the host hands the new style back.
        c.controls->setStyle(c.reports.back().first);
        QCOMPARE(c.controls->boldButton()->property("on").toBool(), true);
    }

    void importAppliesTheFamily() {
        Controls c;
        // The file name differs from the family on purpose: the family must be read from the font,
        // while the copy in the library keeps the file's name.
        c.picked = c.dir.writeFile(QStringLiteral("in/MyFont.ttf"), c.asset(QStringLiteral("Righteous-400.ttf")));
        QVERIFY(waitForFuture(c.controls->importFont()));
        QCOMPARE(c.pickedLabels, QStringList{QStringLiteral("Font")});
        // The outer parentheses keep the comma in the braces from splitting the macro's arguments.
        QCOMPARE(c.pickedExtensions, (QStringList{"ttf", "otf"}));
        QVERIFY2(c.errors.isEmpty(), qPrintable(c.errors.join(", ")));
        QCOMPARE(c.reports.size(), size_t(1));
        QCOMPARE(c.reports.back().second, QStringLiteral("font"));
        QCOMPARE(c.reports.back().first.fontFamily, QStringLiteral("Righteous"));
        QVERIFY(QFileInfo::exists(c.dir.filePath(QStringLiteral("fonts/MyFont.ttf"))));
        // Offered from now on.
        QVERIFY(c.controls->fontChoices().contains(QStringLiteral("Righteous")));
    }

    void failedImportsChangeNothing_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        QTest::newRow("broken file") << QByteArray("not a font at all")
                                     << QStringLiteral("Broken.ttf tidak diimpor: bukan file font yang dapat dipakai");
        // A name table whose family holds a comma (it would shift a subtitle style's fields).
        QByteArray comma = QByteArray::fromHex("000100000001000000000000" "6e616d65000000000000001c00000000");
        comma += QByteArray::fromHex("0000000100120003000100000001000a0000");
        // The length is given because the literal contains zero bytes; measured as a C string it
        // would end at the first one.
        comma += QByteArray::fromRawData("\0E\0v\0,\0i\0l", 10);
        QTest::newRow("family with a comma") << comma << QStringLiteral("File font tidak valid");
    }
    void failedImportsChangeNothing() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        Controls c;
        c.picked = c.dir.writeFile(QStringLiteral("in/Broken.ttf"), bytes);
        // The wait succeeds for a failed import too, since the notice callback has already turned
        // the exception into a result.
        QVERIFY(waitForFuture(c.controls->importFont()));
        // Shown in the notice of the import, by the picked file's name when the file is no font.
        QCOMPARE(c.errors, QStringList{error});
        QVERIFY(c.reports.empty());
        // A rejected file must not stay behind in the library's folder.
        QVERIFY(!QFileInfo::exists(c.dir.filePath(QStringLiteral("fonts/Broken.ttf"))));
    }

    void cancelledOrGoneChangesNothing() {
        Controls c;
        c.picked.reset();
        QVERIFY(waitForFuture(c.controls->importFont()));
        QVERIFY(c.reports.empty());
        // Controls closed while the dialog is open.
        QPromise<std::optional<QString>> dialog;
        dialog.start();
        TextStyleControls::Services s;
        s.fonts = c.fonts;
        s.pickFile = [&](const QString&, const QStringList&) { return dialog.future(); };
        int reported = 0;
        // Created without a parent, since the test deletes it itself.
        auto* gone = new TextStyleControls(CaptionStyle{}, [&](const CaptionStyle&, const QString&) { ++reported; }, s);
        QFuture<void> running = gone->importFont();
        // The order matters: the import is already waiting for the dialog when its controls go,
        // and the answer comes only afterwards.
        delete gone;
        // A usable font, so a missing import can't be put down to a bad file.
        dialog.addResult(std::optional<QString>(c.dir.writeFile(QStringLiteral("in/Late.ttf"), c.asset(QStringLiteral("Bangers-400.ttf")))));
        dialog.finish();
        // The outcome of the wait is left open; what counts is that nothing was reported and no
        // file was copied.
        waitForFuture(running);
        QCOMPARE(reported, 0);
        QVERIFY(!QFileInfo::exists(c.dir.filePath(QStringLiteral("fonts/Late.ttf"))));
    }
};

CUTLOOM_TEST_MAIN(TestTextStyleControls)
#include "tst_text_style_controls.moc"
