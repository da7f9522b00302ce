/*
 * Lets the user enter video links, shows what a single link leads to and queues a download for
 * each link. Edits in the link field reach onLinksChanged, which drops the previous result and may
 * start the debounce timer; the timer or the Enter key runs lookUpLink, whose answer arrives
 * asynchronously. The handlers change the dialog's state fields and then call refresh, which
 * brings the widgets into line with them. The chips, tiles and info card just display what they
 * are given. Closing sets `closed_`, which late answers and further actions check before they
 * touch anything.
 */
#include "app/sources/url_import_dialog.h"

#include "app/ui/remote_picture.h"

#include "app/data/app_settings.h"
#include "app/l10n/enum_label.h"
#include "app/l10n/localizations.h"
#include "app/core/app_failure.h"
#include "app/ui/flow_layout.h"
#include "app/ui/async_content.h"
#include "app/ui/dialogs.h"
#include "app/core/core_providers.h"
#include "app/data/data_providers.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"
#include "app/core/shared_functions.h"
#include "app/data/shell_settings.h"
#include "app/ui/theme.h"
#include "app/core/timecode.h"
#include "app/core/web_address.h"
#include "app/captions/auto_transcribe_toggle.h"
#include "app/ui/section_card.h"
#include "app/tools/tool_providers.h"
#include "app/sources/source_providers.h"
#include "app/ui/field_text.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QSet>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace cutloom {

bool isAcceptedLink(const QString& piece) {
    const QUrl url(piece, QUrl::StrictMode);
    return isWebAddress(url) && url.host().contains(QLatin1Char('.'));
}

QStringList parseLinks(const QString& text) {
    QStringList links;
    QSet<QString> seen;
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    for (const QString& raw : text.split(whitespace, Qt::SkipEmptyParts)) {
        const QString piece = raw.trimmed();
        if (!isAcceptedLink(piece) || seen.contains(piece)) continue;
        seen.insert(piece);
        links << piece;
    }
    return links;
}

// The result has an entry for each listed site even when no link belongs to it.
// UrlImportDialog::refresh relies on this, because it reads the counts with at(), which throws for
// a missing key.
std::map<SocialPlatform, int> countLinksBySite(const QStringList& links) {
    std::map<SocialPlatform, int> counts;
    for (SocialPlatform p : {SocialPlatform::youtube, SocialPlatform::instagram, SocialPlatform::facebook,
                             SocialPlatform::tiktok, SocialPlatform::x, SocialPlatform::other}) {
        counts[p] = 0;
    }
    for (const QString& link : links) ++counts[socialPlatformOf(link)];
    return counts;
}

namespace {
// Null means that the chip has no icon; SiteChip then leaves out the icon's space both when it
// measures and when it paints.
const char* siteGlyph(SocialPlatform platform) {
    switch (platform) {
    case SocialPlatform::youtube: return "smart_display";
    case SocialPlatform::instagram: return "photo_camera";
    case SocialPlatform::facebook: return "facebook";
    case SocialPlatform::tiktok: return "music_video";
    case SocialPlatform::x: return "alternate_email";
    case SocialPlatform::other: return nullptr;
    }
    return nullptr;
}

// Shared by SiteChip's size hint and its painting, so that the text is measured at the pixel size
// it is drawn with.
QFont chipFont(const QFont& base, bool bold) {
    QFont f = base;
    f.setPixelSize(12);
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    return f;
}

const char* qualityGlyph(DownloadQuality quality) {
    switch (quality) {
    case DownloadQuality::best: return "hq";
    case DownloadQuality::p1080: return "hd";
    case DownloadQuality::p720: return "sd";
    case DownloadQuality::audioOnly: return "graphic_eq";
    }
    return "hd";
}

// Text in at most `maxLines` lines, the last one cut with an ellipsis.
class ClampedText : public QWidget {
public:
    ClampedText(const QString& text, int maxLines, QWidget* parent = nullptr)
        : QWidget(parent), text_(text), maxLines_(maxLines) {
        // Without the height-for-width flag in the policy, layouts would not ask heightForWidth,
        // and a wrapped title would get the height computed for a width of 240.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // Counts the same lines that paintEvent draws, so the height given and the text shown agree.
    // An empty text takes no height.
    int heightForWidth(int width) const override { return int(lines(width).size()) * QFontMetrics(font()).lineSpacing(); }
    QSize sizeHint() const override { return QSize(240, heightForWidth(240)); }
    QSize minimumSizeHint() const override { return QSize(80, QFontMetrics(font()).lineSpacing()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        const QFontMetrics fm(font());
        int y = 0;
        for (const QString& line : lines(width())) {
            p.drawText(QRect(0, y, width(), fm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += fm.lineSpacing();
        }
    }

private:
    // Breaks the text for a width; both the height and the painting come from here. A width of
    // zero or less gives no lines, which also keeps the layout from working without room.
    QStringList lines(int width) const {
        QStringList out;
        if (width <= 0 || text_.isEmpty()) return out;
        QTextLayout layout(text_, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(width);
            // Reached when one line is left. With a limit of 4 and three lines stored, the fourth
            // takes everything from its start to the end of the text, and eliding cuts that to the
            // width. If the rest fits, it appears without an ellipsis.
            if (out.size() == maxLines_ - 1) {
                // The rest goes into the last line, cut at the end.
                out << QFontMetrics(font()).elidedText(text_.mid(line.textStart()).simplified(), Qt::ElideRight, width);
                break;
            }
            out << text_.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        return out;
    }
    QString text_;
    int maxLines_;
};

QLabel* glyphLabel(const QString& name, const QColor& colour, int size) {
    auto* label = plainLabel();
    label->setPixmap(importGlyph(name, colour).pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

// A notice row: a leading view and a wrapped text.
QWidget* noticeRow(QWidget* lead, QLabel* text) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // The layout already belongs to `row`, so adding the two widgets makes `row` their parent, and
    // they are deleted with it.
    layout->addWidget(lead, 0, Qt::AlignVCenter);
    text->setWordWrap(true);
    layout->addWidget(text, 1);
    return row;
}
}  // namespace

// --- SiteChip ----------------------------------------------------------------------------------

SiteChip::SiteChip(SocialPlatform platform, int count, std::optional<QString> label, QWidget* parent)
    : QWidget(parent), platform_(platform), count_(count), label_(std::move(label)) {
    // The chip keeps exactly its size hint, so setCount and setLabel must call updateGeometry for
    // a longer text to get its room.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// refresh calls this for every chip after each edit; the early return spares a new layout when the
// number is the same.
void SiteChip::setCount(int count) {
    if (count == count_) return;
    count_ = count;
    updateGeometry();
    update();
}

void SiteChip::setLabel(std::optional<QString> label) {
    label_ = std::move(label);
    updateGeometry();
    update();
}

// The number appears from two links on: a count of 0 or 1 gives the plain label, a count of 3 adds
// " ×3". A label set by the caller replaces the platform's own name.
QString SiteChip::text() const {
    QString t = label_ ? *label_ : socialPlatformLabel(platform_);
    if (count_ > 1) t += QStringLiteral(" ×") + QString::number(count_);
    return t;
}

// Measured in bold even while the chip is drawn in normal weight, so that highlighting does not
// change its width. A text 60 pixels wide needs 60 + 24 + 20 = 104 with an icon and 84 without.
QSize SiteChip::sizeHint() const {
    const int textWidth = QFontMetrics(chipFont(font(), true)).horizontalAdvance(text());
    return QSize(textWidth + 24 + (siteGlyph(platform_) ? 20 : 0), 30);
}

void SiteChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset of half a pixel puts the centre of the one-pixel outline on pixel centres, which
    // keeps it sharp and inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = isHighlighted() ? theme::accent : QColor(Qt::white);
    fill.setAlphaF(isHighlighted() ? 0.16 : 0.05);
    QColor border = isHighlighted() ? theme::accent : QColor(255, 255, 255, 40);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    int x = 12;
    const QColor ink = isHighlighted() ? QColor(Qt::white) : QColor(255, 255, 255, 190);
    if (const char* glyph = siteGlyph(platform_)) {
        importGlyph(QLatin1String(glyph), ink).paint(&p, QRect(x, (height() - 16) / 2, 16, 16));
        x += 20;
    }
    p.setFont(chipFont(font(), isHighlighted()));
    p.setPen(ink);
    // Starts at 12, or at 32 behind an icon. With the width from sizeHint, either case leaves the
    // text its measured width plus 4 pixels.
    p.drawText(QRect(x, 0, width() - x - 8, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

// --- DownloadQualityTile -----------------------------------------------------------------------

DownloadQualityTile::DownloadQualityTile(DownloadQuality quality, bool chosen, std::function<void()> onChoose, QWidget* parent)
    : QAbstractButton(parent), quality_(quality), chosen_(chosen) {
    setCursor(Qt::PointingHandCursor);
    // Ignoring the horizontal hint lets the equal stretch factors in the dialog's tile row decide,
    // so the tiles get the same width whatever their texts are.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // A click does not mark the tile itself. The callback changes the dialog's quality, and
    // refresh then calls setChosen on the tiles, which leaves one of them marked.
    connect(this, &QAbstractButton::clicked, this, [onChoose = std::move(onChoose)] {
        if (onChoose) onChoose();
    });
}

void DownloadQualityTile::setChosen(bool chosen) {
    if (chosen == chosen_) return;
    chosen_ = chosen;
    update();
}

// Best and audio-only have translated names; the resolutions take the shared quality label.
QString DownloadQualityTile::name() const {
    const auto l10n = AppLocalizations::of(this);
    switch (quality_) {
    case DownloadQuality::best: return l10n->best();
    case DownloadQuality::audioOnly: return l10n->audioOnly();
    default: return downloadQualityLabel(quality_);
    }
}

QString DownloadQualityTile::line() const {
    const auto l10n = AppLocalizations::of(this);
    switch (quality_) {
    case DownloadQuality::best: return l10n->highestResolution();
    case DownloadQuality::p1080: return l10n->recommended();
    case DownloadQuality::p720: return l10n->smallerFile();
    case DownloadQuality::audioOnly: return l10n->noVideo();
    }
    return QString();
}

QSize DownloadQualityTile::sizeHint() const { return QSize(130, 96); }
QSize DownloadQualityTile::minimumSizeHint() const { return QSize(96, 96); }

// Name and line are looked up while painting and not stored, so a repaint is enough to show them
// in the new language.
void DownloadQualityTile::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) update();
    QAbstractButton::changeEvent(event);
}

// Positions are fixed for the height of 96: icon from 12 to 38, name from 46 to 66, line from 66
// to 84, which leaves 12 pixels at the bottom. Changing one of them means checking the others and
// sizeHint.
void DownloadQualityTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = chosen_ ? theme::accent : QColor(Qt::white);
    fill.setAlphaF(chosen_ ? 0.14 : 0.04);
    p.setPen(QPen(chosen_ ? theme::accent : QColor(255, 255, 255, 36), chosen_ ? 1.5 : 1));
    p.setBrush(fill);
    p.drawRoundedRect(box, 12, 12);
    const QColor ink = chosen_ ? theme::accent : QColor(255, 255, 255, 210);
    importGlyph(QLatin1String(qualityGlyph(quality_)), ink).paint(&p, QRect(12, 12, 26, 26));
    if (chosen_) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme::accent);
        const QRectF dot(width() - 30, 12, 18, 18);
        p.drawEllipse(dot);
        importGlyph(QStringLiteral("check"), Qt::white).paint(&p, dot.adjusted(3, 3, -3, -3).toRect());
    }
    QFont bold = font();
    bold.setPixelSize(14);
    bold.setWeight(QFont::Bold);
    p.setFont(bold);
    p.setPen(Qt::white);
    // Twelve pixels are kept free on both sides; a tile 130 wide has 106 for its text, and longer
    // translations are elided.
    const int textWidth = width() - 24;
    p.drawText(QRect(12, 46, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(bold).elidedText(name(), Qt::ElideRight, textWidth));
    QFont small = font();
    small.setPixelSize(11);
    p.setFont(small);
    p.setPen(theme::secondaryText);
    p.drawText(QRect(12, 66, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(small).elidedText(line(), Qt::ElideRight, textWidth));
}

// --- VideoInfoCard -----------------------------------------------------------------------------

VideoInfoCard::VideoInfoCard(const VideoInfo& info, QNetworkAccessManager* client,
                             std::function<bool(const QUrl&)> allowed, QWidget* parent)
    : QFrame(parent), info_(info), allowed_(std::move(allowed)), thumbnail_(plainLabel()) {
    setObjectName(QStringLiteral("videoInfoCard"));
    // The selector names this frame, so the border and background do not spread to the labels
    // inside it.
    setStyleSheet(QStringLiteral("#videoInfoCard { background: #202027; border: 1px solid rgba(255,255,255,26); border-radius: 12px; }"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 12, 10);
    row->setSpacing(12);
    thumbnail_->setObjectName(QStringLiteral("thumbnail"));
    thumbnail_->setFixedSize(176, 99);
    thumbnail_->setStyleSheet(QStringLiteral("background: #2A2A33; border-radius: 8px;"));
    row->addWidget(thumbnail_, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* title = new ClampedText(info.title, 4);
    // Starts from the widget's own font and changes just the weight. The title measures its lines
    // with font(), so the bold font also counts in its height.
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setObjectName(QStringLiteral("videoTitle"));
    column->addWidget(title);
    if (info.uploader && !info.uploader->isEmpty()) {
        auto* uploader = plainLabel(*info.uploader);
        uploader->setObjectName(QStringLiteral("videoUploader"));
        uploader->setProperty("role", QStringLiteral("secondary"));
        column->addWidget(uploader);
    }
    auto* tagBox = new QWidget;
    auto* tags = new FlowLayout(6, tagBox);
    const QColor neutral(255, 255, 255, 200);
    // Shows a tag and also records its text in `tags_`, so that the list stays in step with the
    // chips in content and order.
    const auto addTag = [&](const QString& text, const QColor& colour, const QIcon& icon = QIcon()) {
        tags->addWidget(new TagChip(text, colour, icon));
        tags_ << text;
    };
    // Each fact the lookup did not give is left out, so the row holds between zero and five tags.
    // A height of 1080 becomes "1080p".
    if (!info.extractor.isEmpty()) addTag(info.extractor, neutral);
    if (info.durationMs) addTag(formatTimeLabel(*info.durationMs, false), neutral);
    if (info.maxHeight) addTag(QString::number(*info.maxHeight) + QStringLiteral("p"), neutral);
    const auto l10n = AppLocalizations::of(parent);
    // Either kind is enough: subtitles that belong to the video or automatic captions. The tag
    // does not tell them apart.
    if (!info.subtitleLanguages.isEmpty() || !info.automaticCaptionLanguages.isEmpty()) {
        addTag(l10n->subtitlesAvailable(), theme::green, importGlyph(QStringLiteral("subtitles"), theme::green));
    }
    if (info.isLive) addTag(l10n->liveBadge(), theme::error);
    column->addWidget(tagBox);
    column->addStretch(1);
    row->addLayout(column, 1);
    loadThumbnail(client);
}

VideoInfoCard::~VideoInfoCard() = default;

// Hands the picture's address to RemotePicture together with the check that decides which
// addresses may be fetched. The result comes back through settleThumbnail. Without a thumbnail
// address the URL is simply empty.
void VideoInfoCard::loadThumbnail(QNetworkAccessManager* client) {
    const QUrl url(info_.thumbnailUrl.value_or(QString()));
    // The address comes from the video's page: it may name this machine or the local network.
    const std::function<bool(const QUrl&)> allowed = allowed_;
    // Works on its own copy of the check and does not capture the card. If no check was given, the
    // answer is no for any address.
    RemotePicture::Allowed permitted = [allowed](const QUrl& target) { return allowed && allowed(target); };
    picture_ = new RemotePicture(client, url, std::move(permitted), this, kThumbnailLimit);
    // With the card as the context object, the connection ends when refresh deletes the card, so a
    // late picture cannot reach a destroyed one.
    connect(picture_, &RemotePicture::settled, this, [this](const QImage& image) { settleThumbnail(image); });
}

// The first outcome counts and later calls are ignored. A null image leaves the grey placeholder
// in view but still settles the card, so listeners are told about failure as well as success.
void VideoInfoCard::settleThumbnail(const QImage& image) {
    if (thumbnailSettled_) return;
    if (!image.isNull()) {
        thumbnail_->setPixmap(coverPixmap(image, thumbnail_->size(), 8));
        thumbnailLoaded_ = true;
    }
    // Set before the signal is emitted, so that a listener already finds the card in its final
    // state.
    thumbnailSettled_ = true;
    Q_EMIT thumbnailSettled();
}

// --- LinkField ---------------------------------------------------------------------------------

LinkField::LinkField(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("linkField"));
    setFrameShape(QFrame::NoFrame);
    // Tab moves on to the next control instead of putting a tab character between the links.
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QPlainTextEdit::textChanged, this, [this] { fitHeight(); });
    fitHeight();
}

// Enter on either part of the keyboard asks for the lookup and adds no line break; Shift+Enter
// goes to the base class and starts a new line for another link.
void LinkField::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !(event->modifiers() & Qt::ShiftModifier)) {
        Q_EMIT submitted();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// A new width can wrap the links differently, which changes the number of lines and with it the
// height.
void LinkField::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    fitHeight();
}

void LinkField::fitHeight() {
    // Two to ten lines; the plain-text layout counts its size in lines.
    const int lines = qBound(2, int(document()->documentLayout()->documentSize().height()), 10);
    // Counts wrapped lines, not links. With a line spacing of 20 and a document margin of 4, a
    // single line still gets 2 * 20 + 8 + 4 = 52 pixels; fifteen lines get the height of ten and
    // the scroll bar.
    const int height = lines * fontMetrics().lineSpacing() + int(2 * document()->documentMargin()) + 4;
    // setFixedHeight causes a resize event, which calls this method again; skipping an unchanged
    // height ends that round.
    if (height != this->height()) setFixedHeight(height);
}

// --- UrlImportDialog ---------------------------------------------------------------------------

UrlImportDialog::UrlImportDialog(ProviderContainer& container, Project project, QWidget* parent)
    : QDialog(parent),
      container_(container),
      project_(std::move(project)),
      import_(container.read(mediaImportProvider)),
      settings_(container.read(shellSettingsProvider)),
      client_(container.read(httpClientProvider).get()),
      debounce_(new QTimer(this)) {
    setObjectName(QStringLiteral("urlImportDialog"));
    setModal(true);
    // Single-shot: one pause in typing leads to one lookup, not to a repeating one.
    debounce_->setSingleShot(true);
    debounce_->setInterval(kDebounceMs);
    connect(debounce_, &QTimer::timeout, this, [this] { lookUpLink(); });
    // The order matters: retranslate and refresh use the widgets that build creates, and refresh
    // adds the texts that depend on the state.
    build();
    retranslate();
    refresh();
}

// Runs before the members and child widgets are destroyed, so lookUpLink and downloadLinks return
// early if anything still calls them during the teardown.
UrlImportDialog::~UrlImportDialog() { closed_ = true; }

// True during the pause after an edit, before the request starts. While the request itself runs,
// `lookingUp_` is set instead.
bool UrlImportDialog::isLookupPending() const { return debounce_->isActive(); }

// Creates the whole widget tree once. Notices and the card's slot are made here too and later
// shown or hidden by refresh; texts are left empty for retranslate and refresh to fill.
void UrlImportDialog::build() {
    theme::applyDarkTheme(this);
    // setStyleSheet replaces the whole sheet, so the dialog's rules are appended to the ones it
    // already has.
    setStyleSheet(styleSheet() +
                  QStringLiteral("#urlImportContent, #urlImportViewport { background: #17171C; }"
                                 "#linkBox { background: #202027; border: 1px solid #34343C; border-radius: 12px; }"
                                 "#linkField { background: transparent; border: none; }"
                                 "#pasteButton { background: rgba(255,255,255,14); border: 1px solid #34343C; "
                                 "border-radius: 8px; padding: 4px 10px; }"
                                 "#pasteButton:hover { background: rgba(255,255,255,28); }"
                                 "#closeButton { background: transparent; border: none; border-radius: 16px; }"
                                 "#closeButton:hover { background: rgba(255,255,255,20); }"
                                 "QScrollBar:vertical { background: transparent; width: 8px; }"
                                 "QScrollBar::handle:vertical { background: rgba(255,255,255,50); border-radius: 4px; }"
                                 "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"));
    setMaximumWidth(kMaxWidth);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("urlImportScroll"));
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("urlImportContent"));
    content_->setAttribute(Qt::WA_StyledBackground);
    scroll->setWidget(content_);
    scroll->viewport()->setObjectName(QStringLiteral("urlImportViewport"));
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(24, 22, 24, 20);
    column->setSpacing(14);

    // 1. Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    auto* badge = plainLabel();
    badge->setFixedSize(44, 44);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #FF4D6D, stop:0.5 #FF7A59, "
                                        "stop:1 #FFB020); border-radius: 12px;"));
    badge->setPixmap(importGlyph(QStringLiteral("link")).pixmap(24, 24));
    header->addWidget(badge, 0, Qt::AlignTop);
    auto* headTexts = new QVBoxLayout;
    headTexts->setSpacing(2);
    title_ = plainLabel();
    title_->setObjectName(QStringLiteral("dialogTitle"));
    title_->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
    subtitle_ = plainLabel();
    subtitle_->setProperty("role", QStringLiteral("secondary"));
    subtitle_->setWordWrap(true);
    headTexts->addWidget(title_);
    headTexts->addWidget(subtitle_);
    header->addLayout(headTexts, 1);
    close_ = new QToolButton;
    close_->setObjectName(QStringLiteral("closeButton"));
    close_->setIcon(importGlyph(QStringLiteral("close"), QColor(255, 255, 255, 200)));
    close_->setIconSize(QSize(18, 18));
    close_->setFixedSize(32, 32);
    close_->setCursor(Qt::PointingHandCursor);
    // reject ends in the overridden done(), so this button, the cancel button and the Escape key
    // share the same closing steps.
    connect(close_, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close_, 0, Qt::AlignTop);
    column->addLayout(header);

    // 2. The link field with the paste button inside it.
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("linkBox"));
    auto* boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(12, 8, 8, 8);
    boxRow->setSpacing(8);
    auto* linkIcon = glyphLabel(QStringLiteral("link"), QColor(255, 255, 255, 150), 18);
    // Centred on the first line of text.
    linkIcon->setFixedSize(18, 2 * 4 + QFontMetrics(font()).lineSpacing() + 2);
    linkIcon->setAlignment(Qt::AlignCenter);
    boxRow->addWidget(linkIcon, 0, Qt::AlignTop);
    field_ = new LinkField;
    field_->setPlaceholderText(QStringLiteral("https://www.youtube.com/watch?v=aqz-KE-bpKQ"));
    boxRow->addWidget(field_, 1);
    paste_ = new QToolButton;
    paste_->setObjectName(QStringLiteral("pasteButton"));
    paste_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    paste_->setIcon(importGlyph(QStringLiteral("content_paste")));
    paste_->setIconSize(QSize(14, 14));
    paste_->setCursor(Qt::PointingHandCursor);
    connect(paste_, &QToolButton::clicked, this, [this] { pasteFromClipboard(); });
    boxRow->addWidget(paste_, 0, Qt::AlignBottom);
    column->addWidget(box);
    // Fires for typing and for text set by the paste button alike, so both take the same path.
    // Connected after the field's own height handler, which therefore runs first.
    connect(field_, &QPlainTextEdit::textChanged, this, [this] { onLinksChanged(); });
    connect(field_, &LinkField::submitted, this, [this] { lookUpLink(); });

    // 3. Site chips.
    auto* chipBox = new QWidget;
    auto* chips = new FlowLayout(8, chipBox);
    // Each site listed here must also be listed in countLinksBySite, or refresh would throw when
    // it looks up the chip's count.
    for (SocialPlatform p : {SocialPlatform::youtube, SocialPlatform::instagram, SocialPlatform::facebook,
                             SocialPlatform::tiktok, SocialPlatform::x, SocialPlatform::other}) {
        auto* chip = new SiteChip(p, 0);
        chip->setObjectName(QStringLiteral("siteChip-") + enumName(p));
        chips->addWidget(chip);
        chips_[p] = chip;
    }
    column->addWidget(chipBox);

    // 4. to 7. Notices and the card.
    lookupText_ = plainLabel();
    lookupNotice_ = new SectionCard(noticeRow(new ProgressSpinner(16, 2.2), lookupText_));
    lookupNotice_->setObjectName(QStringLiteral("lookupNotice"));
    column->addWidget(lookupNotice_);
    errorText_ = plainLabel();
    errorText_->setObjectName(QStringLiteral("errorText"));
    // Lets the user select the message with the mouse and copy it.
    errorText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    errorNotice_ = new SectionCard(noticeRow(glyphLabel(QStringLiteral("error_outline"), theme::error, 18), errorText_), theme::error);
    errorNotice_->setObjectName(QStringLiteral("errorNotice"));
    column->addWidget(errorNotice_);
    // Holds the card's place in the column, so that refresh can delete and create cards without
    // having to find the right position again.
    cardSlot_ = new QWidget;
    auto* cardLayout = new QVBoxLayout(cardSlot_);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(cardSlot_);
    severalText_ = plainLabel();
    severalText_->setObjectName(QStringLiteral("severalLinksText"));
    severalNotice_ = new SectionCard(noticeRow(glyphLabel(QStringLiteral("checklist"), theme::blue, 18), severalText_), theme::blue);
    severalNotice_->setObjectName(QStringLiteral("severalLinksNotice"));
    column->addWidget(severalNotice_);

    // 8. Quality.
    qualityLabel_ = plainLabel();
    qualityLabel_->setStyleSheet(QStringLiteral("font-weight: 700;"));
    column->addSpacing(2);
    column->addWidget(qualityLabel_);
    auto* tileRow = new QHBoxLayout;
    tileRow->setSpacing(10);
    for (DownloadQuality q : {DownloadQuality::best, DownloadQuality::p1080, DownloadQuality::p720, DownloadQuality::audioOnly}) {
        auto* tile = new DownloadQualityTile(q, q == quality_, [this, q] { chooseQuality(q); });
        tile->setObjectName(QStringLiteral("quality-") + enumName(q));
        tileRow->addWidget(tile, 1);
        tiles_ << tile;
    }
    column->addLayout(tileRow);

    // 9. Auto-transcription.
    autoTranscribe_ = new AutoTranscribeToggle(container_);
    column->addWidget(autoTranscribe_);

    // 10. Note.
    note_ = plainLabel();
    note_->setProperty("role", QStringLiteral("secondary"));
    note_->setStyleSheet(QStringLiteral("font-size: 12px;"));
    auto* noteRow = noticeRow(glyphLabel(QStringLiteral("info_outline"), theme::secondaryText, 16), note_);
    // noticeRow centres its icon vertically; the note can wrap over several lines, so its icon is
    // moved up to the first one.
    noteRow->layout()->itemAt(0)->setAlignment(Qt::AlignTop);
    column->addWidget(noteRow);

    // 11. Buttons.
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    cancel_ = new QPushButton;
    cancel_->setObjectName(QStringLiteral("cancelButton"));
    cancel_->setMinimumHeight(40);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel_);
    // Created without label and action, because both depend on the number of links; refresh sets
    // them.
    download_ = new GradientActionButton(QString(), importGlyph(QStringLiteral("download")));
    download_->setObjectName(QStringLiteral("downloadButton"));
    buttons->addWidget(download_);
    column->addSpacing(4);
    column->addLayout(buttons);
    // Takes up spare height, so that the rows above stay together at the top when the dialog is
    // taller than its content.
    column->addStretch(1);
}

// Sets the texts that do not depend on the state. Those that do, such as the link count on the
// download button, belong to refresh, so a language change has to run both.
void UrlImportDialog::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    setWindowTitle(l10n->importFromURL());
    title_->setText(l10n->importFromURL());
    subtitle_->setText(l10n->pastePublicVideoLink());
    close_->setToolTip(l10n->closeTooltip());
    paste_->setText(l10n->pasteAction());
    chips_[SocialPlatform::other]->setLabel(l10n->manyMoreSites());
    lookupText_->setText(l10n->gettingVideoInfo());
    qualityLabel_->setText(l10n->qualityLabel());
    note_->setText(l10n->publicContentSourcesSubtitles());
    cancel_->setText(l10n->cancel());
}

// Derives what the widgets show from the field's links, `info_`, `error_`, `lookingUp_` and
// `quality_`. It changes none of these, so a handler can call it after any change. A new piece of
// state that is visible to the user needs its line here.
void UrlImportDialog::refresh() {
    const auto l10n = AppLocalizations::of(this);
    const QStringList links = this->links();
    const auto counts = countLinksBySite(links);
    for (const auto& [platform, chip] : chips_) chip->setCount(counts.at(platform));

    lookupNotice_->setVisible(lookingUp_);
    errorNotice_->setVisible(error_.has_value());
    errorText_->setText(error_.value_or(QString()));

    // A card is replaced only when its info differs from the current one. Choosing another
    // quality, for example, keeps the card and does not load its thumbnail again.
    if (!info_ && card_ != nullptr) {
        delete card_;
        card_ = nullptr;
    } else if (info_ && (card_ == nullptr || card_->info() != *info_)) {
        // Also runs for the first card, when `card_` is null and delete does nothing.
        delete card_;
        card_ = new VideoInfoCard(*info_, client_, *container_.read(remoteAddressCheckProvider), cardSlot_);
        cardSlot_->layout()->addWidget(card_);
    }
    cardSlot_->setVisible(card_ != nullptr);

    severalNotice_->setVisible(links.size() >= 2);
    severalText_->setText(l10n->urlsDownloadOneAfterAnother(links.size()));

    for (DownloadQualityTile* tile : tiles_) tile->setChosen(tile->quality() == quality_);

    // The count appears from two links on; with none or one the plain label is used.
    download_->setLabel(links.size() <= 1 ? l10n->downloadAction() : l10n->downloadCount(links.size()));
    if (links.isEmpty()) {
        download_->setAction({});
    } else {
        // Does not depend on the lookup: a link can be queued while its info is still being
        // fetched or after the lookup failed.
        download_->setAction([this] { downloadLinks(); });
    }
    // Comes last, because the notices and the card shown or hidden above change the height the
    // content needs.
    fitHeight();
}

void UrlImportDialog::fitHeight() {
    // The refresh in the constructor comes here before the dialog is shown; showEvent makes up for
    // it.
    if (!isVisible()) return;
    // As tall as the content, up to the screen's available height; the content scrolls beyond.
    content_->adjustSize();
    const QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    // On a screen with 1000 pixels available the limit is 920: content of 700 gets 700, content of
    // 1100 gets 920 and scrolls. Without a screen the limit is 900.
    const int limit = screen != nullptr ? int(screen->availableGeometry().height() * 0.92) : 900;
    // Wrapped texts need a height that depends on the width, so the layout is asked for the height
    // at the dialog's fixed target width. The size hint serves when that gives nothing positive.
    const int wanted = content_->layout()->totalHeightForWidth(kMaxWidth);
    resize(kMaxWidth, qMin(wanted > 0 ? wanted : content_->sizeHint().height(), limit));
}

// The first point at which fitHeight takes effect. The focus goes to the field so that a link can
// be typed or pasted straight away.
void UrlImportDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    fitHeight();
    field_->setFocus();
}

void UrlImportDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        refresh();
    }
    QDialog::changeEvent(event);
}

// Passes the one stored value through AppSettings, so that it is interpreted there and not a
// second time here. A null value is left out of the map and thus counts as not set. Read at each
// use, so a change made while the dialog is open applies to the next lookup or download.
std::optional<QString> UrlImportDialog::cookiesBrowser() const {
    QHash<QString, QString> map;
    const QString value = settings_->value(setting_keys::ytdlpCookiesBrowser);
    if (!value.isNull()) map.insert(setting_keys::ytdlpCookiesBrowser, value);
    return AppSettings::fromMap(map, QString()).ytdlpCookiesBrowser;
}

// On unless the stored text is exactly "false"; a setting that was never stored therefore means
// on.
bool UrlImportDialog::autoTranscribe() const {
    return settings_->value(setting_keys::autoTranscribe) != QLatin1String("false");
}

// An edit makes the shown info and error outdated, so both go at once, before any new lookup.
// Stopping the timer also cancels a lookup still waiting for the previous text. With no link or
// with several, no lookup is scheduled.
void UrlImportDialog::onLinksChanged() {
    info_.reset();
    error_.reset();
    debounce_->stop();
    const QStringList links = this->links();
    if (links.size() == 1 && (!lastLookedUp_ || links.first() != *lastLookedUp_)) debounce_->start();
    refresh();
}

// Works for exactly one link; with several there is no single video to show. The state is set and
// shown before the request starts, so the progress notice is up while the answer is awaited.
void UrlImportDialog::lookUpLink() {
    const QStringList links = this->links();
    if (links.size() != 1 || closed_) return;
    // A submit while a lookup waits for its timer makes the timer's lookup needless.
    debounce_->stop();
    const QString link = links.first();
    lookingUp_ = true;
    error_.reset();
    info_.reset();
    lastLookedUp_ = link;
    refresh();
    // The dialog as context makes the continuation run on its thread, and not at all once it is
    // destroyed. Taking the future instead of the value lets the continuation run after a failure
    // too.
    import_->fetchLinkInfo(link, cookiesBrowser()).then(this, [this, link](QFuture<VideoInfo> done) {
        // A closed dialog can still exist for a moment before it is deleted; its widgets are then
        // left alone.
        if (closed_) return;
        try {
            // Throws the lookup's exception again if it failed, which leads to the handlers below.
            const VideoInfo info = done.result();
            const QStringList now = this->links();
            // The text may have changed during the request. If link A was looked up and the field
            // now holds B or A and B, A's info is dropped instead of being shown for the wrong
            // text.
            if (now.size() == 1 && now.first() == link) info_ = info;
        } catch (const std::exception& e) {
            error_ = describeError(e);
        } catch (...) {
            // Covers exceptions that do not derive from std::exception, so they too end as a
            // message in the dialog.
            error_ = describeError(std::current_exception());
        }
        lookingUp_ = false;
        refresh();
    });
}

void UrlImportDialog::pasteFromClipboard() {
    const QString clip = QGuiApplication::clipboard()->text().trimmed();
    if (clip.isEmpty()) return;
    const QString current = field_->toPlainText().trimmed();
    const QString next = current.isEmpty() ? clip : current + QLatin1Char('\n') + clip;
    // The field tells its listeners once, which runs onLinksChanged.
    setFieldText(field_, next);
}

// The choice holds for the whole dialog: downloadLinks gives the same quality to every link.
void UrlImportDialog::chooseQuality(DownloadQuality quality) {
    quality_ = quality;
    refresh();
}

// Enqueues one job per link and closes without waiting for any of them. The futures are not kept,
// so a download that fails later is not reported through this dialog.
void UrlImportDialog::downloadLinks() {
    const QStringList links = this->links();
    if (links.isEmpty() || closed_) return;
    // Read once before the loop, so that the jobs of one click share the same settings.
    const std::optional<QString> cookies = cookiesBrowser();
    const bool transcribe = autoTranscribe();
    for (const QString& link : links) {
        // A link's own text as the title makes the job's title "<site> • <link>".
        const QString title = links.size() == 1 && info_ ? info_->title : link;
        import_->enqueueLinkDownload(project_, link, cookies, quality_, title, transcribe);
    }
    const QString notice = AppLocalizations::of(this)->downloadsAddedToQueue(links.size());
    // The parent is taken before closing, because the notice appears there and not in the dialog.
    // The QPointer turns null if closing leads to the parent's destruction, and the notice is then
    // skipped.
    QPointer<QWidget> context = parentWidget();
    // Gives the same result code as cancelling, so a caller cannot tell from it whether downloads
    // were queued.
    done(QDialog::Rejected);
    if (context) showSnack(context, notice);
}

// Accepting, rejecting and closing the window come together here. The flag is set and the timer
// stopped before the base class hides the dialog and emits its signals, so no lookup can start
// from a closed dialog.
void UrlImportDialog::done(int result) {
    closed_ = true;
    debounce_->stop();
    QDialog::done(result);
}

UrlImportDialog* openUrlImportDialog(QWidget* parent, ProviderContainer& container, const Project& project) {
    // Parented to the caller itself, so that the closing notice finds the caller's notice area.
    auto* dialog = new UrlImportDialog(container, project, parent);
    // The dialog deletes itself after closing. open() returns at once, so the returned pointer is
    // valid just until then, and a caller that keeps it longer needs a QPointer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

}  // namespace cutloom
