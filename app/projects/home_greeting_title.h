#pragma once
// The title of the projects home's app bar: the greeting in a heading style at extra-bold weight
// and, 2 px below it, the subtitle in the body style and the muted text colour, in a column aligned
// to the reading side. Texts follow the catalogue of the scope it is shown in. UI thread.

#include <QWidget>

class QLabel;

namespace cutloom {

class HomeGreetingTitle : public QWidget {
    Q_OBJECT
public:
    explicit HomeGreetingTitle(QWidget* parent = nullptr);

    QLabel* greetingLabel() const { return greeting_; }
    QLabel* subtitleLabel() const { return subtitle_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    QLabel* greeting_;
    QLabel* subtitle_;
};

}  // namespace cutloom
