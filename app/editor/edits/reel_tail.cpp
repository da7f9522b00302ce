#include "app/editor/edits/reel_tail.h"

#include "app/core/timecode.h"
#include "app/l10n/enum_label.h"
#include "app/model/enum_traits.h"
#include "app/l10n/localizations.h"
#include "app/model/doc_json.h"
#include "app/model/main_track.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>

namespace cutloom {

namespace {

QString idOf(const DocumentItem& item) {
    return std::visit([](const auto& clip) { return clip.id; }, item);
}

// Where a clip of each kind ends on the reel, and the clip made to end at a time.
qint64 endOf(const TextClip& t) { return t.endMs; }
qint64 endOf(const ImageClip& m) { return m.endMs; }
qint64 endOf(const VideoClip& v) { return v.startMs + v.durationMs; }
qint64 endOf(const AudioClip& a) { return a.startMs + a.durationMs; }
qint64 endOf(const EffectClip& e) { return e.startMs + e.durationMs; }

void endAt(TextClip& t, qint64 endMs) { t.endMs = endMs; }
void endAt(ImageClip& m, qint64 endMs) { m.endMs = endMs; }
void endAt(VideoClip& v, qint64 endMs) { v.durationMs = endMs - v.startMs; }
void endAt(EffectClip& e, qint64 endMs) { e.durationMs = endMs - e.startMs; }
void endAt(AudioClip& a, qint64 endMs) {
    a.durationMs = endMs - a.startMs;
    a.fadeInMs = std::min(a.fadeInMs, a.durationMs);
    a.fadeOutMs = std::min(a.fadeOutMs, a.durationMs - a.fadeInMs);
}

// Keeps the clips that start before `endMs`, those that run past it ending there.
template <typename T>
std::vector<T> endingBy(const std::vector<T>& list, qint64 endMs) {
    std::vector<T> out;
    out.reserve(list.size());
    for (const T& item : list) {
        if (item.startMs >= endMs) continue;
        T kept = item;
        if (endOf(item) > endMs) endAt(kept, endMs);
        out.push_back(std::move(kept));
    }
    return out;
}

template <typename T>
const T* findById(const std::vector<T>& list, const QString& id) {
    const auto it = std::find_if(list.begin(), list.end(), [&id](const T& c) { return c.id == id; });
    return it == list.end() ? nullptr : &*it;
}

// Undoes the earlier commits' changes of one kind that the edit left as the rule made them: a
// shortened clip gets its length back, a removed one comes back where it stood among the others.
template <typename T>
void restoreKind(std::vector<T>& list, const std::vector<T>& baseList, const TailCut& prior) {
    for (const TailChange& change : prior.changes) {
        const T* before = std::get_if<T>(&change.before);
        if (!before) continue;
        if (change.after) {
            const T* after = std::get_if<T>(&*change.after);
            for (T& clip : list) {
                if (after && clip == *after) clip = *before;
            }
            continue;
        }
        if (findById(list, before->id)) continue;  // the id is in use again
        // After the nearest clip before it in the base list that the list still holds.
        auto at = list.begin();
        const auto self = std::find_if(baseList.begin(), baseList.end(), [&](const T& c) { return c.id == before->id; });
        for (auto it = self; it != baseList.begin();) {
            --it;
            const auto found = std::find_if(list.begin(), list.end(), [&](const T& c) { return c.id == it->id; });
            if (found != list.end()) {
                at = found + 1;
                break;
            }
        }
        list.insert(at, *before);
    }
}

// Cuts the clips of one kind that the edit left as `base` had them and that run past `endMs`, up to
// the old end `oldEndMs`: one that ran on past the old end is a tail the reel already had.
template <typename T>
void cutKind(std::vector<T>& list, const std::vector<T>& baseList, qint64 endMs, qint64 oldEndMs,
             const QSet<QString>& lockedTracks, TailCut& cut) {
    std::vector<T> out;
    out.reserve(list.size());
    for (const T& clip : list) {
        const T* before = findById(baseList, clip.id);
        const bool untouched = before && *before == clip && !lockedTracks.contains(clip.trackId);
        if (!untouched || endOf(clip) <= endMs || endOf(clip) > oldEndMs) {
            out.push_back(clip);
            continue;
        }
        if (clip.startMs >= endMs) {
            cut.changes.push_back(TailChange{clip, std::nullopt});
            continue;
        }
        T kept = clip;
        endAt(kept, endMs);
        cut.changes.push_back(TailChange{clip, kept});
        out.push_back(std::move(kept));
    }
    list = std::move(out);
}

// The latest end of the clips of one kind that the edit made or changed (none in `base`'s form).
template <typename T>
qint64 latestOwnEnd(const std::vector<T>& list, const std::vector<T>& baseList) {
    qint64 end = 0;
    for (const T& clip : list) {
        const T* before = findById(baseList, clip.id);
        if (!before || !(*before == clip)) end = std::max(end, endOf(clip));
    }
    return end;
}

// A name of at most this many characters in a notice; longer ones end in "…".
constexpr qsizetype kNameChars = 32;
// Names listed in a notice; more are counted, not named.
constexpr qsizetype kNamesListed = 3;

QString listed(const QStringList& names) {
    QStringList shown;
    for (qsizetype i = 0; i < names.size() && i < kNamesListed; ++i) {
        const QString& name = names[i];
        shown << (name.size() > kNameChars ? name.left(kNameChars - 1) + QChar(0x2026) : name);
    }
    QString text = shown.join(QStringLiteral(", "));
    if (names.size() > kNamesListed) text += QStringLiteral(", …");
    return text;
}

}  // namespace

QStringList TailCut::shortenedNames() const {
    QStringList names;
    for (const TailChange& c : changes) {
        if (c.after) names << tailItemName(c.before);
    }
    return names;
}

QStringList TailCut::removedNames() const {
    QStringList names;
    for (const TailChange& c : changes) {
        if (!c.after) names << tailItemName(c.before);
    }
    return names;
}

QStringList TailCut::removedIds() const {
    QStringList ids;
    for (const TailChange& c : changes) {
        if (!c.after) ids << idOf(c.before);
    }
    return ids;
}

ReelDocument cutDocumentAtMs(const ReelDocument& document, qint64 endMs) {
    ReelDocument out = document;
    out.texts = endingBy(document.texts, endMs);
    out.images = endingBy(document.images, endMs);
    out.videos = endingBy(document.videos, endMs);
    out.audio = endingBy(document.audio, endMs);
    out.effects = endingBy(document.effects, endMs);
    return out;
}

TailResult endWithMainTrack(const EditorSnapshot& base, const EditorSnapshot& next, const TailCut& prior) {
    const ReelDocument& from = base.document();
    TailResult result{next.document(), {}};
    ReelDocument& doc = result.document;
    if (!prior.empty()) {
        restoreKind(doc.texts, from.texts, prior);
        restoreKind(doc.images, from.images, prior);
        restoreKind(doc.videos, from.videos, prior);
        restoreKind(doc.audio, from.audio, prior);
        restoreKind(doc.effects, from.effects, prior);
        if (prior.groupsAfter && doc.groups == *prior.groupsAfter) doc.groups = prior.groupsBefore.value_or(doc.groups);
    }
    // The placements do not depend on the clips: the main track of `next` ends where the restored
    // document's would.
    const qint64 oldEnd = MainTrack::build(base.draft(), from).placedEndMs();
    const qint64 pictureEnd = MainTrack::build(next.draft(), next.document()).placedEndMs();
    if (pictureEnd <= 0 || pictureEnd >= oldEnd) return result;
    // What the edit itself laid past the main track (a piece made an overlay, a clip placed there)
    // is where it wants the reel to end.
    const qint64 newEnd = std::max({pictureEnd, latestOwnEnd(doc.videos, from.videos),
                                    latestOwnEnd(doc.images, from.images), latestOwnEnd(doc.texts, from.texts),
                                    latestOwnEnd(doc.audio, from.audio), latestOwnEnd(doc.effects, from.effects)});
    if (newEnd >= oldEnd) return result;

    QSet<QString> locked;
    for (const TimelineTrack& t : doc.tracks) {
        if (t.locked) locked.insert(t.id);
    }
    TailCut& cut = result.cut;
    cut.endMs = newEnd;
    cutKind(doc.videos, from.videos, newEnd, oldEnd, locked, cut);
    cutKind(doc.images, from.images, newEnd, oldEnd, locked, cut);
    cutKind(doc.texts, from.texts, newEnd, oldEnd, locked, cut);
    cutKind(doc.audio, from.audio, newEnd, oldEnd, locked, cut);
    cutKind(doc.effects, from.effects, newEnd, oldEnd, locked, cut);
    const QStringList removed = cut.removedIds();
    if (!removed.isEmpty() && !doc.groups.empty()) {
        const QSet<QString> ids(removed.begin(), removed.end());
        std::vector<QStringList> groups = groupsWithoutRemoved(doc.groups, ids);
        if (groups != doc.groups) {
            cut.groupsBefore = doc.groups;
            cut.groupsAfter = groups;
            doc.groups = std::move(groups);
        }
    }
    return result;
}

std::vector<QStringList> groupsWithoutRemoved(const std::vector<QStringList>& groups, const QSet<QString>& ids) {
    std::vector<QStringList> out;
    for (const QStringList& g : groups) {
        QStringList kept;
        for (const QString& id : g) {
            if (!ids.contains(id)) kept << id;
        }
        if (kept.size() >= 2) out.push_back(kept);
    }
    return out;
}

QString tailItemName(const DocumentItem& item) {
    const auto fileName = [](const QString& path) { return QFileInfo(path).fileName(); };
    if (const auto* a = std::get_if<AudioClip>(&item)) return a->label.isEmpty() ? fileName(a->path) : a->label;
    if (const auto* t = std::get_if<TextClip>(&item)) return doc::singleLine(t->text).trimmed();
    if (const auto* m = std::get_if<ImageClip>(&item)) return fileName(m->path);
    if (const auto* v = std::get_if<VideoClip>(&item)) return fileName(v->path);
    const EffectType type = std::get<EffectClip>(item).type;
    return enumLabel(type).value_or(enumName(type));
}

QString tailCutNotice(const TailCut& cut, const AppLocalizations& l10n) {
    QStringList parts;
    const QStringList shortened = cut.shortenedNames();
    const QStringList removed = cut.removedNames();
    const QString end = formatTimeLabel(cut.endMs);
    if (!shortened.isEmpty()) parts << l10n.clipsCutAtReelEnd(qint64(shortened.size()), end, listed(shortened));
    if (!removed.isEmpty()) parts << l10n.clipsPastReelEndRemoved(qint64(removed.size()), end, listed(removed));
    return parts.join(QLatin1Char(' '));
}

}  // namespace cutloom
