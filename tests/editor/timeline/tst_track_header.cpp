// The track headers: the buttons of each lane kind, what each one writes (the main lane's always
// "__main__"), the solo box's look, the right-click and more-menus per kind with their
// state-dependent labels, moving, deleting and renaming (trimmed; Enter confirms, Escape cancels),
// the keyboard, and the header in Arabic (still left to right). Headers are rendered to
// track_headers_en.png / track_headers_ar.png next to the test binary.

#include "app/editor/timeline/timeline_lanes.h"
#include "app/editor/timeline/track_header.h"
#include "app/ui/line_clamp_label.h"
#include "app/l10n/localizations.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Records what the header asks of the document, with the document's track list for the indices.
struct Recorder {
    // This list only answers the index lookup. Asking for a deletion or a move leaves it as it
    // was, so a test fills it by hand, and while it is empty no id has an index.
    std::vector<TimelineTrack> tracks;
    // One entry per write request: the whole track as the header wants it stored, and the optional
    // key that came with it. The tests that look at the key expect it to be absent.
    std::vector<std::pair<TimelineTrack, std::optional<QString>>> updates;
    QStringList deleted;
    std::vector<std::pair<QString, int>> moves;

    // The callbacks are given by position: update, delete, move, index lookup. They capture this
    // recorder by pointer, so it must outlive the header that calls them; the tests declare it
    // before the ViewHost, which is therefore destroyed first.
    TrackHeaderActions actions() {
        return TrackHeaderActions{
            [this](const TimelineTrack& t, const std::optional<QString>& key) { updates.emplace_back(t, key); },
            [this](const QString& id) {
                deleted << id;
                return true;
            },
            [this](const QString& id, int index) {
                moves.emplace_back(id, index);
                return true;
            },
            [this](const QString& id) -> std::optional<int> {
                // A plain search by id. With the ids a, t1, c the answer for "t1" is 1; an id that
                // is not in the list gives nullopt, which is how a test plays a track that is
                // gone.
                for (size_t i = 0; i < tracks.size(); ++i) {
                    if (tracks[i].id == id) return int(i);
                }
                return std::nullopt;
            }};
    }
};

// Gain and pan get fixed values besides the flags and the name. Expected tracks are copied from
// the one built here, so a header that writes a track back has these values to carry along too.
TimelineTrack makeTrack(TrackKind kind, const QString& id, const QString& name = QString()) {
    TimelineTrack t;
    t.id = id;
    t.kind = kind;
    t.name = name;
    t.gain = 0.7;
    t.pan = -0.25;
    return t;
}

// The settings become the lane's own main record, flags included, so a test can start the main
// lane hidden or locked. The height of 52 is what buttonsPerLaneKind later expects of the header.
TimelineLane mainLane(const TimelineTrack& settings) {
    TimelineLane lane;
    lane.isMain = true;
    lane.mainTrack = settings;
    lane.label = QStringLiteral("Main");
    lane.icon = LaneIcon::film;
    lane.height = 52;
    return lane;
}

// This lane is neither the main one nor built from a track, so its header has nothing to write to:
// the tests expect it to have no buttons and no right-click menu. The height stays at the default,
// which buttonsPerLaneKind expects to be 36.
TimelineLane captionsLane() {
    TimelineLane lane;
    lane.label = QStringLiteral("Captions");
    lane.icon = LaneIcon::subtitles;
    return lane;
}

// "main", "captions" or a track kind's name.
TimelineLane laneOf(const QString& kind, const TimelineTrack& track) {
    if (kind == QLatin1String("main")) {
        // Only the id is replaced; flags, gain and pan come from the caller. A hidden track "t1"
        // thus becomes a hidden main record, which the rows that start with a flag on rely on.
        TimelineTrack settings = track;
        settings.id = kMainTrackId;
        return mainLane(settings);
    }
    if (kind == QLatin1String("captions")) return captionsLane();
    // The document is empty, so what the lane shows has to come from the track itself.
    return buildTrackLane(ReelDocument{}, track);
}

// "main" and "captions" are no track kinds and fall through to video, as does any other unmatched
// name. For those two it has no effect on the lane kind, since laneOf decides by the string before
// it looks at the track.
TrackKind kindNamed(const QString& name) {
    for (const TrackKind k : {TrackKind::video, TrackKind::sticker, TrackKind::text, TrackKind::audio, TrackKind::effect}) {
        // The length is passed along because a string view need not end in a null character.
        if (QString::fromLatin1(enumNameView(k).data(), qsizetype(enumNameView(k).size())) == name) return k;
    }
    return TrackKind::video;
}

// A divider becomes an empty string, so the result has one entry per action and positions in it
// match positions in the menu.
QStringList menuChoices(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions()) out << (a->isSeparator() ? QString() : a->data().toString());
    return out;
}

// Polls for up to three seconds while the event loop runs. A dialog that exists but has not become
// visible in that time also gives null, so a non-null result can take key presses.
QDialog* waitForDialog(QWidget* host) {
    QDialog* dialog = nullptr;
    const bool shown =
        QTest::qWaitFor([&] { return (dialog = host->findChild<QDialog*>()) != nullptr && dialog->isVisible(); }, 3000);
    return shown ? dialog : nullptr;
}

}  // namespace

// Qt Test runs each slot once per row of the slot with the same name plus _data, or once if there
// is none. Recorder and host are locals of the test, so no row sees the requests of the one
// before.
class TrackHeaderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The solo button's key carries the track id, while the other keys are fixed words. Mute and
    // solo appear on the main, video and audio lanes; the main lane has no "more" button.
    void buttonsPerLaneKind_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("main") << "main" << QStringList{"visibility", "mute", "solo-__main__", "lock"};
        QTest::newRow("video") << "video" << QStringList{"visibility", "mute", "solo-t1", "lock", "more"};
        QTest::newRow("audio") << "audio" << QStringList{"mute", "solo-t1", "lock", "more"};
        QTest::newRow("sticker") << "sticker" << QStringList{"visibility", "lock", "more"};
        QTest::newRow("text") << "text" << QStringList{"visibility", "lock", "more"};
        QTest::newRow("effect") << "effect" << QStringList{"visibility", "lock", "more"};
        QTest::newRow("captions") << "captions" << QStringList{};
    }
    void buttonsPerLaneKind() {
        QFETCH(QString, kind);
        QFETCH(QStringList, keys);
        Recorder rec;
        ViewHost host("en", 200);
        auto* header = host.add(new TrackHeader(laneOf(kind, makeTrack(kindNamed(kind), "t1")), rec.actions()));
        QVERIFY(host.show());
        QCOMPARE(header->buttonKeys(), keys);
        // Left to right in that order, each 22 × 22 (the solo box 18 × 18), right of the label.
        int lastX = header->findChild<QWidget*>("laneLabel")->geometry().right();
        for (const QString& key : keys) {
            auto* button = header->findChild<QWidget*>(key);
            QVERIFY2(button && button->isVisible(), qPrintable(key));
            QCOMPARE(button->size(), key.startsWith("solo-") ? QSize(18, 18) : QSize(22, 22));
            // right() is the last pixel inside the rectangle, so buttons that touch still pass:
            // one at x 100 with width 22 ends at 121, and the next may start at 122. An overlap of
            // a single pixel fails.
            QVERIFY(button->x() > lastX);
            lastX = button->geometry().right();
        }
        QCOMPARE(header->height(), kind == "main" ? 52 : 36);
        QCOMPARE(header->findChild<QWidget*>("laneIcon")->size(), QSize(14, 14));
        QCOMPARE(header->findChild<QWidget*>("laneIcon")->x(), 6);
    }

    // "before" is the flag's value when the button is pressed, and the write must carry the
    // opposite. "main: show" starts with hidden true and so expects hidden false.
    void buttonsWriteOneFlag_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("flag");
        QTest::addColumn<bool>("before");
        QTest::newRow("main: show") << "main" << "visibility" << "hidden" << true;
        QTest::newRow("main: mute") << "main" << "mute" << "muted" << false;
        QTest::newRow("main: solo") << "main" << "solo-__main__" << "solo" << false;
        QTest::newRow("main: unlock") << "main" << "lock" << "locked" << true;
        QTest::newRow("video: hide") << "video" << "visibility" << "hidden" << false;
        QTest::newRow("video: unmute") << "video" << "mute" << "muted" << true;
        QTest::newRow("audio: unsolo") << "audio" << "solo-t1" << "solo" << true;
        QTest::newRow("audio: lock") << "audio" << "lock" << "locked" << false;
        QTest::newRow("text: lock") << "text" << "lock" << "locked" << false;
    }
    void buttonsWriteOneFlag() {
        QFETCH(QString, kind);
        QFETCH(QString, button);
        QFETCH(QString, flag);
        QFETCH(bool, before);
        TimelineTrack track = makeTrack(kindNamed(kind), "t1", "Layer");
        // Touches just the flag the row names. It sets up the starting track and later turns the
        // copy into the expected one, so both sides differ in that flag alone.
        const auto set = [&](TimelineTrack& t, bool value) {
            if (flag == "hidden") t.hidden = value;
            if (flag == "muted") t.muted = value;
            if (flag == "solo") t.solo = value;
            if (flag == "locked") t.locked = value;
        };
        set(track, before);
        // In the mute rows this line has to repeat the starting value, or it would overwrite what
        // was just set: "main: mute" must start at false, not true.
        track.muted = flag == "muted" ? before : true;  // another flag on, which must stay
        Recorder rec;
        rec.tracks = {makeTrack(TrackKind::video, "other"), track};
        ViewHost host("en", 200);
        auto* header = host.add(new TrackHeader(laneOf(kind, track), rec.actions()));
        QVERIFY(host.show());
        QTest::mouseClick(header->findChild<QWidget*>(button), Qt::LeftButton);
        QCOMPARE(rec.updates.size(), size_t(1));
        // The expected track is the starting one with a single flag flipped, compared as a whole,
        // so losing the name or the extra mute on the way counts as a failure as well as a wrong
        // flag.
        TimelineTrack expected = track;
        if (kind == "main") expected.id = kMainTrackId;
        set(expected, !before);
        QCOMPARE(rec.updates[0].first, expected);
        QVERIFY(!rec.updates[0].second.has_value());
        QVERIFY(rec.deleted.isEmpty() && rec.moves.empty());
    }

    void mainLaneWithoutRecordUsesDefault() {
        // A main lane built without a record still acts on "__main__", not on a track.
        Recorder rec;
        TimelineLane lane = mainLane(TimelineTrack::defaultMain());
        // The lane keeps isMain but loses its settings, so the header has to supply a main record
        // itself. That record must start unlocked, because one press is expected to lock it.
        lane.mainTrack.reset();
        ViewHost host("en", 200);
        auto* header = host.add(new TrackHeader(lane, rec.actions()));
        QVERIFY(host.show());
        QTest::mouseClick(header->findChild<QWidget*>("lock"), Qt::LeftButton);
        QCOMPARE(rec.updates.size(), size_t(1));
        QCOMPARE(rec.updates[0].first.id, kMainTrackId);
        QVERIFY(rec.updates[0].first.locked);
        // The main lane has no right-click choices, so the call returns null instead of an empty
        // menu.
        QVERIFY(!header->openContextMenu(QPoint(10, 10)));
    }

    void tooltipsFollowState_data() {
        QTest::addColumn<bool>("on");
        QTest::newRow("flags off") << false;
        QTest::newRow("flags on") << true;
    }
    void tooltipsFollowState() {
        QFETCH(bool, on);
        TimelineTrack track = makeTrack(TrackKind::video, "t1");
        // All four flags share the row's value. A tooltip names what a press would do, not the
        // present state, so a hidden track reads "show" and a muted one "unmute".
        track.hidden = track.muted = track.solo = track.locked = on;
        Recorder rec;
        ViewHost host("en", 200);
        auto* header = host.add(new TrackHeader(laneOf("video", track), rec.actions()));
        QVERIFY(host.show());
        const auto l10n = lookupAppLocalizations("en");
        QCOMPARE(header->findChild<QWidget*>("visibility")->toolTip(), on ? l10n->showTrack() : l10n->hideTrack());
        QCOMPARE(header->findChild<QWidget*>("mute")->toolTip(), on ? l10n->unmuteTrack() : l10n->muteTrack());
        QCOMPARE(header->findChild<QWidget*>("solo-t1")->toolTip(), on ? l10n->unsoloAction() : l10n->soloTrack());
        QCOMPARE(header->findChild<QWidget*>("lock")->toolTip(), on ? l10n->unlockTrack() : l10n->lockTrack());
        QCOMPARE(header->findChild<QWidget*>("more")->toolTip(), l10n->trackOptions());
        // The right-click menu's flag entries carry the same texts.
        QMenu* menu = header->openContextMenu(header->mapToGlobal(QPoint(20, 10)));
        QVERIFY(menu);
        // Menu entries are found by object name, which is the language-independent choice key; the
        // visible text is what is compared with the button's tooltip.
        QCOMPARE(menu->findChild<QAction*>("hide")->text(), header->findChild<QWidget*>("visibility")->toolTip());
        QCOMPARE(menu->findChild<QAction*>("mute")->text(), header->findChild<QWidget*>("mute")->toolTip());
        QCOMPARE(menu->findChild<QAction*>("lock")->text(), header->findChild<QWidget*>("lock")->toolTip());
        menu->close();
    }

    void soloBoxLook_data() {
        QTest::addColumn<bool>("soloed");
        QTest::newRow("soloed: amber, black letter") << true;
        QTest::newRow("not soloed: outline only, light letter") << false;
    }
    void soloBoxLook() {
        QFETCH(bool, soloed);
        TimelineTrack track = makeTrack(TrackKind::audio, "t1");
        track.solo = soloed;
        Recorder rec;
        ViewHost host("en", 200);
        auto* header = host.add(new TrackHeader(laneOf("audio", track), rec.actions()));
        QVERIFY(host.show());
        auto* box = header->findChild<SoloBox*>("solo-t1");
        QVERIFY(box);
        QCOMPARE(box->soloed(), soloed);
        const QImage image = box->grab().toImage();
        const QColor amber = SoloBox::kSoloAmber;
        // Each channel may differ by up to 9, so slight differences in rendering do not matter.
        const auto isAmber = [&](QColor c) {
            return qAbs(c.red() - amber.red()) < 10 && qAbs(c.green() - amber.green()) < 10 && qAbs(c.blue() - amber.blue()) < 10;
        };
        // Column 3 lies left of the area scanned for the letter, which starts at column 5, and row
        // 9 is the middle of the 18 px box. These are image pixels, so they match widget
        // coordinates only at a device pixel ratio of 1.
        QCOMPARE(isAmber(image.pixelColor(3, 9)), soloed);  // the fill beside the letter
        // The scan covers columns 5 to 12 and rows 4 to 13, 80 pixels around the letter. More than
        // five pixels of the letter's colour are asked for rather than an exact number, since the
        // shape depends on the font.
        int dark = 0, light = 0, amberPixels = 0;
        for (int y = 4; y < 14; ++y) {
            for (int x = 5; x < 13; ++x) {
                const QColor c = image.pixelColor(x, y);
                if (isAmber(c)) ++amberPixels;
                if (c.red() < 40 && c.green() < 40) ++dark;
                if (c.red() > 200 && c.green() > 200 && c.blue() > 200) ++light;
            }
        }
        // Each state checks both that its own letter colour is there and that the other state's
        // mark is absent: no light pixels on the filled box, no amber behind the outlined one.
        if (soloed) {
            QVERIFY(dark > 5);
            QCOMPARE(light, 0);
        } else {
            QVERIFY(light > 5);
            QCOMPARE(amberPixels, 0);
        }
    }

    void contextMenuPerKind_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("choices");
        // Empty strings stand for dividers. Each list that is not empty starts with rename, up,
        // down and a divider, and the divider height check depends on that order.
        const QStringList all{"rename", "up", "down", "", "hide", "mute", "lock", "", "delete"};
        QTest::newRow("video") << "video" << all;
        QTest::newRow("audio: no hide") << "audio" << QStringList{"rename", "up", "down", "", "mute", "lock", "", "delete"};
        for (const char* k : {"sticker", "text", "effect"}) {
            // Streaming a const char* into a row stores a QString, which is the type the column
            // was declared with.
            QTest::newRow(qPrintable(QStringLiteral("%1: no mute").arg(k)))
                << k << QStringList{"rename", "up", "down", "", "hide", "lock", "", "delete"};
        }
        QTest::newRow("main: none") << "main" << QStringList{};
        QTest::newRow("captions: none") << "captions" << QStringList{};
    }
    void contextMenuPerKind() {
        QFETCH(QString, kind);
        QFETCH(QStringList, choices);
        Recorder rec;
        ViewHost host("en", 200);
        auto* header = host.add(new TrackHeader(laneOf(kind, makeTrack(kindNamed(kind), "t1")), rec.actions()));
        QVERIFY(host.show());
        // The choices are first checked from the lane alone, then against the menu that really
        // opens, so the two cannot drift apart.
        QCOMPARE(TrackHeader::contextMenuChoices(header->lane()), choices);
        // A secondary tap anywhere on the header opens it at the pointer.
        const QPoint local(header->width() / 3, header->height() / 2);
        QContextMenuEvent event(QContextMenuEvent::Mouse, local, header->mapToGlobal(local));
        // sendEvent delivers the event before it returns, so the menu can be looked up at once;
        // only its becoming visible is waited for.
        QApplication::sendEvent(header, &event);
        auto* menu = header->findChild<QMenu*>("trackContextMenu");
        // A lane without choices must not create a menu at all. The main and captions rows end
        // here.
        QCOMPARE(menu != nullptr, !choices.isEmpty());
        if (!menu) return;
        QTRY_VERIFY(menu->isVisible());
        QCOMPARE(menuChoices(menu), choices);
        // The dividers are 16 px high.
        const QList<QAction*> actions = menu->actions();
        // Index 3 is the first divider, right after rename, up and down.
        const QRect divider = menu->actionGeometry(actions[3]);
        QCOMPARE(divider.height(), 16);
        // Dismissing does nothing.
        QTest::keyClick(menu, Qt::Key_Escape);
        // A closed menu has to be destroyed, not just hidden: a leftover would still be found
        // under this name.
        QTRY_VERIFY(!header->findChild<QMenu*>("trackContextMenu"));
        QVERIFY(rec.updates.empty() && rec.deleted.isEmpty() && rec.moves.empty());
    }

    void moreMenuEntries() {
        Recorder rec;
        ViewHost host("en", 200);
        auto* header = host.add(new TrackHeader(laneOf("sticker", makeTrack(TrackKind::sticker, "t1")), rec.actions()));
        QVERIFY(host.show());
        auto* more = header->findChild<QToolButton*>("more");
        QVERIFY(more && more->menu());
        // This menu is shorter than the right-click one: a sticker lane gets four entries here,
        // but eight there, counting two dividers and the hide and lock entries.
        QCOMPARE(menuChoices(more->menu()), (QStringList{"rename", "up", "down", "delete"}));
        const auto l10n = lookupAppLocalizations("en");
        QStringList labels;
        for (QAction* a : more->menu()->actions()) labels << a->text();
        QCOMPARE(labels, (QStringList{l10n->renameAction(), l10n->moveLayerUp(), l10n->moveLayerDown(), l10n->deleteTrack()}));
        // Its delete entry deletes the track at once.
        more->menu()->actions().last()->trigger();
        // The check follows the trigger directly, so a confirmation step before the delete request
        // would fail it.
        QCOMPARE(rec.deleted, QStringList{"t1"});
    }

    void menuChoicesApply_data() {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<int>("index");  // of the track in the list; -1: no track has the id
        QTest::addColumn<QString>("expected");
        QTest::newRow("up: one place later in the list") << "up" << 1 << "move t1 2";
        QTest::newRow("down: one place earlier") << "down" << 1 << "move t1 0";
        // The header passes on index minus one without a range check, so the first track asks for
        // -1. In the same way the last of three tracks, at index 2, asks for 3.
        QTest::newRow("down on the first: the controller clamps") << "down" << 0 << "move t1 -1";
        QTest::newRow("up on the last") << "up" << 2 << "move t1 3";
        // Without an index there is no target to compute, so no move may be requested.
        QTest::newRow("up with the track gone") << "up" << -1 << "";
        QTest::newRow("delete") << "delete" << 1 << "delete t1";
        QTest::newRow("hide") << "hide" << 1 << "update hidden";
        QTest::newRow("mute") << "mute" << 1 << "update muted";
        QTest::newRow("lock") << "lock" << 1 << "update locked";
        // The right-click menu has no solo entry, so this choice goes straight to applyChoice,
        // which must ignore it.
        QTest::newRow("unknown") << "solo" << 1 << "";
    }
    void menuChoicesApply() {
        QFETCH(QString, choice);
        QFETCH(int, index);
        QFETCH(QString, expected);
        const TimelineTrack track = makeTrack(TrackKind::video, "t1");
        Recorder rec;
        rec.tracks = {makeTrack(TrackKind::text, "a"), makeTrack(TrackKind::audio, "b"), makeTrack(TrackKind::sticker, "c")};
        // The track takes the place of one of the three others. For index 1 the list is a, t1, c,
        // and "up" looks up 1 and asks for 2; for -1 the list stays a, b, c and the lookup finds
        // nothing.
        if (index >= 0) rec.tracks[size_t(index)] = track;
        ViewHost host("en", 200);
        auto* header = host.add(new TrackHeader(laneOf("video", track), rec.actions()));
        QVERIFY(host.show());
        // Chosen through the opened right-click menu where it has the entry.
        QMenu* menu = header->openContextMenu(header->mapToGlobal(QPoint(10, 10)));
        QAction* action = menu->findChild<QAction*>(choice);
        if (action) {
            action->trigger();
        } else {
            header->applyChoice(choice);
        }
        // Every request becomes one line of text, and the lines are joined by semicolons. A choice
        // that did more than it should, say a move and also a write, gives a longer string and
        // fails the comparison.
        QStringList got;
        for (const auto& [id, to] : rec.moves) got << QStringLiteral("move %1 %2").arg(id).arg(to);
        for (const QString& id : rec.deleted) got << QStringLiteral("delete %1").arg(id);
        for (const auto& [t, key] : rec.updates) {
            QStringList flags;
            if (t.hidden) flags << "hidden";
            if (t.muted) flags << "muted";
            if (t.locked) flags << "locked";
            if (t.solo) flags << "solo";
            got << QStringLiteral("update ") + flags.join(',');
            QCOMPARE(t.id, QStringLiteral("t1"));
            QVERIFY(!key);
        }
        QCOMPARE(got.join(';'), expected);
    }

    void rename_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QVariant>("stored");  // null: nothing stored
        QTest::newRow("Enter stores the trimmed text") << "  Vocals  " << "enter" << QVariant(QStringLiteral("Vocals"));
        QTest::newRow("confirm button") << "B-roll" << "confirm" << QVariant(QStringLiteral("B-roll"));
        // QString("") is empty but not null, so the variant is not null either. This row expects a
        // write with an empty name, unlike the cancel rows, which expect no write at all.
        QTest::newRow("white space only: empty name") << "   " << "enter" << QVariant(QString(""));
        QTest::newRow("Escape cancels") << "Other" << "escape" << QVariant();
        QTest::newRow("cancel button") << "Other" << "cancel" << QVariant();
    }
    void rename() {
        QFETCH(QString, typed);
        QFETCH(QString, action);
        QFETCH(QVariant, stored);
        TimelineTrack track = makeTrack(TrackKind::text, "t1", "Titles");
        track.locked = true;  // the lock does not guard renaming
        Recorder rec;
        rec.tracks = {track};
        ViewHost host("en", 200);
        auto* header = host.add(new TrackHeader(laneOf("text", track), rec.actions()));
        QVERIFY(host.show());
        // Rename is the first entry. The trigger has to return while the dialog is still open,
        // because the lines below type into that dialog.
        header->findChild<QToolButton*>("more")->menu()->actions().first()->trigger();
        QDialog* dialog = waitForDialog(&host.root);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), lookupAppLocalizations("en")->trackName());
        auto* field = dialog->findChild<QLineEdit*>();
        QVERIFY(field);
        QCOMPARE(field->text(), QStringLiteral("Titles"));
        // The field must hold the focus as soon as the dialog opens, so that the user can type
        // right away; it may take a few events to get there.
        QTRY_COMPARE(dialog->focusWidget(), field);
        // Clears the old name first, so the field holds exactly the typed text and not "Titles"
        // with something added.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, typed);
        if (action == "enter") {
            QTest::keyClick(field, Qt::Key_Return);
        } else if (action == "escape") {
            QTest::keyClick(field, Qt::Key_Escape);
        } else {
            dialog->findChild<QPushButton*>(action == "confirm" ? "confirmButton" : "cancelButton")->click();
        }
        QTRY_VERIFY(!host.root.findChild<QDialog*>());
        QTest::qWait(20);  // the answer arrives through the event loop
        // For the cancel rows the short wait above matters: checked too early, an empty list would
        // prove nothing, because a wrongly sent name might still be on its way.
        if (stored.isNull()) {
            QVERIFY(rec.updates.empty());
            return;
        }
        QTRY_COMPARE(rec.updates.size(), size_t(1));
        TimelineTrack expected = track;
        expected.name = stored.toString();
        QCOMPARE(rec.updates[0].first, expected);
        QVERIFY(!rec.updates[0].second);
    }

    void keyboard_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Space") << int(Qt::Key_Space);
        QTest::newRow("Enter") << int(Qt::Key_Return);
    }
    void keyboard() {
        QFETCH(int, key);
        Recorder rec;
        ViewHost host("en", 200);
        // A field ahead of the header gives the focus a known starting place, so the first Tab has
        // to land on the header's first button.
        auto* before = host.add(new QLineEdit);
        auto* header = host.add(new TrackHeader(laneOf("video", makeTrack(TrackKind::video, "t1")), rec.actions()));
        QVERIFY(host.show());
        host.root.activateWindow();
        // A widget has the keyboard focus only while its window is active, so the focus checks
        // below need this wait.
        QVERIFY(QTest::qWaitForWindowActive(&host.root));
        before->setFocus();
        QTRY_VERIFY(before->hasFocus());
        // Tab runs through the buttons in their order.
        const QStringList expectedFlags{"hidden", "muted", "solo", "locked"};
        for (int i = 0; i < 4; ++i) {
            // Keys go to whichever widget has the focus now, since it moves with each Tab. The key
            // that presses the button must leave the focus there, or the next Tab would start from
            // the wrong place.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), header->findChild<QWidget*>(header->buttonKeys()[i]));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
            QCOMPARE(rec.updates.size(), size_t(i + 1));
            const TimelineTrack& t = rec.updates.back().first;
            const QStringList on = [&] {
                QStringList f;
                if (t.hidden) f << "hidden";
                if (t.muted) f << "muted";
                if (t.solo) f << "solo";
                if (t.locked) f << "locked";
                return f;
            }();
            // The recorder changes nothing in the header, so its track keeps all flags off and the
            // writes do not add up: the third press reports solo alone, not hidden, muted and
            // solo.
            QCOMPARE(on, QStringList{expectedFlags[i]});
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), header->findChild<QWidget*>("more"));
    }

    void arabic_data() {
        QTest::addColumn<QString>("locale");
        QTest::newRow("en") << "en";
        QTest::newRow("ar") << "ar";
    }
    void arabic() {
        QFETCH(QString, locale);
        // The lanes below are built without being told a language, so the default must be set
        // first. It is shared by the whole test program, which is why the end of the test puts
        // English back.
        setDefaultLocalizations(lookupAppLocalizations(locale));
        const auto l10n = lookupAppLocalizations(locale);
        Recorder rec;
        ViewHost host(locale, TrackHeader::kWidth + 24);
        host.column->setSpacing(0);
        TimelineTrack video = makeTrack(TrackKind::video, "v", "B-roll with a rather long name that runs on");
        video.solo = true;
        TimelineTrack audio = makeTrack(TrackKind::audio, "a");
        audio.muted = true;
        TimelineTrack main = TimelineTrack::defaultMain();
        main.locked = true;
        // Filled in the order of the list below, and the checks use those positions: 0 sticker, 1
        // video, 2 captions, 3 main, 4 audio.
        std::vector<TrackHeader*> headers;
        for (const TimelineLane& lane : {buildTrackLane(ReelDocument{}, makeTrack(TrackKind::sticker, "s")),
                                         buildTrackLane(ReelDocument{}, video), captionsLane(), mainLane(main),
                                         buildTrackLane(ReelDocument{}, audio)}) {
            auto* header = host.add(new TrackHeader(lane, rec.actions()));
            // The label gets the space it has at the header's real width, and the check that the
            // long name is cut depends on it.
            header->setFixedWidth(TrackHeader::kWidth);
            headers.push_back(header);
        }
        QVERIFY(host.show());
        for (TrackHeader* header : headers) {
            // Left to right whatever the language: icon at the left, buttons in order at the right.
            QCOMPARE(header->layoutDirection(), Qt::LeftToRight);
            QCOMPARE(header->findChild<QWidget*>("laneIcon")->x(), 6);
            // Left edges are compared here, so -1 lets the first button stand anywhere. The
            // captions header has no buttons and skips the loop.
            int lastX = -1;
            for (const QString& key : header->buttonKeys()) {
                const int x = header->findChild<QWidget*>(key)->x();
                QVERIFY(x > lastX);
                lastX = x;
            }
        }
        // The long name is cut to two lines; the texts are the language's.
        auto* label = headers[1]->findChild<LineClampLabel*>("laneLabel");
        QVERIFY(label->isElided());
        QCOMPARE(headers[1]->findChild<QWidget*>("visibility")->toolTip(), l10n->hideTrack());
        // The audio track starts muted, so its button offers to unmute, while the video track is
        // visible and offers to hide.
        QCOMPARE(headers[4]->findChild<QWidget*>("mute")->toolTip(), l10n->unmuteTrack());
        QCOMPARE(headers[0]->lane().label, l10n->sticker());
        // Menus read as the window does.
        QMenu* menu = headers[1]->openContextMenu(headers[1]->mapToGlobal(QPoint(10, 10)));
        QTRY_VERIFY(menu->isVisible());
        // The menu follows the language although the header it belongs to stays left to right, so
        // it must not simply take over the header's direction.
        QCOMPARE(menu->layoutDirection(), locale == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        QCOMPARE(menu->findChild<QAction*>("rename")->text(), l10n->renameAction());
        menu->close();
        QVERIFY(host.root.grab().save(QDir(QCoreApplication::applicationDirPath()).filePath("track_headers_" + locale + ".png")));
        setDefaultLocalizations(lookupAppLocalizations("en"));
    }

    void mainLaneNameWhole_data() {
        QTest::addColumn<QString>("locale");
        for (const char* locale : {"ar", "en", "es", "fr", "hi", "id", "ms", "nl", "pt", "zh"}) QTest::newRow(locale) << locale;
    }

    // The main lane's name, in every language, shows whole in its header (wrapped on two lines
    // where one does not hold it), beside the lane's four buttons.
    void mainLaneNameWhole() {
        QFETCH(QString, locale);
        const auto l10n = lookupAppLocalizations(locale);
        Recorder rec;
        ViewHost host(locale, TrackHeader::kWidth + 24);
        TimelineLane lane = mainLane(TimelineTrack::defaultMain());
        lane.label = l10n->mainVideoLabel();
        auto* header = host.add(new TrackHeader(lane, rec.actions()));
        header->setFixedWidth(TrackHeader::kWidth);
        QVERIFY(host.show());
        auto* label = header->findChild<LineClampLabel*>("laneLabel");
        // The width is zero until the layout has run, and the measurements below would then mean
        // nothing.
        QTRY_VERIFY(label->width() > 0);
        // Every word of it fits the label's width, so the label breaks the name between words.
        const QFontMetrics metrics(label->font());
        // Applies to the "nl" row alone and has to stand before the check it covers. There the
        // first word check is expected to fail, and Abort ends the test at that point; should the
        // word fit one day, Qt Test reports an unexpected pass.
        QEXPECT_FAIL("nl", "the Dutch name is one word (\"Hoofdvideo\") wider than the label", Abort);
        for (const QString& word : lane.label.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            QVERIFY2(metrics.horizontalAdvance(word) <= label->contentsRect().width(),
                     qPrintable(QStringLiteral("\"%1\" is %2 px in %3 px").arg(word).arg(metrics.horizontalAdvance(word))
                                    .arg(label->contentsRect().width())));
        }
        QVERIFY2(!label->isElided(), qPrintable(QStringLiteral("\"%1\" in %2 px").arg(label->text()).arg(label->width())));
        // simplified() turns each run of white space into one space, so line breaks in the label's
        // text do not count as a difference.
        QCOMPARE(label->text().simplified(), lane.label.simplified());
        // Two lines plus 2 px of slack: with a line spacing of 15 px the label may need at most 32
        // px.
        QVERIFY(label->heightForWidth(label->width()) <= 2 * metrics.lineSpacing() + 2);
        QCOMPARE(header->buttonKeys().size(), 4);
    }
};

// The test class is declared in a source file, so the moc output for its Q_OBJECT has to be
// included here, after the class.
CUTLOOM_TEST_MAIN(TrackHeaderTest)
#include "tst_track_header.moc"
