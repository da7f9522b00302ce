/*
 * Builds the widgets that edit the reel's caption track and keeps them in step with the
 * controller's document. A control's callback reads the current track through captions(), copies
 * it with its change and passes it to commit(); updateShown later writes the stored values back
 * into the same widgets. Callbacks hold a QPointer to the inspector, so one that fires late does
 * nothing once the inspector is gone. The keyword request runs apart from the widgets: it gathers
 * transcript words segment by segment, asks the AI client once and commits to the document as it
 * stands by then.
 */
#include "app/editor/panels/captions/captions_inspector.h"

#include "app/ai/post_material.h"
#include "app/captions/auto_transcribe_toggle.h"
#include "app/core/app_failure.h"
#include "app/core/shared_functions.h"
#include "app/editor/edits/editor_controller.h"
#include "app/editor/panels/captions/caption_preset_picker.h"
#include "app/editor/panels/captions/caption_translation_controls.h"
#include "app/editor/panels/captions/text_style_controls.h"
#include "app/editor/panels/inspector_section.h"
#include "app/editor/panels/panel_controls.h"
#include "app/l10n/enum_label.h"
#include "app/l10n/localizations.h"
#include "app/player/player_view.h"
#include "app/ui/material_icons.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QFutureWatcher>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace cutloom {

namespace {

// The entries keep the order of the list passed in. enumLabel may have no text for a value;
// label(value) then stands in, so the value still gets an entry.
template <class E>
QList<std::pair<E, QString>> enumEntries(std::initializer_list<E> values) {
    QList<std::pair<E, QString>> entries;
    for (E value : values) entries.append({value, enumLabel(value).value_or(label(value))});
    return entries;
}

// These four must match the entries built for the animation row in the constructor. A value
// offered there but missing here would be committed when picked and then shown as no choice on the
// next refresh.
bool offeredAnimation(TextAnimation a) {
    return a == TextAnimation::none || a == TextAnimation::fade || a == TextAnimation::pop || a == TextAnimation::slideUp;
}

// A stored animation outside the four, such as typewriter, becomes an invalid QVariant, so the row
// is not told to select a value it has no entry for. The row's callback drops invalid variants,
// which keeps that stored value from being overwritten by an empty choice.
QVariant animationValue(TextAnimation a) { return offeredAnimation(a) ? QVariant::fromValue(a) : QVariant(); }

// The presence test comes first because the track may have no translation at all; one in another
// mode also gets no second style block.
bool bilingual(const CaptionTrack& c) {
    return c.translation && c.translation->mode == CaptionTranslationMode::bilingual;
}

// One keyword request: the verdict, the transcripts one after the other, the request, the commit.
// Owned by the controller, so a rebuilt inspector does not end it; its notices show only while the
// place it was started from (the pane) is there. Every future ends in a watcher the run owns.
class KeywordRun : public QObject {
public:
    // The ordered segments are copied once here, so the words sent are those of the reel at the
    // click, even if segments are cut or moved while transcripts load. Without a controller the
    // list stays empty, and once access is granted the run ends in the failure for missing
    // transcripts.
    KeywordRun(EditorController* controller, CaptionInspectorServices services, QWidget* place)
        : QObject(controller), controller_(controller), services_(std::move(services)), place_(place),
          l10n_(AppLocalizations::of(place)) {
        if (controller) segments_ = controller->draft().orderedSegments();
    }

    // Steps run one after the other: access check, one transcript per segment, the request, the
    // commit. The ways out lead through finish(), which schedules deletion, so the object must be
    // created with new and not be touched by its creator after this call. Without an access
    // service the run ends with no notice.
    void start() {
        if (!services_.aiAccess) return finish();
        watch<AiAccess>(services_.aiAccess(), [this](const AiAccess& access) {
            // If the pane is already gone here, nothing is loaded or asked. Past this point a
            // vanished place only silences the notices: the keywords are still committed.
            if (!place_) return finish();
            if (!access.allowed || !access.client) {
                notice(access.reason.value_or(QString()), true);
                return finish();
            }
            // The shared pointer is kept as a member because ask() dereferences it only after all
            // the transcripts have arrived, and the client has to live through that request too.
            gemini_ = access.client;
            nextSegment();
        });
    }

private:
    // Ties a future to this run. The watcher is a child of the run, so when the controller is
    // destroyed the run and its watchers go with it and no callback fires into freed memory. T
    // needs a default constructor, since the value is declared before the result is fetched.
    template <class T, class F>
    void watch(QFuture<T> future, F then) {
        auto* watcher = new QFutureWatcher<T>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, then] {
            // Deleted later, not at once, because this code runs inside the watcher's own finished
            // signal.
            watcher->deleteLater();
            T value;
            try {
                // result() rethrows an exception stored in the future; it goes to fail(), which
                // shows it and ends the run, and the next step is not taken.
                value = watcher->future().result();
            } catch (...) {
                fail(std::current_exception());
                return;
            }
            then(value);
        });
        // Set after the connection, so that a future which is already finished still delivers its
        // signal.
        watcher->setFuture(future);
    }

    // Loads one transcript and calls itself again from the callback, so the loads do not overlap
    // and the text follows the order of the segments. next_ moves on before the load starts, so a
    // segment is not visited twice.
    void nextSegment() {
        if (next_ >= segments_.size()) return ask();
        const ReelSegment segment = segments_[next_++];
        // Without a loader the segments are passed over one by one until ask() finds no text and
        // reports that.
        if (!services_.loadTranscript) return nextSegment();
        watch<std::optional<Transcript>>(services_.loadTranscript(segment.assetId),
                                         [this, segment](const std::optional<Transcript>& transcript) {
            // A segment without a transcript is skipped and is not an error. Words are joined with
            // spaces and a space ends each segment's part: "big sale" followed by "today" gives
            // "big sale today ", so words at a cut do not run together.
            if (transcript) {
                QStringList words;
                for (const TranscriptSegment& part : transcript->segments) {
                    for (const Word& w : part.words) {
                        if (wordInRange(w, segment)) words << w.text;
                    }
                }
                const QString joined = words.join(QLatin1Char(' '));
                if (!joined.isEmpty()) text_ += joined;
                text_ += QLatin1Char(' ');
            }
            nextSegment();
        });
    }

    void ask() {
        // Trimmed before the test because a transcript with no word in range still adds one space;
        // two such segments give two spaces, which count as no text. The failure takes the same
        // path as a thrown error, so it is described and shown alike.
        if (text_.trimmed().isEmpty()) {
            fail(std::make_exception_ptr(ValidationFailure(l10n_->reelVideosHaveNoTranscript())));
            return;
        }
        watch<QStringList>(suggestCaptionKeywords(*gemini_, text_), [this](const QStringList& keywords) {
            if (controller_) {
                // Read again: edits made while the request ran stay; only the keywords change.
                const ReelDocument now = controller_->document();
                controller_->commitFromDocument(now.copyWith({.captions = now.captions.copyWith({.keywords = keywords})}));
            }
            if (place_) notice(l10n_->keywords2(keywords.join(QStringLiteral(", "))), false);
            finish();
        });
    }

    // The error is shown only while the place exists, but the run ends either way.
    void fail(const std::exception_ptr& error) {
        if (place_) notice(describeError(error), true);
        finish();
    }
    void notice(const QString& text, bool error) {
        if (services_.notice) services_.notice(text, error);
    }
    // deleteLater lets the callback that called this return before the object goes away.
    void finish() { deleteLater(); }

    QPointer<EditorController> controller_;
    CaptionInspectorServices services_;
    QPointer<QWidget> place_;
    AppLocalizationsPtr l10n_;  // the page's language when the action started
    std::vector<ReelSegment> segments_;
    size_t next_ = 0;
    QString text_;
    std::shared_ptr<const Gemini> gemini_;
};

}  // namespace

// Trimming and lower-casing come before the empty test, so "Wow, , NOW" gives "wow" and "now".
// Repeats are kept, and an empty field gives an empty list, which clears the stored keywords when
// submitted.
QStringList parseCaptionKeywords(const QString& text) {
    QStringList out;
    for (const QString& part : text.split(QLatin1Char(','))) {
        const QString word = part.trimmed().toLower();
        if (!word.isEmpty()) out << word;
    }
    return out;
}

CaptionsInspector::CaptionsInspector(const InspectorInputs& inputs, QWidget* parent)
    : RoutedInspector(parent), inputs_(inputs) {
    setObjectName(QStringLiteral("captionsInspector"));
    const auto l10n = AppLocalizations::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const CaptionTrack now = captions();
    // The callbacks below capture this pointer and read captions() again when they run. Using the
    // copy in now would write back values that were current only when the inspector was built.
    QPointer<CaptionsInspector> self(this);

    on_ = new ToggleSwitch(this);
    on_->setObjectName(QStringLiteral("captionsOn"));
    on_->setCheckable(true);
    on_->setChecked(now.enabled);
    on_->setFixedSize(on_->sizeHint() * 0.8);
    connect(on_, &QAbstractButton::toggled, this, [self](bool value) {
        // Commits only when the switch differs from the document, so setting it to the stored
        // state adds no edit.
        if (self && self->captions().enabled != value) self->commit(self->captions().copyWith({.enabled = value}), QStringLiteral("on"));
    });
    header_ = new InspectorHeader(shellIcon(QStringLiteral("closed_caption"), theme::accent), l10n->autoCaptionsAction(),
                                  now.enabled ? l10n->captionsShownOnVideo() : l10n->captionsHiddenFromVideo(), on_, this);
    column->addWidget(header_);

    presets_ = new CaptionPresetPicker(now.style, [self](const CaptionStyle& style) {
        // Choosing a preset also turns the captions on, so that the chosen look can be seen.
        if (self) self->commit(self->captions().copyWith({.enabled = true, .style = style}), QStringLiteral("preset"));
    }, this);
    presetSection_ = new InspectorSection(l10n->stylePresets(), {presets_}, {}, nullptr, true, QString(), this);
    column->addWidget(presetSection_);

    highlight_ = makeChoiceRow<CaptionHighlight>(
        l10n->highlightLabel(), now.highlight,
        enumEntries({CaptionHighlight::karaoke, CaptionHighlight::activeWord, CaptionHighlight::popWord, CaptionHighlight::none}),
        [self](CaptionHighlight h) {
            if (self) self->commit(self->captions().copyWith({.highlight = h}), QStringLiteral("hl"));
        },
        this);
    highlight_->setObjectName(QStringLiteral("captionHighlight"));
    QList<std::pair<QVariant, QString>> animations;
    for (const auto& [a, text] : enumEntries({TextAnimation::none, TextAnimation::fade, TextAnimation::pop, TextAnimation::slideUp})) {
        animations.append({QVariant::fromValue(a), text});
    }
    animation_ = new ChoiceRow(l10n->lineAnimation(), animationValue(now.lineAnimation), animations, [self](const QVariant& v) {
        if (self && v.isValid()) self->commit(self->captions().copyWith({.lineAnimation = v.value<TextAnimation>()}), QStringLiteral("la"));
    }, false, this);
    animation_->setObjectName(QStringLiteral("captionLineAnimation"));
    column->addWidget(new InspectorSection(l10n->highlightAnimation(), {highlight_, animation_}, {}, nullptr, true, QString(), this));

    words_ = new LabeledSlider(l10n->wordsLine(), double(now.wordsPerLine), 1, 8, [self](double v) {
        // The label and the commit round with the same std::lround, so the number shown is the
        // number stored: 3.6 reads "4" and stores 4.
        if (self) self->commit(self->captions().copyWith({.wordsPerLine = qint64(std::lround(v))}), QStringLiteral("words"));
    }, [](double v) { return QString::number(std::lround(v)); }, 7, this);
    words_->setObjectName(QStringLiteral("captionWords"));
    position_ = new LabeledSlider(l10n->captionVerticalPosition(), now.y, 0.05, 0.95, [self](double v) {
        if (self) self->commit(self->captions().copyWith({.y = v}), QStringLiteral("y"));
    }, [](double v) { return formatPercent(v); }, std::nullopt, this);
    position_->setObjectName(QStringLiteral("captionY"));
    column->addWidget(new InspectorSection(l10n->layout(), {words_, position_}, {}, nullptr, true, QString(), this));

    suggest_ = new QPushButton(materialIcon(u"auto_awesome", theme::accent), l10n->suggestKeywords(), this);
    suggest_->setObjectName(QStringLiteral("suggestKeywords"));
    suggest_->setFlat(true);
    connect(suggest_, &QPushButton::clicked, this, [self] {
        if (self) self->suggestKeywords();
    });
    keywords_ = new QLineEdit(this);
    keywords_->setPlaceholderText(l10n->keywordExamplesHint());
    QFont dense = keywords_->font();
    dense.setPixelSize(13);
    keywords_->setFont(dense);
    // Forced, because shownKeywords_ starts empty: with no stored keywords the comparison would
    // find no change and leave the object name unset.
    showKeywords(now.keywords, true);
    connect(keywords_, &QLineEdit::returnPressed, this, [self] {
        if (!self) return;
        const QStringList list = parseCaptionKeywords(self->keywords_->text());
        self->commit(self->captions().copyWith({.keywords = list}), QStringLiteral("kw"));
        // Shown as stored, also when the list is the one stored before.
        self->showKeywords(list, true);
    });
    column->addWidget(new InspectorSection(l10n->keywords(), {keywords_, new PanelHint(l10n->alwaysHighlightedSeparateCommas(), this)},
                                           {}, suggest_, true, QString(), this));

    translation_ = new CaptionTranslationControls(
        inputs_.controller.data(),
        [self](const CaptionTrack& c, const QString& key) {
            if (self) self->commit(c, key);
        },
        [self] {
            if (self && self->inputs_.captions.openTranslationPanel) {
                self->inputs_.captions.openTranslationPanel(self->window(), self->inputs_.controller.data());
            }
        },
        this);
    column->addWidget(translation_);

    TextStyleControls::Services services{inputs_.fonts, inputs_.pickFile, inputs_.runWithErrorNotice};
    style_ = new TextStyleControls(now.style, [self](const CaptionStyle& style, const QString& field) {
        if (self) self->commit(self->captions().copyWith({.style = style}), QStringLiteral("style-") + field);
    }, services, this);
    column->addWidget(style_);
    // The second style block comes last, since showTranslationStyle appends to the layout and
    // needs it to exist.
    if (bilingual(now)) showTranslationStyle(*now.translation);
}

void CaptionsInspector::showTranslationStyle(const CaptionTranslation& translation) {
    QPointer<CaptionsInspector> self(this);
    TextStyleControls::Services services{inputs_.fonts, inputs_.pickFile, inputs_.runWithErrorNotice};
    translationStyle_ = new TextStyleControls(translation.style, [self](const CaptionStyle& style, const QString& field) {
        if (!self) return;
        const CaptionTrack c = self->captions();
        // The translation may have been removed since the block was built; there is then nothing
        // to style. Otherwise the copy is made from the inside out: style into translation,
        // translation into track.
        if (!c.translation) return;
        const CaptionTranslation next = c.translation->copyWith({.style = style});
        self->commit(c.copyWith({.translation = [next] { return std::optional(next); }}), QStringLiteral("tr-style-") + field);
    }, services, this);
    translationStyle_->setObjectName(QStringLiteral("translationStyle"));
    layout()->addWidget(translationStyle_);
}

// Returns a copy of the stored track, or a default one when the controller is gone, so callers
// need no check of their own.
CaptionTrack CaptionsInspector::captions() const {
    return inputs_.controller ? inputs_.controller->document().captions : CaptionTrack{};
}

// Puts the track into a copy of the current document, leaving its other parts as they are. The
// keys add up along the way: a bold change arrives as "style-bold" and is committed as
// "cap-style-bold", and the size of the second line as "cap-tr-style-size".
void CaptionsInspector::commit(const CaptionTrack& captions, const QString& field) {
    if (!inputs_.controller) return;
    const ReelDocument& now = inputs_.controller->document();
    inputs_.controller->commitFromDocument(now.copyWith({.captions = captions}), QStringLiteral("cap-") + field);
}

// Without the forced flag an unchanged list leaves the field alone, so text typed but not yet
// submitted survives a refresh caused by another control. The ", " between words parses back to
// the same list.
void CaptionsInspector::showKeywords(const QStringList& keywords, bool always) {
    // The field starts over only when the stored list changes (its view key is the list).
    if (!always && keywords == shownKeywords_) return;
    shownKeywords_ = keywords;
    keywords_->setObjectName(QStringLiteral("keywords-") + keywords.join(QLatin1Char(',')));
    keywords_->setText(keywords.join(QStringLiteral(", ")));
}

void CaptionsInspector::suggestKeywords() {
    // The place the notices belong to: the pane this inspector stands in (it outlives a rebuild).
    QWidget* place = this;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        // Matched by class name along the parent chain; if no such pane is found, the inspector
        // itself is the place and the notices end with it.
        if (w->inherits("cutloom::InspectorPane")) {
            place = w;
            break;
        }
    }
    (new KeywordRun(inputs_.controller.data(), inputs_.captions, place))->start();
}

// Takes the values from the document and ignores both arguments, as nothing here depends on the
// playhead or the canvas. Returns true in all cases because the one structural change, the second
// style block, is made in place.
bool CaptionsInspector::updateShown(qint64, QSize) {
    const CaptionTrack now = captions();
    // The second style block comes and goes in place, so that the focus stays where it is.
    if (bilingual(now) && !translationStyle_) {
        showTranslationStyle(*now.translation);
    } else if (!bilingual(now) && translationStyle_) {
        // Hidden at once, since deleteLater leaves the widget standing until the event loop runs.
        // Clearing the pointer lets a later switch back to bilingual build a new block.
        translationStyle_->hide();
        translationStyle_->deleteLater();
        translationStyle_ = nullptr;
    }
    const auto l10n = AppLocalizations::of(this);
    header_->setSubtitle(now.enabled ? l10n->captionsShownOnVideo() : l10n->captionsHiddenFromVideo());
    if (on_->isChecked() != now.enabled) {
        // Blocks toggled, so that showing a stored value does not enter the commit callback.
        const QSignalBlocker quiet(on_);
        on_->setChecked(now.enabled);
        on_->update();
    }
    presets_->setCurrent(now.style);
    highlight_->setCurrent(QVariant::fromValue(now.highlight));
    animation_->setCurrent(animationValue(now.lineAnimation));
    words_->setValue(double(now.wordsPerLine));
    position_->setValue(now.y);
    if (now.keywords != shownKeywords_) showKeywords(now.keywords);
    style_->setStyle(now.style);
    if (translationStyle_ && now.translation) translationStyle_->setStyle(now.translation->style);
    return true;
}

}  // namespace cutloom
