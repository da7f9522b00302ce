#pragma once
// The new-reel dialog: the kind (a reel cut in the clipping workspace, or a video edited whole),
// the title and the aspect ratio of a new reel. Nothing is stored; the caller creates the reel from
// the answer. UI thread.
//
// NewReelDialogState holds what the dialog shows (kind, aspect, the title as typed) and gives the
// answer; it has no widgets. NewReelDialog shows it: the title, two kind cards, the title field
// ("new-title", focused, the default title as its hint, Enter submits), the aspect ratios as one
// segmented choice, and cancel / submit (labelled by the kind). Escape, the window's close button
// and cancel answer none.

#include "app/model/enums.h"

#include <QDialog>
#include <QFuture>
#include <QList>
#include <QString>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace cutloom {

class ReelKindOption;
class SegmentedChoice;

struct NewReelAnswer {
    ReelAspect aspect = ReelAspect::portrait9x16;
    ReelKind kind = ReelKind::reel;
    QString title;
    bool operator==(const NewReelAnswer&) const = default;
};

class NewReelDialogState {
public:
    explicit NewReelDialogState(QString defaultTitle);

    // The aspect ratios in the order the dialog offers them.
    static const QList<ReelAspect>& aspectOrder();

    ReelKind kind() const { return kind_; }
    void setKind(ReelKind kind) { kind_ = kind; }
    ReelAspect aspect() const { return aspect_; }
    void setAspect(ReelAspect aspect) { aspect_ = aspect; }
    const QString& titleInput() const { return titleInput_; }
    void setTitleInput(const QString& text) { titleInput_ = text; }
    const QString& defaultTitle() const { return defaultTitle_; }

    // The title is the input trimmed, or the default title when that leaves nothing.
    NewReelAnswer answer() const;

private:
    QString defaultTitle_;
    ReelKind kind_ = ReelKind::reel;
    ReelAspect aspect_ = ReelAspect::portrait9x16;
    QString titleInput_;
};

class NewReelDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 520;

    NewReelDialog(const QString& defaultTitle, QWidget* parent = nullptr);

    const NewReelDialogState& state() const { return state_; }
    // The answer when the dialog was submitted; none otherwise.
    const std::optional<NewReelAnswer>& answer() const { return answer_; }

    ReelKindOption* reelOption() const { return reelOption_; }
    ReelKindOption* videoOption() const { return videoOption_; }
    QLineEdit* titleField() const { return titleField_; }
    SegmentedChoice* aspectChoice() const { return aspectChoice_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* submitButton() const { return submit_; }

    void chooseKind(ReelKind kind);
    // Closes with the state's answer.
    void submit();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    NewReelDialogState state_;
    std::optional<NewReelAnswer> answer_;
    QLabel* heading_ = nullptr;
    ReelKindOption* reelOption_ = nullptr;
    ReelKindOption* videoOption_ = nullptr;
    QLabel* titleCaption_ = nullptr;
    QLineEdit* titleField_ = nullptr;
    QLabel* aspectCaption_ = nullptr;
    SegmentedChoice* aspectChoice_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* submit_ = nullptr;
};

// Shows NewReelDialog window-modally over `context`; none when cancelled or dismissed.
QFuture<std::optional<NewReelAnswer>> showNewReelDialog(QWidget* context, const QString& defaultTitle);

}  // namespace cutloom
