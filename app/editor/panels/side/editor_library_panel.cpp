/*
 * Builds the library panel as a tab rail above one content widget that is replaced whenever the
 * tab changes. A choice on the rail goes to EditorSidePanelState, and its tabChanged signal brings
 * the rail and showTab into line, so a change made elsewhere takes the same path. Tiles and tabs
 * hold little logic of their own: their callbacks lead back into the state, which inserts,
 * imports, previews and measures. The asset query and the colour-match state belong to the panel
 * and outlive the tab widgets. Desktop files dropped on the panel go to the state's import as
 * well.
 */
#include "app/editor/panels/side/editor_library_panel.h"

#include "app/core/provider_container.h"
#include "app/data/data_providers.h"
#include "app/data/query_families.h"
#include "app/editor/edits/editor_controller.h"
#include "app/editor/panels/asset_tile.h"
#include "app/editor/panels/grade/grade_match_panel.h"
#include "app/editor/panels/grade/grade_panel.h"
#include "app/editor/panels/grade/scopes_panel.h"
#include "app/editor/panels/looks/adjust_tab.h"
#include "app/data/project_repository.h"
#include "app/tools/tool_providers.h"
#include "app/editor/panels/captions/caption_style_preview.h"
#include "app/editor/panels/looks/look_tabs.h"
#include "app/editor/panels/panel_controls.h"
#include "app/editor/panels/side/library_tabs.h"
#include "app/editor/panels/side/side_panel_tiles.h"
#include "app/editor/preview/asset_drag.h"
#include "app/player/player_view.h"
#include "app/l10n/enum_label.h"
#include "app/l10n/localizations.h"
#include "app/model/enums.h"
#include "app/tools/sticker_library.h"
#include "app/ui/async_content.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace cutloom {

namespace {

// Media tiles in cells at most 150 wide, 8 apart both ways.
class MediaBinGrid : public PresetGrid {
public:
    // The 158 is one 150 cell plus its gap of 8, and the 8 added to the width stands for the gap
    // the last column lacks. A width of 308 gives 316 / 158 = 2 columns of 150; at 309 the
    // quotient passes 2 and rounds up to 3 narrower columns. The lower bound of 1 keeps a column
    // for any odd width.
    explicit MediaBinGrid(QList<QWidget*> children, QWidget* parent = nullptr)
        : PresetGrid(std::move(children), [](int width) { return std::max(1, int(std::ceil((width + 8) / 158.0))); }, 8, parent) {}
};

// Auto-default is switched off so that Enter pressed elsewhere in a dialog does not trigger the
// button, while strong focus lets it be reached by Tab and by click.
QPushButton* tonalButton(const QString& glyph, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(shellIcon(glyph), text, parent);
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

}  // namespace

// The state has to exist before the rail, which reads its current tab, and the content host and
// drop layer before the closing showTab call, which uses both.
EditorLibraryPanel::EditorLibraryPanel(EditorSidePanelState::Services services, TabFactory audioTab, QWidget* parent)
    : QWidget(parent), audioTab_(std::move(audioTab)) {
    setObjectName(QStringLiteral("editorLibraryPanel"));
    // Without this Qt delivers no drag events, and the three drag handlers below would not run.
    setAcceptDrops(true);
    // A panel of tabs and tiles: Space on a focused one presses it rather than playing the reel.
    setProperty(kButtonsTakeSpaceKey, true);
    // As a child of the panel the state is deleted after the panel's destructor body has run, so
    // that body can still call it.
    state_ = new EditorSidePanelState(std::move(services), this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The rail's callback only tells the state; the widgets change when tabChanged comes back.
    tabs_ = new LibraryTabs(state_->tab(), [this](LibraryTab tab) { state_->chooseTab(tab); }, this);
    column->addWidget(tabs_);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: rgba(255,255,255,30);"));
    column->addWidget(divider);
    contentHost_ = new QWidget(this);
    contentHost_->setObjectName(QStringLiteral("libraryContent"));
    contentLayout_ = new QVBoxLayout(contentHost_);
    contentLayout_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(contentHost_, 1);

    // The layer is a child of the content host but in no layout, so it can cover the tab's
    // content. Its geometry is therefore set by hand, on hover and on resize.
    dropLayer_ = new QWidget(contentHost_);
    dropLayer_->setObjectName(QStringLiteral("libraryDropLayer"));
    // Clicks pass through to the tiles below even if the layer is showing.
    dropLayer_->setAttribute(Qt::WA_TransparentForMouseEvents);
    dropLayer_->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the background and dashed border off the hint label, which would
    // otherwise inherit the rule as a child.
    dropLayer_->setStyleSheet(QStringLiteral("#libraryDropLayer { background: rgba(255,77,109,60); border: 2px dashed #FF4D6D; }"));
    auto* dropColumn = new QVBoxLayout(dropLayer_);
    dropHint_ = plainLabel(dropLayer_);
    dropHint_->setAlignment(Qt::AlignCenter);
    theme::setTextStyle(dropHint_, 14, 700, Qt::white);
    dropColumn->addWidget(dropHint_);
    dropLayer_->hide();

    connect(state_, &EditorSidePanelState::tabChanged, this, [this](LibraryTab tab) {
        tabs_->setCurrent(tab);
        showTab(tab);
    });
    // The size is taken again at each change, as the host may have been resized since, and the
    // layer is raised above content that was added after it.
    connect(state_, &EditorSidePanelState::dropHoverChanged, this, [this](bool hover) {
        dropLayer_->setGeometry(contentHost_->rect());
        dropLayer_->setVisible(hover);
        dropLayer_->raise();
    });
    connect(state_, &EditorSidePanelState::stickersChanged, this, [this] {
        // Later, not now: a sticker tile's own click may be what led here.
        if (state_->tab() == LibraryTab::sticker) QTimer::singleShot(0, this, [this] {
                // The tab is checked a second time because the user may have moved on before the
                // timer fired; rebuilding then would put stickers under another tab's heading.
                if (state_->tab() == LibraryTab::sticker) showTab(LibraryTab::sticker);
            });
    });
    // tabChanged tells of changes, so the opening tab is put up by a direct call.
    dropHint_->setText(AppLocalizations::of(this)->dropToImport());
    showTab(state_->tab());
}

EditorLibraryPanel::~EditorLibraryPanel() {
    // Work still running tests the shown flag before it touches the state, as the auto levels and
    // stabilisation do, so the flag is cleared before the children are destroyed.
    state_->setShown(false);
    // Null when the grading tab was never opened.
    if (gradeMatch_) gradeMatch_->setShown(false);
}

// Falls back to 0 when the services carry no time source.
qint64 EditorLibraryPanel::currentTime() const {
    return state_->services().currentTime ? state_->services().currentTime() : 0;
}

ScopesPanel* EditorLibraryPanel::scopes() const { return scopes_.data(); }

// Both pointers clear themselves when their tab's widgets are deleted, so a time change under
// another tab costs nothing. The adjust tab needs the refresh because, with no piece selected, its
// target is the piece under the current time.
void EditorLibraryPanel::setCurrentTime(qint64 ms) {
    if (scopes_) scopes_->state()->setPlayheadMs(ms);
    if (adjust_) adjust_->refresh();
}

AdjustTab* EditorLibraryPanel::adjustTab() const { return adjust_.data(); }

GradeMatchPanelState* EditorLibraryPanel::gradeMatchState() {
    // Made once: a match that runs while another tab shows keeps its busy flag for the next visit.
    if (!gradeMatch_) {
        const auto& services = state_->services();
        GradeMatchPanelState::Services s;
        s.container = services.container;
        s.controller = services.controller;
        s.pickFile = services.pickFile;
        s.notice = services.notice;
        // Owned by the panel rather than by the tab's widgets, which showTab deletes whenever the
        // tab is left.
        gradeMatch_ = new GradeMatchPanelState(std::move(s), this);
    }
    return gradeMatch_;
}

// Connects the adjust tab to the state through callbacks that ask for the target and the busy flag
// at the moment of the call, so the tab keeps no copy that could go stale.
QWidget* EditorLibraryPanel::buildAdjustTab() {
    const auto& services = state_->services();
    AdjustTab::Actions actions;
    actions.target = [this] { return state_->targetSegmentId(); };
    actions.busy = [this] { return state_->busy(); };
    actions.autoLevels = [this](const QString& id) { state_->applyAutoLevels(id); };
    actions.stabilize = [this](const QString& id, double strength) { state_->analyzeStabilization(id, strength); };
    actions.stabilizeFailure = [this](const QString& id) { return state_->stabilizationFailure(id); };
    // Made inside the panel so that its first texts come from the page's language.
    auto* tab = new AdjustTab(services.controller ? services.controller() : nullptr, std::move(actions), contentHost_);
    // The tab is the receiver, so the connection ends with it and a later visit does not pile up
    // refreshes.
    connect(state_, &EditorSidePanelState::busyChanged, tab, &AdjustTab::refresh);
    adjust_ = tab;
    QWidget* page = inList({tab});
    page->setObjectName(QStringLiteral("libraryAdjustTab"));
    return page;
}

// Replaces the content outright, even when the tab is the one already shown; the sticker and
// language changes rely on that to rebuild a page. The builders may return a page without a
// parent, since the end of this method places it.
void EditorLibraryPanel::showTab(LibraryTab tab) {
    if (content_) {
        // Hidden at once but deleted on a later turn of the event loop, because a click handler
        // inside the old page may still be on the call stack.
        content_->hide();
        content_->deleteLater();
    }
    // The media view goes with its page. Clearing the pointer makes query changes that arrive
    // under other tabs skip showAssets; only buildMediaTab sets it again.
    media_ = nullptr;
    switch (tab) {
        case LibraryTab::media: content_ = buildMediaTab(); break;
        case LibraryTab::text: content_ = buildTextTab(); break;
        case LibraryTab::sticker: content_ = buildStickerTab(); break;
        case LibraryTab::effect: content_ = buildEffectsTab(lookServices(), *AppLocalizations::of(this)); break;
        case LibraryTab::transition: content_ = buildTransitionsTab(lookServices(), *AppLocalizations::of(this)); break;
        case LibraryTab::filter: content_ = buildFilterTab(); break;
        case LibraryTab::grade: {
            // Looked up once for this visit and shared by both grading panels and the scopes; it
            // may be null.
            EditorController* controller = state_->services().controller ? state_->services().controller() : nullptr;
            ProviderContainer* container = state_->services().container;
            GradePanel::ScopesFactory scopes;
            // Without a container there is nothing to look assets up in or to grab frames with, so
            // the factory stays empty and is passed on that way.
            if (container != nullptr) {
                scopes = [this, controller, container](QWidget* parent) -> QWidget* {
                    ScopesPanelState::Services services;
                    // The lambdas handed to the scopes capture the container and controller rather
                    // than the panel, so they do not depend on this tab's lifetime.
                    services.findAsset = [container](const QString& assetId) {
                        return container->read(projectRepositoryProvider)->findAsset(assetId);
                    };
                    // Grabbed in the project's cache, not the system's temporary folder.
                    services.grab = [container, controller](const QString& path, qint64 ms) {
                        const auto ffmpeg = container->read(ffmpegServiceProvider);
                        // Without a controller there is no project to name a cache for, so the
                        // folder is an empty string, already resolved, and the chain below stays
                        // the same.
                        QFuture<QString> folder =
                            controller == nullptr
                                ? QtFuture::makeReadyFuture(QString())
                                : projectCacheFolder(*container->read(projectRepositoryProvider), controller->draft().projectId);
                        // The folder is found asynchronously. The grab is started on the
                        // application object's thread, and unwrap turns the future of a future
                        // into one that ends with the frame itself.
                        return folder
                            .then(QCoreApplication::instance(),
                                  [ffmpeg, path, ms](const QString& folder) {
                                      return grabRawFrame(*ffmpeg, path, ms, 240, folder);
                                  })
                            .unwrap();
                    };
                    services.readLut = [](const QString& path) -> std::optional<QString> {
                        // A missing file reports size 0, passes the size test and then fails to
                        // open, so it too gives nullopt. The limit is 64 * 1024 * 1024 =
                        // 67,108,864 bytes, and a file of exactly that size is still read.
                        QFile file(path);
                        // A LUT is small; a file far beyond any table is not read.
                        if (file.size() > (64 << 20) || !file.open(QIODevice::ReadOnly)) return std::nullopt;
                        return QString::fromUtf8(file.readAll());
                    };
                    auto* panel = new ScopesPanel(controller, std::move(services), parent);
                    // Time changes reach only a live scopes panel, so a new one is given the
                    // present time here instead of waiting for the next move.
                    panel->state()->setPlayheadMs(currentTime());
                    scopes_ = panel;
                    return panel;
                };
            }
            // Made inside the panel, so that they speak the page's language from the start.
            content_ = inList({new GradeMatchPanel(gradeMatchState(), controller, contentHost_), new GradePanel(controller, std::move(scopes), contentHost_)});
            content_->setObjectName(QStringLiteral("libraryGradeTab"));
            break;
        }
        // Falls back to the empty state when the editor gave no factory for this tab.
        case LibraryTab::audio:
            content_ = audioTab_ ? audioTab_(contentHost_) : buildEmptyTab(tab);
            break;
        case LibraryTab::adjust: content_ = buildAdjustTab(); break;
        default: content_ = buildEmptyTab(tab); break;
    }
    // Changing the parent hides a widget, hence the explicit show once it is in the layout.
    content_->setParent(contentHost_);
    contentLayout_->addWidget(content_);
    content_->show();
    // New content is stacked above its older siblings, so the drop layer has to be brought back to
    // the front after each change.
    dropLayer_->raise();
}

// Puts the children in one column that scrolls vertically. The layout and the scroll area take
// ownership, so children made with another parent are moved here; the returned area itself has no
// parent until showTab gives it one.
QWidget* EditorLibraryPanel::inList(const QList<QWidget*>& children) {
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The list follows the width of the viewport, which is why the horizontal bar can be off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(8);
    for (QWidget* child : children) column->addWidget(child);
    // The stretch takes the spare height, so a short list stays at the top instead of spreading
    // out.
    column->addStretch(1);
    scroll->setWidget(list);
    return scroll;
}

// ---------------------------------------------------------------- media

QWidget* EditorLibraryPanel::buildMediaTab() {
    // The import button sits outside the scrolling part, so it stays in view however long the
    // asset list is.
    const auto l10n = AppLocalizations::of(this);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("libraryMediaTab"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(12, 10, 12, 0);
    column->setSpacing(8);
    auto* import = tonalButton(QStringLiteral("add"), l10n->importTitle(), page);
    import->setObjectName(QStringLiteral("libraryImportMedia"));
    // The argument tells the two imports apart: false here, true from the sticker tab.
    connect(import, &QPushButton::clicked, this, [this] { state_->importFiles(false); });
    column->addWidget(import, 0, Qt::AlignLeading);
    media_ = new AsyncContent(page);
    media_->setObjectName(QStringLiteral("libraryMediaContent"));
    column->addWidget(media_, 1);
    // Has to come after media_ is set, because showAssets returns without doing anything while it
    // is null.
    watchAssets();
    return page;
}

// The query is made on the first visit to the media tab and kept, so later visits start from its
// present value rather than from a spinner.
void EditorLibraryPanel::watchAssets() {
    if (!assetsQuery_) {
        const auto& services = state_->services();
        if (services.container == nullptr) {
            // With no container an empty list is shown, since a loading state would never end.
            showAssets(nullptr, QList<MediaAsset>{});
            return;
        }
        try {
            auto query = projectAssetsProvider(*services.container, services.projectId);
            assetsQuery_ = query;
            // The raw pointer is captured on purpose: a shared one inside the query's own
            // connection would keep the query alive for good. Changes that come while another tab
            // shows are passed over, and the next visit reads the value afresh.
            connect(query.get(), &WatchedQueryBase::changed, this, [this, raw = query.get()] {
                if (media_) showAssets(raw, raw->value());
            });
        } catch (...) {
            // If making the query throws, assetsQuery_ stays unset, so the next visit to the tab
            // tries again.
            media_->setError(std::current_exception());
            return;
        }
    }
    // The cast holds because assetsQuery_ is assigned only from projectAssetsProvider above.
    auto* raw = static_cast<QueryFamilies::Assets*>(assetsQuery_.get());
    showAssets(raw, raw->value());
}

// No value at all means loading or failed; an empty list is an answer and gets its own view. An
// error that comes while a list is still held leaves the list showing.
void EditorLibraryPanel::showAssets(const WatchedQueryBase* query, const std::optional<QList<MediaAsset>>& assets) {
    if (!media_) return;
    if (!assets) {
        // Loading (a spinner) or failed before any list arrived (the error's text, not "no media").
        if (query && query->hasError()) media_->setError(query->error());
        else media_->setLoading();
        return;
    }
    QList<MediaAsset> list;
    for (const MediaAsset& asset : *assets) {
        if (asset.durationMs >= 1) list << asset;
    }
    // The sort is stable, so assets with equal creation times keep the query's order and tiles do
    // not swap places between updates.
    std::stable_sort(list.begin(), list.end(), [](const MediaAsset& a, const MediaAsset& b) { return a.createdAt < b.createdAt; });
    const auto l10n = AppLocalizations::of(this);
    // Tested after the filter, so a project holding nothing but assets of length 0 also shows the
    // empty view.
    if (list.isEmpty()) {
        auto* empty = new EmptyStateView(shellIcon(QStringLiteral("video_library")), l10n->noMediaYet(), l10n->importDragFilesHere());
        empty->setObjectName(QStringLiteral("libraryMediaEmpty"));
        media_->setData(empty);
        return;
    }
    QList<QWidget*> tiles;
    for (const MediaAsset& asset : std::as_const(list)) {
        // The asset is captured by value, since the list ends with this call while the tile lives
        // on.
        tiles << new MediaBinTile(asset, [this, asset] { state_->insert(AssetDrop::libraryAsset(asset)); });
    }
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* holder = new QWidget;
    auto* holderColumn = new QVBoxLayout(holder);
    holderColumn->setContentsMargins(0, 0, 0, 12);
    auto* grid = new MediaBinGrid(tiles);
    grid->setObjectName(QStringLiteral("libraryMediaGrid"));
    holderColumn->addWidget(grid);
    holderColumn->addStretch(1);
    scroll->setWidget(holder);
    media_->setData(scroll);
}

// The search covers all depths of the current page, so the result is empty under other tabs and
// while the media tab is loading. The pointers last only until the next rebuild.
QList<MediaBinTile*> EditorLibraryPanel::mediaTiles() const {
    return content_ ? content_->findChildren<MediaBinTile*>() : QList<MediaBinTile*>{};
}

// Returns imported and built-in stickers together, as both use the same tile class.
QList<StickerTile*> EditorLibraryPanel::stickerTiles() const {
    return content_ ? content_->findChildren<StickerTile*>() : QList<StickerTile*>{};
}

// ---------------------------------------------------------------- text

QWidget* EditorLibraryPanel::buildTextTab() {
    const auto l10n = AppLocalizations::of(this);
    QList<QWidget*> tiles;
    auto textTile = [this](const QString& tileLabel, const CaptionStyle& style, const QString& sample, const AssetDrop& payload,
                           const QString& name) {
        // Only the preview is shrunk to 18. The payload carries the style at its own size, so the
        // tile's scale does not reach the reel.
        CaptionStyle small = style;
        small.size = 18;
        auto* preview = new CaptionStylePreview(small, sample);
        AssetTileInput input;
        input.label = tileLabel;
        input.onAdd = [this, payload] { state_->insert(payload); };
        auto* tile = new AssetTile(preview, std::move(input));
        tile->setObjectName(name);
        tile->setAccessibleName(tileLabel);
        return tile;
    };
    // The first tile's payload names no style, unlike the presets that follow.
    tiles << textTile(l10n->sideNewText(), CaptionStyle{}, l10n->text(), AssetDrop::textPreset(l10n->sideNewText()),
                      QStringLiteral("textTile-new"));
    // The order of this list is the order of the tiles; a preset missing from it gets no tile.
    for (CaptionPreset preset : {CaptionPreset::clean, CaptionPreset::korvel, CaptionPreset::greenPop, CaptionPreset::boxed,
                                 CaptionPreset::neon, CaptionPreset::impact, CaptionPreset::pastel, CaptionPreset::yellowBox,
                                 CaptionPreset::minimal, CaptionPreset::purple}) {
        // The localized label is preferred, with the plain one as fallback. The result serves as
        // the tile's label, its sample and the payload's text, while the object name is taken from
        // the enum and does not change with the language.
        const QString name = enumLabel(preset).value_or(label(preset));
        const CaptionStyle style = captionPresetStyle(preset);
        tiles << textTile(name, style, name, AssetDrop::textPreset(name, style),
                          QStringLiteral("textTile-") + QString::fromLatin1(enumNameView(preset).data(), qsizetype(enumNameView(preset).size())));
    }
    auto* grid = new AssetTileGrid(tiles);
    grid->setObjectName(QStringLiteral("libraryTextGrid"));
    auto* page = inList({new PanelSectionTitle(l10n->text()), grid, new PanelSectionTitle(l10n->sideCaptionsTitle()),
                         new AddCaptionsCard([this] {
                             // Checked on the click, since the callback is optional.
                             if (state_->services().onAddCaptions) state_->services().onAddCaptions();
                         })});
    page->setObjectName(QStringLiteral("libraryTextTab"));
    return page;
}

// ---------------------------------------------------------------- stickers

QWidget* EditorLibraryPanel::buildStickerTab() {
    // The library may be null. The page is then still built, with the import hint in place of the
    // imported tiles and with empty paths for the emoji.
    const auto l10n = AppLocalizations::of(this);
    const std::shared_ptr<StickerLibrary> library = state_->stickerLibrary();
    QList<QWidget*> children;

    auto* head = new QWidget;
    auto* headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(0, 0, 0, 0);
    headRow->addWidget(new PanelSectionTitle(l10n->myStickers()), 1);
    auto* import = tonalButton(QStringLiteral("add_photo_alternate"), l10n->importTitle(), head);
    import->setObjectName(QStringLiteral("libraryImportStickers"));
    import->setFlat(true);
    connect(import, &QPushButton::clicked, this, [this] { state_->importFiles(true); });
    headRow->addWidget(import);
    children << head;

    const QStringList imported = library ? library->listImported() : QStringList{};
    if (imported.isEmpty()) {
        children << new PanelHint(l10n->importOwnPNGGIF());
    } else {
        QList<QWidget*> tiles;
        for (const QString& path : imported) {
            // Imported stickers get a delete action; the built-in ones below are made without one.
            // The path is captured by value, as it must outlast the loop.
            tiles << new StickerTile(path, path, QFileInfo(path).fileName(),
                                     [this, path] { state_->insert(AssetDrop::mediaFile(path, true)); },
                                     [this, path] { state_->deleteSticker(path); });
        }
        auto* grid = new PresetGrid(tiles, 5, 4);
        grid->setObjectName(QStringLiteral("libraryImportedStickers"));
        children << grid;
    }
    children << new PanelSectionTitle(l10n->emoji());
    QList<QWidget*> emoji;
    for (const BuiltInSticker& sticker : builtInStickers()) {
        // The inserted file and the picture on the tile are looked up separately, because the tile
        // takes one path for showing and another for the sticker itself.
        const QString path = library ? library->builtInPath(sticker) : QString();
        const QString image = library ? library->builtInAssetPath(sticker) : QString();
        emoji << new StickerTile(image, path, sticker.emoji, [this, path] { state_->insert(AssetDrop::mediaFile(path, true)); });
    }
    auto* grid = new PresetGrid(emoji, 5, 4);
    grid->setObjectName(QStringLiteral("libraryEmojiStickers"));
    children << grid << new PanelHint(l10n->emojiTwemojiCcBy());
    QWidget* page = inList(children);
    page->setObjectName(QStringLiteral("libraryStickerTab"));
    return page;
}

// ---------------------------------------------------------------- filter and the rest

LookTabServices EditorLibraryPanel::lookServices() const {
    // Gathers what the look tabs need from the state. The callbacks hold a QPointer, so one called
    // after the state is gone answers false or nullopt, or does nothing.
    LookTabServices looks;
    // The lookup function is passed rather than its result, so a tab can ask for the controller
    // when it needs it.
    looks.controller = state_->services().controller;
    QPointer<EditorSidePanelState> state(state_);
    looks.isPreviewing = [state](const AssetDrop& payload) { return state && state->isPreviewing(payload); };
    looks.togglePreview = [state](const AssetDrop& payload) {
        if (state) state->toggleInsertPreview(payload);
    };
    looks.apply = [state](const AssetDrop& payload) {
        if (state) state->insert(payload);
    };
    looks.targetSegmentId = [state]() -> std::optional<QString> { return state ? state->targetSegmentId() : std::nullopt; };
    looks.dragChip = [](const QString& label, const QIcon& icon) { return assetDragChip(label, icon); };
    return looks;
}

QWidget* EditorLibraryPanel::buildFilterTab() {
    const auto& services = state_->services();
    EditorController* controller = services.controller ? services.controller() : nullptr;
    // The notice callback is copied into the lambda, which frees it from the services reference of
    // this call. Refusals are marked as errors, and dropped when there is no callback.
    return buildFiltersTab(lookServices(), *AppLocalizations::of(this), new LutSection(
                               controller, services.pickFile,
                               [notice = services.notice](const QString& refusal) {
                                   if (notice) notice(refusal, true);
                               },
                               contentHost_));
}

// Stands in for tabs without a builder, and for audio without a factory, under the tab's own icon
// and label.
QWidget* EditorLibraryPanel::buildEmptyTab(LibraryTab tab) {
    const auto l10n = AppLocalizations::of(this);
    auto* empty = new EmptyStateView(shellIcon(libraryTabIcon(tab)), libraryTabLabel(*l10n, tab), l10n->sideTabLater());
    empty->setObjectName(QStringLiteral("libraryTabLater"));
    return empty;
}

// ---------------------------------------------------------------- drops

void EditorLibraryPanel::dragEnterEvent(QDragEnterEvent* event) {
    // Files from the desktop only; the application's own library drags go to the timeline.
    if (hasAssetDropType(event->mimeData()) || !event->mimeData()->hasUrls()) {
        // An ignored drag is offered to the parent widgets, and no leave or drop for it follows
        // here, so the hover flag must not be set before this point.
        event->ignore();
        return;
    }
    state_->setDropHover(true);
    event->acceptProposedAction();
}

void EditorLibraryPanel::dragLeaveEvent(QDragLeaveEvent* event) {
    state_->setDropHover(false);
    QWidget::dragLeaveEvent(event);
}

void EditorLibraryPanel::dropEvent(QDropEvent* event) {
    // Qt sends no leave event after a drop, so the hover layer has to be taken down here.
    state_->setDropHover(false);
    // Remote addresses are not files: they count as unsupported.
    const QStringList files = localFilesOf(event->mimeData());
    QStringList paths = files;
    // Two web addresses give no local file, so one empty path is passed to let the import answer
    // the drop. A web address dropped together with a file passes only the file.
    if (paths.isEmpty() && event->mimeData()->hasUrls()) paths << QString();
    event->acceptProposedAction();
    state_->importDroppedFiles(paths);
}

void EditorLibraryPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No layout sizes the layer, so without this a resize during a hover would leave part of the
    // content uncovered.
    dropLayer_->setGeometry(contentHost_->rect());
}

void EditorLibraryPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        dropHint_->setText(AppLocalizations::of(this)->dropToImport());
        // The tab's texts were set when it was built, so it is built again. This waits a turn
        // because Qt is still passing the language event down to the child widgets that would be
        // replaced.
        QTimer::singleShot(0, this, [this] { showTab(state_->tab()); });
    }
}

}  // namespace cutloom
