#pragma once
// What the properties pane needs of an inspector that a panel family builds outside it (the caption
// and text panels of app/editor/panels/captions): the route it is shown for, the inputs it is
// built from, and the one call by which the pane hands it new values. The family's factory is given
// to the pane by the editor screen, which sees both floors. UI thread only.

#include "app/ai/ai_access.h"
#include "app/model/clip_attachments.h"
#include "app/model/transcript.h"

#include <QFuture>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace cutloom {

class EditorController;
class FontLibrary;
class InspectorHeader;
class TimeRangeFields;
class TransformSection;

// Which inspector a selection gets.
enum class InspectorKind { reel, segment, captions, text, image, audio, video, effect, empty };
struct InspectorRoute {
    InspectorKind kind = InspectorKind::reel;
    QString id;
    bool operator==(const InspectorRoute&) const = default;
};

// What the captions inspector reaches beyond the controller: the AI verdict, the stored transcripts,
// notices (plain text; `error` for a failure) and the translation dialog over a parent view.
struct CaptionInspectorServices {
    std::function<QFuture<AiAccess>()> aiAccess;
    std::function<QFuture<std::optional<Transcript>>(const QString& assetId)> loadTranscript;
    std::function<void(const QString& text, bool error)> notice;
    std::function<void(QWidget* parent, EditorController* controller)> openTranslationPanel;
};

struct InspectorInputs {
    QPointer<EditorController> controller;
    QString id;
    qint64 playheadMs = 0;
    QSize canvas;
    std::function<void(qint64 ms)> seek;
    std::function<QFuture<std::optional<QString>>(const QString& label, const QStringList& extensions)> pickFile;
    std::function<QFuture<bool>(std::function<QFuture<void>()>)> runWithErrorNotice;
    std::shared_ptr<FontLibrary> fonts;
    CaptionInspectorServices captions;
};

class RoutedInspector : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // Shows the controller's current values in place; false when the inspector must be built anew
    // (its rows change), which the pane then does on a later turn of the event loop.
    virtual bool updateShown(qint64 playheadMs, QSize canvas) = 0;
    virtual InspectorHeader* header() const = 0;
    virtual TimeRangeFields* rangeFields() const { return nullptr; }
    virtual TransformSection* transformSection() const { return nullptr; }
};

// Builds the family's inspector for a route, or null when the family has none for it.
using InspectorFactory = std::function<RoutedInspector*(const InspectorRoute&, const InspectorInputs&, QWidget* parent)>;

}  // namespace cutloom
