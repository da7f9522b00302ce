#include "app/ui/plain_text.h"

#include <QEvent>
#include <QLabel>
#include <QTextDocument>

namespace cutloom {

namespace {
// Watches one label: before it is first shown and at every change of direction, a leading alignment
// becomes the page side's, held absolute.
class PageAlignment : public QObject {
public:
    explicit PageAlignment(QLabel* label) : QObject(label), label_(label) {
        label->installEventFilter(this);
        apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == label_ && (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::Polish)) apply();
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

QString buttonText(const QString& text) {
    QString out = text;
    return out.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace cutloom
