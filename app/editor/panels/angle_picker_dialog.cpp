/*
 * Builds a modal list of check boxes, or a hint when there are no assets, and keeps the ticked ids
 * in chosen_ as the boxes change. Each toggle updates both that list and the confirm button's
 * enabled state, so the two stay in step. The caller reads the ids after the dialog is accepted.
 * Texts other than the asset titles are set in retranslate(), which runs at construction, on each
 * show and on a language change.
 */
#include "app/editor/panels/angle_picker_dialog.h"

#include "app/l10n/localizations.h"
#include "app/ui/plain_text.h"
#include "app/ui/theme.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace cutloom {

namespace {
// Beyond this the list scrolls, so a project with many videos keeps the buttons on screen.
constexpr int kMaxListHeight = 360;

// A check box row that toggles on a click anywhere on it, not only on its box and text.
class CheckRow : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};
}  // namespace

// The rows are built from assets_, since the parameter has already been moved from when the body
// runs.
AnglePickerDialog::AnglePickerDialog(std::vector<MediaAsset> assets, QWidget* parent)
    : QDialog(parent), assets_(std::move(assets)), title_(plainLabel()), cancel_(new QPushButton), confirm_(new QPushButton) {
    setModal(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(12);
    title_->setWordWrap(true);
    theme::setTextStyle(title_, 17, 700, Qt::white);
    column->addWidget(title_);

    if (assets_.empty()) {
        empty_ = plainLabel();
        empty_->setWordWrap(true);
        empty_->setFixedWidth(kContentWidth);
        theme::setTextStyle(empty_, 13, 400, theme::secondaryText);
        column->addWidget(empty_);
    } else {
        auto* list = new QWidget;
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(2);
        for (const MediaAsset& asset : assets_) {
            auto* row = new CheckRow(asset.title);
            row->setMinimumHeight(32);
            const QString id = asset.id;
            // Removing before appending keeps an id in the list at most once and puts a re-ticked
            // one last: ticking A, B, then A off and on again gives B, A. The lambda holds its own
            // copy of the id.
            connect(row, &QCheckBox::toggled, this, [this, id](bool checked) {
                chosen_.removeAll(id);
                if (checked) chosen_.append(id);
                confirm_->setEnabled(!chosen_.isEmpty());
            });
            rows->addWidget(row);
            rows_.append(row);
        }
        auto* scroll = new QScrollArea;
        // The rows are already in the list's layout here, as QScrollArea needs the layout in place
        // before it is given the widget.
        scroll->setWidget(list);
        scroll->setWidgetResizable(true);
        // The list itself takes no focus: the first check box has it when the dialog opens.
        scroll->setFocusPolicy(Qt::NoFocus);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setFixedWidth(kContentWidth);
        // With rows at their 32 px minimum and 2 px between them, five rows take 168 px and the
        // area shrinks to fit, while eleven would take 372 and are held at 360 with scrolling.
        scroll->setFixedHeight(std::min(kMaxListHeight, list->sizeHint().height()));
        column->addWidget(scroll);
    }

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    cancel_->setProperty("flat", true);
    // An auto-default button becomes the default while it has the focus; switching that off leaves
    // confirm as the dialog's default button.
    cancel_->setAutoDefault(false);
    confirm_->setProperty("role", QStringLiteral("filled"));
    confirm_->setEnabled(false);
    confirm_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addWidget(confirm_);
    column->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm_, &QPushButton::clicked, this, [this] {
        if (!chosen_.isEmpty()) accept();
    });
    retranslate();
}

// Without a catalogue the present texts stay as they are, and the next show or language change
// tries again. The hint label exists only when no assets were offered.
void AnglePickerDialog::retranslate() {
    const AppLocalizationsPtr l10n = AppLocalizations::of(this);
    if (!l10n) return;
    setWindowTitle(l10n->otherCamerasSameTake());
    title_->setText(l10n->otherCamerasSameTake());
    if (empty_ != nullptr) empty_->setText(l10n->importOtherCameraVideos());
    cancel_->setText(l10n->cancel());
    confirm_->setText(l10n->addAction());
}

void AnglePickerDialog::showEvent(QShowEvent* event) {
    retranslate();
    QDialog::showEvent(event);
}

void AnglePickerDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QDialog::changeEvent(event);
}

}  // namespace cutloom
