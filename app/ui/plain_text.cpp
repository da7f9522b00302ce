#include "app/ui/plain_text.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>
#include <QTextOption>

namespace cutloom {

namespace {
// QFrame::drawFrame is protected; a pointer to it named through a class derived from QFrame may be
// called on any frame (here: the label being painted).
struct FrameOf : QFrame {
    static constexpr void (QFrame::*draw)(QPainter*) = &FrameOf::drawFrame;
};

// Watches one label. Before it is first shown and at every change of direction, a leading alignment
// becomes the page side's, held absolute. Its text reads in the page's direction: Qt gives a plain
// label the direction of its text's first letter and a rich one that of each paragraph's, so a line
// that begins with a Latin name ("H.264: …", "Velmora (…) …") on an Arabic page was laid out left to
// right, its full stop and the order of its parts at the wrong end.
class PageAlignment : public QObject {
public:
    explicit PageAlignment(QLabel* label) : QObject(label), label_(label) {
        label->installEventFilter(this);
        apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != label_) return false;
        if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::Polish) apply();
        if (event->type() == QEvent::Paint) return paintInPageDirection();
        return false;
    }

private:
    void apply() {
        const Qt::Alignment now = label_->alignment();
        const bool leading = (now & Qt::AlignHorizontal_Mask) == Qt::AlignLeft;
        if (!leading && now != set_) return;
        const Qt::Alignment page = (now & Qt::AlignVertical_Mask) | Qt::AlignAbsolute |
                                   (label_->layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
        set_ = page;
        if (page != now) label_->setAlignment(page);
    }

    // True when the label has been painted here. A label Qt shows through a text document (rich text)
    // takes the page's direction as the document's default, paragraphs that name their own direction
    // keeping theirs, and Qt paints it; a plain text that would read the other way is drawn here as
    // QLabel draws it, in the page's direction.
    bool paintInPageDirection() {
        const Qt::LayoutDirection page = label_->layoutDirection();
        if (auto* document = label_->findChild<QTextDocument*>()) {
            QTextOption option = document->defaultTextOption();
            if (option.textDirection() != page) {
                option.setTextDirection(page);
                document->setDefaultTextOption(option);
            }
            return false;
        }
        const QString text = label_->text();
        // (A picture or a movie leaves the label without text.)
        if (text.isEmpty() || label_->buddy() != nullptr ||
            (text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight) == page) {
            return false;
        }
        QPainter painter(label_);
        (label_->*FrameOf::draw)(&painter);
        const int margin = label_->margin();
        QRect area = label_->contentsRect().adjusted(margin, margin, -margin, -margin);
        const int align = QStyle::visualAlignment(page, label_->alignment());
        int indent = label_->indent();
        if (indent < 0 && label_->frameWidth() > 0) indent = label_->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - margin;
        if (indent > 0) {
            if (align & Qt::AlignLeft) area.setLeft(area.left() + indent);
            if (align & Qt::AlignRight) area.setRight(area.right() - indent);
            if (align & Qt::AlignTop) area.setTop(area.top() + indent);
            if (align & Qt::AlignBottom) area.setBottom(area.bottom() - indent);
        }
        QStyleOption option;
        option.initFrom(label_);
        int flags = align | (page == Qt::RightToLeft ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight);
        if (label_->wordWrap()) flags |= Qt::TextWordWrap;
        label_->style()->drawItemText(&painter, area, flags, option.palette, label_->isEnabled(), text, label_->foregroundRole());
        return true;
    }

    QLabel* label_;
    Qt::Alignment set_;
};
}  // namespace

void alignByPage(QLabel* label) {
    if (label != nullptr) new PageAlignment(label);
}

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    alignByPage(label);
    return label;
}

QLabel* plainLabel(QWidget* parent) { return plainLabel(QString(), parent); }

QString plainToolTip(const QString& text) {
    if (!Qt::mightBeRichText(text)) {
        return text;
    }
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

QString unbrokenPaths(const QString& text) {
    static const QChar joiner(0x2060);
    QString out;
    out.reserve(text.size() + 8);
    qsizetype at = 0;
    while (at < text.size()) {
        qsizetype end = at;
        while (end < text.size() && !text.at(end).isSpace()) ++end;
        const QStringView word = QStringView(text).mid(at, end - at);
        if (word.contains(QLatin1Char('/'))) {
            for (qsizetype i = 0; i < word.size(); ++i) {
                out += word.at(i);
                const QChar c = word.at(i);
                const bool breaks = c == QLatin1Char('/') || c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char('_');
                if (breaks && i + 1 < word.size()) out += joiner;
            }
        } else {
            out += word;
        }
        // The spaces up to the next word, as they were.
        while (end < text.size() && text.at(end).isSpace()) out += text.at(end++);
        at = end;
    }
    return out;
}

QString buttonText(const QString& text) {
    QString out = text;
    return out.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace cutloom
