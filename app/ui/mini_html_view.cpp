/*
 * Shows a small HTML article as a text document and keeps the widget as high as the result. build
 * parses the markup and has MiniHtmlRenderer write it through one cursor: inline elements become
 * formatted spans, block elements become text blocks whose indent and quote bars pass down to
 * nested content. Links are stored as numbers, which onAnchor turns back into handlers at a click.
 * Pictures get a flat block first and are filled in by placePicture when they arrive, and a
 * generation number keeps answers to an earlier build out. Text width, picture sizes and height
 * are then set in that order.
 */
#include "app/ui/mini_html_view.h"

#include "app/core/web_address.h"
#include "app/ui/theme.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <optional>

namespace cutloom {

namespace {

// Loads nothing by itself: the view adds every picture it shows as a resource.
class SealedDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    // Asked for names that have no added resource. The empty answer replaces QTextDocument's own
    // search, which would go on to the browser widget and to files.
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

const QColor kAccent{0xFF, 0x4D, 0x6D};
const QColor kPanel{0x1D, 0x1D, 0x22};
// The document holds "minihtml-link:2" and not the real address, so a click can be answered only
// through the view's list of links.
const QString kLinkScheme = QStringLiteral("minihtml-link");
const QString kPictureScheme = QStringLiteral("minihtml-picture");
constexpr int kBodyPx = 16;
constexpr int kMarkerWidth = 26;
constexpr int kQuoteInset = 17;  // 3 px bar and 14 px inset
// Lists and quotes nested deeper than this indent no further: a margin wider than the view would
// lay the text out a letter a line.
constexpr int kMaxIndent = 8 * kMarkerWidth;

// The look of a piece of text. Each element changes a copy and hands it to its children, so
// nothing has to be undone when the element ends.
struct Style {
    int pixelSize = kBodyPx;
    int weight = 400;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool mono = false;
    QColor colour = Qt::white;
    std::optional<QColor> background;
    std::optional<QColor> underlineColour;
    bool inLink = false;
    int link = -1;  // the handler index of the link this text belongs to, -1 for none
};

struct Span {
    QString text;
    QTextCharFormat format;
};

// Where nested blocks stand, in pixels from the left edge. The bars are a QVariantList because
// they are stored as they are in a block property, from which paintEvent reads them.
struct Context {
    int left = 0;
    QVariantList bars;  // x of the quote bars around this content
};

// Tags missing here count as inline, unknown ones too: the text of a p inside a div therefore runs
// on in the paragraph that holds the div.
bool isBlockTag(const HtmlNode& node) {
    static const QStringList tags = {QStringLiteral("p"),  QStringLiteral("h2"), QStringLiteral("h3"),
                                     QStringLiteral("ul"), QStringLiteral("ol"), QStringLiteral("li"),
                                     QStringLiteral("blockquote"), QStringLiteral("pre"), QStringLiteral("hr"),
                                     QStringLiteral("img")};
    return node.tag && tags.contains(*node.tag);
}

// A text node's line breaks break the line, not the paragraph.
QString lineText(QString text) {
    // The pair goes first; replaced singly, a "\r\n" would give two line breaks.
    text.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    text.replace(QLatin1Char('\r'), QChar::LineSeparator);
    return text;
}

}  // namespace

// Writes the node tree at the end of the document, in source order. Two members carry state from
// one block to the next: fresh_ says that the cursor stands in an unused hidden block, and marker_
// holds a list marker waiting for its item's first block. newBlock uses up both, so text blocks
// have to be started through it.
class MiniHtmlRenderer {
public:
    MiniHtmlRenderer(MiniHtmlView& view, QTextDocument* document) : view_(view), document_(document), cursor_(document) {
        hide(cursor_);
    }

    // Gathers neighbouring inline nodes into one paragraph and writes it before the next block
    // element, which keeps the order of the source: "a<b>b</b><p>c</p>d" becomes the paragraphs
    // "ab", "c" and "d".
    void renderBlocks(const std::vector<HtmlNode>& nodes, const Style& style, const Context& context) {
        std::vector<const HtmlNode*> pending;
        for (const HtmlNode& node : nodes) {
            if (!node.isText() && isBlockTag(node)) {
                flush(pending, style, context);
                renderBlock(node, style, context);
            } else {
                pending.push_back(&node);
            }
        }
        flush(pending, style, context);
    }

private:
    // Empties the list so that the caller can go on collecting. Its pointers reach into the parsed
    // tree, which has to live until rendering ends.
    void flush(std::vector<const HtmlNode*>& pending, const Style& style, const Context& context) {
        if (pending.empty()) return;
        std::vector<Span> spans;
        for (const HtmlNode* node : pending) spansOf(*node, style, spans);
        pending.clear();
        paragraph(spans, context, 0, 10);
    }

    void paragraph(const std::vector<Span>& spans, const Context& context, int top, int bottom) {
        // White space between block elements must not become an empty paragraph. Line separators
        // count as white space, so a run of nothing but br elements writes nothing either, and a
        // waiting list marker goes on waiting.
        bool blank = true;
        for (const Span& span : spans) {
            if (!span.text.trimmed().isEmpty()) {
                blank = false;
                break;
            }
        }
        if (blank) return;
        newBlock(blockFormat(context, top, bottom));
        for (const Span& span : spans) cursor_.insertText(lineText(span.text), span.format);
    }

    void renderBlock(const HtmlNode& node, const Style& style, const Context& context) {
        const QString& tag = *node.tag;
        if (tag == QLatin1String("h2") || tag == QLatin1String("h3")) {
            // Starts from the default style, not the inherited one: a heading inside a quote stays
            // white.
            Style heading;
            heading.pixelSize = tag == QLatin1String("h2") ? 22 : 18;
            heading.weight = 700;
            std::vector<Span> spans;
            for (const HtmlNode& child : node.children) spansOf(child, heading, spans);
            paragraph(spans, context, 8, 6);
        } else if (tag == QLatin1String("ul") || tag == QLatin1String("ol")) {
            int number = 0;
            for (const HtmlNode& item : node.children) {
                // Skips the white space between items, which therefore does not count in the
                // numbering.
                if (!item.is("li")) continue;
                ++number;
                Style markerStyle = style;
                markerStyle.colour = kAccent;
                markerStyle.inLink = false;
                markerStyle.link = -1;
                // Only set aside here; newBlock writes it in front of the item's first block.
                marker_ = tag == QLatin1String("ul") ? QStringLiteral("\u2022") : QString::number(number) + QLatin1Char('.');
                markerFormat_ = formatOf(markerStyle);
                Context inner = context;
                // Eight nested lists reach 8 * 26 = 208 pixels, and a ninth stays at that indent.
                inner.left = std::min(inner.left + kMarkerWidth, kMaxIndent);
                renderBlocks(item.children, style, inner);
                // An item that wrote nothing still has its marker. It gets a line of its own, so
                // that it does not turn up in front of the text after the list.
                if (marker_) newBlock(blockFormat(inner, 0, 0));
                growBottom(4);
            }
            growBottom(10);
        } else if (tag == QLatin1String("li")) {
            // Reached only by an li outside a list, which becomes a plain paragraph without a
            // marker.
            std::vector<Span> spans;
            for (const HtmlNode& child : node.children) spansOf(child, style, spans);
            paragraph(spans, context, 0, 10);
        } else if (tag == QLatin1String("blockquote")) {
            Style quoted = style;
            quoted.colour = theme::secondaryText;
            Context inner = context;
            // From the left edge, twelve nested quotes fit (12 * 17 = 204); a thirteenth would
            // reach 221, past the limit of 208, and gets neither bar nor inset.
            if (context.left + kQuoteInset <= kMaxIndent) {
                inner.bars.append(context.left);
                inner.left += kQuoteInset;
            }
            renderBlocks(node.children, quoted, inner);
            growBottom(10);
        } else if (tag == QLatin1String("pre")) {
            preformatted(MiniHtml::preText(node), style, context);
        } else if (tag == QLatin1String("hr")) {
            QTextBlockFormat format = blockFormat(context, 8, 8);
            format.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, QTextLength(QTextLength::PercentageLength, 100));
            newBlock(format);
        } else if (tag == QLatin1String("img")) {
            picture(node, context);
        } else if (tag == QLatin1String("p")) {
            renderBlocks(node.children, style, context);
        }
    }

    // Walks down depth first and adds one span for each text, with the styles of all the elements
    // around it already merged. An element without a case here passes its style on unchanged.
    void spansOf(const HtmlNode& node, const Style& style, std::vector<Span>& out) {
        if (node.isText()) {
            if (!node.text.isEmpty()) out.push_back({node.text, formatOf(style)});
            return;
        }
        if (node.is("br")) {
            // A line separator keeps both lines in one paragraph, so no paragraph margin comes
            // between them.
            out.push_back({QString(QChar::LineSeparator), formatOf(style)});
            return;
        }
        Style inner = style;
        if (node.is("strong") || node.is("b")) {
            inner.weight = 700;
        } else if (node.is("em") || node.is("i")) {
            inner.italic = true;
        } else if (node.is("u")) {
            inner.underline = true;
        } else if (node.is("s")) {
            inner.strike = true;
        } else if (node.is("code")) {
            inner.mono = true;
            inner.background = kPanel;
        } else if (node.is("a")) {
            // A handler for every link; the outermost link decides what its text opens.
            const QString href = node.attribute("href");
            const QUrl target = href.isEmpty() ? QUrl() : QUrl(view_.host_.resolve ? view_.host_.resolve(href) : href);
            const std::function<void(const QUrl&)> open = view_.host_.openLink;
            // Pushed before the index is taken, so the third link found gets index 2. A link
            // inside another is pushed too, but its text keeps the outer index.
            view_.state_.links().push_back(std::make_shared<MiniHtmlLink>(target, open));
            if (!style.inLink) {
                inner.inLink = true;
                inner.colour = kAccent;
                inner.underline = true;
                inner.underlineColour = kAccent;
                // Without an address the text looks like a link but gets no anchor, so it cannot
                // be clicked.
                inner.link = href.isEmpty() ? -1 : int(view_.state_.links().size()) - 1;
            }
        }
        for (const HtmlNode& child : node.children) spansOf(child, inner, out);
    }

    QTextCharFormat formatOf(const Style& style) {
        // An article has a handful of fonts but thousands of spans: each font's format is made once.
        const auto key = std::make_tuple(style.pixelSize, style.weight, style.italic, style.underline, style.strike, style.mono);
        // The key holds just the fields that shape the font. Colours and the link are set on the
        // copy below and so do not spread to other spans; a new field of Style that changes the
        // font has to join the key.
        auto known = fonts_.find(key);
        if (known == fonts_.end()) {
            QFont font = view_.font();
            font.setPixelSize(style.pixelSize);
            font.setWeight(QFont::Weight(style.weight));
            font.setItalic(style.italic);
            font.setUnderline(style.underline);
            font.setStrikeOut(style.strike);
            if (style.mono) {
                font.setFamilies({QStringLiteral("monospace")});
                font.setStyleHint(QFont::Monospace);
            }
            QTextCharFormat fontOnly;
            fontOnly.setFont(font, QTextCharFormat::FontPropertiesAll);
            known = fonts_.emplace(key, fontOnly).first;
        }
        QTextCharFormat format = known->second;
        format.setForeground(style.colour);
        if (style.background) format.setBackground(*style.background);
        if (style.underlineColour) format.setUnderlineColor(*style.underlineColour);
        if (style.link >= 0) {
            format.setAnchor(true);
            format.setAnchorHref(kLinkScheme + QLatin1Char(':') + QString::number(style.link));
        }
        return format;
    }

    QTextBlockFormat blockFormat(const Context& context, int top, int bottom) const {
        QTextBlockFormat format;
        format.setLeftMargin(context.left);
        format.setTopMargin(top);
        format.setBottomMargin(bottom);
        format.setLineHeight(160, QTextBlockFormat::ProportionalHeight);
        // Left unset outside quotes, which lets paintEvent skip such blocks at once.
        if (!context.bars.isEmpty()) format.setProperty(MiniHtmlView::kQuoteBarProperty, context.bars);
        return format;
    }

    // A block that takes no space (the document's first block before anything is written, the
    // block after a code panel, a picture not loaded yet).
    static void hide(QTextCursor& cursor) {
        QTextBlockFormat format;
        format.setLineHeight(0, QTextBlockFormat::FixedHeight);
        cursor.setBlockFormat(format);
        QTextCharFormat tiny;
        QFont font;
        font.setPixelSize(1);
        tiny.setFont(font);
        cursor.setBlockCharFormat(tiny);
    }

    // Starts the next block and makes it the place where the cursor writes. A waiting marker hangs
    // to the left of the text: with a left margin of 26 and an indent of -26 it starts at 0, and
    // the tab leads on to the text.
    void newBlock(QTextBlockFormat format) {
        if (marker_) format.setTextIndent(-kMarkerWidth);
        // The hidden block is taken over, not followed by a new one; the new format replaces its
        // zero height.
        if (fresh_) {
            cursor_.setBlockFormat(format);
            cursor_.setBlockCharFormat(QTextCharFormat());
            fresh_ = false;
        } else {
            cursor_.insertBlock(format, QTextCharFormat());
        }
        if (marker_) {
            QTextBlockFormat withTab = cursor_.blockFormat();
            withTab.setTabPositions({QTextOption::Tab(kMarkerWidth, QTextOption::LeftTab)});
            cursor_.setBlockFormat(withTab);
            cursor_.insertText(*marker_ + QLatin1Char('\t'), markerFormat_);
            // Later blocks of the same item carry no marker and line up through their left margin
            // alone.
            marker_.reset();
        }
    }

    // Raises the last block's bottom margin to at least this value without adding to it: a
    // paragraph with 10 that ends an item, a list and a quote still has 10. A hidden block is left
    // alone, as a margin would make it visible as a gap.
    void growBottom(int bottom) {
        if (fresh_) return;
        QTextBlockFormat format = cursor_.blockFormat();
        if (format.bottomMargin() < bottom) {
            format.setBottomMargin(bottom);
            cursor_.setBlockFormat(format);
        }
    }

    void preformatted(const QString& text, const Style& style, const Context& context) {
        // The panel is a frame and cannot hold the marker beside its text, so the marker gets a
        // line above it.
        if (marker_) newBlock(blockFormat(context, 0, 0));
        // The block before the frame stays in the document; if still unused, it must take no
        // height.
        if (fresh_) hide(cursor_);
        QTextFrameFormat frame;
        frame.setBackground(kPanel);
        frame.setPadding(12);
        frame.setBorder(0);
        frame.setBottomMargin(10);
        frame.setLeftMargin(context.left);
        // insertFrame also moves the cursor into the new frame, so the text below lands inside the
        // panel.
        QTextFrame* panel = cursor_.insertFrame(frame);
        QTextBlockFormat block;
        if (!context.bars.isEmpty()) block.setProperty(MiniHtmlView::kQuoteBarProperty, context.bars);
        cursor_.setBlockFormat(block);
        Style mono = style;
        mono.pixelSize = 13;
        mono.mono = true;
        mono.inLink = false;
        mono.link = -1;
        cursor_.insertText(lineText(text), formatOf(mono));
        // Leaves the frame for the block behind it; otherwise the next paragraph would be written
        // into the panel. That block is hidden in case nothing follows and marked fresh so that
        // newBlock takes it over.
        cursor_ = panel->lastCursorPosition();
        cursor_.movePosition(QTextCursor::NextBlock);
        hide(cursor_);
        fresh_ = true;
    }

    void picture(const HtmlNode& node, const Context& context) {
        const QString source = node.attribute("src");
        if (source.isEmpty()) return;
        const QUrl url(view_.host_.resolve ? view_.host_.resolve(source) : source);
        // Checked before anything is written: a source that is no web address leaves no block
        // behind and is not counted.
        if (!isWebAddress(url)) return;
        // The marker needs its own line, because the picture's block starts with no height and
        // fitPictures expects the image to be its first character.
        if (marker_) newBlock(blockFormat(context, 0, 0));
        QTextBlockFormat format = blockFormat(context, 0, 0);
        format.setLineHeight(0, QTextBlockFormat::FixedHeight);
        newBlock(format);
        auto picture = std::make_shared<MiniHtmlView::Picture>();
        // A cursor and not a plain position: it moves along when pictures placed earlier in the
        // article push the text on.
        picture->at = QTextCursor(cursor_.block());
        picture->name = kPictureScheme + QLatin1Char(':') + QString::number(view_.pictures_.size());
        // Holds the block's left indent, which fitPictures takes off the viewport's width.
        picture->maxWidth = context.left;
        view_.pictures_.push_back(picture);
        ++view_.picturesRequested_;
        if (!view_.host_.fetchPicture) return;
        // The answer may come after the view is gone, or after it shows another article: the
        // pointer covers the first case, the generation the second.
        QPointer<MiniHtmlView> view(&view_);
        const quint64 generation = view_.generation_;
        view_.host_.fetchPicture(url, view_.picturesContext_, [view, picture, generation](const QImage& image) {
            if (view) view->placePicture(picture, image, generation);
        });
    }

    MiniHtmlView& view_;
    QTextDocument* document_;
    QTextCursor cursor_;
    bool fresh_ = true;
    std::optional<QString> marker_;
    QTextCharFormat markerFormat_;
    std::map<std::tuple<int, int, bool, bool, bool, bool>, QTextCharFormat> fonts_;
};

void MiniHtmlLink::tap() const {
    if (disposed_ || !open_) return;
    // The address is tested at the click, so a link to anything but a web address is shown but
    // does nothing.
    if (!isWebAddress(target_)) return;
    open_(target_);
}

// Links are shared, so each is switched off before the list drops it: one that is still held
// elsewhere then opens nothing.
void MiniHtmlViewState::dispose() {
    for (const auto& link : links_) link->dispose();
    links_.clear();
}

MiniHtmlView::MiniHtmlView(QString markup, MiniHtmlHost host, QWidget* parent)
    : QTextBrowser(parent), markup_(std::move(markup)), host_(std::move(host)) {
    setObjectName(QStringLiteral("miniHtmlView"));
    // Comes before the settings and the connection below, which apply to this document and its
    // layout and would be lost with another one.
    setDocument(new SealedDocument(this));
    document()->setUndoRedoEnabled(false);
    // Otherwise QTextBrowser would try to load the link's internal address as a page.
    // anchorClicked is sent all the same.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    setContextMenuPolicy(Qt::NoContextMenu);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; border: none; }"));
    document()->setDocumentMargin(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QTextBrowser::anchorClicked, this, &MiniHtmlView::onAnchor);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] {
                if (!building_) followHeight();
            });
    build();
}

MiniHtmlView::~MiniHtmlView() { state_.dispose(); }

void MiniHtmlView::setMarkup(const QString& markup) {
    markup_ = markup;
    build();
}

// Throws away everything of the previous article before writing the new one. Link numbers and
// picture names start again from 0, so the old lists have to be empty by then.
void MiniHtmlView::build() {
    state_.dispose();
    // Raised before any new request goes out, so that answers to the old ones no longer match.
    ++generation_;
    delete picturesContext_;
    picturesContext_ = new QObject(this);
    pictures_.clear();
    picturesRequested_ = 0;
    picturesSettled_ = 0;
    picturesShown_ = 0;
    // The height follows once the whole article is in, not at every insertion.
    building_ = true;
    document()->clear();
    {
        // One edit block: the layout hears of the article once, not at every insertion (a long
        // paragraph was laid out again for each of its spans).
        const HtmlNode root = MiniHtml::parse(markup_);
        MiniHtmlRenderer renderer(*this, document());
        // Without a page size the document lays nothing out while it is written; the width set
        // below starts one layout of the whole article.
        document()->setPageSize(QSizeF(0, 0));
        QTextCursor edit(document());
        // Edit blocks belong to the document and not to the cursor, so this one also covers what
        // the renderer writes through its own cursor.
        edit.beginEditBlock();
        renderer.renderBlocks(root.children, Style{}, Context{});
        edit.endEditBlock();
    }
    building_ = false;
    document()->setTextWidth(viewport()->width());
    // Size changes were ignored while building, so the height is set here explicitly.
    followHeight();
}

void MiniHtmlView::placePicture(const std::shared_ptr<Picture>& picture, const QImage& image, quint64 generation) {
    if (generation != generation_) return;
    // Counts failed pictures as well, which leave their block flat; answers from an earlier build
    // do not count.
    ++picturesSettled_;
    if (image.isNull() || picture->at.isNull()) return;
    // Pictures keep their corners at any size.
    QImage rounded(image.size(), QImage::Format_ARGB32_Premultiplied);
    rounded.fill(Qt::transparent);
    {
        QPainter p(&rounded);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(image.size())), 10, 10);
        p.setClipPath(clip);
        p.drawImage(0, 0, image);
    }
    picture->image = rounded;
    // The resource must be there before the image is inserted, because SealedDocument supplies
    // nothing when the layout asks for it.
    document()->addResource(QTextDocument::ImageResource, QUrl(picture->name), rounded);
    QTextCursor at = picture->at;
    at.movePosition(QTextCursor::StartOfBlock);
    // Starting from the block's own format keeps its indent and quote bars; just the zero height
    // and the bottom margin change.
    QTextBlockFormat format = at.blockFormat();
    format.setLineHeight(100, QTextBlockFormat::ProportionalHeight);
    format.setBottomMargin(12);
    at.setBlockFormat(format);
    QTextImageFormat imageFormat;
    imageFormat.setName(picture->name);
    imageFormat.setWidth(image.width());
    imageFormat.setHeight(image.height());
    at.insertImage(imageFormat);
    ++picturesShown_;
    fitPictures();
}

// Sizes each placed picture for the present width. The scale is worked out from the natural size,
// so a picture grows back when the view widens but never beyond that size.
void MiniHtmlView::fitPictures() {
    const int available = viewport()->width();
    for (const auto& picture : pictures_) {
        if (picture->image.isNull()) continue;
        QTextCursor at = picture->at;
        at.movePosition(QTextCursor::StartOfBlock);
        // charFormat describes the character before the cursor, so the cursor steps over the
        // image; the selection limits setCharFormat to that one character.
        at.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        QTextImageFormat format = at.charFormat().toImageFormat();
        if (!format.isValid()) continue;
        const QSize natural = picture->image.size();
        // With a viewport of 300 and an indent of 26 the room is 274, so a picture of 548 x 400 is
        // shown at 274 x 200. The lower bound of 1 covers a view narrower than the indent.
        const int room = std::max(1, available - picture->maxWidth);
        const double scale = natural.width() > room ? double(room) / natural.width() : 1.0;
        const double width = std::floor(natural.width() * scale);
        const double height = std::floor(natural.height() * scale);
        // Setting an equal size would start another layout for nothing.
        if (std::abs(format.width() - width) < 0.5 && std::abs(format.height() - height) < 0.5) continue;
        format.setWidth(width);
        format.setHeight(height);
        at.setCharFormat(format);
    }
}

void MiniHtmlView::followHeight() {
    // Until the view has its width (shown, or given a size), a height would cost a full layout at a
    // width it will not keep: the resize that gives the width lays the article out once.
    if (!isVisible() && !testAttribute(Qt::WA_Resized)) return;
    const int height = int(std::ceil(document()->size().height())) + 2 * frameWidth();
    // A new height leads to resizeEvent and from there back here; the comparison ends that round.
    // The minimum is compared too, as the view can have the right height without being fixed to
    // it.
    if (height != this->height() || minimumHeight() != height) {
        setFixedHeight(std::max(height, 1));
        updateGeometry();
    }
}

QSize MiniHtmlView::sizeHint() const { return {QTextBrowser::sizeHint().width(), height()}; }
QSize MiniHtmlView::minimumSizeHint() const { return {0, height()}; }

void MiniHtmlView::resizeEvent(QResizeEvent* event) {
    // The base class goes first so that the viewport has its new width. Pictures are fitted before
    // the height is read, since they change it.
    QTextBrowser::resizeEvent(event);
    document()->setTextWidth(viewport()->width());
    fitPictures();
    followHeight();
}

void MiniHtmlView::paintEvent(QPaintEvent* event) {
    QTextBrowser::paintEvent(event);
    QPainter painter(viewport());
    const QPointF offset(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const QVariant bars = block.blockFormat().property(kQuoteBarProperty);
        if (!bars.isValid()) continue;
        const QRectF rect = layout->blockBoundingRect(block).translated(offset);
        for (const QVariant& x : bars.toList()) {
            // Reaches 4 pixels past the block at both ends, which narrows the gap between the bars
            // of neighbouring paragraphs.
            painter.fillRect(QRectF(x.toInt(), rect.top() - 4, 3, rect.height() + 8), kAccent);
        }
    }
    // Blocks inside code panels (frames) are reached through their frames.
    for (QTextFrame* frame : document()->rootFrame()->childFrames()) {
        for (QTextFrame::iterator it = frame->begin(); !it.atEnd(); ++it) {
            const QTextBlock block = it.currentBlock();
            const QVariant bars = block.blockFormat().property(kQuoteBarProperty);
            if (!block.isValid() || !bars.isValid()) continue;
            // The frame's rectangle and not the block's, so that the bar runs along the whole
            // panel, padding included.
            const QRectF rect = layout->frameBoundingRect(frame).translated(offset);
            for (const QVariant& x : bars.toList()) painter.fillRect(QRectF(x.toInt(), rect.top(), 3, rect.height()), kAccent);
        }
    }
}

void MiniHtmlView::onAnchor(const QUrl& url) {
    if (url.scheme() != kLinkScheme) return;
    bool ok = false;
    const int index = url.path().toInt(&ok);
    // The number is checked against the present list, since an index past its end must not be
    // read.
    if (!ok || index < 0 || size_t(index) >= state_.links().size()) return;
    state_.links()[size_t(index)]->tap();
}

}  // namespace cutloom
