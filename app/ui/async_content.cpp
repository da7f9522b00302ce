/*
 * Switches one widget between a spinner page, an error page and at most one data view. Each setter
 * raises ticket_, and watch() compares its own ticket with it before delivering, so a late result
 * of a superseded computation is dropped. All changes end in show(), which selects the page and
 * has the surrounding layout measure again, because the custom stack reports the size of the
 * current page only. The spinner's animation runs only while it is visible.
 */
#include "app/ui/async_content.h"

#include "app/l10n/localizations.h"
#include "app/core/app_failure.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace cutloom {

namespace {

// A stack that asks for the room of the page it shows, where QStackedLayout asks for that of its
// largest page: a list of one short row is not stretched to the height of the hidden error view.
class ShownPageLayout final : public QStackedLayout {
public:
    using QStackedLayout::QStackedLayout;

    QSize sizeHint() const override {
        const QWidget* page = currentWidget();
        if (!page) return QSize(0, 0);
        QSize size = page->sizeHint().expandedTo(minimumSize());
        // Applied after the minimum size, so an axis with the Ignored policy asks for nothing,
        // even if the page has a minimum there.
        if (page->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored) size.setWidth(0);
        if (page->sizePolicy().verticalPolicy() == QSizePolicy::Ignored) size.setHeight(0);
        return size;
    }
    QSize minimumSize() const override {
        QLayoutItem* item = currentIndex() < 0 ? nullptr : itemAt(currentIndex());
        return item ? item->minimumSize() : QSize(0, 0);
    }
    bool hasHeightForWidth() const override {
        const QWidget* page = currentWidget();
        return page && page->hasHeightForWidth();
    }
    int heightForWidth(int width) const override {
        const QWidget* page = currentWidget();
        // In Qt's layouts -1 means that the height does not depend on the width.
        if (!page || !page->hasHeightForWidth()) return -1;
        return qMax(page->heightForWidth(width), minimumSize().height());
    }
};

}  // namespace

ProgressSpinner::ProgressSpinner(int diameter, double strokeWidth, QWidget* parent)
    : QWidget(parent), diameter_(diameter), stroke_(strokeWidth), turn_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("progressSpinner"));
    setFixedSize(diameter, diameter);
    turn_->setStartValue(0.0);
    turn_->setEndValue(360.0);
    turn_->setDuration(1000);
    turn_->setLoopCount(-1);
    connect(turn_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

QSize ProgressSpinner::sizeHint() const { return QSize(diameter_, diameter_); }

void ProgressSpinner::showEvent(QShowEvent* event) {
    // Tied to visibility, so a spinner on a hidden page causes no timer ticks or repaints; each
    // showing starts again from 0 degrees.
    turn_->start();
    QWidget::showEvent(event);
}

void ProgressSpinner::hideEvent(QHideEvent* event) {
    turn_->stop();
    QWidget::hideEvent(event);
}

void ProgressSpinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half the pen's width falls outside the arc's line, and one more pixel leaves room for the
    // smoothed edge. A stroke of 3 gives an inset of 2.5, so a 36 px spinner draws its arc in a 31
    // px box.
    const double inset = stroke_ / 2 + 1;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    p.setPen(QPen(theme::accent, stroke_, Qt::SolidLine, Qt::RoundCap));
    const double angle = turn_->currentValue().toDouble();
    // drawArc counts in sixteenths of a degree, anticlockwise. The negated start makes the arc
    // turn clockwise: at 90 degrees it starts at -1440 and spans 4320, three quarters of the
    // circle.
    p.drawArc(box, int(-angle * 16), 270 * 16);
}

AsyncContent::AsyncContent(QWidget* parent) : QWidget(parent), stack_(new ShownPageLayout(this)) {
    auto* spinnerPage = new QWidget;
    auto* centre = new QVBoxLayout(spinnerPage);
    spinner_ = new ProgressSpinner(36, 3, spinnerPage);
    centre->addWidget(spinner_, 0, Qt::AlignCenter);
    // Must be added first: show() finds the spinner page by index 0, and data views are appended
    // behind it and the error page.
    stack_->addWidget(spinnerPage);
    errorView_ = new EmptyStateView(shellIcon(QStringLiteral("error_outline"), theme::error), QString());
    errorView_->setObjectName(QStringLiteral("asyncError"));
    stack_->addWidget(errorView_);
    show(Shown::spinner);
}

void AsyncContent::setLoading(Reload reason) {
    // Raised even when the method returns early below, so a computation still pending from before
    // can no longer deliver its result.
    ++ticket_;
    if (reason == Reload::refresh && data_) {
        return;  // the data shown stays until the new value is there
    }
    show(Shown::spinner);
}

void AsyncContent::setError(const std::exception_ptr& error) { setErrorFor(++ticket_, error); }

void AsyncContent::setData(QWidget* view) { setDataFor(++ticket_, view); }

void AsyncContent::setDataFor(quint64, QWidget* view) {
    // Handing in the view already held must not delete it. The QPointer is null if the old view
    // was destroyed elsewhere.
    if (data_ && data_ != view) {
        stack_->removeWidget(data_);
        // Deleted from the event loop, not at once, since the call may come from a handler of that
        // very view.
        data_->deleteLater();
    }
    data_ = view;
    error_ = nullptr;
    if (view != nullptr) {
        stack_->addWidget(view);
    }
    show(Shown::data);
}

void AsyncContent::setErrorFor(quint64, const std::exception_ptr& error) {
    // With the data gone, a later refresh finds data_ null and shows the spinner instead of
    // keeping the error on screen.
    if (data_) {
        stack_->removeWidget(data_);
        data_->deleteLater();
        data_ = nullptr;
    }
    error_ = error;
    const auto l10n = AppLocalizations::of(this);
    errorView_->setTitle(l10n->somethingWentWrong());
    errorView_->setMessage(describeError(error));
    show(Shown::error);
}

void AsyncContent::show(Shown what) {
    shown_ = what;
    switch (what) {
    case Shown::spinner: stack_->setCurrentIndex(0); break;
    case Shown::error: stack_->setCurrentWidget(errorView_); break;
    case Shown::data:
        if (data_) {
            stack_->setCurrentWidget(data_);
        }
        break;
    }
    // The size follows the page now shown.
    stack_->invalidate();
    // Makes the parent's layout ask for the size hint again, which now belongs to another page.
    updateGeometry();
}

void AsyncContent::changeEvent(QEvent* event) {
    // In the other states the title can wait, as setErrorFor() fetches it anew for each error.
    if (event->type() == QEvent::LanguageChange && shown_ == Shown::error) {
        errorView_->setTitle(AppLocalizations::of(this)->somethingWentWrong());
    }
    QWidget::changeEvent(event);
}

}  // namespace cutloom
