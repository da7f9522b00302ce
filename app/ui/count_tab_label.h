#pragma once
// The label of a page tab with a count: the text, and while the count is above 0 a pill 6 px after
// it (radius 10, white at 10 %, 6 px by 1 px padding) showing the count in bold at 11 px. It keeps
// nothing but its fields and lets the pointer through to the tab it labels. UI thread.

#include <QString>
#include <QWidget>

class QLabel;

namespace cutloom {

class CountTabLabel : public QWidget {
    Q_OBJECT
public:
    CountTabLabel(const QString& label, int count, QWidget* parent = nullptr);

    QString label() const;
    void setLabel(const QString& label);
    int count() const { return count_; }
    void setCount(int count);
    // Whether the count pill is shown (the count is above 0).
    bool hasPill() const { return count_ > 0; }

    QLabel* textLabel() const { return text_; }
    QLabel* pillLabel() const { return pill_; }

private:
    int count_;
    QLabel* text_;
    QLabel* pill_;
};

}  // namespace cutloom
