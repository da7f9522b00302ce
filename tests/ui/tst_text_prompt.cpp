// The one-line text prompt: the field as shown, the answers of Enter, the confirm button, cancel
// and Escape (exactly one answer each), and the labels and reading direction it takes.

#include "app/l10n/localizations.h"
#include "app/ui/dialogs.h"
#include "tests/support/future_wait.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QDialog>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace cutloom;
using namespace cutloom::test;

namespace {
// Polls for up to 3000 ms until a QDialog among the host's descendants is visible, so a dialog has
// to be opened with that host as its parent to be found. The result is null when none appeared,
// which is why each caller checks it before going on.
QDialog* openPrompt(QWidget* host) {
    QDialog* dialog = nullptr;
    waitUntil([&] { return (dialog = host->findChild<QDialog*>()) != nullptr && dialog->isVisible(); }, 3000);
    return dialog;
}
}  // namespace

// Each test opens a dialog on a fresh ViewHost, keeps the future it returns, finds the dialog with
// openPrompt, drives its widgets and then waits for the future. The widgets are found by object
// name (promptField, confirmButton, cancelButton, dialogTitle), so renaming one in the dialogs
// breaks these tests.
class TextPromptTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void answers_data() {
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("typed");  // "=" keeps the initial text
        QTest::addColumn<QString>("action");
        QTest::addColumn<QVariant>("expected");  // a null variant: no answer
        QTest::newRow("typed, Enter") << "" << "  Podcast Demo  " << "enter" << QVariant(QStringLiteral("Podcast Demo"));
        QTest::newRow("initial kept, confirm") << "  Demo " << "=" << "confirm" << QVariant(QStringLiteral("Demo"));
        // QString("") is empty but not null, and the variant around it holds a value, so isNull()
        // is false and the test expects an answer that is an empty string. The default QVariant()
        // of the next rows expects an empty optional instead.
        QTest::newRow("only spaces: empty, not none") << "Demo" << "   " << "enter" << QVariant(QString(""));
        QTest::newRow("cancel") << "Demo" << "Other" << "cancel" << QVariant();
        QTest::newRow("Escape") << "Demo" << "Other" << "escape" << QVariant();
    }
    void answers() {
        QFETCH(QString, initial);
        QFETCH(QString, typed);
        QFETCH(QString, action);
        QFETCH(QVariant, expected);
        ViewHost host("en");
        QVERIFY(host.show());
        auto answer = showTextPrompt(&host.root, QStringLiteral("Rename reel"), QStringLiteral("Reel title"), initial);
        QDialog* dialog = openPrompt(&host.root);
        QVERIFY(dialog);
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("promptField"));
        QVERIFY(field);
        QCOMPARE(field->width(), 420);
        // The field shows the initial text untouched; spaces are cut only from the answer. With "
        // Demo " kept as it is, the field holds all seven characters and the answer is "Demo".
        QCOMPARE(field->text(), initial);
        // Focus may arrive only after the window is shown, so this waits for it instead of
        // checking once.
        QTRY_COMPARE(dialog->focusWidget(), field);
        // Selecting all and pressing Backspace clears the initial text first; otherwise the typed
        // keys could be added to it. With "Demo" and three typed spaces, the field ends up holding
        // just the spaces.
        if (typed != QLatin1String("=")) {
            field->selectAll();
            QTest::keyClick(field, Qt::Key_Backspace);
            QTest::keyClicks(field, typed);
        }
        if (action == QLatin1String("enter")) {
            QTest::keyClick(field, Qt::Key_Return);
        } else if (action == QLatin1String("escape")) {
            QTest::keyClick(field, Qt::Key_Escape);
        } else {
            // Every action other than "enter" and "escape" lands here, and anything but "confirm"
            // clicks the cancel button, so a new action word needs its own branch.
            dialog->findChild<QPushButton*>(action == QLatin1String("confirm") ? QStringLiteral("confirmButton")
                                                                              : QStringLiteral("cancelButton"))
                ->click();
        }
        QVERIFY(waitForFuture(answer, 3000));
        // Cancel and Escape also deliver one result, an optional without a value; the future does
        // not end empty.
        QCOMPARE(answer.resultCount(), 1);
        const std::optional<QString> got = answer.result();
        QCOMPARE(got.has_value(), !expected.isNull());
        if (got) QCOMPARE(*got, expected.toString());
        // The closed dialog may be deleted only on a later turn of the event loop, so its removal
        // from the host is waited for.
        QTRY_VERIFY(!host.root.findChild<QDialog*>());
    }

    void labelsAndDirection_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("withConfirmLabel");
        QTest::newRow("en, generic confirm") << "en" << false;
        QTest::newRow("ar, given confirm") << "ar" << true;
    }
    void labelsAndDirection() {
        QFETCH(QString, locale);
        QFETCH(bool, withConfirmLabel);
        const auto l10n = lookupAppLocalizations(locale);
        ViewHost host(locale);
        QVERIFY(host.show());
        std::optional<QString> confirmLabel;
        if (withConfirmLabel) confirmLabel = l10n->createAction();
        auto answer = showTextPrompt(&host.root, l10n->newProject(), l10n->projectName(), QString(), confirmLabel);
        QDialog* dialog = openPrompt(&host.root);
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(), l10n->newProject());
        bool labelShown = false;
        // The field's label is matched by its text alone, so any label in the dialog may carry it.
        // The comparison binds tighter than |=, so one match keeps the flag true.
        for (QLabel* label : dialog->findChildren<QLabel*>()) labelShown |= label->text() == l10n->projectName();
        QVERIFY(labelShown);
        auto* confirm = dialog->findChild<QPushButton*>(QStringLiteral("confirmButton"));
        auto* cancel = dialog->findChild<QPushButton*>(QStringLiteral("cancelButton"));
        // Without a given label the optional stays empty and the button falls back to the general
        // save text.
        QCOMPARE(confirm->text(), withConfirmLabel ? l10n->createAction() : l10n->save());
        QCOMPARE(cancel->text(), l10n->cancel());
        // The page's reading direction: in Arabic, confirm stands left of cancel.
        QCOMPARE(dialog->isRightToLeft(), locale == QLatin1String("ar"));
        QCOMPARE(confirm->x() < cancel->x(), locale == QLatin1String("ar"));
        // Closing the dialog from code must finish the future as well, with no value.
        dialog->reject();
        QVERIFY(waitForFuture(answer, 3000));
        QVERIFY(!answer.result().has_value());
    }

    // A confirm label with an "&" shows it as a letter: no shortcut mark, in a question and a prompt.
    void ampersandInTheConfirmLabel_data() {
        QTest::addColumn<bool>("question");
        QTest::newRow("question") << true;
        QTest::newRow("prompt") << false;
    }
    void ampersandInTheConfirmLabel() {
        QFETCH(bool, question);
        ViewHost host("en");
        QVERIFY(host.show());
        const QString label = lookupAppLocalizations(QStringLiteral("en"))->deleteChooseAgain();
        // Guards the test itself: if the text lost its "&", the checks below would pass without
        // proving anything.
        QVERIFY(label.contains(QLatin1Char('&')));
        // The two calls return different future types, so both are declared and only the one for
        // the current row is assigned and later waited for.
        QFuture<bool> asked;
        QFuture<std::optional<QString>> prompted;
        if (question) {
            asked = showConfirmDialog(&host.root, QStringLiteral("Replace"), QStringLiteral("Sure?"), label, true);
        } else {
            prompted = showTextPrompt(&host.root, QStringLiteral("Rename"), QString(), QStringLiteral("Reel 1"), label);
        }
        QDialog* dialog = openPrompt(&host.root);
        QVERIFY(dialog);
        auto* confirm = dialog->findChild<QPushButton*>(QStringLiteral("confirmButton"));
        QVERIFY(confirm);
        // Qt reads a single "&" in a button's text as a shortcut mark and "&&" as a plain "&". A
        // label "A & B" therefore has to be set as "A && B", which has no mnemonic and turns back
        // into the label in the next check.
        QVERIFY2(QKeySequence::mnemonic(confirm->text()).isEmpty(), qPrintable(confirm->text()));
        QCOMPARE(confirm->text().replace(QStringLiteral("&&"), QStringLiteral("&")), label);
        dialog->reject();
        QVERIFY(question ? waitForFuture(asked, 3000) : waitForFuture(prompted, 3000));
    }

    // Enter answers a plain question with yes, and a destructive one (delete, overwrite) with no.
    void confirmEnter_data() {
        QTest::addColumn<bool>("destructive");
        QTest::addColumn<bool>("expected");
        QTest::newRow("plain question") << false << true;
        QTest::newRow("destructive question") << true << false;
    }
    void confirmEnter() {
        QFETCH(bool, destructive);
        QFETCH(bool, expected);
        ViewHost host("en");
        QVERIFY(host.show());
        auto answer = showConfirmDialog(&host.root, QStringLiteral("Restore backup"), QStringLiteral("Replace the local data?"),
                                        QStringLiteral("Restore"), destructive);
        QDialog* dialog = openPrompt(&host.root);
        QVERIFY(dialog);
        auto* cancel = dialog->findChild<QPushButton*>(QStringLiteral("cancelButton"));
        auto* confirm = dialog->findChild<QPushButton*>(QStringLiteral("confirmButton"));
        QVERIFY(cancel && confirm);
        // The Return below goes to whichever widget has focus, so a destructive question must
        // first have its focus on cancel.
        QTRY_COMPARE(dialog->focusWidget(), destructive ? cancel : dialog->focusWidget());
        // With no focus widget the key goes to the dialog itself.
        QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Return);
        QVERIFY(waitForFuture(answer, 3000));
        QCOMPARE(answer.result(), expected);
    }
};

// Supplies the program's entry point for this class. The .moc include after it is needed because a
// Q_OBJECT class defined in a .cpp file has its generated meta-object code compiled in the same
// file.
CUTLOOM_TEST_MAIN(TextPromptTest)
#include "tst_text_prompt.moc"
