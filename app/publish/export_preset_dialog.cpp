/*
 * Builds a modal form whose four boxes edit one RenderPresetDialogState, and makes an ExportPreset
 * of that state when Save is clicked. The boxes are filled and preselected from the state before
 * their signals are connected; from then on values flow from box to state. Each item carries its
 * value as item data, so the code never has to read a choice back from its text and retranslate()
 * may replace texts freely. result_ is set only by Save, so chosenPreset() stays empty after a
 * cancel.
 */
#include "app/publish/export_preset_dialog.h"

#include "app/l10n/localizations.h"
#include "app/model/enum_traits.h"
#include "app/ui/plain_text.h"

#include <QComboBox>
#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>

namespace cutloom {

namespace {
// Must contain the initial fps of RenderPresetDialogState (30): findData gives -1 for a value that
// is not listed, and the box would open with nothing selected.
constexpr std::array<int, 5> kFrameRates{24, 25, 30, 50, 60};

QString nameOf(std::string_view name) { return QString::fromLatin1(name.data(), qsizetype(name.size())); }
}  // namespace

// Positional, in the member order of ExportPreset, which starts with the resolution and not with
// the id.
ExportPreset RenderPresetDialogState::preset(const QString& name, qint64 msSinceEpoch) const {
    return ExportPreset{resolution, customPresetId(msSinceEpoch), name, fps, quality, codec};
}

// The division is between integers and drops the rest: a bitrateKbps of 12500 would be shown as 12
// Mbps.
QString qualityEntryText(RenderQuality quality) {
    return nameOf(enumNameView(quality)) + QStringLiteral(" (") + QString::number(info(quality).bitrateKbps / 1000) +
           QStringLiteral(" Mbps)");
}

ExportPresetDialog::ExportPresetDialog(QString name, QWidget* parent, Clock clock)
    : QDialog(parent), name_(std::move(name)), clock_(std::move(clock)) {
    // Calling an empty std::function throws, so without this default Save would fail in a dialog
    // made without a clock.
    if (!clock_) clock_ = [] { return QDateTime::currentMSecsSinceEpoch(); };
    setObjectName(QStringLiteral("exportPresetDialog"));
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 22, 24, 18);
    outer->setSpacing(14);
    title_ = plainLabel(this);
    title_->setObjectName(QStringLiteral("dialogTitle"));
    title_->setProperty("role", QStringLiteral("subtitle"));
    outer->addWidget(title_);

    auto* column = new QVBoxLayout();
    column->setSpacing(8);
    // Takes the member pointers by reference and sets them to the new widgets. Tab follows the
    // order in which Qt widgets are created, so the order of the four calls below is also the
    // keyboard order.
    const auto addBox = [&](QLabel*& label, QComboBox*& box, const QString& objectName) {
        label = plainLabel(this);
        label->setProperty("role", QStringLiteral("secondary"));
        box = new QComboBox(this);
        box->setObjectName(objectName);
        box->setMinimumWidth(320);
        label->setBuddy(box);
        auto* field = new QVBoxLayout();
        field->setSpacing(4);
        field->addWidget(label);
        field->addWidget(box);
        column->addLayout(field);
    };
    addBox(resolutionLabel_, resolution_, QStringLiteral("resolutionBox"));
    addBox(fpsLabel_, fps_, QStringLiteral("fpsBox"));
    addBox(qualityLabel_, quality_, QStringLiteral("qualityBox"));
    addBox(codecLabel_, codec_, QStringLiteral("codecBox"));
    outer->addLayout(column);

    // The resolution texts stay empty until retranslate() fills them by position, so both loops
    // must run over the same enumValues order.
    for (OutputResolution r : enumValues<OutputResolution>()) resolution_->addItem(QString(), int(r));
    for (int f : kFrameRates) fps_->addItem(QString::number(f), f);
    for (RenderQuality q : enumValues<RenderQuality>()) quality_->addItem(qualityEntryText(q), int(q));
    for (VideoCodec c : enumValues<VideoCodec>()) codec_->addItem(label(c), int(c));
    // A QComboBox selects its first item as soon as one is added. Without these four lines the
    // frame rate box would show 24 while state_ holds 30, and saving untouched would store a value
    // the user did not see.
    resolution_->setCurrentIndex(resolution_->findData(int(state_.resolution)));
    fps_->setCurrentIndex(fps_->findData(state_.fps));
    quality_->setCurrentIndex(quality_->findData(int(state_.quality)));
    codec_->setCurrentIndex(codec_->findData(int(state_.codec)));
    // The item data is the enumerator as an int, put there by the loops above, so the casts in
    // these handlers give back a real value of the enumeration.
    connect(resolution_, &QComboBox::currentIndexChanged, this,
            [this](int i) { state_.resolution = OutputResolution(resolution_->itemData(i).toInt()); });
    connect(fps_, &QComboBox::currentIndexChanged, this, [this](int i) { state_.fps = fps_->itemData(i).toInt(); });
    connect(quality_, &QComboBox::currentIndexChanged, this,
            [this](int i) { state_.quality = RenderQuality(quality_->itemData(i).toInt()); });
    connect(codec_, &QComboBox::currentIndexChanged, this, [this](int i) { state_.codec = VideoCodec(codec_->itemData(i).toInt()); });

    auto* actions = new QHBoxLayout();
    actions->addStretch(1);
    cancel_ = new QPushButton(this);
    cancel_->setObjectName(QStringLiteral("cancelButton"));
    cancel_->setProperty("flat", true);
    // Push buttons in a dialog are auto-default and take over Enter when focused. With that off
    // here, Enter stays with Save even while this button has the focus.
    cancel_->setAutoDefault(false);
    save_ = new QPushButton(this);
    save_->setObjectName(QStringLiteral("saveButton"));
    save_->setProperty("role", QStringLiteral("filled"));
    save_->setDefault(true);
    actions->addWidget(cancel_);
    actions->addWidget(save_);
    outer->addLayout(actions);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // The clock is read at the click, so the id tells when the preset was saved, not when the
    // dialog opened. result_ is set before accept(), because slots connected to the dialog's
    // closing signals may read chosenPreset() at once.
    connect(save_, &QPushButton::clicked, this, [this] {
        result_ = state_.preset(name_, clock_());
        accept();
    });
    // Comes last because it writes to every label and button, and to the resolution items, created
    // above.
    retranslate();
}

void ExportPresetDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The dialog opens on its first choice, so Tab walks the choices in order.
    resolution_->setFocus();
}

// Qt sends LanguageChange to widgets when a translator is installed or removed, so an open dialog
// changes its language in place. The base class gets the event in either case.
void ExportPresetDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QDialog::changeEvent(event);
}

void ExportPresetDialog::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    setWindowTitle(l10n->presetWithName(name_));
    title_->setText(l10n->presetWithName(name_));
    resolutionLabel_->setText(l10n->resolutionLabel());
    fpsLabel_->setText(l10n->frameRate());
    qualityLabel_->setText(l10n->qualityBitrate());
    codecLabel_->setText(l10n->codec());
    // Texts are replaced in place rather than by refilling the box, which would reset the
    // selection and, through currentIndexChanged, state_.
    int i = 0;
    for (OutputResolution r : enumValues<OutputResolution>()) resolution_->setItemText(i++, outputResolutionLabel(r));
    cancel_->setText(l10n->cancel());
    save_->setText(l10n->save());
}

}  // namespace cutloom
