#pragma once
// The files the clipping workspace shows beside a source: its waveform (".wave") and its thumbnail
// strip picture. One family per kind of file, one member per file path.
//
// A member is made on the first watch of its path and lives only while someone holds it: when the
// last handle goes, the member and its value go with it (the decoded picture is freed). A member
// reads its file off the UI thread; its value is null (none) while the read runs, while the file
// does not exist and when the file does not decode.
//
// A file that was missing may appear later (media analysis writes both files after the import): a
// new watch of a live member whose last read gave none reads the file again, and invalidate(path)
// reads a live member's file again at once. A member keeps its last value while it re-reads; only
// the newest read's answer counts. UI thread only.
//
// Both families are KeyedMediaFamily over a path; the editor's waveform family (waveform_provider.h)
// is the same machinery over a pair of paths, without the re-read on a new watch.

#include "app/core/provider_container.h"
#include "app/tools/waveform_peaks.h"

#include <QFuture>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace cutloom {

class MediaFileMemberBase : public QObject {
    Q_OBJECT
public:
    MediaFileMemberBase() = default;
    bool isLoading() const { return loading_; }
    // Reads finished so far (with a value or without).
    int reads() const { return reads_; }
    virtual bool hasValue() const = 0;
    // Reads the file again; a read still under way is overtaken.
    virtual void reload() = 0;

Q_SIGNALS:
    // After each finished read.
    void changed();

protected:
    void finishRead() {
        loading_ = false;
        ++reads_;
        Q_EMIT changed();
    }
    bool loading_ = false;
    int reads_ = 0;
    int generation_ = 0;
};

// One member of a family: the value read for one key (a file path, or a richer key such as the
// waveform family's pair of paths).
template <class Key, class T>
class KeyedMediaMember : public MediaFileMemberBase {
public:
    using Load = std::function<QFuture<std::optional<T>>(const Key&)>;

    KeyedMediaMember(Key key, Load load) : key_(std::move(key)), load_(std::move(load)) { reload(); }

    const Key& key() const { return key_; }
    // The last read's value; null while there is none. The same object until a read gives another.
    std::shared_ptr<const T> value() const { return value_; }
    bool hasValue() const override { return bool(value_); }

    void reload() override {
        const int generation = ++generation_;
        loading_ = true;
        QPointer<KeyedMediaMember> self(this);
        load_(key_).then(this, [self, generation](QFuture<std::optional<T>> done) {
            std::optional<T> read;
            try {
                read = done.result();
            } catch (...) {
                // A read that failed has no value.
            }
            // Always on a later turn of the event loop, also when the read finished at once: the
            // holder of a new member connects to changed() after watch() returned.
            if (!self) return;
            QMetaObject::invokeMethod(
                self.data(),
                [self, generation, read = std::move(read)] {
                    if (!self || generation != self->generation_) return;
                    self->value_ = read ? std::make_shared<const T>(*read) : nullptr;
                    self->finishRead();
                },
                Qt::QueuedConnection);
        });
    }

private:
    Key key_;
    Load load_;
    std::shared_ptr<const T> value_;
};

// Whether a new watch of a live member whose last read found nothing reads again.
enum class RereadEmpty { onWatch, onlyOnInvalidate };

// Members by key, each alive while someone holds it. `Key` needs == and qHash.
template <class Key, class T>
class KeyedMediaFamily {
public:
    using Member = KeyedMediaMember<Key, T>;

    explicit KeyedMediaFamily(typename Member::Load load, RereadEmpty reread = RereadEmpty::onWatch)
        : load_(std::move(load)), reread_(reread) {}

    // The member of `key`, made (and its read started) when none is alive. With RereadEmpty::onWatch
    // a live member whose last read found nothing reads again.
    std::shared_ptr<Member> watch(const Key& key) {
        if (std::shared_ptr<Member> alive = members_.value(key).lock()) {
            if (reread_ == RereadEmpty::onWatch && !alive->hasValue() && !alive->isLoading()) alive->reload();
            return alive;
        }
        auto made = std::make_shared<Member>(key, load_);
        members_.insert(key, made);
        return made;
    }
    // Reads the value of a live member again (nothing when no one holds the key).
    void invalidate(const Key& key) {
        if (std::shared_ptr<Member> alive = members_.value(key).lock()) alive->reload();
    }
    bool isAlive(const Key& key) const { return !members_.value(key).expired(); }

private:
    typename Member::Load load_;
    RereadEmpty reread_;
    QHash<Key, std::weak_ptr<Member>> members_;
};

// A family keyed by one file path.
template <class T>
using MediaFileMember = KeyedMediaMember<QString, T>;
template <class T>
using MediaFileFamily = KeyedMediaFamily<QString, T>;

// The peaks of a ".wave" file (readWaveformFile).
using WaveformFileFamily = MediaFileFamily<WaveformPeaks>;
// The first frame's picture of an image file, at its own size (loadStripImage).
using StripImageFamily = MediaFileFamily<QImage>;

extern const Provider<WaveformFileFamily> waveformFileProvider;
extern const Provider<StripImageFamily> stripImageProvider;

}  // namespace cutloom
