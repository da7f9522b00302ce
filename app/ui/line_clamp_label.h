#pragma once
// A label that shows its text on at most a given number of wrapped lines, the last one cut with an
// ellipsis when the text is longer; the whole text stays available (and is the tool tip while cut).

#include <QLabel>
#include <QString>

namespace cutloom {

class LineClampLabel : public QLabel {
    Q_OBJECT
public:
    explicit LineClampLabel(const QString& text = QString(), int maxLines = 2, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return fullText_; }
    // A line the tool tip always shows under the text, cut or not: the whole path of a file the
    // text names by its file name. Empty: none.
    void setToolTipDetail(const QString& detail);
    // Whether the shown text is shorter than the whole text.
    bool isElided() const { return text() != fullText_; }
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;
    // Never more than the allowed lines, however narrow the width asked about.
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void relayout();
    int shownHeight() const;
    // The height of the first `lines` lines of the text wrapped at `width`.
    int linesHeight(int width, int lines) const;

    QString fullText_;
    QString toolTipDetail_;
    int maxLines_;
    int shownLines_ = 1;  // the wrapped lines of the text shown at the present width
};

}  // namespace cutloom
