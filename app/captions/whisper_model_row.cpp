/*
 * Builds and paints one selectable model row and turns clicks on it into calls of its owner's
 * callbacks, without changing the choice itself. The constructor creates the child widgets once;
 * afterwards setState stores a new state, shows or hides the installed mark and the download
 * button, passes the jobs to the job line and asks for a repaint. The painting and the radio
 * mark's click handler read that stored state, so a click selects nothing until the owner answers
 * with another setState. Translated texts are set in retranslate, which also runs when the
 * language or the parent changes.
 */
#include "app/captions/whisper_model_row.h"

#include "app/captions/whisper_model_store.h"
#include "app/l10n/localizations.h"
#include "app/tools/setup_job_progress.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace cutloom {

namespace {
// A small pill in the brand gradient with a white label.
class GradientPill : public QLabel {
public:
    explicit GradientPill(QWidget* parent) : QLabel(parent) {
        setContentsMargins(8, 2, 8, 2);
        theme::setTextStyle(this, 11, 700, Qt::white);
    }

protected:
    // The gradient goes down first and QLabel then draws its text over it. A corner radius of half
    // the height makes both ends semicircles.
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(theme::accentGradient(QRectF(rect())));
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        // Ended by hand because a widget takes one active painter at a time, and
        // QLabel::paintEvent opens its own on this same widget.
        p.end();
        QLabel::paintEvent(event);
    }
};

QString modelId(WhisperModel m) { return whisperModelId(m); }
}  // namespace

RadioMark::RadioMark(QWidget* parent) : QPushButton(parent) {
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAutoDefault(true);  // Enter and Return as well as Space
    setFixedSize(sizeHint());
}

// Draws the whole button without the style's help. In the fixed 22 px square the ring is 22 - 2 *
// 3 = 16 px across and the dot's radius is 16 / 4 = 4 px, half the ring's. The focus ring's 20 px
// box gets a corner radius of 11 - 1 = 10 px, which makes it a circle too.
void RadioMark::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF ring = QRectF(rect()).adjusted(3, 3, -3, -3);
    const QColor colour = isChecked() ? theme::accent : QColor(255, 255, 255, 97);  // white at 38 %
    p.setPen(QPen(colour, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(ring);
    if (isChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme::accent);
        p.drawEllipse(ring.center(), ring.width() / 4.0, ring.height() / 4.0);
    }
    if (hasFocus()) theme::paintFocusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), height() / 2.0 - 1);
}

WhisperModelRow::WhisperModelRow(WhisperModel model, bool recommended, std::function<void()> onSelect,
                                 std::function<void()> onDownload, std::function<void(const QString&)> onCancel,
                                 std::function<void(const QString&)> onRetry, QWidget* parent)
    : QWidget(parent), model_(model), recommended_(recommended), onSelect_(std::move(onSelect)) {
    setObjectName(QStringLiteral("model-") + modelId(model));
    setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(8);
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    column->addLayout(line);

    radio_ = new RadioMark(this);
    radio_->setObjectName(QStringLiteral("select-") + modelId(model));
    // A checkable button has already toggled itself when clicked arrives. On an unselected row it
    // is then checked, so it is set back to unchecked before the callback runs; otherwise the mark
    // could disagree with the row's state if the owner kept the old choice.
    connect(radio_, &QPushButton::clicked, this, [this] {
        radio_->setChecked(state_.selected);  // the screen's choice decides, not the press
        if (onSelect_) onSelect_();
    });
    line->addWidget(radio_, 0, Qt::AlignVCenter);

    name_ = plainLabel(this);
    name_->setObjectName(QStringLiteral("modelName-") + modelId(model));
    theme::setTextStyle(name_, 14, 600, Qt::white);
    // The name and its size read left to right in every page ("small · 466 MB").
    name_->setText(QStringLiteral("\u2066") + QString::fromUtf8(info(model).label) + QStringLiteral(" · ") +
                   QString::number(info(model).sizeMb) + QStringLiteral(" MB\u2069"));
    line->addWidget(name_, 0, Qt::AlignVCenter);
    if (recommended_) {
        auto* pill = new GradientPill(this);
        pill->setObjectName(QStringLiteral("recommended-") + modelId(model));
        pill_ = pill;
        line->addWidget(pill_, 0, Qt::AlignVCenter);
    }
    line->addStretch(1);

    // Icon and text share one container so that setState can show or hide them with a single call.
    installed_ = new QWidget(this);
    installed_->setObjectName(QStringLiteral("installedMark-") + modelId(model));
    auto* installedRow = new QHBoxLayout(installed_);
    installedRow->setContentsMargins(0, 0, 0, 0);
    installedRow->setSpacing(6);
    auto* check = plainLabel(installed_);
    check->setPixmap(shellIcon(QStringLiteral("check_circle"), theme::green, true).pixmap(16, 16));
    check->setFixedSize(16, 16);
    installedRow->addWidget(check);
    installedText_ = plainLabel(installed_);
    installedText_->setObjectName(QStringLiteral("installed-") + modelId(model));
    theme::setTextColour(installedText_, theme::green);
    installedRow->addWidget(installedText_);
    line->addWidget(installed_, 0, Qt::AlignVCenter);

    download_ = new QPushButton(this);
    download_->setObjectName(QStringLiteral("download-") + modelId(model));
    download_->setFlat(true);
    download_->setAutoDefault(true);
    download_->setIcon(shellIcon(QStringLiteral("download"), QColor(0xFF, 0x7A, 0x93)));
    connect(download_, &QPushButton::clicked, this, [onDownload = std::move(onDownload)] {
        if (onDownload) onDownload();
    });
    line->addWidget(download_, 0, Qt::AlignVCenter);

    jobLine_ = new SetupJobLine(modelId(model), std::move(onCancel), std::move(onRetry), this);
    // Under the name, past the radio mark, in either reading direction.
    auto* under = new QHBoxLayout;
    under->setContentsMargins(0, 0, 0, 0);
    // 32 px is the radio mark's 22 px plus the 10 px spacing of the line above, so the job line
    // starts where the name does.
    under->addSpacing(32);
    under->addWidget(jobLine_, 1);
    column->addLayout(under);
    retranslate();
    // Has to stay after the creation of all child widgets, since setState uses their pointers and
    // most of these have no initial value.
    setState(State{});
}

// Replaces the whole state; nothing of the previous one is merged in. The stored copy can differ
// from the argument: with installed and failed both set, failed is dropped here, so state() no
// longer reports it.
void WhisperModelRow::setState(const State& state) {
    state_ = state;
    if (state_.installed) state_.failed.reset();  // an installed model has nothing left to retry
    radio_->setChecked(state_.selected);
    installed_->setVisible(state_.installed);
    // The button is offered just when the model is missing and the job line has nothing to show.
    // After a failed download it stays hidden, because the retry in the job line takes its place.
    download_->setVisible(!state_.installed && !state_.job && !state_.failed);
    jobLine_->setJobs(state_.job, state_.failed);
    retranslate();
    update();
}

void WhisperModelRow::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    // pill_ is held as a plain QWidget but is set only to a GradientPill, which is a QLabel, so
    // the cast holds. It is null on rows that are not recommended.
    if (pill_) static_cast<QLabel*>(pill_)->setText(l10n->recommended());
    installedText_->setText(l10n->installedState());
    download_->setText(l10n->downloadAction());
    // The radio mark has no text of its own, so screen readers get the model's label as its name.
    radio_->setAccessibleName(QString::fromUtf8(info(model_).label));
}

void WhisperModelRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1 px outline on whole pixels, which keeps it sharp and
    // inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (state_.selected) {
        p.setPen(QPen(QColor(255, 77, 109, 153), 1));  // pink at 60 %
        p.setBrush(QColor(255, 77, 109, 26));         // pink at 10 %
    } else {
        p.setPen(QPen(QColor(255, 255, 255, 15), 1));  // white at 6 %
        p.setBrush(Qt::NoBrush);
    }
    p.drawRoundedRect(box, 12, 12);
}

void WhisperModelRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        event->accept();  // so that the release comes here too
        return;
    }
    QWidget::mousePressEvent(event);
}

// Selects on release, and only if the pointer is still inside the row, so dragging off before
// letting go cancels the click. Without a callback the event goes on to QWidget.
void WhisperModelRow::mouseReleaseEvent(QMouseEvent* event) {
    // A press anywhere on the row (its buttons take their own) chooses the model.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onSelect_) {
        onSelect_();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// The texts are looked up through this widget, so they are fetched again after a move to another
// parent as well as after a language change.
void WhisperModelRow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) retranslate();
    QWidget::changeEvent(event);
}

}  // namespace cutloom
