// Enter in dialogs, with the application's key handling installed: on a focused button it presses
// that button, in a text field it presses the dialog's default button, and a destructive question
// opens on Cancel. A table of real dialogs: the template dialog (its "Choose image…" and a slot
// field), the caption translation dialog (its Close and the glossary field), a destructive
// confirmation and a text prompt.

#include "app/editor/panels/captions/caption_translation_panel.h"
#include "app/editor/panels/templates/apply_template_dialog.h"
#include "app/editor/panels/templates/built_in_templates.h"
#include "app/ui/button_keys.h"
#include "app/ui/dialogs.h"
#include "tests/editor/edits/editor_fixture.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <memory>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// The translation dialog's services: AI refused, so a Translate press starts no run.
CaptionTranslationServices translationServices() {
    CaptionTranslationServices s;
    // The three asynchronous services answer with futures that are already finished, so nothing in
    // this test waits for a thread or a network.
    s.aiAccess = [] { return QtFuture::makeReadyFuture(AiAccess{false, QStringLiteral("no key"), nullptr}); };
    s.loadTranscript = [](const QString&) { return QtFuture::makeReadyFuture(std::optional<Transcript>()); };
    s.translate = [](const Gemini&, CancelTokenPtr, const QStringList&, const QString&, AiService::TranslationProgress,
                     const std::optional<QString>&, const TranslatedSegments&) {
        return QtFuture::makeReadyFuture(CaptionTranslationResult{});
    };
    s.notice = [](const QString&) {};
    return s;
}

// showConfirmDialog and showTextPrompt hand back only the future of the answer, so their dialog
// has to be found in the widget tree. findChildren lists siblings in the order they were added,
// which makes the last one the newest; null when the owner has no dialog.
QDialog* newestDialog(QWidget* owner) {
    const auto all = owner->findChildren<QDialog*>();
    return all.isEmpty() ? nullptr : all.last();
}

}  // namespace

class TestDialogEnterKeys : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the first row, so each dialog below is opened with the key handling already
    // in place.
    void initTestCase() { installReturnKeyActivation(); }
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
};

void TestDialogEnterKeys::enterPressesTheFocusedButton_data() {
    // The first column picks the branch that builds the dialog; the other two are keys of the
    // parts map which that branch fills. "template: slot field", for example, focuses
    // parts["field"] and expects a click of parts["apply"]. A row may only use keys its branch
    // stores, since parts[focus] with an unknown key yields a null widget.
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("focus");  // the part given the focus; empty: as the dialog opens
    QTest::addColumn<QString>("pressed");
    QTest::newRow("template: Choose image…") << "template" << "choose" << "choose";
    QTest::newRow("template: slot field") << "template" << "field" << "apply";
    QTest::newRow("template: Cancel") << "template" << "cancel" << "cancel";
    QTest::newRow("translation: Close") << "translation" << "close" << "close";
    QTest::newRow("translation: glossary field") << "translation" << "field" << "translate";
    QTest::newRow("destructive: as it opens") << "destructive" << "" << "cancel";
    QTest::newRow("destructive: the destructive button") << "destructive" << "confirm" << "confirm";
    QTest::newRow("prompt: text field") << "prompt" << "field" << "confirm";
    QTest::newRow("prompt: Cancel") << "prompt" << "cancel" << "cancel";
}

void TestDialogEnterKeys::enterPressesTheFocusedButton() {
    QFETCH(QString, dialog);
    QFETCH(QString, focus);
    QFETCH(QString, pressed);
    ViewHost host(QStringLiteral("en"), 600);
    QVERIFY(host.show());
    EditorFixture fixture;
    // A pressed button may close its dialog, and the template dialog deletes itself on close. The
    // QPointer then turns null, which the clean-up at the end relies on.
    QPointer<QDialog> shown;
    QHash<QString, QWidget*> parts;

    if (dialog == "template") {
        const AppLocalizationsPtr l10n = AppLocalizations::of(&host.root);
        auto* state = new ApplyTemplateDialogState(
            builtInTemplates(*l10n), SavedTemplates{}, QStringLiteral("Resep nasi goreng"),
            [](const QString&) { return QtFuture::makeReadyFuture(); },
            [] { return QtFuture::makeReadyFuture(std::optional<QString>()); }, l10n.get());
        auto* d = new ApplyTemplateDialog(state, &host.root);
        d->setAttribute(Qt::WA_DeleteOnClose);
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d));
        // The podcast template has a title slot and an image slot.
        QTest::mouseClick(d->tileOf(QStringLiteral("podcast")), Qt::LeftButton);
        // A disabled button emits no clicked signal, so the field row could not pass before Apply
        // is enabled.
        QTRY_VERIFY(d->applyButton()->isEnabled());
        parts["choose"] = d->findChild<QPushButton*>(QStringLiteral("slotPick-logo"));
        parts["field"] = d->slotField(QStringLiteral("judul"));
        parts["apply"] = d->applyButton();
        parts["cancel"] = d->cancelButton();
        shown = d;
    } else if (dialog == "translation") {
        EditorController& c = fixture.open(draftOf({piece("s1", 0, 2000)}));
        CaptionTranslationPanel* d = openCaptionTranslationPanel(&host.root, &c, translationServices());
        QVERIFY(QTest::qWaitForWindowExposed(d));
        parts["close"] = d->dismissButton();
        parts["translate"] = d->translateButton();
        parts["field"] = d->glossaryField();
        shown = d;
    } else if (dialog == "destructive") {
        QFuture<bool> answer = showConfirmDialog(&host.root, QStringLiteral("Delete the reel?"),
                                                 QStringLiteral("It cannot be undone."), QStringLiteral("Delete"), true);
        // The future is left alone on purpose: it finishes only when the dialog is answered, and
        // that happens with the key press further down.
        Q_UNUSED(answer);
        shown = newestDialog(&host.root);
    } else if (dialog == "prompt") {
        QFuture<std::optional<QString>> answer = showTextPrompt(&host.root, QStringLiteral("Rename"), QString(),
                                                                QStringLiteral("Reel 1"));
        Q_UNUSED(answer);
        shown = newestDialog(&host.root);
        QVERIFY(shown);
        parts["field"] = shown->findChild<QLineEdit*>(QStringLiteral("promptField"));
    }
    QVERIFY(shown);
    if (dialog == "destructive" || dialog == "prompt") {
        parts["cancel"] = shown->findChild<QPushButton*>(QStringLiteral("cancelButton"));
        parts["confirm"] = shown->findChild<QPushButton*>(QStringLiteral("confirmButton"));
    }
    // A part that was not found fails here under its key, before the loops and the focus step
    // below use the pointer.
    for (auto it = parts.cbegin(); it != parts.cend(); ++it) QVERIFY2(it.value() != nullptr, qPrintable(it.key()));
    // hasFocus() is true only in the active window, so the dialog has to be active before any
    // focus is given or read.
    shown->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(shown));

    QStringList presses;
    for (auto it = parts.cbegin(); it != parts.cend(); ++it) {
        // The cast leaves text fields out, so the list holds names of buttons only. The
        // connections keep a reference to the local list and must not fire after this function has
        // returned.
        if (auto* button = qobject_cast<QAbstractButton*>(it.value())) {
            const QString name = it.key();
            connect(button, &QAbstractButton::clicked, this, [&presses, name] { presses << name; });
        }
    }
    if (!focus.isEmpty()) {
        // The slot rows are shown once the dialog's posted work has run.
        QTRY_VERIFY(parts[focus]->isVisible());
        parts[focus]->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(parts[focus]->hasFocus());
    }
    QTRY_VERIFY(QApplication::focusWidget() != nullptr && QApplication::focusWidget()->isVisible());
    // The key goes to whatever really holds the focus rather than to parts[focus]; for the row
    // with an empty focus this is the dialog's own choice of first widget.
    QWidget* target = QApplication::focusWidget();
    QVERIFY(shown->isAncestorOf(target));
    QTest::keyClick(target, Qt::Key_Return);
    // Comparing the whole list also fails on a second press: one Enter handled both by the button
    // and by the dialog would give two entries instead of one.
    QCOMPARE(presses, QStringList{pressed});
    // Still set when the press left the dialog open.
    if (shown) shown->deleteLater();
}

QTEST_MAIN(TestDialogEnterKeys)
#include "tst_dialog_enter_keys.moc"
