/*
 * Lets the user choose one edit template and fill its slots, and gives the outcome as a future.
 * The state object holds the lists, the choice, the values and the error text; tiles, fields and
 * buttons only call into it. Its changed signal leads back to refresh(), which compares the state
 * with the shown... members and rebuilds the saved list or the slot rows where they differ. Apply
 * copies the choice and the values into result_ before it closes the dialog, and the finished
 * handler of showApplyTemplateDialog passes that copy on.
 */
#include "app/editor/panels/templates/apply_template_dialog.h"

#include "app/editor/panels/templates/built_in_templates.h"
#include "app/l10n/localizations.h"
#include "app/ui/material_icons.h"
#include "app/ui/plain_text.h"
#include "app/ui/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace cutloom {

namespace {
// Width in pixels of the scrolling list and of the error line; updateMediaLabels() also derives
// its elision width from it.
constexpr int kContentWidth = 420;
constexpr int kMaxListHeight = 520;

QFrame* divider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: rgba(255,255,255,0.12); border: none;"));
    return line;
}

// The tile's radio mark: a ring, with a dot in the accent colour when the tile is chosen.
class RadioMark : public QWidget {
public:
    explicit RadioMark(QWidget* parent) : QWidget(parent) {
        setFixedSize(18, 18);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setOn(bool on) {
        on_ = on;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The 1.6 px pen is centred on its path and so reaches 0.8 px outwards; with the 1.5 px
        // inset below, the ring stays inside the 18 px square. The ring is 15 px across, the dot 8
        // px (18 - 2 * 5).
        p.setPen(QPen(on_ ? theme::accent : QColor(0xFF, 0xFF, 0xFF, 0xB0), 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
        if (on_) {
            p.setPen(Qt::NoPen);
            p.setBrush(theme::accent);
            p.drawEllipse(QRectF(rect()).adjusted(5, 5, -5, -5));
        }
    }

private:
    bool on_ = false;
};

// Empties a layout and deletes its widgets at once, nested layouts included. A widget that must
// survive has to be moved to another parent before this call, as rebuildSlots() does with its text
// fields.
void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) delete w;
        if (QLayout* inner = item->layout()) {
            clearLayout(inner);
        }
        // For a nested layout the item is the layout itself, so it may go only after the recursion
        // has emptied it.
        delete item;
    }
}
}  // namespace

// ---------------------------------------------------------------- TemplateTile

TemplateTile::TemplateTile(const QString& id, const QString& name, const QString& description, bool deletable,
                           QWidget* parent)
    : QFrame(parent), id_(id), mark_(new RadioMark(this)) {
    // The name and description labels do not handle mouse presses, so a click on them reaches the
    // tile. The delete button takes its own clicks, so deleting a template does not choose it
    // first.
    setObjectName(QStringLiteral("templateTile"));
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(name);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 6, 6);
    row->setSpacing(10);
    // The mark only shows the choice; the tile takes the clicks and the keys.
    row->addWidget(mark_, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = plainLabel(name);
    title->setObjectName(QStringLiteral("templateName"));
    title->setWordWrap(true);
    theme::setTextStyle(title, 14, 600, Qt::white);
    texts->addWidget(title);
    if (!description.isEmpty()) {
        auto* subtitle = plainLabel(description);
        subtitle->setObjectName(QStringLiteral("templateDescription"));
        subtitle->setWordWrap(true);
        theme::setTextStyle(subtitle, 12, 400, theme::secondaryText);
        texts->addWidget(subtitle);
    }
    row->addLayout(texts, 1);
    if (deletable) {
        delete_ = new QToolButton(this);
        delete_->setObjectName(QStringLiteral("templateDelete"));
        delete_->setAutoRaise(true);
        delete_->setIcon(materialIcon(u"delete_outline", theme::secondaryText));
        delete_->setIconSize(QSize(20, 20));
        delete_->setFocusPolicy(Qt::StrongFocus);
        connect(delete_, &QToolButton::clicked, this, &TemplateTile::deleteRequested);
        row->addWidget(delete_, 0, Qt::AlignVCenter);
    }
}

void TemplateTile::setDeleteToolTip(const QString& text) {
    // A tile built without deletable has no button, and the call is then a no-op.
    if (delete_ == nullptr) return;
    delete_->setToolTip(plainToolTip(text));
    delete_->setAccessibleName(text);
}

void TemplateTile::setChosen(bool chosen) {
    if (chosen_ == chosen) return;
    chosen_ = chosen;
    // The header knows the mark only as a QWidget, because RadioMark is local to this file. The
    // cast holds as long as the constructor is the one place that sets mark_, and sets it to a
    // RadioMark.
    static_cast<RadioMark*>(mark_)->setOn(chosen);
    update();
}

void TemplateTile::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    // The tile does not mark itself chosen. It only asks; the dialog passes the request to the
    // state, and refresh() then calls setChosen() on the tiles, which keeps at most one of them
    // marked.
    Q_EMIT chooseRequested();
    event->accept();
}

void TemplateTile::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Select) {
        Q_EMIT chooseRequested();
        event->accept();
        return;
    }
    // Other keys must go on to the base class, which leaves them unhandled so that they reach the
    // dialog: that is how Enter on a focused tile presses the default Apply button.
    QFrame::keyPressEvent(event);
}

void TemplateTile::focusInEvent(QFocusEvent* event) {
    update();
    QFrame::focusInEvent(event);
}

void TemplateTile::focusOutEvent(QFocusEvent* event) {
    update();
    QFrame::focusOutEvent(event);
}

void TemplateTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 1 px inset leaves room for the outer half (0.75 px) of the 1.5 px focus ring, which
    // would otherwise be cut off at the tile's edge.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (chosen_) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme::surfaceHigh);
        p.drawRoundedRect(box, 8, 8);
    }
    if (hasFocus()) {
        p.setPen(QPen(theme::focusRing, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, 8, 8);
    }
}

// ---------------------------------------------------------------- ApplyTemplateDialog

ApplyTemplateDialog::ApplyTemplateDialog(ApplyTemplateDialogState* state, QWidget* parent)
    : QDialog(parent), state_(state), title_(plainLabel()), fieldStore_(new QWidget(this)), error_(plainLabel()),
      cancel_(new QPushButton), apply_(new QPushButton) {
    setObjectName(QStringLiteral("ApplyTemplateDialog"));
    setModal(true);
    // The dialog owns the state from here on, so a caller must neither delete it nor give it to a
    // second dialog.
    state_->setParent(this);
    fieldStore_->hide();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(12);
    theme::setTextStyle(title_, 17, 700, Qt::white);
    column->addWidget(title_);

    auto* content = new QWidget;
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(0, 0, 8, 0);
    list->setSpacing(4);
    builtInColumn_ = new QVBoxLayout;
    builtInColumn_->setSpacing(2);
    builtInHeading_ = heading(builtInColumn_);
    for (const EditTemplate& t : state_->builtIns()) {
        builtInTiles_.append(addTile(builtInColumn_, t.id, t.name, t.description, false));
    }
    // The tiles were added while this column had no parent widget; adding it to the list's layout
    // makes them children of the scrolled content.
    list->addLayout(builtInColumn_);
    savedBox_ = new QWidget;
    savedBox_->setLayout(new QVBoxLayout);
    savedBox_->layout()->setContentsMargins(0, 0, 0, 0);
    savedBox_->layout()->setSpacing(2);
    list->addWidget(savedBox_);
    slotsBox_ = new QWidget;
    slotsBox_->setLayout(new QVBoxLayout);
    slotsBox_->layout()->setContentsMargins(0, 0, 0, 0);
    slotsBox_->layout()->setSpacing(6);
    list->addWidget(slotsBox_);
    list->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("templateList"));
    scroll->setWidget(content);
    // Makes the content follow the viewport's width, so that long names wrap; there is no
    // horizontal scroll bar to reach anything wider.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedWidth(kContentWidth);
    scroll->setMinimumHeight(360);
    scroll->setMaximumHeight(kMaxListHeight);
    column->addWidget(scroll, 1);

    error_->setObjectName(QStringLiteral("templateError"));
    error_->setWordWrap(true);
    error_->setFixedWidth(kContentWidth);
    theme::setTextColour(error_, theme::error);
    error_->hide();
    column->addWidget(error_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    cancel_->setObjectName(QStringLiteral("cancelButton"));
    cancel_->setProperty("flat", true);
    // A push button in a dialog is auto-default and would become the default one on getting the
    // focus. Switching that off keeps Enter bound to Apply; the slot rows' pick buttons do the
    // same.
    cancel_->setAutoDefault(false);
    apply_->setObjectName(QStringLiteral("applyButton"));
    apply_->setProperty("role", QStringLiteral("filled"));
    apply_->setDefault(true);
    apply_->setEnabled(false);
    buttons->addWidget(cancel_);
    buttons->addWidget(apply_);
    column->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(apply_, &QPushButton::clicked, this, [this] {
        if (!state_->chosen()) return;
        // The result must be set before accept(), because accept() emits finished and the handler
        // reads choice() right then. It is a copy, so later changes of the state do not touch it.
        result_ = std::make_pair(*state_->chosen(), state_->values());
        accept();
    });
    connect(state_, &ApplyTemplateDialogState::changed, this, &ApplyTemplateDialog::refresh);
    retranslate();
    // This call is needed even without saved templates: the shown counts start at 0, so refresh()
    // would see no difference and leave the empty box visible.
    rebuildSaved();
    refresh();
    if (!builtInTiles_.isEmpty()) builtInTiles_.first()->setFocus(Qt::OtherFocusReason);
}

QLabel* ApplyTemplateDialog::heading(QVBoxLayout* column) {
    auto* label = plainLabel();
    label->setProperty("role", QStringLiteral("sectionHeading"));
    theme::setTextStyle(label, 12, 700, theme::secondaryText);
    label->setContentsMargins(0, 8, 0, 4);
    column->addWidget(label);
    return label;
}

TemplateTile* ApplyTemplateDialog::addTile(QVBoxLayout* column, const QString& id, const QString& name,
                                           const QString& description, bool deletable) {
    auto* tile = new TemplateTile(id, name, description, deletable);
    column->addWidget(tile);
    // The tile keeps only the id and looks the template up when it is clicked, because the state's
    // lists can change while the dialog is open. An id that is gone from its list chooses nothing.
    // The deletable flag tells which list to search.
    connect(tile, &TemplateTile::chooseRequested, this, [this, id, deletable] {
        const auto& list = deletable ? state_->savedList() : state_->builtIns();
        for (const EditTemplate& t : list) {
            if (t.id == id) {
                state_->chooseTemplate(t);
                return;
            }
        }
    });
    if (deletable) {
        connect(tile, &TemplateTile::deleteRequested, this, [this, id] { state_->deleteTemplate(id); });
        if (const AppLocalizationsPtr l10n = AppLocalizations::of(this)) tile->setDeleteToolTip(l10n->deleteTemplate());
    }
    return tile;
}

QList<TemplateTile*> ApplyTemplateDialog::tiles() const {
    QList<TemplateTile*> out;
    // The lists hold QPointers, which turn null when clearLayout() deletes a tile, so stale
    // entries are skipped here.
    for (const auto& t : builtInTiles_) if (t) out.append(t);
    for (const auto& t : savedTiles_) if (t) out.append(t);
    return out;
}

TemplateTile* ApplyTemplateDialog::tileOf(const QString& id) const {
    for (TemplateTile* t : tiles()) {
        if (t->templateId() == id) return t;
    }
    return nullptr;
}

QLineEdit* ApplyTemplateDialog::slotField(const QString& name) const {
    QLineEdit* field = fields_.value(name);
    // A field waiting in the store belongs to a slot that is not on show, so it counts as absent.
    return field != nullptr && field->parentWidget() != fieldStore_ ? field : nullptr;
}

void ApplyTemplateDialog::rebuildSaved() {
    const AppLocalizationsPtr l10n = AppLocalizations::of(this);
    auto* column = static_cast<QVBoxLayout*>(savedBox_->layout());
    clearLayout(column);
    // The old tiles were deleted just above, so these lists are filled anew with the rows built
    // below.
    savedTiles_.clear();
    savedFocus_.clear();
    // Remember what is on show; refresh() compares these two counts with the state to decide
    // whether to rebuild. They must be set before the early return below.
    shownSaved_ = state_->savedList().size();
    shownUnreadable_ = state_->unreadable().size();
    savedBox_->setVisible(shownSaved_ + shownUnreadable_ > 0);
    if (shownSaved_ + shownUnreadable_ == 0) return;
    column->addWidget(divider());
    QLabel* title = heading(column);
    if (l10n) title->setText(l10n->templatesSavedHeading());
    for (const EditTemplate& t : state_->savedList()) {
        TemplateTile* tile = addTile(column, t.id, t.name, t.description, true);
        savedTiles_.append(tile);
        // The Tab order is tile, its delete button, next tile; fixTabOrder() takes this list as it
        // stands.
        savedFocus_ << tile << tile->deleteButton();
    }
    for (const UnreadableTemplate& bad : state_->unreadable()) {
        // A row that is no template: its name, and its delete so that it can go.
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("unreadableTemplate"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(10, 6, 6, 6);
        auto* name = plainLabel(l10n ? l10n->templateUnreadable(bad.name) : bad.name);
        name->setWordWrap(true);
        name->setToolTip(plainToolTip(bad.error));
        theme::setTextColour(name, theme::secondaryText);
        line->addWidget(name, 1);
        auto* remove = new QToolButton;
        remove->setObjectName(QStringLiteral("templateDelete"));
        remove->setAutoRaise(true);
        remove->setIcon(materialIcon(u"delete_outline", theme::secondaryText));
        remove->setIconSize(QSize(20, 20));
        remove->setFocusPolicy(Qt::StrongFocus);
        if (l10n) {
            remove->setToolTip(plainToolTip(l10n->deleteTemplate()));
            remove->setAccessibleName(l10n->deleteTemplate());
        }
        // A copy, since the handler runs long after the loop's reference into the state's list has
        // ended.
        const QString id = bad.id;
        connect(remove, &QToolButton::clicked, this, [this, id] { state_->deleteTemplate(id); });
        line->addWidget(remove, 0, Qt::AlignVCenter);
        column->addWidget(row);
        savedFocus_ << remove;
    }
}

void ApplyTemplateDialog::rebuildSlots() {
    const AppLocalizationsPtr l10n = AppLocalizations::of(this);
    auto* column = static_cast<QVBoxLayout*>(slotsBox_->layout());
    // The text fields outlive the rows: what was typed stays with its slot for the whole dialog.
    for (QLineEdit* field : std::as_const(fields_)) field->setParent(fieldStore_);
    clearLayout(column);
    mediaLabels_.clear();
    slotFocus_.clear();
    shownChosenId_ = state_->chosen() ? std::optional<QString>(state_->chosen()->id) : std::nullopt;
    shownSlots_ = state_->chosen() ? state_->chosen()->placeholders() : std::vector<TemplatePlaceholder>();
    slotsBox_->setVisible(!shownSlots_.empty());
    // Without a catalogue no rows are built. The layout then stays empty, which makes the next
    // refresh() try again.
    if (shownSlots_.empty() || !l10n) return;
    column->addWidget(divider());
    heading(column)->setText(l10n->fillTemplate());
    for (const TemplatePlaceholder& slot : shownSlots_) {
        const QString name = slot.name;
        const QString label = templateSlotLabel(name, *l10n);
        if (slot.mediaSlot) {
            auto* row = new QWidget;
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            auto* text = plainLabel();
            text->setObjectName(QStringLiteral("slotFile-") + name);
            // The label's own text must not ask for width, or a long file name would push the pick
            // button out of the row.
            text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            text->setProperty("slotLabel", label);
            line->addWidget(text, 1);
            auto* pick = new QPushButton(l10n->chooseImage());
            pick->setObjectName(QStringLiteral("slotPick-") + name);
            pick->setProperty("flat", true);
            pick->setAutoDefault(false);
            connect(pick, &QPushButton::clicked, this, [this, name] { state_->pickSlotImage(name); });
            line->addWidget(pick);
            column->addWidget(row);
            mediaLabels_.insert(name, text);
            slotFocus_ << pick;
        } else {
            auto* caption = plainLabel(label);
            theme::setTextStyle(caption, 12, 400, theme::secondaryText);
            column->addWidget(caption);
            // Fields are kept by slot name, not by template: if two templates both have a slot
            // "title", text typed for the first is still there when the second is chosen. Each
            // field is created and connected once.
            QLineEdit* field = fields_.value(name);
            if (field == nullptr) {
                field = new QLineEdit(state_->values().value(name));
                field->setObjectName(QStringLiteral("slot-") + name);
                connect(field, &QLineEdit::textEdited, this, [this, name](const QString& text) { state_->setValue(name, text); });
                fields_.insert(name, field);
            }
            field->setPlaceholderText(l10n->leaveEmptySkip());
            field->setAccessibleName(label);
            caption->setBuddy(field);
            column->addWidget(field);
            // Changing a widget's parent hides it, so a field that comes back from the store must
            // be shown again.
            field->show();
            slotFocus_ << field;
        }
    }
    updateMediaLabels();
}

void ApplyTemplateDialog::updateMediaLabels() {
    const AppLocalizationsPtr l10n = AppLocalizations::of(this);
    if (!l10n) return;
    for (auto it = mediaLabels_.cbegin(); it != mediaLabels_.cend(); ++it) {
        const QString path = state_->values().value(it.key());
        const QString file = path.isEmpty() ? l10n->noneLabel() : templateSlotFileName(path);
        const QString text = it.value()->property("slotLabel").toString() + QStringLiteral(": ") + file;
        // Leaves 420 - 150 = 270 px for the label and file name together, the rest being for the
        // pick button. The tooltip carries the whole path, since the text may be cut.
        it.value()->setText(it.value()->fontMetrics().elidedText(text, Qt::ElideRight, kContentWidth - 150));
        it.value()->setToolTip(plainToolTip(path));
    }
}

// Rebuilt rows join the end of the focus chain, so the order is set again after each refresh. With
// built-in tiles A and B, a saved tile S with its delete button D and a slot field F, the chain
// becomes A, B, S, D, F, Cancel, Apply.
void ApplyTemplateDialog::fixTabOrder() {
    QList<QWidget*> order;
    for (const auto& t : builtInTiles_) if (t) order << t;
    for (const auto& w : savedFocus_) if (w) order << w;
    for (const auto& w : slotFocus_) if (w) order << w;
    order << cancel_ << apply_;
    for (int i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

void ApplyTemplateDialog::refresh() {
    if (state_->savedList().size() != shownSaved_ || state_->unreadable().size() != shownUnreadable_) rebuildSaved();
    const std::optional<QString> chosenId = state_->chosen() ? std::optional<QString>(state_->chosen()->id) : std::nullopt;
    // Rebuild only for another choice or an empty box: a rebuild reparents the fields, and the one
    // being typed in would lose its focus. The empty case also covers the first call, where no
    // choice equals the initial shownChosenId_ but the box still has to be hidden.
    if (chosenId != shownChosenId_ || slotsBox_->layout()->count() == 0) rebuildSlots();
    updateMediaLabels();
    for (TemplateTile* tile : tiles()) {
        const bool builtInTile = builtInTiles_.contains(tile);
        // The id alone is not enough: a built-in and a saved template with the same id would both
        // be marked, so the origin is compared as well.
        tile->setChosen(state_->chosen() && state_->chosen()->id == tile->templateId() &&
                        state_->chosen()->builtIn == builtInTile);
    }
    apply_->setEnabled(state_->chosen().has_value());
    error_->setText(state_->errorText());
    error_->setVisible(!state_->errorText().isEmpty());
    fixTabOrder();
}

void ApplyTemplateDialog::retranslate() {
    const AppLocalizationsPtr l10n = AppLocalizations::of(this);
    if (!l10n) return;
    setWindowTitle(l10n->reelTemplates());
    title_->setText(l10n->reelTemplates());
    builtInHeading_->setText(l10n->templatesBuiltInHeading());
    cancel_->setText(l10n->cancel());
    apply_->setText(l10n->apply());
}

void ApplyTemplateDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QDialog::changeEvent(event);
}

// ---------------------------------------------------------------- showing it

QFuture<std::optional<TemplateChoice>> showApplyTemplateDialog(QWidget* context,
                                                               ApplyTemplateDialogState::DeleteAction deleteAction,
                                                               const QString& reelTitle, SavedTemplates saved,
                                                               PickFileFunction pickFile,
                                                               ApplyTemplateDialogState::ImageCheck checkImage) {
    const AppLocalizationsPtr l10n = AppLocalizations::of(context);
    const QString imageLabel = l10n->imageFiles();
    auto* state = new ApplyTemplateDialogState(
        builtInTemplates(*l10n), std::move(saved), reelTitle, std::move(deleteAction),
        [pickFile, imageLabel] { return pickImageFile(pickFile, imageLabel); }, l10n.get());
    state->setImageCheck(std::move(checkImage));
    auto* dialog = new ApplyTemplateDialog(state, context != nullptr ? context->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Narrows the constructor's setModal(true), which blocks the whole application, to the parent
    // window.
    dialog->setWindowModality(Qt::WindowModal);
    // A window takes the application's reading direction, not its parent's: follow the page.
    if (context != nullptr) dialog->setLayoutDirection(context->layoutDirection());
    // The state reads the catalogue it was given for the dialog's whole life.
    auto keep = std::make_shared<AppLocalizationsPtr>(l10n);
    auto promise = std::make_shared<QPromise<std::optional<TemplateChoice>>>();
    promise->start();
    // The handler shares ownership of the promise. If the dialog is destroyed without having
    // finished, the last reference goes with it and QPromise cancels the future, which then has no
    // result.
    QObject::connect(dialog, &QDialog::finished, dialog, [promise, dialog, keep](int) {
        if (promise->future().isFinished()) return;  // the first end counts
        promise->addResult(dialog->result() == QDialog::Accepted ? dialog->choice() : std::nullopt);
        promise->finish();
    });
    // Does not block: the caller gets the future at once, and it is fulfilled from the event loop
    // when the dialog ends.
    dialog->open();
    return promise->future();
}

}  // namespace cutloom
