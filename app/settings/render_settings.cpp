/*
 * Provides the groups of the render and tools sections of the settings: FFmpeg and encoder choice,
 * system load, folders, tool paths and logs. Controls that change a setting write it through
 * runWithErrorNotice and do not update the display themselves; the changed signal of ShellSettings
 * leads to refresh, which reads the stored values back. The groups also rewrite their texts when
 * shown and on a language change. The FFmpeg group additionally follows the capability probe, and
 * the tool group the version readings. registerRenderAndToolsSettings hands the factories of the
 * groups to the settings screen.
 */
#include "app/settings/render_settings.h"

#include "app/core/app_failure.h"
#include "app/core/app_paths.h"
#include "app/core/core_providers.h"
#include "app/core/shared_functions.h"
#include "app/data/app_settings.h"
#include "app/data/data_providers.h"
#include "app/l10n/localizations.h"
#include "app/model/enum_traits.h"
#include "app/publish/export_preset_dialog.h"
#include "app/settings/settings_rows.h"
#include "app/settings/settings_screen.h"
#include "app/captions/auto_transcribe_toggle.h"
#include "app/tools/tool.h"
#include "app/tools/tool_locator.h"
#include "app/tools/tool_providers.h"
#include "app/tools/tool_versions.h"
#include "app/ui/dialogs.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace cutloom {

namespace {

// A string_view need not end in a null character, so the length is passed along.
QString nameOf(std::string_view name) { return QString::fromLatin1(name.data(), qsizetype(name.size())); }

// The small glyphs of these rows, drawn on a 48-pixel grid.
QIcon rowGlyph(const QString& name, const QColor& colour) {
    QPixmap pix(48, 48);
    // A new pixmap has undefined content. Filled this way, a name that matches no branch below
    // yields a fully transparent icon.
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (name == QLatin1String("folder")) {
        QPainterPath path;
        path.moveTo(6, 12);
        path.lineTo(18, 12);
        path.lineTo(22, 17);
        path.lineTo(42, 17);
        path.lineTo(42, 38);
        path.lineTo(6, 38);
        path.closeSubpath();
        p.drawPath(path);
    } else if (name == QLatin1String("description")) {
        p.drawRoundedRect(QRectF(11, 6, 26, 36), 3, 3);
        for (int y : {16, 23, 30}) p.drawLine(QPointF(17, y), QPointF(31, y));
    } else if (name == QLatin1String("storage")) {
        for (int y : {8, 20, 32}) {
            p.drawRoundedRect(QRectF(7, y, 34, 9), 2, 2);
            // The dot sits at half the height of its 9-pixel box: the box at y = 8 gets it at
            // 12.5.
            p.drawPoint(QPointF(13, y + 4.5));
        }
    } else if (name == QLatin1String("refresh")) {
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // Starting at 60 and spanning 300 degrees leaves the upper right open for the arrow head.
        p.drawArc(QRectF(10, 10, 28, 28), 60 * 16, 300 * 16);
        p.drawLine(QPointF(31, 8), QPointF(32, 15));
        p.drawLine(QPointF(32, 15), QPointF(25, 16));
    } else if (name == QLatin1String("share")) {
        p.drawLine(QPointF(24, 8), QPointF(24, 30));
        p.drawLine(QPointF(16, 16), QPointF(24, 8));
        p.drawLine(QPointF(32, 16), QPointF(24, 8));
        p.drawLine(QPointF(12, 24), QPointF(12, 40));
        p.drawLine(QPointF(12, 40), QPointF(36, 40));
        p.drawLine(QPointF(36, 40), QPointF(36, 24));
    }
    return QIcon(pix);
}

std::optional<QString> pickPath(QWidget* parent, bool folder, const QString& title, const QString& startIn) {
    const QString path = folder ? QFileDialog::getExistingDirectory(parent, title, startIn)
                                : QFileDialog::getOpenFileName(parent, title, startIn);
    // The Qt dialogs return an empty string on cancel; nullopt lets the callers tell that from a
    // choice.
    if (path.isEmpty()) return std::nullopt;
    return path;
}

// Where a chooser opens: the folder when it exists, else its nearest existing parent, else home.
QString existingFolder(const QString& wanted) {
    QString folder = wanted;
    // Climbs one level per turn: for /a/b/c with only /a present it tries /a/b/c, /a/b and stops
    // at /a. A path to a file ends at the file's folder. Empty input skips the loop and gives
    // home.
    while (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).absolutePath();
        // The parent of a root is the root itself; without this a missing drive would loop
        // forever.
        if (parent == folder) break;
        folder = parent;
    }
    return QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

void openFolder(QWidget* context, const FolderOpener& opener, const QString& path) {
    // opener and path are captured by value, so the call does not depend on the references passed
    // in here.
    runWithErrorNotice(context, [opener, path] { return opener(path); });
}

QLabel* fieldLabel(QWidget* parent) {
    auto* l = plainLabel(parent);
    l->setProperty("role", QStringLiteral("secondary"));
    return l;
}

}  // namespace

// ---- FfmpegRenderGroup ----

FfmpegRenderGroup::FfmpegRenderGroup(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container), settings_(container.read(shellSettingsProvider)),
      capabilities_(container.read(ffmpegCapabilitiesProvider)) {
    setObjectName(QStringLiteral("ffmpegRenderGroup"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    refresh_ = new QToolButton();
    refresh_->setObjectName(QStringLiteral("ffmpegRecheck"));
    refresh_->setIcon(rowGlyph(QStringLiteral("refresh"), Qt::white));
    refresh_->setIconSize(QSize(18, 18));
    refresh_->setFocusPolicy(Qt::StrongFocus);
    refresh_->setCursor(Qt::PointingHandCursor);
    group_ = new SettingsGroupView(QStringLiteral("ffmpegRenderGroupView"), refresh_, this);
    group_->setTitle(QStringLiteral("FFmpeg & render"));
    outer->addWidget(group_);
    SettingsCard* card = group_->addCard(16);
    auto* column = card->column();

    probing_ = new QProgressBar(card);
    probing_->setObjectName(QStringLiteral("ffmpegProbing"));
    // A range of 0 to 0 makes Qt show a busy bar without a percentage, as the probe reports no
    // progress.
    probing_->setRange(0, 0);
    probing_->setTextVisible(false);
    probing_->setFixedHeight(4);
    column->addWidget(probing_);
    error_ = plainLabel(card);
    error_->setObjectName(QStringLiteral("ffmpegError"));
    error_->setWordWrap(true);
    theme::setTextColour(error_, theme::error);
    column->addWidget(error_);

    // Holds all that depends on a probe's answer, so refresh can show or hide version, tags and
    // fields together.
    result_ = new QWidget(card);
    auto* resultColumn = new QVBoxLayout(result_);
    resultColumn->setContentsMargins(0, 0, 0, 0);
    resultColumn->setSpacing(0);
    version_ = new DirectionLabel(result_);
    version_->setObjectName(QStringLiteral("ffmpegVersion"));
    version_->setWordWrap(true);
    QFont small = version_->font();
    small.setPixelSize(12);
    version_->setFont(small);
    version_->setProperty("role", QStringLiteral("secondary"));
    resultColumn->addWidget(version_);
    resultColumn->addSpacing(8);
    tags_ = new QWidget(result_);
    tags_->setObjectName(QStringLiteral("ffmpegTags"));
    auto* tagRow = new QHBoxLayout(tags_);
    tagRow->setContentsMargins(0, 0, 0, 0);
    tagRow->setSpacing(6);
    resultColumn->addWidget(tags_);
    resultColumn->addSpacing(16);
    auto* fields = new QHBoxLayout();
    fields->setSpacing(12);
    // label and box are references to the pointer members, so each call creates one labelled field
    // and stores its widgets in the class. The buddy ties the label to its box for keyboard
    // access.
    const auto field = [&](QLabel*& label, QComboBox*& box, const QString& name) {
        auto* f = new QVBoxLayout();
        f->setSpacing(4);
        label = fieldLabel(result_);
        box = new QComboBox(result_);
        box->setObjectName(name);
        label->setBuddy(box);
        f->addWidget(label);
        f->addWidget(box);
        fields->addLayout(f, 1);
    };
    field(encoderLabel_, encoder_, QStringLiteral("videoEncoderBox"));
    field(qualityLabel_, quality_, QStringLiteral("renderQualityBox"));
    resultColumn->addLayout(fields);
    column->addWidget(result_);

    // The item data is the enum name, which is both the stored value and what refresh searches
    // for; the visible text plays no part in either.
    for (RenderQuality q : enumValues<RenderQuality>()) quality_->addItem(qualityEntryText(q), nameOf(enumNameView(q)));

    // Just starts the probe again; its phases and result arrive through the changed signal
    // connected below.
    connect(refresh_, &QToolButton::clicked, this, [this] { capabilities_->reprobe(); });
    // activated fires for a choice by the user and not for setCurrentIndex, so refresh can refill
    // and select without writing a setting.
    connect(encoder_, &QComboBox::activated, this, [this](int index) {
        const QString name = encoder_->itemData(index).toString();
        runWithErrorNotice(this, [this, name] {
            // The automatic entry carries empty data and is passed on as nullopt, not as an empty
            // name.
            return settings_->set(setting_keys::videoEncoder, name.isEmpty() ? std::nullopt : std::optional<QString>(name));
        });
    });
    connect(quality_, &QComboBox::activated, this, [this](int index) {
        const QString name = quality_->itemData(index).toString();
        runWithErrorNotice(this, [this, name] { return settings_->set(setting_keys::renderQuality, name); });
    });
    connect(settings_.get(), &ShellSettings::changed, this, [this](const QString& key) {
        if (key == QLatin1String(setting_keys::videoEncoder) || key == QLatin1String(setting_keys::renderQuality)) refresh();
    });
    connect(capabilities_.get(), &FfmpegCapabilitiesState::changed, this, [this] { refresh(); });
    refresh();
}

// The tags of the last successful probe shown; refresh returns before clearing them while there is
// no result.
QStringList FfmpegRenderGroup::tagTexts() const { return tagTexts_; }

void FfmpegRenderGroup::showEvent(QShowEvent* event) {
    // Brings the fields up to date before the base class handles the event.
    refresh();
    QWidget::showEvent(event);
}

void FfmpegRenderGroup::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) refresh();
    QWidget::changeEvent(event);
}

// Runs in two parts: the labels and the phase display in any phase, then the version, tags and
// boxes if the probe has an answer. It may run repeatedly, since it rebuilds the tags and encoder
// entries from nothing each time.
void FfmpegRenderGroup::refresh() {
    const auto l10n = AppLocalizations::of(this);
    refresh_->setToolTip(l10n->detectAgain());
    refresh_->setAccessibleName(l10n->detectAgain());
    encoderLabel_->setText(l10n->videoEncoder());
    qualityLabel_->setText(l10n->renderQuality());
    const auto phase = capabilities_->phase();
    const auto& caps = capabilities_->capabilities();
    probing_->setVisible(phase == FfmpegCapabilitiesState::Phase::loading);
    error_->setVisible(phase == FfmpegCapabilitiesState::Phase::error);
    error_->setText(capabilities_->errorText());
    // The fields show only with a probe's answer; a failed probe hides them until one succeeds.
    const bool showResult = phase == FfmpegCapabilitiesState::Phase::data && caps.has_value();
    result_->setVisible(showResult);
    // The lines below dereference caps, which this return guarantees to hold a value.
    if (!showResult) return;

    version_->setText(caps->versionLine);
    auto* tagRow = static_cast<QHBoxLayout*>(tags_->layout());
    // takeAt removes the item from the layout but leaves its widget alive in tags_, so both are
    // deleted. The stretch at the end has no widget; deleting the null pointer does nothing.
    while (QLayoutItem* item = tagRow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    tagTexts_.clear();
    const auto addTag = [&](const QString& text, const QColor& colour) {
        tagRow->addWidget(new TagChip(text, colour, QIcon(), tags_));
        tagTexts_.append(text);
    };
    if (caps->lgplOnly) addTag(QStringLiteral("LGPL"), theme::green);
    else addTag(l10n->notLgplDoNotDistribute(), theme::error);
    if (caps->hasSubtitleFilters) addTag(l10n->libassCaptions(), theme::green);
    else addTag(l10n->libassMissing(), theme::orange);
    for (VideoEncoder e : caps->hardwareEncoders) addTag(label(e), theme::blue);
    // An empty encoder list adds a tag of its own, so the row states the lack instead of just
    // being shorter.
    if (caps->hardwareEncoders.isEmpty()) addTag(l10n->noWorkingH264EncoderShort(), theme::error);
    tagRow->addStretch(1);

    // Clearing also drops the selection, which is restored from the stored setting further down.
    // The automatic entry is added first and so has index 0.
    encoder_->clear();
    encoder_->addItem(l10n->automaticBestAvailable(), QString());
    for (VideoEncoder e : caps->hardwareEncoders) encoder_->addItem(label(e), QString::fromLatin1(info(e).encoder));
    const QString stored = settings_->value(setting_keys::videoEncoder);
    const auto storedEncoder = videoEncoderFromFfmpegName(stored);
    // A stored encoder that the probe did not find working shows no selection.
    encoder_->setCurrentIndex(storedEncoder ? encoder_->findData(QString::fromLatin1(info(*storedEncoder).encoder))
                                            : (stored.isEmpty() ? 0 : -1));
    const RenderQuality quality = typedSettings(*settings_, {setting_keys::renderQuality}).renderQuality;
    // Matches the enum names the constructor stored as item data.
    quality_->setCurrentIndex(quality_->findData(nameOf(enumNameView(quality))));
}

// ---- RenderPerformanceGroup ----

RenderPerformanceGroup::RenderPerformanceGroup(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), settings_(container.read(shellSettingsProvider)) {
    setObjectName(QStringLiteral("renderPerformanceGroup"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    group_ = new SettingsGroupView(QStringLiteral("renderPerformanceGroupView"), nullptr, this);
    outer->addWidget(group_);
    SettingsCard* card = group_->addCard();
    priorityRow_ = new SettingsListRow(card);
    priority_ = new QComboBox(priorityRow_);
    priority_->setObjectName(QStringLiteral("render-priority"));
    // The texts are empty until refresh sets them by position. Low at 0 and normal at 1 is an
    // order refresh relies on twice, for the texts and for the selection.
    priority_->addItem(QString(), nameOf(enumNameView(ProcessPriority::low)));
    priority_->addItem(QString(), nameOf(enumNameView(ProcessPriority::normal)));
    priorityRow_->trailing()->addWidget(priority_);
    card->column()->addWidget(priorityRow_);
    card->addDivider();
    eco_ = new SettingsSwitchRow(card);
    eco_->setObjectName(QStringLiteral("render-eco"));
    card->column()->addWidget(eco_);
    card->addDivider();
    battery_ = new SettingsSwitchRow(card);
    battery_->setObjectName(QStringLiteral("render-battery"));
    card->column()->addWidget(battery_);

    connect(priority_, &QComboBox::activated, this, [this](int index) {
        const QString name = priority_->itemData(index).toString();
        runWithErrorNotice(this, [this, name] { return settings_->set(setting_keys::renderPriority, name); });
    });
    // Shared by both switches. It listens to clicked, which setChecked does not emit, so neither
    // the reset below nor refresh writes a setting again.
    const auto bindSwitch = [this](SettingsSwitchRow* row, const char* key) {
        connect(row->toggle(), &QAbstractButton::clicked, this, [this, row, key](bool checked) {
            // The switch follows the stored value, not the click.
            row->toggle()->setChecked(!checked);
            const QString value = checked ? QStringLiteral("true") : QStringLiteral("false");
            runWithErrorNotice(this, [this, key, value] { return settings_->set(key, value); });
        });
    };
    bindSwitch(eco_, setting_keys::renderEco);
    bindSwitch(battery_, setting_keys::renderPauseOnBattery);
    // Runs for a change of any key, as the handler takes no argument; refresh reads all three
    // settings anyway.
    connect(settings_.get(), &ShellSettings::changed, this, [this] { refresh(); });
    refresh();
}

void RenderPerformanceGroup::showEvent(QShowEvent* event) {
    refresh();
    QWidget::showEvent(event);
}

void RenderPerformanceGroup::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) refresh();
    QWidget::changeEvent(event);
}

// Sets the texts and the stored state in one pass, so a language change and a changed setting take
// the same path.
void RenderPerformanceGroup::refresh() {
    const auto l10n = AppLocalizations::of(this);
    group_->setTitle(l10n->systemLoad());
    priorityRow_->setTitle(l10n->renderPriority());
    priorityRow_->setSubtitle(l10n->lowFfmpegWhisperYield());
    priority_->setItemText(0, l10n->lowRecommended());
    priority_->setItemText(1, l10n->normalPriority());
    priority_->setAccessibleName(l10n->renderPriority());
    eco_->setTexts(l10n->ecoRenderMode(), l10n->ffmpegThreadsCappedHalf());
    battery_->setTexts(l10n->pauseRenderingBattery(), l10n->runningRenderPausesWhen());
    const AppSettings s = typedSettings(
        *settings_, {setting_keys::renderPriority, setting_keys::renderEco, setting_keys::renderPauseOnBattery});
    // Anything other than normal shows as the first entry, low.
    priority_->setCurrentIndex(s.renderPriority == ProcessPriority::normal ? 1 : 0);
    eco_->toggle()->setChecked(s.renderEco);
    battery_->toggle()->setChecked(s.renderPauseOnBattery);
}

// ---- FolderSettingsGroup ----

FolderSettingsGroup::FolderSettingsGroup(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container), settings_(container.read(shellSettingsProvider)), chooser_(pickPath),
      opener_(openInFileExplorer) {
    setObjectName(QStringLiteral("folderSettingsGroup"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    group_ = new SettingsGroupView(QStringLiteral("folderSettingsGroupView"), nullptr, this);
    outer->addWidget(group_);

    SettingsCard* workCard = group_->addCard();
    work_ = new SettingsListRow(workCard);
    work_->setObjectName(QStringLiteral("workFolderRow"));
    work_->setIcon(rowGlyph(QStringLiteral("folder"), Qt::white));
    workOpen_ = settingsButton(QStringLiteral("outlined"), QStringLiteral("workFolderOpen"), work_);
    workChange_ = settingsButton(QStringLiteral("tonal"), QStringLiteral("workFolderChange"), work_);
    work_->trailing()->addWidget(workOpen_);
    work_->trailing()->addWidget(workChange_);
    workCard->column()->addWidget(work_);

    SettingsCard* exportCard = group_->addCard();
    export_ = new SettingsListRow(exportCard);
    export_->setObjectName(QStringLiteral("exportFolderRow"));
    export_->setIcon(rowGlyph(QStringLiteral("share"), Qt::white));
    exportReset_ = settingsButton(QStringLiteral("text"), QStringLiteral("exportFolderReset"), export_);
    exportChange_ = settingsButton(QStringLiteral("tonal"), QStringLiteral("exportFolderChange"), export_);
    export_->trailing()->addWidget(exportReset_);
    export_->trailing()->addWidget(exportChange_);
    exportCard->column()->addWidget(export_);

    // The path is worked out at the click, not when the button is connected, so a folder changed
    // meanwhile is the one opened.
    connect(workOpen_, &QPushButton::clicked, this, [this] { openFolder(this, opener_, workFolder()); });
    connect(workChange_, &QPushButton::clicked, this, [this] {
        choose(setting_keys::workDir, AppLocalizations::of(this)->workFolder(), workFolder());
    });
    connect(exportReset_, &QPushButton::clicked, this, [this] {
        // Reset stores an empty string, which refresh and the change button read as no export
        // folder of its own.
        runWithErrorNotice(this, [this] { return settings_->set(setting_keys::exportDir, QString()); });
    });
    connect(exportChange_, &QPushButton::clicked, this, [this] {
        const QString stored = settings_->value(setting_keys::exportDir);
        // Without a stored export folder the chooser opens in the work folder.
        choose(setting_keys::exportDir, AppLocalizations::of(this)->exportFolder(), stored.isEmpty() ? workFolder() : stored);
    });
    connect(settings_.get(), &ShellSettings::changed, this, [this](const QString& key) {
        // Other keys do not affect these rows, so they cause no refresh.
        if (key == QLatin1String(setting_keys::workDir) || key == QLatin1String(setting_keys::exportDir)) refresh();
    });
    refresh();
}

// The stored folder or, when none is stored, the default from the application paths. The row
// title, the open button and the choosers all use it, so they agree on the folder in effect.
QString FolderSettingsGroup::workFolder() const {
    const QString stored = settings_->value(setting_keys::workDir);
    return stored.isEmpty() ? container_.read(appPathsProvider)->defaultWorkDir : stored;
}

// Shared by both folders; key decides which setting is written. A cancelled dialog leaves the
// setting alone, and the rows change once the changed signal arrives.
void FolderSettingsGroup::choose(const char* key, const QString& title, const QString& startIn) {
    // true asks for a folder. The start path may no longer exist, so existingFolder first finds
    // one the dialog can open.
    const auto chosen = chooser_(this, true, title, existingFolder(startIn));
    if (!chosen) return;
    // Qt dialogs return forward slashes; on Windows D:/Clips is stored as D:\Clips, the form the
    // rows then show.
    const QString path = QDir::toNativeSeparators(*chosen);
    runWithErrorNotice(this, [this, key, path] { return settings_->set(key, path); });
}

void FolderSettingsGroup::showEvent(QShowEvent* event) {
    refresh();
    QWidget::showEvent(event);
}

void FolderSettingsGroup::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) refresh();
    QWidget::changeEvent(event);
}

void FolderSettingsGroup::refresh() {
    const auto l10n = AppLocalizations::of(this);
    group_->setTitle(l10n->storageLocation());
    // The title of this row is the path itself, so it changes with the setting.
    work_->setTitle(workFolder());
    work_->setSubtitle(l10n->newProjectsCreatedFolder());
    workOpen_->setText(l10n->open());
    workChange_->setText(l10n->changeAction());
    const QString exportDir = settings_->value(setting_keys::exportDir);
    export_->setTitle(l10n->exportFolder());
    export_->setSubtitle(exportDir.isEmpty() ? l10n->projectRendersFolder() : exportDir);
    exportReset_->setText(l10n->resetAction());
    // Offered only while an export folder is stored, since there is nothing to reset otherwise.
    exportReset_->setVisible(!exportDir.isEmpty());
    exportChange_->setText(l10n->changeAction());
}

// ---- ToolPathsGroup ----

ToolPathsGroup::ToolPathsGroup(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container), settings_(container.read(shellSettingsProvider)), chooser_(pickPath) {
    setObjectName(QStringLiteral("toolPathsGroup"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    group_ = new SettingsGroupView(QStringLiteral("toolPathsGroupView"), nullptr, this);
    outer->addWidget(group_);
    SettingsCard* card = group_->addCard();
    bool first = true;
    for (Tool tool : enumValues<Tool>()) {
        // Puts dividers between rows, none above the first.
        if (!first) card->addDivider();
        first = false;
        Row r;
        r.row = new SettingsListRow(card);
        r.row->setObjectName(QStringLiteral("toolRow-") + nameOf(enumNameView(tool)));
        r.row->setTitle(toolBaseName(tool));
        // Lets the user select and copy the path and version from the row.
        r.row->subtitleLabel()->setTextInteractionFlags(Qt::TextSelectableByMouse);
        r.reset = settingsButton(QStringLiteral("text"), QStringLiteral("toolReset-") + nameOf(enumNameView(tool)), r.row);
        r.choose = settingsButton(QStringLiteral("outlined"), QStringLiteral("toolChoose-") + nameOf(enumNameView(tool)), r.row);
        r.row->trailing()->setSpacing(4);
        r.row->trailing()->addWidget(r.reset);
        r.row->trailing()->addWidget(r.choose);
        card->column()->addWidget(r.row);
        connect(r.choose, &QPushButton::clicked, this, [this, tool] { chooseToolPath(tool); });
        connect(r.reset, &QPushButton::clicked, this, [this, tool] {
            // nullopt in place of a path takes the override of this tool away.
            runWithErrorNotice(this, [this, tool] { return saveToolOverride(*settings_, tool, std::nullopt); });
        });
        // Inserted once the pointers are filled in, because the map keeps a copy of r. The enum
        // value is the key that refresh looks up.
        rows_.insert(int(tool), r);
    }
    connect(settings_.get(), &ShellSettings::changed, this, [this](const QString& key) {
        if (key != QLatin1String(setting_keys::binaryOverrides)) return;
        // After the change has settled: the locator (and with it the versions) is made again first.
        if (refreshPending_) return;
        refreshPending_ = true;
        // A delay of 0 runs the refresh once control is back in the event loop. With this as
        // context, the timer's call is dropped if the group is destroyed first.
        QTimer::singleShot(0, this, [this] {
            // Cleared before refresh, so a change that arrives during it can schedule another one.
            refreshPending_ = false;
            refresh();
        });
    });
    refresh();
}

void ToolPathsGroup::chooseToolPath(Tool tool) {
    const auto l10n = AppLocalizations::of(this);
    const QString work = settings_->value(setting_keys::workDir);
    // false asks for a file. The dialog starts in the stored work folder, or in home when none is
    // stored.
    const auto chosen = chooser_(this, false, toolBaseName(tool), existingFolder(work.isEmpty() ? QDir::homePath() : work));
    if (!chosen) return;
    // The overrides are stored one line per tool: a path with a line break would split into lines
    // that name another tool or nothing.
    if (chosen->contains(QLatin1Char('\n')) || chosen->contains(QLatin1Char('\r'))) {
        showSnack(this, l10n->toolPathLineBreak(), true);
        return;
    }
    // Stored as the dialog returned it; refresh converts separators for display alone.
    const QString path = *chosen;
    runWithErrorNotice(this, [this, tool, path] { return saveToolOverride(*settings_, tool, path); });
}

void ToolPathsGroup::showEvent(QShowEvent* event) {
    refresh();
    QWidget::showEvent(event);
}

void ToolPathsGroup::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) refresh();
    QWidget::changeEvent(event);
}

void ToolPathsGroup::refresh() {
    const auto l10n = AppLocalizations::of(this);
    group_->setTitle(l10n->externalBinaries());
    // Read from the container on each refresh and not kept from the constructor, because a changed
    // override leads to a new locator.
    std::shared_ptr<ToolLocator> locator = container_.read(toolLocatorProvider);
    std::shared_ptr<ToolVersionFamily> versions = container_.read(toolVersionProvider);
    // The version family can be replaced as well. The connection to the old one is cut so that it
    // no longer triggers refresh, and versions_ holds the new one for as long as it is connected.
    // On the first run there is no connection yet, and disconnect has nothing to do.
    if (versions != versions_) {
        disconnect(versionsConnection_);
        versions_ = versions;
        versionsConnection_ = connect(versions_.get(), &ToolVersionFamily::changed, this, [this] { refresh(); });
    }
    const auto overrides = parseBinaryOverrides(settings_->value(setting_keys::binaryOverrides));
    for (Tool tool : enumValues<Tool>()) {
        // value returns a copy, which the const reference keeps alive for this turn; its pointers
        // still lead to the real widgets.
        const Row& r = rows_.value(int(tool));
        const auto found = locator->find(tool);
        r.row->setIcon(found ? shellIcon(QStringLiteral("check_circle"), theme::green, true)
                             : shellIcon(QStringLiteral("error_outline"), theme::error));
        QStringList lines;
        lines << (found ? QDir::toNativeSeparators(*found) : l10n->notFoundState());
        // Empty while it is read or when it cannot be read.
        const auto version = versions_->current(tool);
        // An empty outer optional means no answer yet, so one is requested, and the changed signal
        // runs refresh again. An empty inner one counts as an answer and is not requested again,
        // which keeps refresh and read from calling each other without end.
        if (!version) versions_->read(tool);
        // An unknown version adds an empty line. It is dropped when it ends the list, but stays as
        // a blank line between the path and the manual note.
        lines << (version && *version ? **version : QString());
        const bool overridden = overrides.count(tool) > 0;
        if (overridden) lines << l10n->manualPath();
        while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        r.row->setSubtitle(lines.join(QLatin1Char('\n')));
        r.reset->setText(l10n->resetAction());
        // The button appears just for tools that have an entry in the stored overrides.
        r.reset->setVisible(overridden);
        r.choose->setText(l10n->chooseEllipsis());
    }
}

// ---- LogsGroup ----

LogsGroup::LogsGroup(ProviderContainer& container, QWidget* parent) : QWidget(parent), opener_(openInFileExplorer) {
    setObjectName(QStringLiteral("logsGroup"));
    // A copy, as the paths are needed only while the rows are built; the container is not kept.
    const AppPaths paths = *container.read(appPathsProvider);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    group_ = new SettingsGroupView(QStringLiteral("logsGroupView"), nullptr, this);
    outer->addWidget(group_);
    SettingsCard* card = group_->addCard();
    // Fills the row and button members through references. name becomes the stem of both object
    // names: logsFolder gives logsFolderRow and logsFolderOpen.
    const auto folderRow = [&](SettingsListRow*& row, QPushButton*& open, const QString& glyph, const QString& name,
                               const QString& path) {
        row = new SettingsListRow(card);
        row->setObjectName(name + QStringLiteral("Row"));
        row->setIcon(rowGlyph(glyph, Qt::white));
        row->setSubtitle(QDir::toNativeSeparators(path));
        open = settingsButton(QStringLiteral("outlined"), name + QStringLiteral("Open"), row);
        row->trailing()->addWidget(open);
        card->column()->addWidget(row);
        // path is captured by value, since the handler outlives this constructor and its local
        // paths.
        connect(open, &QPushButton::clicked, this, [this, path] { openFolder(this, opener_, path); });
    };
    folderRow(logs_, logsOpen_, QStringLiteral("description"), QStringLiteral("logsFolder"), paths.logsDir());
    card->addDivider();
    folderRow(data_, dataOpen_, QStringLiteral("storage"), QStringLiteral("dataFolder"), paths.supportDir);
    retranslate();
}

void LogsGroup::showEvent(QShowEvent* event) {
    retranslate();
    QWidget::showEvent(event);
}

void LogsGroup::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

// Touches titles and button texts alone; the folder paths were set as subtitles at construction
// and do not depend on the language.
void LogsGroup::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    group_->setTitle(l10n->diagnostics());
    logs_->setTitle(l10n->logFolder());
    data_->setTitle(l10n->appData());
    logsOpen_->setText(l10n->open());
    dataOpen_->setText(l10n->open());
}

// Registers functions, not widgets: a group is built when its function is called with a container.
// The groups are created without a parent, so the caller has to place or delete them.
void registerRenderAndToolsSettings() {
    setSettingsGroups(SettingsSectionId::render,
                      {[](ProviderContainer& c) -> QWidget* { return new FfmpegRenderGroup(c); },
                       [](ProviderContainer& c) -> QWidget* { return new RenderPerformanceGroup(c); },
                       [](ProviderContainer& c) -> QWidget* { return new FolderSettingsGroup(c); }});
    setSettingsGroups(SettingsSectionId::tools, {[](ProviderContainer& c) -> QWidget* { return new ToolPathsGroup(c); },
                                                 [](ProviderContainer& c) -> QWidget* { return new LogsGroup(c); }});
}

}  // namespace cutloom
