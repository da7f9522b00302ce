#pragma once
// A row of single-choice segmented buttons: one checkable button per value, exactly one checked.
// The row is one stop of Tab, entered on its chosen segment; the arrow keys move the choice, Space
// or Enter choose the focused segment. UI thread only.

#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;

namespace cutloom {

class SegmentedChoice : public QWidget {
    Q_OBJECT
public:
    struct Segment {
        QVariant value;
        QString label;
    };
    explicit SegmentedChoice(QWidget* parent = nullptr);

    // Replaces the segments; the one whose value equals `selected` is checked (none when no segment has it).
    void setSegments(const QList<Segment>& segments, const QVariant& selected);
    // Relabels the segments in order (a change of language).
    void setLabels(const QStringList& labels);
    QVariant value() const;
    void setValue(const QVariant& value);
    QList<QAbstractButton*> buttons() const;

Q_SIGNALS:
    // The user chose another segment.
    void valueChanged(const QVariant& value);

protected:
    void changeEvent(QEvent* event) override;

private:
    void roundOuterEnds();

    QButtonGroup* group_ = nullptr;
    QList<QVariant> values_;
};

}  // namespace cutloom
