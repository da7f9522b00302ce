#pragma once
// The view of a value that arrives later: a spinner while it loads, the shared error state when it
// fails (with describeError's text), the data's own view once it is there. A refresh of a value that
// already has data keeps that data on screen; a value recomputed because its inputs changed shows
// the spinner again.

#include <QFuture>
#include <QPointer>
#include <QWidget>
#include <exception>
#include <functional>

class QStackedLayout;
class QVariantAnimation;

namespace cutloom {

class EmptyStateView;

// A circular progress indicator: an arc turning once a second.
class ProgressSpinner : public QWidget {
    Q_OBJECT
public:
    explicit ProgressSpinner(int diameter = 32, double strokeWidth = 3, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int diameter_;
    double stroke_;
    QVariantAnimation* turn_;
};

class AsyncContent : public QWidget {
    Q_OBJECT
public:
    enum class Shown { spinner, error, data };
    // Why a value is loading again: a refresh of the same value, or a recomputation for new inputs.
    enum class Reload { refresh, recompute };

    explicit AsyncContent(QWidget* parent = nullptr);

    void setLoading(Reload reason = Reload::recompute);
    void setError(const std::exception_ptr& error);
    // Takes ownership of the data's view; the previous one is deleted.
    void setData(QWidget* view);

    // Follows one computation: loading now, then data built by `builder` or the error. A later call
    // (or setLoading/setData/setError) supersedes a future that has not finished yet.
    template <typename T>
    void watch(QFuture<T> future, std::function<QWidget*(const T&)> builder, Reload reason = Reload::recompute) {
        setLoading(reason);
        const quint64 ticket = ++ticket_;
        QPointer<AsyncContent> self(this);
        future
            .then(this,
                  [self, ticket, builder](const T& value) {
                      if (self && self->ticket_ == ticket) {
                          self->setDataFor(ticket, builder(value));
                      }
                  })
            .onFailed(this, [self, ticket] {
                if (self && self->ticket_ == ticket) {
                    self->setErrorFor(ticket, std::current_exception());
                }
            });
    }

    Shown shown() const { return shown_; }
    QWidget* dataView() const { return data_; }
    EmptyStateView* errorView() const { return errorView_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void setDataFor(quint64 ticket, QWidget* view);
    void setErrorFor(quint64 ticket, const std::exception_ptr& error);
    void show(Shown what);

    QStackedLayout* stack_;
    ProgressSpinner* spinner_;
    EmptyStateView* errorView_;
    QPointer<QWidget> data_;
    std::exception_ptr error_;
    Shown shown_ = Shown::spinner;
    quint64 ticket_ = 0;
};

}  // namespace cutloom
