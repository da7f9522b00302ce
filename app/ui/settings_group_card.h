#pragma once
// The card of a group of settings: a header of the icon on a pink tile and the title, an optional
// description under it, then the group's rows across the card's width. Fill #18181D, a faint white
// border, radius 18. Holds nothing beyond its fields. UI thread.

#include <QFrame>
#include <QList>
#include <QString>

class QLabel;
class QVBoxLayout;

namespace cutloom {

class SettingsGroupCard : public QFrame {
    Q_OBJECT
public:
    SettingsGroupCard(const QString& icon, const QString& title, const QString& description = QString(),
                      const QList<QWidget*>& rows = {}, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    // An empty description hides its line.
    void setDescription(const QString& description);
    // Adds a row below the ones there are, stretched to the card's width.
    void addRow(QWidget* row);
    // The space between two rows (8 unless set).
    void setRowSpacing(int spacing);

    const QString& iconName() const { return icon_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* descriptionLabel() const { return description_; }
    QLabel* iconTile() const { return tile_; }
    const QList<QWidget*>& rows() const { return rowWidgets_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString icon_;
    QLabel* tile_;
    QLabel* title_;
    QLabel* description_;
    QVBoxLayout* rowsColumn_;
    QList<QWidget*> rowWidgets_;
};

}  // namespace cutloom
