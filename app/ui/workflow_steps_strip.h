#pragma once
// The product's workflow in four steps, as a row of equally wide steps with a chevron between
// neighbours: import, the AI's choice of clips, reframing, export. Each step is an icon (17 px,
// white at 70 %) in a 34 px circle (white at 3 %, a 1 px edge of white at 8 %), then 8 px below it
// its label, centred on at most two lines. The chevrons point in the reading direction. Texts
// follow the catalogue of the scope it is shown in. UI thread.

#include <QList>
#include <QWidget>

class QLabel;

namespace cutloom {

class WorkflowStepsStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSteps = 4;

    explicit WorkflowStepsStrip(QWidget* parent = nullptr);

    // The step labels in order.
    const QList<QLabel*>& stepLabels() const { return labels_; }
    // The step columns in order (each holds its circle and its label).
    const QList<QWidget*>& steps() const { return steps_; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void retranslate();

    QList<QWidget*> steps_;
    QList<QLabel*> labels_;
};

}  // namespace cutloom
