#pragma once
// Edit templates: a reusable look (caption layer, recurring overlay texts and images, audio mix,
// LUT, background colour, colour grade and a clip pattern of per-piece adjustments) taken from one
// reel and laid onto another. Texts and image paths may hold placeholders such as "{judul}" that are
// filled in when the template is applied. This file holds the model, its JSON form (the `data`
// column of `templates`), capture from a reel and application to a reel. Widget-free and pure:
// capture and application are functions of their inputs; any thread.

#include "app/model/enums.h"
#include "app/model/reel_document.h"
#include "app/model/reel_draft.h"
#include "app/model/source_adjustments.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace cutloom {

// Where a template clip sits on the reel it is applied to (`TemplateAnchor`, enums.h): at its times
// from the beginning (start), at the same distance from the end (end), or over the whole reel (whole).
QString templateAnchorName(TemplateAnchor anchor);
std::optional<TemplateAnchor> templateAnchorFromName(const QString& name);

struct TemplatePlaceholder {
    QString name;
    bool mediaSlot = false;
    bool operator==(const TemplatePlaceholder&) const = default;
};

// Every text clip, image clip and track that belongs to a template has an id with this prefix.
inline constexpr const char* kTemplateIdPrefix = "tpl-";
bool isTemplateId(const QString& id);
// The "{name}" pattern of placeholders (ASCII letters, digits and underscores).
const QString& templatePlaceholderPattern();

struct EditTemplate {
    QString id;
    QString name;
    QString description;
    ReelDocument look;
    std::vector<SourceAdjustments> clipPattern;
    std::vector<std::pair<QString, TemplateAnchor>> anchors;  // clip id -> anchor, in stored order
    qint64 referenceMs = 0;
    bool builtIn = false;

    bool operator==(const EditTemplate&) const = default;

    // The anchor of a clip; start when it has none.
    TemplateAnchor anchorOf(const QString& clipId) const;

    // The template JSON: "tpl", "desc" (when not empty), "look", "pattern" (when not empty),
    // "anchors" (when not empty), "ref", compact. Throws FormatError when a real is not finite.
    QString toJson() const;
    // Reads a stored row (current form, or the legacy form that is a plain reel document); the
    // built-in flag is false. Throws FormatError / ArgumentError when `data` is not a template.
    static EditTemplate fromRow(const QString& id, const QString& name, const QString& data);

    // Capture from a reel. Ids of kept clips and tracks get the prefix; an id whose prefixed form is
    // already taken by another kept clip (or track) becomes the prefix and a new id from `newId`.
    using IdFunction = std::function<QString()>;
    static EditTemplate fromReel(const QString& id, const QString& name, const ReelDocument& document,
                                 const ReelDraft& draft, const IdFunction& newId = {});

    // The document with this template laid onto it; never fails. `values` maps placeholder names to
    // texts (media slots: file paths).
    ReelDocument applyTo(const ReelDocument& document, const ReelDraft& draft,
                         const QHash<QString, QString>& values) const;

    // The text slots of the look's text clips, then the media slots of its image clips whose whole
    // path is one placeholder; each name once (a name in a text and a path is a text slot).
    std::vector<TemplatePlaceholder> placeholders() const;
};

// The reel length of a draft with a document: the larger of the main track's placed end and its
// minimum length.
qint64 templateReelLengthMs(const ReelDraft& draft, const ReelDocument& document);

// The span of a template clip (s..e) on a reel of `reelMs` for a template of reference length
// `referenceMs`; none when it would last under 100 ms.
std::optional<std::pair<qint64, qint64>> placeAnchoredClip(TemplateAnchor anchor, qint64 startMs, qint64 endMs,
                                                            qint64 reelMs, qint64 referenceMs);

}  // namespace cutloom
