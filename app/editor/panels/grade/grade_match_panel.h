#pragma once
// The colour-match section at the top of the grading tab: a reference picture (picked or dropped)
// whose colours the reel's grade moves towards, with a strength. GradeMatchPanelState runs the
// match (the reference and six frames along the main track grabbed through FFmpeg, the statistics
// on a worker thread) and outlives the tab's rebuilds, so that a match in progress keeps its busy
// flag when the user switches tabs. The result goes into the grade of the document as it is when
// the match ends. UI thread only.

#include "app/core/app_failure.h"
#include "app/model/color_grade.h"
#include "app/render/grade_match.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace cutloom {

class EditorController;
class LabeledSlider;
class ProviderContainer;

// A failure of the matching flow; its message is the text to show.
class GradeMatchError : public AppFailure {
public:
    using AppFailure::AppFailure;
    QString name() const override { return QStringLiteral("GradeMatchError"); }
    void raise() const override { throw *this; }
    GradeMatchError* clone() const override { return new GradeMatchError(*this); }
};

// The reference types a match takes (lower case, without the point).
const QStringList& gradeReferenceExtensions();  // jpg, jpeg, png, webp

class GradeMatchPanelState : public QObject {
    Q_OBJECT
public:
    struct Services {
        ProviderContainer* container = nullptr;  // project repository, FFmpeg
        std::function<EditorController*()> controller;
        std::function<QFuture<std::optional<QString>>(const QString& label, const QStringList& extensions)> pickFile;
        std::function<void(const QString& text, bool error)> notice;
    };

    explicit GradeMatchPanelState(Services services, QObject* parent = nullptr);

    bool busy() const { return busy_; }
    bool dragHover() const { return dragHover_; }
    void setDragHover(bool hover);
    // Whether a section is still on screen; notices of a match that ends later are dropped when not.
    void setShown(bool shown) { shown_ = shown; }

    // The whole matching flow for a reference file: an unsupported type is an error notice; ignored
    // while a match runs; otherwise busy until it ends (a failure is an error notice, the grade then
    // unchanged). A new match keeps the strength of the one it replaces.
    QFuture<void> matchReference(const QString& path);
    // The file picker ("Image": jpg, jpeg, png, webp); a chosen file is matched.
    QFuture<void> pickReference();
    // Replaces the match of the current grade and commits (with the key, when given).
    void setMatch(const std::optional<GradeMatch>& match, const std::optional<QString>& key = std::nullopt);
    std::optional<GradeMatch> match() const;

Q_SIGNALS:
    void busyChanged(bool busy);
    void dragHoverChanged(bool hover);

private:
    EditorController* controller() const;
    QFuture<void> run(const QString& path);
    QFuture<std::vector<MatchFrame>> sampleFrames(std::vector<MatchFrame> frames, int index);
    QFuture<QString> copyIntoProject(const QString& path) const;
    void setBusy(bool busy);
    void showNotice(const QString& text, bool error) const;

    Services services_;
    bool busy_ = false;
    bool dragHover_ = false;
    bool shown_ = true;
};

class GradeMatchPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kThumbnail = 48;

    GradeMatchPanel(GradeMatchPanelState* state, EditorController* controller, QWidget* parent = nullptr);

    GradeMatchPanelState* state() const { return state_; }
    // Shown without a match.
    QPushButton* chooseRow() const { return choose_; }
    // Shown with a match.
    QLabel* thumbnail() const { return thumbnail_; }
    QLabel* fileName() const { return fileName_; }
    QPushButton* replaceButton() const { return replace_; }
    QPushButton* removeButton() const { return remove_; }
    LabeledSlider* strengthSlider() const { return strength_; }
    // Shown while a match runs.
    QProgressBar* progress() const { return progress_; }

    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Shape {
        std::optional<QString> reference;
        bool busy = false;
        bool operator==(const Shape&) const = default;
    };
    void rebuild(const Shape& shape);

    QPointer<GradeMatchPanelState> state_;
    QPointer<EditorController> controller_;
    std::optional<Shape> shape_;
    QWidget* content_ = nullptr;
    QPushButton* choose_ = nullptr;
    QLabel* thumbnail_ = nullptr;
    QLabel* fileName_ = nullptr;
    QPushButton* replace_ = nullptr;
    QPushButton* remove_ = nullptr;
    LabeledSlider* strength_ = nullptr;
    QProgressBar* progress_ = nullptr;
};

}  // namespace cutloom
