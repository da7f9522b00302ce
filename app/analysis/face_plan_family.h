#pragma once
// Families of face plans keyed by a reel draft: one member per ReelDraftKey, computed from the
// cached face tracks when made and again whenever a face analysis or a render of that reel finishes
// (the count of the reel's finished `analyze` and `render` jobs changes). A member keeps its last
// result while a new one is computed and when a computation fails. Members live as long as someone
// holds them. UI thread only.

#include "app/model/reel_draft.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace cutloom {

class JobQueue;

// The number of jobs of the reel that are done and of kind analyze or render.
int finishedFaceJobCount(const JobQueue& jobs, const QString& reelId);

class FacePlanMemberBase : public QObject {
    Q_OBJECT
public:
    FacePlanMemberBase(QPointer<JobQueue> jobs, QString reelId);
    // Computations finished so far (with a value or an error).
    int runs() const { return runs_; }
    bool hasError() const { return bool(error_); }
    std::exception_ptr error() const { return error_; }

Q_SIGNALS:
    // After each computation: a new value, or an error.
    void changed();

protected:
    void watchJobs();
    virtual void compute() = 0;
    void finishRun(std::exception_ptr error);
    int generation_ = 0;

private:
    void onJobsChanged();
    QPointer<JobQueue> jobs_;
    QString reelId_;
    int finishedJobs_ = 0;
    int runs_ = 0;
    std::exception_ptr error_;
};

template <class T>
class FacePlanMember : public FacePlanMemberBase {
public:
    using Compute = std::function<QFuture<T>(const ReelDraft&)>;

    FacePlanMember(QPointer<JobQueue> jobs, ReelDraft draft, Compute computation)
        : FacePlanMemberBase(std::move(jobs), draft.id), draft_(std::move(draft)), compute_(std::move(computation)) {
        watchJobs();
        compute();
    }

    // The last computed value; none before the first one finished.
    const std::optional<T>& value() const { return value_; }

protected:
    void compute() override {
        const int generation = ++generation_;
        QPointer<FacePlanMember> self(this);
        compute_(draft_)
            .then(this,
                  [self, generation](const T& value) {
                      if (!self || generation != self->generation_) return;
                      self->value_ = value;
                      self->finishRun(nullptr);
                  })
            .onFailed(this, [self, generation] {
                if (!self || generation != self->generation_) return;
                self->finishRun(std::current_exception());
            });
    }

private:
    ReelDraft draft_;
    Compute compute_;
    std::optional<T> value_;
};

template <class T>
class FacePlanFamily {
public:
    using Member = FacePlanMember<T>;

    FacePlanFamily(QPointer<JobQueue> jobs, typename Member::Compute compute)
        : jobs_(std::move(jobs)), compute_(std::move(compute)) {}

    std::shared_ptr<Member> member(const ReelDraftKey& key) {
        if (std::shared_ptr<Member> alive = members_.value(key.key).lock()) {
            return alive;
        }
        auto made = std::make_shared<Member>(jobs_, key.draft, compute_);
        members_.insert(key.key, made);
        return made;
    }

private:
    QPointer<JobQueue> jobs_;
    typename Member::Compute compute_;
    QHash<QString, std::weak_ptr<Member>> members_;
};

}  // namespace cutloom
