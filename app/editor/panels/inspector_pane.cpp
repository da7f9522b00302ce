// The properties pane: routing of the selection and the least inspector of each kind.

#include "app/editor/panels/inspector_pane.h"
#include "app/editor/panels/lut_pick.h"

#include "app/editor/panels/inspector_frame.h"
#include "app/editor/panels/inspector_section.h"
#include "app/editor/panels/panel_controls.h"
#include "app/editor/panels/transform_section.h"
#include "app/editor/edits/editor_controller.h"
#include "app/l10n/enum_label.h"
#include "app/model/doc_json.h"
#include "app/l10n/localizations.h"
#include "app/player/player_view.h"
#include "app/render/reel_lut_watch.h"
#include "app/tools/process_runner.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace cutloom {

namespace {

template <typename T>
bool holdsId(const std::vector<T>& list, const QString& id) {
    return std::any_of(list.begin(), list.end(), [&](const T& item) { return item.id == id; });
}

struct HeaderText {
    QString icon;
    QString title;
    QString subtitle;
};

bool onStickerTrack(const ReelDocument& document, const QString& trackId) {
    return std::any_of(document.tracks.begin(), document.tracks.end(),
                       [&](const TimelineTrack& t) { return t.id == trackId && t.kind == TrackKind::sticker; });
}

HeaderText headerFor(const InspectorRoute& route, const ReelDocument& document, const EditorController& controller,
                     const AppLocalizations& l10n) {
    const std::optional<DocumentItem> item = route.id.isEmpty() ? std::nullopt : controller.findItem(route.id);
    switch (route.kind) {
    case InspectorKind::reel:
        return {QStringLiteral("tune"), l10n.reelSection(), QString::fromLatin1(info(controller.draft().aspect).label)};
    case InspectorKind::segment: return {QStringLiteral("movie"), l10n.clipMainVideo(), QString()};
    case InspectorKind::captions: return {QStringLiteral("closed_caption"), l10n.autoCaptionsAction(), QString()};
    case InspectorKind::text:
        if (const TextClip* t = item ? std::get_if<TextClip>(&*item) : nullptr) {
            return {QStringLiteral("title"), l10n.text(), doc::singleLine(t->text)};
        }
        break;
    case InspectorKind::image:
        if (const ImageClip* i = item ? std::get_if<ImageClip>(&*item) : nullptr) {
            const bool sticker = onStickerTrack(document, i->trackId);
            return {sticker ? QStringLiteral("face") : QStringLiteral("image"), sticker ? l10n.sticker() : l10n.image(),
                    splitFileName(i->path)};
        }
        break;
    case InspectorKind::video:
        if (const VideoClip* v = item ? std::get_if<VideoClip>(&*item) : nullptr) {
            return {QStringLiteral("movie"), l10n.videoOverlay(), splitFileName(v->path)};
        }
        break;
    case InspectorKind::audio:
        if (const AudioClip* a = item ? std::get_if<AudioClip>(&*item) : nullptr) {
            return {QStringLiteral("audiotrack"), enumLabel(a->role).value_or(label(a->role)),
                    !a->label.isEmpty() ? a->label : splitFileName(a->path)};
        }
        break;
    case InspectorKind::effect:
        if (const EffectClip* e = item ? std::get_if<EffectClip>(&*item) : nullptr) {
            return {QStringLiteral("auto_awesome"), l10n.effectLabel(enumLabel(e->type).value_or(label(e->type))), QString()};
        }
        break;
    case InspectorKind::empty: break;
    }
    return {};
}

// The start and end of a timed item, and the commit of a new range in its kind's way.
std::optional<std::pair<qint64, qint64>> rangeOf(const DocumentItem& item) {
    return std::visit(
        [](const auto& clip) -> std::optional<std::pair<qint64, qint64>> {
            using T = std::decay_t<decltype(clip)>;
            if constexpr (std::is_same_v<T, TextClip> || std::is_same_v<T, ImageClip>) {
                return std::make_pair(clip.startMs, clip.endMs);
            } else if constexpr (std::is_same_v<T, VideoClip> || std::is_same_v<T, AudioClip> ||
                                 std::is_same_v<T, EffectClip>) {
                return std::make_pair(clip.startMs, clip.startMs + clip.durationMs);
            } else {
                return std::nullopt;
            }
        },
        item);
}

void commitRange(EditorController& controller, const QString& id, qint64 startMs, qint64 endMs) {
    const std::optional<DocumentItem> item = controller.findItem(id);
    if (!item) return;
    const QString key = id + QStringLiteral("-range");
    if (const TextClip* t = std::get_if<TextClip>(&*item)) {
        controller.updateTextClip(t->copyWith({.startMs = startMs, .endMs = endMs}), key);
    } else if (const ImageClip* i = std::get_if<ImageClip>(&*item)) {
        controller.updateImageClip(i->copyWith({.startMs = startMs, .endMs = endMs}), key);
    } else if (const VideoClip* v = std::get_if<VideoClip>(&*item)) {
        controller.applyDocumentChange(v->copyWith({.startMs = startMs, .durationMs = endMs - startMs}), key);
    } else if (const AudioClip* a = std::get_if<AudioClip>(&*item)) {
        controller.replaceAudioClip(a->copyWith({.startMs = startMs, .durationMs = endMs - startMs}), key);
    } else if (const EffectClip* e = std::get_if<EffectClip>(&*item)) {
        controller.updateItem(e->copyWith({.startMs = startMs, .durationMs = endMs - startMs}), key);
    }
}

// The named control holding the focus inside `content` (the focus widget or its nearest named
// ancestor) and its place among the controls of that name.
std::optional<std::pair<QString, int>> focusPathIn(QWidget* content) {
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr || !content->isAncestorOf(focus)) return std::nullopt;
    QWidget* named = focus;
    while (named != content && named->objectName().isEmpty()) named = named->parentWidget();
    if (named == content) return std::make_pair(QString(), 0);
    const QList<QWidget*> same = content->findChildren<QWidget*>(named->objectName());
    return std::make_pair(named->objectName(), int(same.indexOf(named)));
}

void restoreFocus(QWidget* content, const std::pair<QString, int>& path) {
    if (path.first.isEmpty()) return;
    const QList<QWidget*> same = content->findChildren<QWidget*>(path.first);
    if (path.second < 0 || path.second >= same.size()) return;
    QWidget* target = same[path.second];
    if (target->focusPolicy() == Qt::NoFocus && target->focusProxy() == nullptr) {
        for (QWidget* child : target->findChildren<QWidget*>()) {
            if (child->focusPolicy() & Qt::TabFocus) {
                target = child;
                break;
            }
        }
    }
    if (target->isVisibleTo(content)) target->setFocus(Qt::OtherFocusReason);
}

}  // namespace

InspectorRoute inspectorRouteFor(const std::optional<SelectionRef>& selection, const ReelDocument& document) {
    if (!selection) return {InspectorKind::reel, {}};
    const QString id = selection->id.value_or(QString());
    switch (selection->kind) {
    case SelectionKind::segment: return {InspectorKind::segment, id};
    case SelectionKind::captions: return {InspectorKind::captions, {}};
    case SelectionKind::text: return holdsId(document.texts, id) ? InspectorRoute{InspectorKind::text, id} : InspectorRoute{InspectorKind::empty, {}};
    case SelectionKind::image: return holdsId(document.images, id) ? InspectorRoute{InspectorKind::image, id} : InspectorRoute{InspectorKind::empty, {}};
    case SelectionKind::audio: return holdsId(document.audio, id) ? InspectorRoute{InspectorKind::audio, id} : InspectorRoute{InspectorKind::empty, {}};
    case SelectionKind::video: return holdsId(document.videos, id) ? InspectorRoute{InspectorKind::video, id} : InspectorRoute{InspectorKind::empty, {}};
    case SelectionKind::effect: return holdsId(document.effects, id) ? InspectorRoute{InspectorKind::effect, id} : InspectorRoute{InspectorKind::empty, {}};
    }
    return {InspectorKind::empty, {}};
}

void commitAudioMix(EditorController& controller, const AudioMix& mix) {
    controller.commitFromDocument(controller.document().copyWith({.mix = mix}), QStringLiteral("mix"));
}

InspectorPane::InspectorPane(EditorController& controller, Services services, QWidget* parent)
    : QWidget(parent), controller_(&controller), services_(std::move(services)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("inspectorScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The controls take the focus (and are scrolled into sight), not the scrolling area around them.
    scroll_->setFocusPolicy(Qt::NoFocus);
    // A focused button of the pane is pressed by Space, as in any form; elsewhere Space plays.
    setProperty(kButtonsTakeSpaceKey, true);
    // At the pane's narrowest the widest rows may not fit: they scroll rather than being cut.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    layout->addWidget(scroll_);
    connect(&controller, &EditorController::changed, this, &InspectorPane::scheduleRefresh);
    // The reel's LUT as it is on disk: one that went away or no longer reads is marked on its row.
    lutWatch_ = new ReelLutWatch(true, this);
    connect(lutWatch_, &ReelLutWatch::checked, this, &InspectorPane::showLutMark);
    rebuild();
}

void InspectorPane::refresh() { scheduleRefresh(); }

void InspectorPane::scheduleRefresh() {
    if (refreshQueued_) return;
    refreshQueued_ = true;
    // Never under the control whose report caused the change: it may be about to go.
    QTimer::singleShot(0, this, [this] {
        refreshQueued_ = false;
        if (!controller_) return;
        const InspectorRoute route = inspectorRouteFor(controller_->primarySelection(), controller_->document());
        if (route != route_ || !updateShown()) rebuild();
    });
}

qint64 InspectorPane::playhead() const { return services_.playheadMs ? services_.playheadMs() : 0; }

QSize InspectorPane::canvasSize() const {
    if (!controller_) return QSize(1080, 1920);
    const ReelAspectInfo& a = info(controller_->draft().aspect);
    return QSize(a.width, a.height);
}

void InspectorPane::rebuild() {
    // The scroll position stays where the user left it when the same item is shown anew.
    const InspectorRoute before = route_;
    const int scrolled = scroll_->verticalScrollBar() ? scroll_->verticalScrollBar()->value() : 0;
    // Hidden before it leaves the scroll area: a visible widget without a parent would be shown as a
    // window of its own for a moment, and take the activation from the editor's window.
    // The keyboard focus, when it is in the inspector, goes to the same control of the new one (or
    // to the pane, whose keys reach the editor), never to whatever takes it when its widget hides.
    std::optional<std::pair<QString, int>> focused;
    if (QWidget* old = scroll_->widget()) {
        focused = focusPathIn(old);
        if (focused) setFocus(Qt::OtherFocusReason);
        old->hide();
        scroll_->takeWidget();
        old->deleteLater();
    }
    header_ = nullptr;
    range_ = nullptr;
    transform_ = nullptr;
    lutButton_ = lutClear_ = nullptr;
    lutName_ = nullptr;
    lutMark_ = nullptr;
    lutMarkText_ = nullptr;
    inspector_ = nullptr;
    routed_ = nullptr;
    headerText_.clear();
    if (!controller_) return;
    route_ = inspectorRouteFor(controller_->primarySelection(), controller_->document());

    // Built inside the pane, so that every control finds the page's language while it is made.
    auto* content = new QWidget(this);
    content->hide();
    content->setObjectName(QStringLiteral("inspectorContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    if (services_.buildInspector && route_.kind != InspectorKind::empty) {
        InspectorInputs inputs{controller_, route_.id, playhead(), canvasSize(), services_.seek, services_.pickFile,
                               services_.runWithErrorNotice, services_.fonts, services_.captions};
        routed_ = services_.buildInspector(route_, inputs, content);
        if (routed_) {
            inspector_ = routed_;
            header_ = routed_->header();
            range_ = routed_->rangeFields();
            transform_ = routed_->transformSection();
        }
    }
    if (routed_ != nullptr) {
        // Built by its family above.
    } else if (route_.kind == InspectorKind::reel) {
        inspector_ = buildReelInspector(content);
    } else if (route_.kind != InspectorKind::empty) {
        inspector_ = buildItemInspector(content);
    }
    if (inspector_) column->addWidget(inspector_);
    column->addStretch(1);
    scroll_->setWidget(content);
    content->show();
    if (focused) restoreFocus(content, *focused);
    if (route_ == before && scroll_->verticalScrollBar()) scroll_->verticalScrollBar()->setValue(scrolled);
}

QWidget* InspectorPane::buildReelInspector(QWidget* parent) {
    const auto l10n = AppLocalizations::of(this);
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("reelInspector"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const HeaderText h = headerFor(route_, controller_->document(), *controller_, *l10n);
    headerText_ = h.title + QLatin1Char('\n') + h.subtitle;
    header_ = new InspectorHeader(shellIcon(h.icon, theme::accent), h.title, h.subtitle, nullptr, box);
    column->addWidget(header_);

    // The LUT row: the chosen file's name (or none) over a choose button and, when one is set, a
    // clear one; the buttons wrap when the pane is narrow.
    auto* lut = new QWidget(box);
    auto* lines = new QVBoxLayout(lut);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(4);
    lutName_ = plainLabel(lut);
    lutName_->setObjectName(QStringLiteral("lutName"));
    lutName_->setTextInteractionFlags(Qt::NoTextInteraction);
    lutName_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QPointer<InspectorPane> self(this);
    auto* buttons = new ActionButtonRow(
        {{l10n->chooseLutFile(),
          [self] {
              if (self) self->importLut();
          }},
         {l10n->removeLut(),
          [self] {
              if (!self || !self->controller_) return;
              self->controller_->commitFromDocument(self->controller_->document().copyWith(
                  {.lutPath = []() -> std::optional<QString> { return std::nullopt; }}));
          }}},
        lut);
    lutButton_ = buttons->buttons().value(0);
    lutClear_ = buttons->buttons().value(1);
    lutButton_->setObjectName(QStringLiteral("chooseLut"));
    lutClear_->setObjectName(QStringLiteral("removeLut"));
    // The mark of a LUT that the render would leave out: what is wrong and what to do, under its name.
    lutMark_ = new QWidget(lut);
    lutMark_->setObjectName(QStringLiteral("lutMark"));
    auto* mark = new QHBoxLayout(lutMark_);
    mark->setContentsMargins(0, 0, 0, 0);
    mark->setSpacing(6);
    auto* markIcon = plainLabel(lutMark_);
    markIcon->setPixmap(shellIcon(QStringLiteral("warning"), theme::orange).pixmap(16, 16));
    markIcon->setFixedSize(16, 16);
    lutMarkText_ = plainLabel(lutMark_);
    lutMarkText_->setObjectName(QStringLiteral("lutMarkText"));
    lutMarkText_->setWordWrap(true);
    lutMarkText_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    theme::setTextStyle(lutMarkText_, 11, 400, theme::orange);
    mark->addWidget(markIcon, 0, Qt::AlignTop);
    mark->addWidget(lutMarkText_, 1);
    lutMark_->hide();
    lines->addWidget(lutName_);
    lines->addWidget(lutMark_);
    lines->addWidget(buttons);
    auto* lutRow = new LabeledControlRow(l10n->lutCubeFileType(), lut, nullptr, box);

    // Scene cuts, then the look: the canvas fill over the LUT row.
    const ReelInspectorParts parts = services_.reelParts ? services_.reelParts(*controller_, box) : ReelInspectorParts{};
    if (parts.sceneCuts) {
        column->addWidget(new InspectorSection(l10n->sceneSection(), {parts.sceneCuts}, {}, nullptr, true,
                                               QStringLiteral("reelSceneSection"), box));
    }
    QList<QWidget*> look;
    if (parts.canvasFill) look << parts.canvasFill;
    look << lutRow;
    column->addWidget(new InspectorSection(l10n->look(), look, {}, nullptr, true, QStringLiteral("reelLookSection"), box));

    updateShown();
    return box;
}

QWidget* InspectorPane::buildItemInspector(QWidget* parent) {
    const auto l10n = AppLocalizations::of(this);
    const HeaderText h = headerFor(route_, controller_->document(), *controller_, *l10n);
    headerText_ = h.title + QLatin1Char('\n') + h.subtitle;
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("itemInspector"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    header_ = new InspectorHeader(shellIcon(h.icon, theme::accent), h.title, h.subtitle, nullptr, box);
    column->addWidget(header_);

    const std::optional<DocumentItem> item = route_.id.isEmpty() ? std::nullopt : controller_->findItem(route_.id);
    if (!item) return box;
    QPointer<InspectorPane> self(this);
    const QString id = route_.id;
    if (const auto range = rangeOf(*item)) {
        range_ = new TimeRangeFields(range->first, range->second, [self, id](qint64 start, qint64 end) {
            if (self && self->controller_) commitRange(*self->controller_, id, start, end);
        }, box);
        column->addWidget(range_);
    }
    const qint64 at = playhead();
    if (std::optional<TransformSectionModel> model = transformModelFor(*controller_, id, at, canvasSize())) {
        transform_ = new TransformSection(std::move(*model), transformPresetsFor(*controller_, id, *l10n), at, canvasSize(),
                                          services_.seek, box);
        column->addWidget(transform_);
    }
    return box;
}

bool InspectorPane::updateShown() {
    if (!controller_) return false;
    const auto l10n = AppLocalizations::of(this);
    if (route_.kind == InspectorKind::empty) return true;
    if (routed_) {
        if (!routed_->updateShown(playhead(), canvasSize())) return false;
        transform_ = routed_->transformSection();
        range_ = routed_->rangeFields();
        return true;
    }
    const HeaderText h = headerFor(route_, controller_->document(), *controller_, *l10n);
    // A new subtitle (a renamed clip, typed text) is shown in place: the controls under the header,
    // a text field with its cursor among them, stay. A new title comes with its own icon (an image
    // moved to a sticker track): built anew.
    const QString shown = h.title + QLatin1Char('\n') + h.subtitle;
    if (!headerText_.isEmpty() && shown != headerText_) {
        if (!headerText_.startsWith(h.title + QLatin1Char('\n'))) return false;
        if (header_) header_->setSubtitle(h.subtitle);
        headerText_ = shown;
    }
    if (route_.kind == InspectorKind::reel) {
        const std::optional<QString>& lut = controller_->document().lutPath;
        if (lutName_) {
            lutName_->setText(lut ? QFileInfo(*lut).fileName() : l10n->noneLabel());
            lutName_->setToolTip(lut ? plainToolTip(*lut) : QString());
        }
        if (lutClear_) lutClear_->setVisible(lut.has_value());
        lutWatch_->setPath(lut);
        showLutMark();
        return true;
    }
    const std::optional<DocumentItem> item = controller_->findItem(route_.id);
    if (!item) return true;
    if (range_) {
        if (const auto range = rangeOf(*item)) range_->setRange(range->first, range->second);
    }
    if (transform_) {
        const qint64 at = playhead();
        std::optional<TransformSectionModel> model = transformModelFor(*controller_, route_.id, at, canvasSize());
        if (!model || !transform_->update(std::move(*model), at, canvasSize())) return false;
    }
    return true;
}

void InspectorPane::showLutMark() {
    if (!lutMark_ || !lutMarkText_ || !controller_) return;
    const std::optional<QString>& lut = controller_->document().lutPath;
    const std::optional<CatalogueText>& warning = lutWatch_->warning();
    // Only the check of the LUT the row names counts.
    const bool marked = lut && lutWatch_->path() == lut && warning;
    lutMarkText_->setText(marked ? warning->in(*AppLocalizations::of(this)) : QString());
    lutMark_->setVisible(marked);
}

QFuture<void> InspectorPane::importLut() {
    QPointer<InspectorPane> self(this);
    const auto pick = [self]() -> QFuture<void> {
        return self ? pickLutFile(self->controller_, self->services_.pickFile, self.data()) : QtFuture::makeReadyFuture();
    };
    // A file that does not read is refused in the error notice; the grade stays as it was.
    if (services_.runWithErrorNotice) return services_.runWithErrorNotice(pick).then([](bool) {});
    return pick();
}

void InspectorPane::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        // Every text of the inspector comes from the catalogue: build it again in the new language.
        QTimer::singleShot(0, this, [this] { rebuild(); });
    }
}

}  // namespace cutloom
