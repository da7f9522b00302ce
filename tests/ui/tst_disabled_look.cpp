// A disabled control looks disabled: under the theme, each kind of button (plain, outlined, flat,
// filled, chip, destructive, a tool button with text), a check box and a label is drawn disabled
// beside an enabled one of the same kind; the disabled one's text is drawn far dimmer than the
// enabled one's, about as dim as text in the theme's disabled text colour.

#include "app/ui/theme.h"
#include "tests/support/test_environment.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace cutloom;

namespace {

int luminance(QRgb c) { return (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114) / 1000; }

// How bright the text of `widget` is drawn (white text on the dark theme): the luminance of the
// brightest pixel of its area as drawn in its window, past a margin that holds its frame.
int textBrightness(QWidget* root, QWidget* widget) {
    const QImage image = root->grab(widget->geometry()).toImage().convertToFormat(QImage::Format_RGB32);
    const QRect inner = image.rect().adjusted(4, 4, -4, -4);
    int most = 0;
    for (int y = inner.top(); y <= inner.bottom(); ++y) {
        for (int x = inner.left(); x <= inner.right(); ++x) most = std::max(most, luminance(image.pixel(x, y)));
    }
    return most;
}

QWidget* make(const QString& kind, QWidget* parent) {
    const QString text = QStringLiteral("HHHH");
    if (kind == u"tool") {
        auto* tool = new QToolButton(parent);
        tool->setText(text);
        tool->setToolButtonStyle(Qt::ToolButtonTextOnly);
        return tool;
    }
    if (kind == u"check") return new QCheckBox(text, parent);
    if (kind == u"label") return new QLabel(text, parent);
    auto* button = new QPushButton(text, parent);
    if (kind == u"flat") button->setFlat(true);
    else if (kind != u"plain") button->setProperty("role", kind);
    return button;
}

}  // namespace

class TestDisabledLook : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void disabledTextIsDimmed_data();
    void disabledTextIsDimmed();
};

void TestDisabledLook::disabledTextIsDimmed_data() {
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"plain", "outlined", "flat", "filled", "chip", "destructive", "tool", "check", "label"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

void TestDisabledLook::disabledTextIsDimmed() {
    QFETCH(QString, kind);
    QWidget root;
    theme::applyDarkTheme(&root);
    auto* row = new QHBoxLayout(&root);
    QWidget* enabled = make(kind, &root);
    QWidget* disabled = make(kind, &root);
    disabled->setEnabled(false);
    // The theme's disabled text, as a label in that colour shows it.
    auto* reference = new QLabel(QStringLiteral("HHHH"), &root);
    theme::setTextColour(reference, root.palette().color(QPalette::Disabled, QPalette::Text));
    row->addWidget(enabled);
    row->addWidget(disabled);
    row->addWidget(reference);
    root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&root));

    const int on = textBrightness(&root, enabled);
    const int off = textBrightness(&root, disabled);
    const int theirs = textBrightness(&root, reference);
    QVERIFY2(on > 150, qPrintable(QStringLiteral("enabled text brightness %1").arg(on)));
    QVERIFY2(off * 10 < on * 6, qPrintable(QStringLiteral("disabled %1 against enabled %2").arg(off).arg(on)));
    // Dimmed about as far as the theme's other disabled text, and still there to read.
    QVERIFY2(off <= theirs + 40 && off >= theirs / 2,
             qPrintable(QStringLiteral("disabled %1 against the theme's disabled text %2").arg(off).arg(theirs)));
}

CUTLOOM_TEST_MAIN(TestDisabledLook)
#include "tst_disabled_look.moc"
