#include "app/editor/panels/side/side_panel_tiles.h"

#include "app/core/app_failure.h"
#include "app/core/timecode.h"
#include "app/editor/edits/editor_controller.h"
#include "app/editor/preview/asset_drag.h"
#include "app/l10n/localizations.h"
#include "app/tools/media_files.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace cutloom {

namespace {

QImage readPicture(const QString& path, int longest) {
    if (path.isEmpty() || !QFileInfo(path).isFile()) return {};
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > longest || size.height() > longest)) {
        reader.setScaledSize(size.scaled(longest, longest, Qt::KeepAspectRatio));
    }
    return reader.read();
}

QToolButton* smallIconButton(const QString& glyph, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(shellIcon(glyph));
    button->setIconSize(QSize(14, 14));
    button->setFixedSize(22, 22);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setStyleSheet(QStringLiteral(
        "QToolButton { background: rgba(0,0,0,150); border: none; border-radius: 11px; }"
        "QToolButton:hover { background: rgba(255,77,109,200); }"));
    return button;
}

}  // namespace

QPixmap assetDragChip(const QString& label, const QIcon& icon) {
    QFont font = QApplication::font();
    font.setPixelSize(12);
    const QFontMetrics metrics(font);
    const int height = 28;
    const int textWidth = std::min(metrics.horizontalAdvance(label), 200 - 40);
    const int width = std::min(200, textWidth + 40);
    QPixmap chip(width, height);
    chip.fill(Qt::transparent);
    QPainter p(&chip);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x5A, 0x1E, 0x2B));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(0, 0, width, height), 8, 8);
    icon.paint(&p, QRect(8, 6, 16, 16));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(30, 0, width - 36, height), Qt::AlignVCenter | Qt::AlignLeft,
               metrics.elidedText(label, Qt::ElideRight, width - 36));
    return chip;
}

bool mediaAssetHasPicture(const MediaAsset& asset) { return asset.width.has_value(); }

// ---------------------------------------------------------------- MediaBinTile

MediaBinTile::MediaBinTile(const MediaAsset& asset, std::function<void()> onAdd, QWidget* parent)
    : QWidget(parent), asset_(asset), onAdd_(std::move(onAdd)) {
    setObjectName(QStringLiteral("mediaBinTile-") + asset.id);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    image_ = readPicture(asset.thumbnailPath.value_or(QString()), 320);
    const QString title = displayTitle(asset);
    title_ = plainLabel(this);
    title_->setObjectName(QStringLiteral("mediaTileTitle"));
    title_->setText(title);
    theme::setTextStyle(title_, 11, 500, Qt::white);
    title_->setStyleSheet(title_->styleSheet() + QStringLiteral("QLabel { background: rgba(0,0,0,150); padding: 2px 6px; }"));
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    duration_ = plainLabel(this);
    duration_->setObjectName(QStringLiteral("mediaTileDuration"));
    duration_->setText(formatTimeLabel(asset.durationMs, false));
    theme::setTextStyle(duration_, 10, 600, Qt::white);
    duration_->setStyleSheet(duration_->styleSheet() + QStringLiteral("QLabel { background: rgba(0,0,0,150); border-radius: 4px; padding: 1px 4px; }"));
    duration_->setAttribute(Qt::WA_TransparentForMouseEvents);
    add_ = smallIconButton(QStringLiteral("add"), this);
    add_->setObjectName(QStringLiteral("mediaTileAdd"));
    // The keyboard adds from the tile itself (Enter or "+"); the button is for the pointer.
    add_->setFocusPolicy(Qt::NoFocus);
    connect(add_, &QToolButton::clicked, this, [this] {
        if (onAdd_) onAdd_();
    });
    setAccessibleName(title);
    retranslate();
}

QString MediaBinTile::kindIcon() const {
    return mediaAssetHasPicture(asset_) ? QStringLiteral("movie") : QStringLiteral("music_note");
}

int MediaBinTile::heightForWidth(int width) const { return int(std::lround(width / 1.2)); }

QSize MediaBinTile::sizeHint() const { return {150, 125}; }

void MediaBinTile::layOut() {
    const int band = 22;
    title_->setGeometry(0, height() - band, width(), band);
    title_->setText(title_->fontMetrics().elidedText(displayTitle(asset_), Qt::ElideRight, std::max(0, width() - 12)));
    duration_->adjustSize();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int x = rtl ? 6 : width() - duration_->width() - 6;
    duration_->move(x, 6);
    add_->move(rtl ? width() - add_->width() - 6 : 6, 6);
}

void MediaBinTile::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOut();
}

void MediaBinTile::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) retranslate();
    if (event->type() == QEvent::LayoutDirectionChange) layOut();
}

void MediaBinTile::retranslate() { add_->setToolTip(plainToolTip(AppLocalizations::of(this)->addAtPlayhead())); }

void MediaBinTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 8, 8);
    p.setClipPath(clip);
    p.fillRect(rect(), theme::surfaceHigh);
    if (!image_.isNull()) {
        const QSize fill = image_.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(QPoint((width() - fill.width()) / 2, (height() - fill.height()) / 2), fill), image_);
    } else {
        const int side = std::min(width(), height()) / 3;
        shellIcon(kindIcon(), theme::secondaryText).paint(&p, QRect((width() - side) / 2, (height() - side) / 2 - 8, side, side));
    }
    if (hasFocus() || underMouse()) {
        p.setClipping(false);
        p.setPen(QPen(hasFocus() ? theme::focusRing : theme::accent, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
}

void MediaBinTile::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressAt_ = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void MediaBinTile::mouseMoveEvent(QMouseEvent* event) {
    if (pressAt_ && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - *pressAt_).manhattanLength() >= QApplication::startDragDistance()) {
        pressAt_.reset();
        ++drags_;
        const QIcon icon = shellIcon(kindIcon());
        startAssetDrag(this, AssetDrop::libraryAsset(asset_), assetDragChip(displayTitle(asset_), icon));
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void MediaBinTile::mouseReleaseEvent(QMouseEvent* event) {
    // A click that did not become a drag adds, as the add button does.
    const bool tap = pressAt_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressAt_.reset();
    if (tap && onAdd_) {
        onAdd_();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void MediaBinTile::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space ||
        event->key() == Qt::Key_Plus) {
        if (onAdd_) onAdd_();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------- StickerTile

StickerTile::StickerTile(const QString& imagePath, const QString& file, const QString& label, std::function<void()> onTap,
                         std::function<void()> onDelete, QWidget* parent)
    : QWidget(parent), file_(file), label_(label), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("stickerTile"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip(plainToolTip(label));
    setAccessibleName(label);
    image_ = readPicture(imagePath, 160);
    if (onDelete) {
        delete_ = smallIconButton(QStringLiteral("close"), this);
        delete_->setObjectName(QStringLiteral("stickerDelete"));
        // The keyboard deletes from the tile itself (Delete).
        delete_->setFocusPolicy(Qt::NoFocus);
        delete_->setFixedSize(18, 18);
        delete_->setIconSize(QSize(12, 12));
        delete_->setToolTip(plainToolTip(AppLocalizations::of(this)->sideDeleteSticker()));
        connect(delete_, &QToolButton::clicked, this, [onDelete] { onDelete(); });
    }
}

void StickerTile::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (delete_) {
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        delete_->move(rtl ? 1 : width() - delete_->width() - 1, 1);
    }
}

void StickerTile::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QWidget::enterEvent(event);
}

void StickerTile::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QWidget::leaveEvent(event);
}

void StickerTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(hovered_ ? theme::surfaceHigh.lighter(130) : theme::surfaceHigh);
    p.drawRoundedRect(QRectF(rect()), 6, 6);
    if (!image_.isNull()) {
        const QRect inner = rect().adjusted(6, 6, -6, -6);
        const QSize fit = image_.size().scaled(inner.size(), Qt::KeepAspectRatio);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(inner.center() - QPoint(fit.width() / 2, fit.height() / 2), fit), image_);
    }
    if (hasFocus()) {
        p.setPen(QPen(theme::focusRing, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
}

void StickerTile::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressAt_ = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void StickerTile::mouseMoveEvent(QMouseEvent* event) {
    if (pressAt_ && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - *pressAt_).manhattanLength() >= QApplication::startDragDistance()) {
        pressAt_.reset();
        const QPixmap chip = image_.isNull() ? QPixmap()
                                             : QPixmap::fromImage(image_.scaled(56, 56, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        startAssetDrag(this, AssetDrop::mediaFile(file_, true), chip);
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void StickerTile::mouseReleaseEvent(QMouseEvent* event) {
    const bool tap = pressAt_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressAt_.reset();
    if (tap && onTap_) {
        onTap_();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void StickerTile::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        if (onTap_) onTap_();
        return;
    }
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && delete_) {
        delete_->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------- AddCaptionsCard

AddCaptionsCard::AddCaptionsCard(std::function<void()> action, QWidget* parent) : QWidget(parent), action_(std::move(action)) {
    setObjectName(QStringLiteral("addCaptionsCard"));
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    auto* icon = new QLabel(this);
    icon->setPixmap(shellIcon(QStringLiteral("subtitles"), theme::accent).pixmap(22, 22));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = plainLabel(QString(), this);
    title_->setWordWrap(true);
    theme::setTextStyle(title_, 13, 700, Qt::white);
    body_ = plainLabel(QString(), this);
    body_->setWordWrap(true);
    theme::setTextStyle(body_, 11, 400, theme::secondaryText);
    texts->addWidget(title_);
    texts->addWidget(body_);
    button_ = new QPushButton(this);
    button_->setObjectName(QStringLiteral("turnOnCaptions"));
    button_->setProperty("role", QStringLiteral("filled"));
    button_->setAutoDefault(false);
    connect(button_, &QPushButton::clicked, this, [this] {
        if (action_) action_();
    });
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addLayout(texts, 1);
    row->addWidget(button_, 0, Qt::AlignVCenter);
    retranslate();
}

void AddCaptionsCard::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    title_->setText(l10n->autoCaptionsFromTranscript());
    body_->setText(l10n->wordByWordCaptions());
    button_->setText(l10n->sideTurnOnCaptions());
}

void AddCaptionsCard::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

void AddCaptionsCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 30), 1));
    p.setBrush(theme::surfaceHigh);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

void AddCaptionsCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && action_) action_();
}

void AddCaptionsCard::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && action_) {
        action_();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------- LUT

LutSection::LutSection(EditorController* controller, PickFileFunction pickFile,
                       std::function<void(const QString&)> refuse, QWidget* parent)
    : QWidget(parent), controller_(controller), pickFile_(std::move(pickFile)), refuse_(std::move(refuse)) {
    setObjectName(QStringLiteral("lutSection"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 8, 8);
    row->setSpacing(10);
    auto* icon = new QLabel(this);
    icon->setPixmap(shellIcon(QStringLiteral("gradient"), theme::accent).pixmap(22, 22));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* title = plainLabel(QStringLiteral("LUT (.cube)"), this);
    theme::setTextStyle(title, 13, 600, Qt::white);
    name_ = plainLabel(this);
    name_->setObjectName(QStringLiteral("lutName"));
    name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    theme::setTextStyle(name_, 11, 400, theme::secondaryText);
    texts->addWidget(title);
    texts->addWidget(name_);
    clear_ = new QToolButton(this);
    clear_->setObjectName(QStringLiteral("lutClear"));
    clear_->setAutoRaise(true);
    clear_->setIcon(shellIcon(QStringLiteral("close")));
    clear_->setFocusPolicy(Qt::StrongFocus);
    choose_ = new QToolButton(this);
    choose_->setObjectName(QStringLiteral("lutChoose"));
    choose_->setAutoRaise(true);
    choose_->setIcon(shellIcon(QStringLiteral("folder_open")));
    choose_->setFocusPolicy(Qt::StrongFocus);
    connect(clear_, &QToolButton::clicked, this, [this] {
        if (!controller_) return;
        controller_->commitFromDocument(controller_->document().copyWith({.lutPath = []() -> std::optional<QString> { return std::nullopt; }}));
    });
    connect(choose_, &QToolButton::clicked, this, [this] {
        QPointer<LutSection> self(this);
        pickLutFile(controller_, pickFile_, this).then(this, [self](QFuture<void> done) {
            try {
                done.waitForFinished();
            } catch (...) {
                if (self && self->refuse_) self->refuse_(describeCurrentError());
            }
        });
    });
    row->addWidget(icon);
    row->addLayout(texts, 1);
    row->addWidget(clear_);
    row->addWidget(choose_);
    if (controller_) connect(controller_, &EditorController::changed, this, [this] { refresh(); });
    refresh();
}

void LutSection::refresh() {
    const auto l10n = AppLocalizations::of(this);
    const std::optional<QString> path = controller_ ? controller_->document().lutPath : std::nullopt;
    const QString name = path ? QFileInfo(*path).fileName() : l10n->noneLabel();
    name_->setText(name_->fontMetrics().elidedText(name, Qt::ElideRight, std::max(60, name_->width())));
    name_->setToolTip(path ? plainToolTip(*path) : QString());
    clear_->setVisible(path.has_value());
    clear_->setToolTip(plainToolTip(l10n->removeLut()));
    choose_->setToolTip(plainToolTip(l10n->chooseLutFile()));
    clear_->setAccessibleName(l10n->removeLut());
    choose_->setAccessibleName(l10n->chooseLutFile());
}

void LutSection::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) refresh();
}

void LutSection::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 30), 1));
    p.setBrush(theme::surfaceHigh);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

}  // namespace cutloom
