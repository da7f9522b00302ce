#pragma once
// The row kit the editor's inspectors, side panels and tools panel are built from, so that every
// panel has one compact look: a fixed 84-px label column, the control, and a value column.
//
// Every control shows the values it is given and reports a change through its callback (a complete
// new value); it keeps no copy of the document. While the user works a control it shows what the
// user did (a dragged slider stays where it is dragged); the host brings it back in line with the
// document through the control's setter or by building it anew; a host that rebuilds from inside a
// callback removes the old controls with deleteLater, since Qt is still delivering the event that
// ran the callback. UI thread only.

#include <QIcon>
#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace cutloom {

class LineClampLabel;
class ToggleSwitch;

// One row: the icon on a small rounded tile tinted with the accent, the bold title with the muted
// subtitle under it (one line, cut with an ellipsis; left out when empty), then the trailing view.
class InspectorHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIconTile = 32;
    static constexpr int kIconSize = 18;

    InspectorHeader(const QIcon& icon, const QString& title, const QString& subtitle = QString(),
                    QWidget* trailing = nullptr, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return title_; }
    // Null when the subtitle is empty.
    LineClampLabel* subtitleLabel() const { return subtitle_; }
    QWidget* iconTile() const { return iconTile_; }
    // A new subtitle in place (the rest of the inspector stays as it is); empty removes it.
    void setSubtitle(const QString& subtitle);

private:
    QVBoxLayout* texts_ = nullptr;
    QWidget* iconTile_;
    QLabel* title_;
    LineClampLabel* subtitle_ = nullptr;
};

// A bold line with a little space above and below.
class PanelSectionTitle : public QWidget {
    Q_OBJECT
public:
    explicit PanelSectionTitle(const QString& title, QWidget* parent = nullptr);
    QLabel* label() const { return label_; }

private:
    QLabel* label_;
};

// Small muted explanatory text, wrapped.
class PanelHint : public QWidget {
    Q_OBJECT
public:
    explicit PanelHint(const QString& text, QWidget* parent = nullptr);
    QLabel* label() const { return label_; }

private:
    QLabel* label_;
};

// The muted label (at most two lines) in the fixed label column, the control taking the rest of the
// width, then the trailing view; at least kMinHeight high, children centred vertically.
class LabeledControlRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLabelWidth = 84;
    static constexpr int kMinHeight = 36;
    static constexpr int kGap = 8;

    LabeledControlRow(const QString& label, QWidget* control, QWidget* trailing = nullptr, QWidget* parent = nullptr);

    LineClampLabel* label() const { return label_; }
    QWidget* control() const { return control_; }
    QWidget* trailing() const { return trailing_; }

private:
    LineClampLabel* label_;
    QWidget* control_;
    QWidget* trailing_;
};

// A compact horizontal slider over [minimum, maximum]. The knob stands at the given value clamped to
// the range; every movement (drag, click, arrow keys) reports the new value, always inside the
// range; with divisions the knob snaps to (maximum − minimum) / divisions steps. Setting the value
// from the host reports nothing. Without a callback the slider is disabled.
class InspectorSlider : public QWidget {
    Q_OBJECT
public:
    // The resolution of a slider without divisions.
    static constexpr int kContinuousSteps = 1000;

    InspectorSlider(double value, double minimum, double maximum, std::function<void(double)> onChange,
                    std::optional<int> divisions = std::nullopt, QWidget* parent = nullptr);

    void setValue(double value);
    double value() const { return value_; }
    double minimum() const { return minimum_; }
    double maximum() const { return maximum_; }
    // The value the knob stands for now (the clamped, snapped value).
    double shownValue() const;
    QSlider* slider() const { return slider_; }
    // Number of slider positions past the first: the divisions, or kContinuousSteps.
    int steps() const;

signals:
    // After the callback ran; for views of the same row (the value text).
    void moved(double value);

private:
    double valueAt(int position) const;
    int positionOf(double value) const;

    double value_;
    double minimum_;
    double maximum_;
    std::optional<int> divisions_;
    std::function<void(double)> onChange_;
    QSlider* slider_;
};

// A LabeledControlRow of an InspectorSlider and the value text right-aligned in a 48-px column: the
// format's text when a format is given and gives one, else the value with two decimals.
class LabeledSlider : public LabeledControlRow {
    Q_OBJECT
public:
    static constexpr int kValueWidth = 48;

    LabeledSlider(const QString& label, double value, double minimum, double maximum,
                  std::function<void(double)> onChange, std::function<QString(double)> format = {},
                  std::optional<int> divisions = std::nullopt, QWidget* parent = nullptr);

    void setValue(double value);
    QString valueText() const;
    InspectorSlider* inspectorSlider() const { return slider_; }
    QLabel* valueLabel() const { return valueLabel_; }
    // The text of a value: the format's, else two decimals.
    QString textFor(double value) const;

private:
    InspectorSlider* slider_;
    QLabel* valueLabel_;
    std::function<QString(double)> format_;
};

// A dense drop-down filling its width, one line per entry cut with an ellipsis. With a label it
// stands in a LabeledControlRow, with an empty label alone. Entries carry QVariant values; an
// invalid QVariant is the none value, reported only when the row admits none. makeChoiceRow wraps
// typed values.
class ChoiceRow : public QWidget {
    Q_OBJECT
public:
    ChoiceRow(const QString& label, QVariant current, QList<std::pair<QVariant, QString>> entries,
              std::function<void(const QVariant&)> onChange, bool admitsNone = false, QWidget* parent = nullptr);

    void setCurrent(const QVariant& current);
    QComboBox* comboBox() const { return box_; }
    // Null when the label is empty.
    LabeledControlRow* labeledRow() const { return row_; }

private:
    void chosen(int index);
    void showCurrent();

    QVariant current_;
    QList<std::pair<QVariant, QString>> entries_;
    std::function<void(const QVariant&)> onChange_;
    bool admitsNone_;
    QComboBox* box_;
    LabeledControlRow* row_ = nullptr;
};

template <class T>
ChoiceRow* makeChoiceRow(const QString& label, const T& current, const QList<std::pair<T, QString>>& entries,
                         std::function<void(T)> onChange, QWidget* parent = nullptr) {
    QList<std::pair<QVariant, QString>> wrapped;
    for (const auto& [value, text] : entries) wrapped.append({QVariant::fromValue(value), text});
    std::function<void(const QVariant&)> unwrap;
    if (onChange) unwrap = [onChange = std::move(onChange)](const QVariant& v) { onChange(v.value<T>()); };
    return new ChoiceRow(label, QVariant::fromValue(current), std::move(wrapped), std::move(unwrap), false, parent);
}

// A choice that admits none: std::nullopt is the none entry.
template <class T>
ChoiceRow* makeChoiceRow(const QString& label, const std::optional<T>& current,
                         const QList<std::pair<std::optional<T>, QString>>& entries,
                         std::function<void(std::optional<T>)> onChange, QWidget* parent = nullptr) {
    const auto wrap = [](const std::optional<T>& v) { return v ? QVariant::fromValue(*v) : QVariant(); };
    QList<std::pair<QVariant, QString>> wrapped;
    for (const auto& [value, text] : entries) wrapped.append({wrap(value), text});
    std::function<void(const QVariant&)> unwrap;
    if (onChange) {
        unwrap = [onChange = std::move(onChange)](const QVariant& v) {
            onChange(v.isValid() ? std::optional<T>(v.value<T>()) : std::nullopt);
        };
    }
    return new ChoiceRow(label, wrap(current), std::move(wrapped), std::move(unwrap), true, parent);
}

// The icon (muted), the title with the muted subtitle under it, then a compact switch. The switch
// reports its new value; a click anywhere else on the row reports the negated value. Without a
// callback neither reacts (the switch shows disabled).
class ToggleRow : public QWidget {
    Q_OBJECT
public:
    ToggleRow(const QString& title, const QString& subtitle, const QIcon& icon, bool value,
              std::function<void(bool)> onChange, QWidget* parent = nullptr);

    void setValue(bool value);
    bool value() const { return value_; }
    ToggleSwitch* toggleSwitch() const { return switch_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void report(bool value);

    bool value_;
    std::function<void(bool)> onChange_;
    bool pressed_ = false;
    QLabel* title_;
    QLabel* subtitle_ = nullptr;
    ToggleSwitch* switch_;
};

// Compact buttons wrapped in reading order, kGap apart between buttons and between lines; a pair
// without an action gives a disabled button.
class ActionButtonRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGap = 6;

    explicit ActionButtonRow(std::vector<std::pair<QString, std::function<void()>>> actions, QWidget* parent = nullptr);
    const QList<QPushButton*>& buttons() const { return buttons_; }

private:
    QList<QPushButton*> buttons_;
};

// Children in rows of a fixed number of columns, each cell (width − (columns − 1) × spacing) / columns
// wide; `spacing` between cells and between rows. A row is as high as its highest child (a child's
// height for the cell width when it has one). Mirrored in right-to-left.
class PresetGrid : public QWidget {
    Q_OBJECT
public:
    PresetGrid(QList<QWidget*> children, int columns, int spacing, QWidget* parent = nullptr);

    // The width of a cell of a grid `width` wide.
    static double cellWidth(double width, int columns, int spacing);

    int columnsFor(int width) const;
    int spacing() const { return spacing_; }
    const QList<QWidget*>& cells() const { return cells_; }

protected:
    PresetGrid(QList<QWidget*> children, std::function<int(int)> columnsForWidth, int spacing, QWidget* parent);

private:
    QList<QWidget*> cells_;
    std::function<int(int)> columnsFor_;
    int spacing_;
};

// The column count of an AssetTileGrid `width` wide: floor((width + 8) / 124), clamped to 2 … 8
// (a 116-px cell plus the spacing).
int assetTileGridColumns(double width);

// A PresetGrid of library tiles: spacing 8, columns by assetTileGridColumns.
class AssetTileGrid : public PresetGrid {
    Q_OBJECT
public:
    static constexpr int kSpacing = 8;
    static constexpr int kCellWidth = 116;

    explicit AssetTileGrid(QList<QWidget*> children, QWidget* parent = nullptr);
};

// A tappable rounded card: the icon (in the accent), title and muted subtitle filling the width, and
// the trailing icon (muted). A click, Enter or Space runs the action.
class EditorToolTile : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRadius = 10;

    EditorToolTile(const QIcon& icon, const QString& title, const QString& subtitle, const QIcon& trailingIcon,
                   std::function<void()> onTap, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::function<void()> onTap_;
    bool hovered_ = false;
    bool pressed_ = false;
    QLabel* title_;
    QLabel* subtitle_;
};

}  // namespace cutloom
