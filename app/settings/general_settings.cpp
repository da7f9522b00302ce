/*
 * Builds the general settings page's two groups, one for the application and one for its place in
 * the system, and the dialogs for shortcuts and licences. Rows write to the shared ShellSettings
 * and don't show the new value themselves: its changed signal leads to refresh(), which reads the
 * stored values back. The same refresh() sets the texts, so it also serves a language change.
 * Small helpers make the rows and dialog frames, and work that can fail runs through
 * runWithErrorNotice(). Two replaceable functions let tests stand in for the login entry and the
 * update check.
 */
#include "app/settings/general_settings.h"

#include "app/core/app_failure.h"
#include "app/data/app_settings.h"
#include "app/data/data_providers.h"
#include "app/data/shell_settings.h"
#include "app/captions/auto_transcribe_toggle.h"
#include "app/l10n/localizations.h"
#include "app/l10n/ui_languages.h"
#include "app/platform/auto_update.h"
#include "app/platform/launch_at_login.h"
#include "app/publish/notifications.h"
#include "app/settings/component_notices.h"
#include "app/settings/feedback/feedback_dialog.h"
#include "app/settings/settings_rows.h"
#include "app/settings/settings_screen.h"
#include "app/ui/dialogs.h"
#include "app/ui/language_picker_button.h"
#include "app/ui/material_icons.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace cutloom {

// A settings row that acts as a button: a click, Enter or Space runs the callback.
// setTappable(false) turns it into plain information at run time, and both event handlers check
// that flag.
class SettingsTapRow : public SettingsListRow {
public:
    // `onTap` must hold a function, since the handlers call it without a test. The row starts
    // tappable, so a caller that only wants to inform has to switch that off.
    SettingsTapRow(const QString& icon, std::function<void()> onTap, QWidget* parent)
        : SettingsListRow(parent), onTap_(std::move(onTap)) {
        setTappable(true);
        setIcon(materialIcon(icon, QColor(255, 255, 255, 200)));
    }

    // A row that only informs takes no press and no focus.
    void setTappable(bool tappable) {
        tappable_ = tappable;
        setFocusPolicy(tappable ? Qt::StrongFocus : Qt::NoFocus);
        if (tappable) {
            setCursor(Qt::PointingHandCursor);
        } else {
            unsetCursor();
        }
    }
    bool isTappable() const { return tappable_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Acts on release and only inside the row, so a press can be taken back by dragging off
        // before letting go.
        if (tappable_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onTap_();
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (tappable_ && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
            onTap_();
            // A key that ran the callback stops here. Other keys, and all keys on a row that only
            // informs, go on to the base class.
            return;
        }
        SettingsListRow::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent* event) override {
        // The base paints first so the ring lies on top of the row. The ring is drawn 2 pixels
        // inside the edge, where the widget's own bounds don't clip it.
        SettingsListRow::paintEvent(event);
        if (hasFocus()) {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            theme::paintFocusRing(p, QRectF(rect()).adjusted(2, 2, -2, -2), 8);
        }
    }
    // The ring depends on hasFocus(), so both focus events have to ask for a repaint; otherwise it
    // could stay behind on the row just left.
    void focusInEvent(QFocusEvent* event) override { update(); SettingsListRow::focusInEvent(event); }
    void focusOutEvent(QFocusEvent* event) override { update(); SettingsListRow::focusOutEvent(event); }

private:
    std::function<void()> onTap_;
    bool tappable_ = true;
};

namespace {

// Holds the replacement writer for tests. It is empty until one is set, and empty means the real
// writer in applyLaunchAtLogin(). The reference lets the setter assign to the same object that is
// read here.
LaunchAtLoginWriter& launchWriter() {
    static LaunchAtLoginWriter writer;
    return writer;
}

// The same arrangement for the update check. A function set here also makes refresh() treat
// updates as available.
std::function<QFuture<void>()>& updateCheck() {
    static std::function<QFuture<void>()> check;
    return check;
}

// On or off through the writer on a worker; the setting is stored only once the entry is in place
// (or gone), so the switch never says on while nothing would start.
QFuture<void> applyLaunchAtLogin(std::shared_ptr<ShellSettings> settings, bool enabled) {
    // A copy, taken before the worker starts: the worker never touches the shared one, and a
    // replacement set meanwhile affects only later presses.
    LaunchAtLoginWriter writer = launchWriter();
    if (!writer) {
        // The path is read here and captured as a value, so the worker needs nothing from the
        // application object.
        const QString executable = QCoreApplication::applicationFilePath();
        writer = [executable](bool on) { setLaunchAtLogin(on, executable); };
    }
    // When the writer throws, the continuation is skipped and the failure reaches the caller's
    // future with the setting unchanged. On success the store runs in the application object's
    // thread, not on the worker, and unwrap() makes the returned future wait for that store too.
    return QtConcurrent::run([writer, enabled] { writer(enabled); })
        .then(QCoreApplication::instance(), [settings, enabled] {
            return settings->set(QLatin1String(setting_keys::launchAtLogin),
                                 enabled ? QStringLiteral("true") : QStringLiteral("false"));
        })
        .unwrap();
}

// Puts `row` in the card under `name`, after a divider when the card already holds a row.
template <class Row>
Row* addRow(SettingsCard* card, Row* row, const char* name) {
    // Has to be asked before the row is added: the first row finds 0 items and gets no divider,
    // the second finds one and is set apart from it.
    if (card->column()->count() > 0) card->addDivider();
    row->setObjectName(QString::fromLatin1(name));
    card->column()->addWidget(row);
    // Returned with its own type, so callers can keep a SettingsSwitchRow or a SettingsTapRow
    // without a cast.
    return row;
}

// `icon` and `name` are read as Latin-1, so they have to be plain literals; text for the user is
// set later by refresh().
SettingsTapRow* addTapRow(SettingsCard* card, const char* icon, const char* name, std::function<void()> onTap) {
    return addRow(card, new SettingsTapRow(QString::fromLatin1(icon), std::move(onTap), card), name);
}

// A switch that shows what is stored: a press asks `store` for the new value, and only the stored
// value (read back by the group's refresh) moves the switch; a failure is an error notice.
SettingsSwitchRow* addSwitchRow(QWidget* owner, SettingsCard* card, const char* name,
                                std::function<QFuture<void>(bool on)> store) {
    auto* row = addRow(card, new SettingsSwitchRow(card), name);
    QObject::connect(row->toggle(), &QAbstractButton::clicked, owner, [owner, row, store = std::move(store)](bool checked) {
        // The button has already flipped when clicked arrives, so it is put back first. From off,
        // a press gives checked == true; the switch returns to off, store(true) runs, and
        // refresh() turns it on once the value is stored. setChecked() doesn't emit clicked, so
        // this doesn't call itself.
        row->toggle()->setChecked(!checked);
        runWithErrorNotice(owner, [store, checked] { return store(checked); });
    });
    return row;
}

// A switch over a "true"/"false" setting.
SettingsSwitchRow* addFlagRow(QWidget* owner, SettingsCard* card, const char* name, std::shared_ptr<ShellSettings> settings,
                              const char* key) {
    // The lambda holds its own share of the settings, and `key` is kept as a bare pointer, so it
    // must point to text that outlives the row, such as the setting_keys constants.
    return addSwitchRow(owner, card, name, [settings, key](bool on) {
        return settings->set(QString::fromLatin1(key), on ? QStringLiteral("true") : QStringLiteral("false"));
    });
}

// The frame of the section's two reading dialogs (shortcuts, licences): window-modal, deleted when
// closed, in the page's reading direction, a heading over a scrolling list and a Close button.
struct ReadingDialog {
    // These pointers own nothing. The widgets belong to the dialog, which deletes itself on
    // closing, so the struct is only good for filling and opening it.
    QDialog* dialog;
    QVBoxLayout* column;
    QScrollArea* scroll;
    QPushButton* close;
};

// Builds the frame without showing it. The caller fills a list and passes both to
// openReadingDialog().
ReadingDialog makeReadingDialog(QWidget* context, const char* name, const QString& title) {
    const auto l10n = AppLocalizations::of(context);
    // The parent is the whole window and not the row or group, so the modality blocks that window
    // and the dialog doesn't depend on the life of a single page.
    auto* dialog = new QDialog(context != nullptr ? context->window() : nullptr);
    dialog->setObjectName(QString::fromLatin1(name));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    if (context != nullptr) dialog->setLayoutDirection(context->layoutDirection());
    dialog->setWindowTitle(title);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 22, 24, 18);
    auto* heading = plainLabel(title, dialog);
    heading->setProperty("role", QStringLiteral("subtitle"));
    column->addWidget(heading);
    auto* scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The stretch of 1 gives extra height to the list, while the heading and the buttons keep
    // theirs.
    column->addWidget(scroll, 1);
    auto* actions = new QHBoxLayout();
    actions->addStretch(1);
    auto* close = new QPushButton(l10n->closeTooltip(), dialog);
    close->setObjectName(QStringLiteral("closeButton"));
    // As the default button, Close also answers Enter.
    close->setDefault(true);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    actions->addWidget(close);
    column->addLayout(actions);
    return {dialog, column, scroll, close};
}

// `list` must already have its layout, as QScrollArea asks for, and belongs to the scroll area
// from here on. open() returns at once, so the caller doesn't wait for the dialog to close.
void openReadingDialog(const ReadingDialog& d, QWidget* list) {
    d.scroll->setWidget(list);
    d.dialog->open();
    d.close->setFocus();
}

// Gives `owner` its layout, so it is called once for each owner. The margins are zero because the
// group is meant to fill the owner right to its edges.
SettingsGroupView* makeGroup(QWidget* owner, const QString& name) {
    auto* outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* group = new SettingsGroupView(name, nullptr, owner);
    outer->addWidget(group);
    return group;
}

}  // namespace

QFuture<void> checkForUpdatesNow() {
    // A check set for tests takes the place of the real one, whose result is otherwise passed on
    // as it is.
    if (updateCheck()) return updateCheck()();
    return checkForAppUpdates(false);
}

// Passing an empty function to either setter brings the real behaviour back.
void setLaunchAtLoginWriterForTests(LaunchAtLoginWriter writer) { launchWriter() = std::move(writer); }
void setUpdateCheckForTests(std::function<QFuture<void>()> check) { updateCheck() = std::move(check); }

// ---- GeneralSettingsGroup ----

GeneralSettingsGroup::GeneralSettingsGroup(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container), settings_(container.read(shellSettingsProvider)) {
    // The rows are made without texts. refresh() uses all of them, so it may run only after the
    // last one exists, which is why it closes the constructor. The container is kept by reference
    // for the support row and has to outlive the group.
    setObjectName(QStringLiteral("generalSettingsGroup"));
    group_ = makeGroup(this, QStringLiteral("generalSettingsGroupView"));
    SettingsCard* card = group_->addCard();

    languageRow_ = addRow(card, new SettingsListRow(card), "languageRow");
    languageRow_->setIcon(materialIcon(u"language", QColor(255, 255, 255, 200)));
    // The picker's callback only stores the code. The new choice is shown when the settings report
    // the locale as changed, and a failed store becomes a notice.
    language_ = new LanguagePickerButton(settings_->value(QLatin1String(setting_keys::locale)), [this](const QString& code) {
        runWithErrorNotice(this, [this, code] { return settings_->set(QLatin1String(setting_keys::locale), code); });
    }, languageRow_);
    language_->setObjectName(QStringLiteral("languagePicker"));
    languageRow_->trailing()->addWidget(language_);

    shortcuts_ = addTapRow(card, "keyboard", "shortcutsRow", [this] { showKeyboardShortcuts(this); });
    updates_ = addTapRow(card, "system_update", "updatesRow", [this] {
        // The updater's refusal (no feed, no plug-in) is the user's answer: an error notice.
        runWithErrorNotice(this, [] { return checkForUpdatesNow(); });
    });
    licences_ = addTapRow(card, "gavel", "licencesRow", [this] { showLicencesDialog(this); });
    crash_ = addFlagRow(this, card, "crashReportsRow", settings_, setting_keys::crashReports);
    support_ = addTapRow(card, "support_agent", "supportRow", [this] {
        // Opens on the bug category, for which FeedbackDialogState starts with the diagnostics
        // ticked.
        showFeedbackDialog(this, container_, FeedbackCategory::bug);
    });
    replay_ = addTapRow(card, "school", "replayIntroRow", [this] {
        runWithErrorNotice(this, [this] {
            // Only stores that the guide hasn't been done. No row shows this value, so the handler
            // below doesn't listen for its key.
            return settings_->set(QLatin1String(setting_keys::onboardingDone), QStringLiteral("false"));
        });
    });

    connect(settings_.get(), &ShellSettings::changed, this, [this](const QString& key) {
        // Limited to the two keys this group displays; a row added later that shows another
        // setting needs its key here, or it would keep the old value on screen.
        if (key == QLatin1String(setting_keys::locale) || key == QLatin1String(setting_keys::crashReports)) refresh();
    });
    refresh();
}

// These accessors stand in the .cpp because turning a SettingsTapRow pointer into its base needs
// the full class, which is defined above.
SettingsListRow* GeneralSettingsGroup::shortcutsRow() const { return shortcuts_; }
SettingsListRow* GeneralSettingsGroup::updatesRow() const { return updates_; }
SettingsListRow* GeneralSettingsGroup::licencesRow() const { return licences_; }
SettingsListRow* GeneralSettingsGroup::supportRow() const { return support_; }
SettingsListRow* GeneralSettingsGroup::replayRow() const { return replay_; }

// Sets every text and shown value again from the language and the settings. It keeps nothing of
// its own and can be called at any time after construction.
void GeneralSettingsGroup::refresh() {
    const auto l10n = AppLocalizations::of(this);
    group_->setTitle(l10n->settingsGeneral());
    languageRow_->setTitle(l10n->languageLabel());
    language_->setAccessibleName(l10n->languageLabel());
    language_->setLanguage(settings_->value(QLatin1String(setting_keys::locale)));
    shortcuts_->setTitle(l10n->keyboardShortcuts());
    // A build that names no update host (or a run without the plug-in) says so and offers no check.
    const bool updatable = updateCheck() || appUpdatesAvailable();
    // Title, subtitle and tappable state all follow the one flag and are set in both cases, so a
    // row that once offered the check is fully reset when updates are no longer available.
    updates_->setTitle(updatable ? l10n->checkUpdates() : l10n->updatesNotInThisBuild());
    updates_->setSubtitle(updatable ? l10n->automaticUpdatesOn() : QString());
    updates_->setTappable(updatable);
    licences_->setTitle(l10n->thirdPartyLicenses());
    licences_->setSubtitle(l10n->licencesSubtitle());
    crash_->setTexts(l10n->crashReports(), l10n->crashReportsHint());
    // Moving the switch from code doesn't emit clicked, so showing the stored value doesn't store
    // it again.
    crash_->toggle()->setChecked(settings_->flag(QLatin1String(setting_keys::crashReports)));
    support_->setTitle(l10n->contactSupport());
    replay_->setTitle(l10n->showWelcomeGuideAgain());
}

void GeneralSettingsGroup::changeEvent(QEvent* event) {
    // The texts are set by hand, so they change language only through this call. The base class
    // still gets the event afterwards.
    if (event->type() == QEvent::LanguageChange) refresh();
    QWidget::changeEvent(event);
}

// ---- SystemSettingsGroup ----

SystemSettingsGroup::SystemSettingsGroup(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container), settings_(container.read(shellSettingsProvider)) {
    // Follows the pattern of the general group: rows first, then the listener, then refresh() to
    // fill them in.
    setObjectName(QStringLiteral("systemSettingsGroup"));
    group_ = makeGroup(this, QStringLiteral("systemSettingsGroupView"));
    SettingsCard* card = group_->addCard();

    // Unset counts as on (closing hides to the tray), as the shell reads it.
    tray_ = addFlagRow(this, card, "closeToTrayRow", settings_, setting_keys::closeToTray);
    // The lambda captures the settings and not the group, so a change under way on the worker can
    // finish and be stored even if the page has been closed.
    login_ = addSwitchRow(this, card, "launchAtLoginRow", [settings = settings_](bool on) { return applyLaunchAtLogin(settings, on); });

    notify_ = addRow(card, new SettingsListRow(card), "testNotificationRow");
    notifyButton_ = new QPushButton(notify_);
    notifyButton_->setObjectName(QStringLiteral("testNotificationButton"));
    notify_->trailing()->addWidget(notifyButton_);
    connect(notifyButton_, &QPushButton::clicked, this, [this] {
        // The text is fetched at the press, so the notification speaks the language in use at that
        // moment.
        const QString body = AppLocalizations::of(this)->notificationsWork();
        try {
            // Both the lookup of the service and show() are inside the try, so a failure of either
            // is told to the user as a notice on the page.
            container_.read(notificationsProvider)->show(body, QStringLiteral("Clipvane"));
        } catch (...) {
            showSnack(this, describeCurrentError(), true);
        }
    });

    connect(settings_.get(), &ShellSettings::changed, this, [this](const QString& key) {
        // The launch key changes only after the login entry has been written, so the switch moves
        // at the end of that work and not at the press.
        if (key == QLatin1String(setting_keys::closeToTray) || key == QLatin1String(setting_keys::launchAtLogin)) refresh();
    });
    refresh();
}

void SystemSettingsGroup::refresh() {
    const auto l10n = AppLocalizations::of(this);
    group_->setTitle(l10n->systemGroupTitle());
    tray_->setTexts(l10n->keepRunningInTray(), l10n->keepRunningInTrayHint());
    // Read through closeToTray() and not flag(), to keep the rule that an unset value counts as
    // on.
    tray_->toggle()->setChecked(settings_->closeToTray());
    login_->setTexts(l10n->launchAtLogin(), l10n->clipvaneStartsHiddenTray());
    login_->toggle()->setChecked(settings_->flag(QLatin1String(setting_keys::launchAtLogin)));
    notify_->setTitle(l10n->testNotification());
    notify_->setSubtitle(l10n->testNotificationHint());
    notifyButton_->setText(l10n->testNotificationSend());
}

void SystemSettingsGroup::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) refresh();
    QWidget::changeEvent(event);
}

// ---- keyboard shortcuts ----

QList<ShortcutRow> keyboardShortcutRows(const AppLocalizations& l10n, bool macOS) {
    // The platform is a parameter and not a compile-time test, so either table can be made on any
    // system. `m` goes into the rows with a modifier: the loop row reads "Ctrl+L" or the Command
    // sign followed by "+L".
    const QString m = macOS ? QStringLiteral("\u2318") : QStringLiteral("Ctrl");
    return {
        {QStringLiteral("Space"), l10n.playPause()},
        {QStringLiteral("\u2190 / \u2192"), l10n.stepOneFrame()},
        {QStringLiteral("Shift + \u2190 / \u2192"), l10n.stepOneSecond()},
        {QStringLiteral("J / K / L"), l10n.reverseStopForwardPress()},
        // Holding K, J and L step a frame as the arrows do.
        {QStringLiteral("K + J / K + L"), l10n.stepOneFrame()},
        {QStringLiteral("I / O"), l10n.markInOutClippingPage()},
        {QStringLiteral("I / O / X"), l10n.editorMarkInOut()},
        {m + QStringLiteral("+L"), l10n.loopInOutRange()},
        {QStringLiteral("H / C"), l10n.makeHookClipFromInOut()},
        {QStringLiteral("S"), l10n.splitAtPlayheadEditor()},
        {QStringLiteral("Delete"), l10n.deleteSelectedItemEditor()},
        // The timeline's selection keys, while it has the focus.
        {m + QStringLiteral("+\u2190 / \u2192"), l10n.selectPreviousNextClipTrack()},
        {m + QStringLiteral("+\u2191 / \u2193"), l10n.selectClipTrackAboveBelow()},
        {QStringLiteral("Esc"), l10n.clearSelectionTimeline()},
        {QStringLiteral("Menu / Shift+F10"), l10n.openSelectedClipMenu()},
        {m + QStringLiteral("+Z / ") + m + QStringLiteral("+Shift+Z"), l10n.undoRedo()},
    };
}

// Lists the table from keyboardShortcutRows() as key chips with descriptions, in the table's
// order. The texts are read once, when the dialog is built.
void showKeyboardShortcuts(QWidget* context) {
    const auto l10n = AppLocalizations::of(context);
    const ReadingDialog d = makeReadingDialog(context, "shortcutsDialog", l10n->keyboardShortcuts());
    d.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    d.close->setProperty("flat", true);
    auto* list = new QWidget();
    // A fixed width makes long descriptions wrap instead of widening the list. It stays under the
    // 470 pixels the scroll area asks for, and the horizontal bar is switched off above.
    list->setFixedWidth(460);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
#ifdef Q_OS_MACOS
    const bool macOS = true;
#else
    const bool macOS = false;
#endif
    for (const ShortcutRow& shortcut : keyboardShortcutRows(*l10n, macOS)) {
        auto* row = new QHBoxLayout();
        row->setSpacing(12);
        auto* keys = new TagChip(shortcut.keys, theme::accent, QIcon(), list);
        keys->setObjectName(QStringLiteral("shortcutKeys"));
        row->addWidget(keys, 0, Qt::AlignVCenter);
        auto* text = plainLabel(shortcut.description, list);
        text->setObjectName(QStringLiteral("shortcutDescription"));
        text->setWordWrap(true);
        row->addWidget(text, 1);
        rows->addLayout(row);
    }
    // Takes up the height left over, so a short list stays at the top and its rows aren't pulled
    // apart.
    rows->addStretch(1);
    d.scroll->setMinimumSize(470, 420);
    openReadingDialog(d, list);
}

// ---- licences ----

void showLicencesDialog(QWidget* context) {
    const auto l10n = AppLocalizations::of(context);
    const ReadingDialog d = makeReadingDialog(context, "licencesDialog", l10n->thirdPartyLicenses());
    d.dialog->resize(640, 620);
    auto* list = new QWidget();
    auto* rows = new QVBoxLayout(list);
    rows->setSpacing(14);
    // A listing can hold entries and an error together, so what was collected is shown even when
    // part of it failed.
    const LicenseRegistry::Listing listing = LicenseRegistry::collect();
    for (const NoticeEntry& entry : listing.entries) {
        // Components that share one notice are named together on one line, and the text follows
        // once beneath them.
        auto* name = plainLabel(entry.components.join(QStringLiteral(", ")), list);
        name->setObjectName(QStringLiteral("licenceComponents"));
        name->setWordWrap(true);
        theme::setTextStyle(name, 14, 700, Qt::white);
        rows->addWidget(name);
        auto* text = plainLabel(entry.text, list);
        text->setObjectName(QStringLiteral("licenceText"));
        text->setWordWrap(true);
        // Lets the reader mark and copy the licence text, which a label doesn't allow by default.
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        theme::setTextStyle(text, 12, 400, theme::secondaryText);
        rows->addWidget(text);
    }
    // Placed after the entries, so the reader learns at the end of the list that it isn't
    // complete, and why.
    if (listing.error) {
        auto* failure = plainLabel(l10n->licencesIncomplete(describeError(listing.error)), list);
        failure->setObjectName(QStringLiteral("licencesFailure"));
        failure->setWordWrap(true);
        theme::setTextColour(failure, theme::error);
        rows->addWidget(failure);
    }
    rows->addStretch(1);
    openReadingDialog(d, list);
}

// Hands over one factory for each group, general before system. Building is left to the factories
// because a group needs a container; they give it no parent, so whoever calls them has to place
// the widget.
void registerGeneralSettings() {
    setSettingsGroups(SettingsSectionId::general, {[](ProviderContainer& c) -> QWidget* { return new GeneralSettingsGroup(c); },
                                                   [](ProviderContainer& c) -> QWidget* { return new SystemSettingsGroup(c); }});
}

}  // namespace cutloom
