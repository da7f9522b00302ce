#pragma once
// A project's badge: a 36 x 36 square (radius 10) with the first character of the name in upper
// case (white, weight 800, 16 px), or "?" for an empty name. The fill runs diagonally from a base
// colour to that colour mixed 35 % towards black. The base colour is one of #FF4D6D, #FFB020 and
// #3DA5F4, picked by the name's FNV-1a hash modulo 3, so a name keeps its colour from run to run
// (qHash is seeded per process and would not). UI thread.

#include <QColor>
#include <QString>
#include <QWidget>

namespace cutloom {

class LetterAvatar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 36;
    static constexpr int kRadius = 10;

    explicit LetterAvatar(const QString& name, QWidget* parent = nullptr);

    const QString& name() const { return name_; }
    void setName(const QString& name);
    QString letter() const { return letterFor(name_); }

    // The first character (grapheme) of the name, leading white space skipped, in upper case; "?"
    // when nothing is left.
    static QString letterFor(const QString& name);
    // 32-bit FNV-1a over the name's UTF-16 code units, each fed low byte first.
    static quint32 nameHash(const QString& name);
    static QColor baseColourFor(const QString& name);
    // The colour the fill ends in: the base mixed 35 % towards black.
    static QColor shadeOf(const QColor& base);

    QSize sizeHint() const override { return QSize(kSize, kSize); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
};

}  // namespace cutloom
