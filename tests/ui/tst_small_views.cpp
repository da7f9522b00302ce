// The small views of the project screens: the tab label's count pill, the letter avatar's letter
// and fixed colour, the reel kind card, the choice card and the workflow strip.

#include "app/l10n/localizations.h"
#include "app/ui/action_prompt_card.h"
#include "app/ui/count_tab_label.h"
#include "app/ui/letter_avatar.h"
#include "app/ui/line_clamp_label.h"
#include "app/ui/reel_kind_option.h"
#include "app/ui/theme.h"
#include "app/ui/tile_grid.h"
#include "app/ui/workflow_steps_strip.h"
#include "tests/support/screen_checks.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QLabel>
#include <QMimeData>
#include <QVBoxLayout>
#include <QUrl>
#include <cmath>

using namespace cutloom;
using namespace cutloom::test;

namespace {
int distance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}
}  // namespace

class SmallViewsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void clampedLabelNeverAsksForMoreLines_data() {
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("lines");
        QTest::newRow("two lines, narrow") << 2 << 30 << 2;
        QTest::newRow("two lines, wide enough for one") << 2 << 4000 << 1;
        QTest::newRow("three lines, narrow") << 3 << 30 << 3;
    }
    void clampedLabelNeverAsksForMoreLines() {
        QFETCH(int, maxLines);
        QFETCH(int, width);
        QFETCH(int, lines);
        LineClampLabel label(QStringLiteral("TikTok • 2024-05-01 13:45 • /videos/a long folder/another folder/Sunset.mp4"),
                             maxLines);
        label.resize(4000, 20);  // the text itself is not cut here: the question is about other widths
        QCOMPARE(label.heightForWidth(width), lines * label.fontMetrics().lineSpacing());
    }

    // Under a picture that takes all the room it can (the editor's preview over its failed render
    // rows), a label keeps the height of the lines it shows: whole text on two lines, or cut on its
    // last line. A layout short of room must not take a line off and clip it.
    void clampedLabelKeepsItsLinesWhenRoomIsShort_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("widthShare");
        const QString latin = QStringLiteral("Source file missing: /tmp/a long folder/another folder/gone.mp4");
        // Arabic glyphs come from a fallback font with taller lines than the label's own.
        const QString arabic = QStringLiteral("ملف المصدر مفقود: ⁦/tmp/a long folder/another folder/gone.mp4⁩");
        QTest::newRow("whole text on two lines") << latin << 0.6;
        QTest::newRow("cut on its second line") << latin << 0.3;
        QTest::newRow("whole text on one line") << latin << 1.2;
        QTest::newRow("Arabic on two lines") << arabic << 0.6;
        QTest::newRow("Arabic cut on its second line") << arabic << 0.3;
    }
    void clampedLabelKeepsItsLinesWhenRoomIsShort() {
        QFETCH(QString, text);
        QFETCH(double, widthShare);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* picture = new QWidget(&window);
        picture->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        picture->setMinimumHeight(40);
        column->addWidget(picture, 1);
        auto* label = new LineClampLabel(text, 2, &window);
        column->addWidget(label);
        const int width = int(label->fontMetrics().horizontalAdvance(text) * widthShare);
        window.resize(width, 60);  // room for the picture and one line only
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The height the shown text takes as the label paints it, wrapped at its width.
        const auto needed = [label] {
            return label->fontMetrics()
                .boundingRect(QRect(0, 0, label->contentsRect().width(), 10000), Qt::TextWordWrap, label->text())
                .height();
        };
        QTRY_VERIFY2(label->height() >= needed() && needed() > label->fontMetrics().lineSpacing() / 2,
                     qPrintable(QStringLiteral("%1 px high for a text of %2 px").arg(label->height()).arg(needed())));
    }

    // A word wider than the label (a lane named "Overlays" in the narrow track header) shows cut
    // with an ellipsis and whole in its tool tip, not clipped at the label's edge.
    void clampedLabelCutsAWordTooWideWithAnEllipsis_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxLines");
        QTest::newRow("one word, two lines") << QStringLiteral("Overlays") << 2;
        QTest::newRow("long word first of three") << QStringLiteral("Backgroundmusicbed and voice") << 3;
        QTest::newRow("long word on one line") << QStringLiteral("Overlays") << 1;
    }
    void clampedLabelCutsAWordTooWideWithAnEllipsis() {
        QFETCH(QString, text);
        QFETCH(int, maxLines);
        LineClampLabel label(text, maxLines);
        const int width = label.fontMetrics().horizontalAdvance(QStringLiteral("Overl"));
        label.resize(width, label.fontMetrics().lineSpacing() * maxLines);
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        const QStringList shown = label.text().split(QLatin1Char('\n'));
        QVERIFY2(label.text().contains(QChar(0x2026)), qPrintable(label.text()));
        for (const QString& line : shown) {
            QVERIFY2(label.fontMetrics().horizontalAdvance(line) <= width, qPrintable(line));
        }
        QVERIFY(shown.size() <= maxLines);
        QCOMPARE(label.toolTip().contains(text), true);
    }

    // A drop on a page of tiles keeps the paths of local files only: "file:" alone names no file, and
    // an empty path would be imported as if it were one.
    void dropKeepsOnlyPathsOfLocalFiles_data() {
        QTest::addColumn<QStringList>("uris");
        QTest::addColumn<QStringList>("paths");
        QTest::newRow("local files in order") << QStringList{QStringLiteral("file:///tmp/b.mp4"), QStringLiteral("file:///tmp/a%20b.mov")}
                                              << QStringList{QStringLiteral("/tmp/b.mp4"), QStringLiteral("/tmp/a b.mov")};
        QTest::newRow("web address left out") << QStringList{QStringLiteral("https://example.com/a.mp4"), QStringLiteral("file:///tmp/a.mp4")}
                                              << QStringList{QStringLiteral("/tmp/a.mp4")};
        QTest::newRow("scheme without a path") << QStringList{QStringLiteral("file:"), QStringLiteral("file:///tmp/a.mp4")}
                                               << QStringList{QStringLiteral("/tmp/a.mp4")};
        QTest::newRow("only a scheme") << QStringList{QStringLiteral("file:")} << QStringList{};
    }
    void dropKeepsOnlyPathsOfLocalFiles() {
        QFETCH(QStringList, uris);
        QFETCH(QStringList, paths);
        QMimeData mime;
        mime.setData(QStringLiteral("text/uri-list"), uris.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
        QCOMPARE(localFilePaths(&mime), paths);
    }

    void countPillOnlyAboveZero_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("pill");
        QTest::newRow("none") << 0 << false;
        QTest::newRow("negative") << -2 << false;
        QTest::newRow("one") << 1 << true;
        QTest::newRow("many") << 128 << true;
    }
    void countPillOnlyAboveZero() {
        QFETCH(int, count);
        QFETCH(bool, pill);
        ViewHost host("en");
        auto* label = host.add(new CountTabLabel(QStringLiteral("Media"), count));
        QVERIFY(host.show());
        QCOMPARE(label->label(), QStringLiteral("Media"));
        QCOMPARE(label->count(), count);
        QCOMPARE(label->hasPill(), pill);
        QCOMPARE(label->pillLabel()->isVisible(), pill);
        if (pill) {
            QCOMPARE(label->pillLabel()->text(), QString::number(count));
            // 6 px after the text.
            QCOMPARE(label->pillLabel()->x() - (label->textLabel()->geometry().right() + 1), 6);
        }
        // The count follows: gone at 0, back above it.
        label->setCount(0);
        QVERIFY(!label->hasPill());
        QVERIFY(!label->pillLabel()->isVisible());
        label->setCount(7);
        QVERIFY(label->hasPill());
        QVERIFY(label->pillLabel()->isVisible());
        QCOMPARE(label->pillLabel()->text(), QStringLiteral("7"));
    }

    void avatarLetterAndColour_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QColor>("colour");
        // The colours are those of the fixed hash (FNV-1a): a per-run seeded hash gives others.
        QTest::newRow("plain") << "Demo" << "D" << QColor(0xFF, 0x4D, 0x6D);
        QTest::newRow("lower-case start") << "podcast Episode 12" << "P" << LetterAvatar::baseColourFor("podcast Episode 12");
        QTest::newRow("amber") << "Podcast Episode 12" << "P" << QColor(0xFF, 0xB0, 0x20);
        QTest::newRow("blue") << "Demo (2)" << "D" << QColor(0x3D, 0xA5, 0xF4);
        QTest::newRow("accented lower case") << QString::fromUtf8("éclair") << QString::fromUtf8("É")
                                             << QColor(0x3D, 0xA5, 0xF4);
        QTest::newRow("combining accent stays with its letter") << QString::fromUtf8("e\u0301tude")
                                                                << QString::fromUtf8("E\u0301")
                                                                << LetterAvatar::baseColourFor(QString::fromUtf8("e\u0301tude"));
        QTest::newRow("outside the basic plane") << QString::fromUtf8("\U0001F3AC films") << QString::fromUtf8("\U0001F3AC")
                                                 << LetterAvatar::baseColourFor(QString::fromUtf8("\U0001F3AC films"));
        QTest::newRow("empty") << "" << "?" << QColor(0xFF, 0xB0, 0x20);
        QTest::newRow("blank") << "   " << "?" << LetterAvatar::baseColourFor("   ");
    }
    void avatarLetterAndColour() {
        QFETCH(QString, name);
        QFETCH(QString, letter);
        QFETCH(QColor, colour);
        QCOMPARE(LetterAvatar::letterFor(name), letter);
        QCOMPARE(LetterAvatar::baseColourFor(name), colour);
        ViewHost host("en");
        auto* first = host.add(new LetterAvatar(name));
        auto* second = host.add(new LetterAvatar(QString(name)));
        QVERIFY(host.show());
        QCOMPARE(first->size(), QSize(36, 36));
        QCOMPARE(first->letter(), letter);
        // What is painted: the base colour at the top left, its darker shade at the bottom right,
        // the same for the same name.
        const QImage a = first->grab().toImage();
        const QImage b = second->grab().toImage();
        const QColor topLeft = a.pixelColor(7, 7);
        for (const QColor& other : {theme::accent, theme::amber, theme::blue}) {
            if (other != colour) QVERIFY(distance(topLeft, colour) < distance(topLeft, other));
        }
        const QColor shade = LetterAvatar::shadeOf(colour);
        QVERIFY(distance(a.pixelColor(29, 29), shade) < distance(a.pixelColor(29, 29), colour));
        QCOMPARE(a.pixelColor(7, 7), b.pixelColor(7, 7));
    }

    void reelKindOptionLookAndTap() {
        ViewHost host("en");
        int taps = 0;
        auto* card = host.add(new ReelKindOption(QStringLiteral("content_cut"), QStringLiteral("Reels"),
                                                 QStringLiteral("Cut a long video"), false, [&] { ++taps; }));
        QVERIFY(host.show());
        QCOMPARE(card->borderColour().alpha(), 0);
        QCOMPARE(card->fillColour().rgb(), theme::surfaceHigh.rgb());
        QCOMPARE(qRound(card->fillColour().alphaF() * 100), 35);
        QCOMPARE(card->contentColour(), theme::secondaryText);
        card->setSelected(true);
        QCOMPARE(card->borderColour(), theme::accent);
        QCOMPARE(card->fillColour().rgb(), theme::accent.rgb());
        QCOMPARE(qRound(card->fillColour().alphaF() * 100), 12);
        QCOMPARE(card->contentColour(), theme::accent);
        QVERIFY(card->subtitleLabel()->styleSheet().contains(theme::accent.name(QColor::HexArgb), Qt::CaseInsensitive));
        // Icon, 10, title, 4, subtitle, top to bottom, 14 inside.
        QCOMPARE(card->iconLabel()->geometry().topLeft(), QPoint(14, 14));
        QCOMPARE(card->titleLabel()->y() - card->iconLabel()->geometry().bottom() - 1, 10);
        QCOMPARE(card->subtitleLabel()->y() - card->titleLabel()->geometry().bottom() - 1, 4);
        QTest::mouseClick(card->subtitleLabel(), Qt::LeftButton);
        QCOMPARE(taps, 1);
        card->setFocus();
        QTest::keyClick(card, Qt::Key_Space);
        QTest::keyClick(card, Qt::Key_Return);
        QCOMPARE(taps, 3);
    }

    void actionPromptCardTaps_data() {
        QTest::addColumn<QString>("locale");
        QTest::newRow("en") << "en";
        QTest::newRow("ar") << "ar";
    }
    void actionPromptCardTaps() {
        QFETCH(QString, locale);
        ViewHost host(locale);
        int taps = 0;
        auto* card = host.add(new ActionPromptCard(QStringLiteral("auto_awesome"), QStringLiteral("With AI"),
                                                   QStringLiteral("AI picks the best hooks"), [&] { ++taps; }));
        QVERIFY(host.show());
        QCOMPARE(card->iconLabel()->size(), QSize(28, 28));
        // The description 2 px under the title, both beside the icon on the reading side.
        QCOMPARE(card->descriptionLabel()->y() - card->titleLabel()->geometry().bottom() - 1, 2);
        const bool rtl = locale == QLatin1String("ar");
        QCOMPARE(card->iconLabel()->x() > card->titleLabel()->x(), rtl);
        QTest::mouseClick(card->descriptionLabel(), Qt::LeftButton);
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(taps, 2);
        card->setFocus();
        QTest::keyClick(card, Qt::Key_Enter);
        QCOMPARE(taps, 3);
    }

    void workflowStripSteps_data() {
        QTest::addColumn<QString>("locale");
        QTest::newRow("en") << "en";
        QTest::newRow("ar") << "ar";
    }
    void workflowStripSteps() {
        QFETCH(QString, locale);
        const auto l10n = lookupAppLocalizations(locale);
        ViewHost host(locale, 560);
        auto* strip = host.add(new WorkflowStepsStrip);
        QVERIFY(host.show());
        host.root.resize(560, host.root.height());
        QCOMPARE(strip->stepLabels().size(), 4);
        saveScreenshot(&host.root, QStringLiteral("workflow_strip"), locale);
        const QStringList expected{l10n->importStep(), l10n->aiPicksMoments(), l10n->reframeCaptions(),
                                   l10n->exportStep()};
        for (int i = 0; i < 4; ++i) {
            LineClampLabel* label = strip->stepLabels()[i];
            QCOMPARE(label->fullText(), expected[i]);
            QVERIFY(label->alignment() & Qt::AlignHCenter);
        }
        // Squeezed, a label keeps to two lines and ends in an ellipsis.
        host.root.resize(300, host.root.height());
        QTRY_VERIFY(strip->steps()[0]->width() < 70);
        for (LineClampLabel* label : strip->stepLabels()) {
            QVERIFY(label->text().count(QLatin1Char('\n')) <= 1);
        }
        // The chevrons point on in the reading direction: the tip (the bright pixel of the middle
        // row) stands further along the line than the ends of the two strokes.
        const QList<QWidget*> chevrons = strip->findChildren<QWidget*>(QStringLiteral("stepChevron"));
        QCOMPARE(chevrons.size(), 3);
        const QImage chevron = chevrons.first()->grab().toImage();
        const auto brightX = [&chevron](int y) {
            double sum = 0, weight = 0;
            for (int x = 0; x < chevron.width(); ++x) {
                const double v = qGray(chevron.pixel(x, y));
                if (v > 60) {
                    sum += x * v;
                    weight += v;
                }
            }
            return weight > 0 ? sum / weight : -1.0;
        };
        const int cy = chevron.height() / 2;
        const double tip = brightX(cy);
        const double end = brightX(cy - 4);
        QVERIFY(tip >= 0 && end >= 0);
        QCOMPARE(tip < end, locale == QLatin1String("ar"));
        // Equally wide, in reading order.
        const QList<QWidget*>& steps = strip->steps();
        for (int i = 1; i < 4; ++i) {
            QVERIFY(std::abs(steps[i]->width() - steps[0]->width()) <= 1);
            QCOMPARE(steps[i]->x() > steps[i - 1]->x(), locale != QLatin1String("ar"));
        }
    }
};

CUTLOOM_TEST_MAIN(SmallViewsTest)
#include "tst_small_views.moc"
