#pragma once
// Three small structured-output tasks over the Gemini client: the post material of a reel (titles,
// caption, hashtags, an on-screen hook text and a voice-over script; cached and recorded in the
// generations log), the caption words worth highlighting, and where the main subject of a frame is.
// Also the two steps of the post-material panel that touch the reel: the reel's spoken words, and
// the hook text placed on the reel. UI thread; every call completes there.

#include "app/ai/ai_access.h"
#include "app/model/enums.h"
#include "app/model/reel_document.h"
#include "app/model/source_adjustments.h"
#include "app/model/transcript.h"

#include <QByteArray>
#include <QFuture>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <optional>

namespace cutloom {

class ReelRepository;
class TranscriptRepository;

struct PostMetadata {
    QStringList titles;
    QString caption;
    QStringList hashtags;  // each starts with "#"
    QString hookText;
    QString voiceOverScript;
    bool operator==(const PostMetadata&) const = default;
};

// Missing or mistyped parts read as empty; a hashtag gets a "#" in front when it lacks one.
PostMetadata parsePostMetadata(const GeminiJson& object);

// The prompt for a platform's display name and the reel's words.
QString postMaterialPrompt(const QString& platformName, const QString& reelText);

// The post material, from the newest generations row of the same model and prompt when there is
// one (no request, no new row), else asked of Gemini and recorded as a "text" row of the project.
// A cached row that does not read is asked again.
QFuture<PostMetadata> generatePostMaterial(const AiService& service, const Gemini& gemini, PostPlatform platform,
                                           const std::optional<QString>& projectId, const QString& reelText,
                                           CancelTokenPtr cancel = {});

// At most six lower-case one-word keywords of `text`. Nothing is recorded.
QFuture<QStringList> suggestCaptionKeywords(const Gemini& gemini, const QString& text, CancelTokenPtr cancel = {});

// The centre of the frame's main subject as fractions 0..1 (0.5 for a coordinate not given).
QFuture<QPointF> locateSubject(const Gemini& gemini, const QByteArray& jpeg, CancelTokenPtr cancel = {});

// Whether the word lies wholly inside the segment: it starts at or after the segment's start and
// ends at or before its end (milliseconds of the source). A word across either edge is out.
bool wordInRange(const Word& word, const ReelSegment& segment);

// The reel's words, segment by segment in reel order (hooks first): the words of the asset's
// transcript lying wholly inside the segment, joined by " ", each segment's line ending in "\n".
// Empty for a reel that no longer exists.
QFuture<QString> collectReelText(const ReelRepository& reels, const TranscriptRepository& transcripts,
                                 const QString& reelId);

// The on-screen hook: the text in white Arial Black 70 (bold, upper case, black outline 8, soft
// shadow) near the top of the frame, popping in, from 0 to `endMs`; a new id each call.
TextClip hookTextClip(const QString& text, qint64 endMs);
// The hook text as a 3-second text clip at the top of the reel's document; gives the stored document.
QFuture<ReelDocument> addHookTextToReel(const ReelRepository& reels, const QString& reelId, const QString& hookText);

}  // namespace cutloom
