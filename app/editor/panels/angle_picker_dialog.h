#pragma once
// The multicam panel's choice of which other media assets of the project become camera angles: a
// modal dialog, 360 px of content wide, with one check box per offered asset (by title) — or the
// catalogue's hint to import the other cameras first when none is offered — a cancel button that
// closes it without a result (rejected) and a confirm button, enabled only while something is
// checked, that accepts it with the checked ids in the order they were ticked. Starts with nothing checked. UI thread only.

#include "app/data/rows.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;

namespace cutloom {

class AnglePickerDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kContentWidth = 360;

    explicit AnglePickerDialog(std::vector<MediaAsset> assets, QWidget* parent = nullptr);

    // The ids of the checked assets, in the order they were ticked (a box ticked again goes last).
    const QStringList& chosenIds() const { return chosen_; }
    const QList<QCheckBox*>& rows() const { return rows_; }
    // Null when assets are offered.
    QLabel* emptyLabel() const { return empty_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* confirmButton() const { return confirm_; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void retranslate();

    std::vector<MediaAsset> assets_;
    QStringList chosen_;
    QLabel* title_;
    QList<QCheckBox*> rows_;
    QLabel* empty_ = nullptr;
    QPushButton* cancel_;
    QPushButton* confirm_;
};

}  // namespace cutloom
