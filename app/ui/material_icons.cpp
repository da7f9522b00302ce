/*
 * Turns an icon name into a QIcon by looking up its code point in a sorted table and drawing that
 * character with an icon font. materialIcon joins the two halves: materialIconCodepoint searches
 * the table, and materialIconFamily finds or loads the font once and remembers the outcome. A
 * failure in either half ends in a null icon, so callers need to test only the icon. The table
 * must stay sorted, since the lookup is a binary search.
 */
#include "app/ui/material_icons.h"

#include "app/core/logging.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <iterator>

namespace cutloom {

namespace {

struct Glyph {
    const char16_t* name;
    // One UTF-16 unit is enough: the values in the table run from 0xe001 to 0xf234, so
    // materialIcon can make its string from a single QChar. An icon above 0xffff would need a
    // wider type here and a surrogate pair there.
    char16_t codepoint;
};

// The glyphs the screens use, sorted by name, with the code points of the set's codepoints list
// ("_variables.scss" of the package).
constexpr Glyph kGlyphs[] = {
    {u"account_circle", 0xe853},
    {u"add", 0xe145},
    {u"add_photo_alternate", 0xe43e},
    {u"add_to_drive", 0xe65c},
    {u"add_to_photos", 0xe39d},
    {u"align_horizontal_left", 0xe00d},
    {u"all_inclusive", 0xeb3d},
    {u"alternate_email", 0xe0e6},
    {u"arrow_back", 0xe5c4},
    {u"arrow_drop_down", 0xe5c5},
    {u"arrow_forward", 0xe5c8},
    {u"arrow_upward", 0xe5d8},
    {u"audiotrack", 0xe3a1},
    {u"auto_awesome", 0xe65f},
    {u"blur_on", 0xe3a5},
    {u"bolt", 0xea0b},
    {u"broken_image", 0xe3ad},
    {u"bug_report", 0xe868},
    {u"campaign", 0xef49},
    {u"center_focus_strong", 0xe3b4},
    {u"chat", 0xe0b7},
    {u"chat_bubble_outline", 0xe0cb},
    {u"check", 0xe5ca},
    {u"check_circle", 0xe86c},
    {u"checklist", 0xe6b1},
    {u"chevron_left", 0xe5cb},
    {u"chevron_right", 0xe5cc},
    {u"cleaning_services", 0xf0ff},
    {u"clear_all", 0xe0b8},
    {u"close", 0xe5cd},
    {u"closed_caption", 0xe01c},
    {u"cloud", 0xe2bd},
    {u"cloud_done", 0xe2bf},
    {u"cloud_off", 0xe2c1},
    {u"cloud_upload", 0xe2c3},
    {u"code", 0xe86f},
    {u"compare", 0xe3b9},
    {u"compare_arrows", 0xe915},
    {u"content_copy", 0xe14d},
    {u"content_cut", 0xe14e},
    {u"content_paste", 0xe14f},
    {u"crop", 0xe3be},
    {u"crop_7_5", 0xe3c0},
    {u"delete_outline", 0xe92e},
    {u"download", 0xf090},
    {u"downloading", 0xf001},
    {u"drag_indicator", 0xe945},
    {u"draw", 0xe746},
    {u"drive_folder_upload", 0xe9a3},
    {u"edit", 0xe3c9},
    {u"equalizer", 0xe01d},
    {u"error_outline", 0xe001},
    {u"event", 0xe878},
    {u"extension", 0xe87b},
    {u"face", 0xe87c},
    {u"facebook", 0xf234},
    {u"filter_vintage", 0xe3e3},
    {u"first_page", 0xe5dc},
    {u"fit_screen", 0xea10},
    {u"flash_on", 0xe3e7},
    {u"flip", 0xe3e8},
    {u"folder", 0xe2c7},
    {u"folder_off", 0xeb83},
    {u"folder_open", 0xe2c8},
    {u"font_download", 0xe167},
    {u"format_bold", 0xe238},
    {u"format_italic", 0xe23f},
    {u"forum", 0xe0bf},
    {u"gavel", 0xe90e},
    {u"gradient", 0xe3e9},
    {u"grain", 0xe3ea},
    {u"graphic_eq", 0xe1b8},
    {u"grid_on", 0xe3ec},
    {u"hd", 0xe052},
    {u"help_outline", 0xe8fd},
    {u"highlight", 0xe25f},
    {u"history", 0xe889},
    {u"image", 0xe3f4},
    {u"inbox", 0xe156},
    {u"info", 0xe88e},
    {u"info_outline", 0xe88f},
    {u"insert_emoticon", 0xe24e},
    {u"insert_link", 0xe250},
    {u"invert_colors", 0xe891},
    {u"ios_share", 0xe6b8},
    {u"keyboard", 0xe312},
    {u"keyboard_arrow_up", 0xe316},
    {u"keyboard_tab", 0xe31c},
    {u"landscape", 0xe3f7},
    {u"language", 0xe894},
    {u"last_page", 0xe5dd},
    {u"layers_clear", 0xe53c},
    {u"lens", 0xe3fa},
    {u"library_music", 0xe030},
    {u"lightbulb_outline", 0xe90f},
    {u"link", 0xe157},
    {u"link_off", 0xe16f},
    {u"list", 0xe896},
    {u"local_offer", 0xe54e},
    {u"lock", 0xe897},
    {u"lock_open", 0xe898},
    {u"login", 0xea77},
    {u"logout", 0xe9ba},
    {u"mic", 0xe029},
    {u"mic_none", 0xe02a},
    {u"money_off", 0xe25c},
    {u"monochrome_photos", 0xe403},
    {u"mood", 0xe7f2},
    {u"more_vert", 0xe5d4},
    {u"movie", 0xe02c},
    {u"movie_filter", 0xe43a},
    {u"multiple_stop", 0xf1b9},
    {u"music_note", 0xe405},
    {u"music_video", 0xe063},
    {u"near_me", 0xe569},
    {u"notes", 0xe26c},
    {u"open_in_new", 0xe89e},
    {u"palette", 0xe40a},
    {u"pause", 0xe034},
    {u"pets", 0xe91d},
    {u"phone_in_talk", 0xe61d},
    {u"photo_camera", 0xe412},
    {u"photo_filter", 0xe43b},
    {u"picture_in_picture", 0xe8aa},
    {u"play_arrow", 0xe037},
    {u"play_circle_outline", 0xe039},
    {u"playlist_add", 0xe03b},
    {u"preview", 0xf1c5},
    {u"public", 0xe80b},
    {u"push_pin", 0xf10d},
    {u"radio", 0xe03e},
    {u"record_voice_over", 0xe91f},
    {u"redo", 0xe15a},
    {u"refresh", 0xe5d5},
    {u"repeat", 0xe040},
    {u"rocket_launch", 0xeb9b},
    {u"save", 0xe161},
    {u"school", 0xe80c},
    {u"sd", 0xe9dd},
    {u"search", 0xe8b6},
    {u"search_off", 0xea76},
    {u"send", 0xe163},
    {u"settings", 0xe8b8},
    {u"shield", 0xe9e0},
    {u"shopping_bag", 0xf1cc},
    {u"skip_next", 0xe044},
    {u"skip_previous", 0xe045},
    {u"smart_display", 0xf06a},
    {u"smart_toy", 0xf06c},
    {u"sort", 0xe164},
    {u"star", 0xe838},
    {u"star_border", 0xe83a},
    {u"stop", 0xe047},
    {u"subtitles", 0xe048},
    {u"subtitles_off", 0xef72},
    {u"support_agent", 0xf0e2},
    {u"swap_horiz", 0xe8d4},
    {u"system_update", 0xe62a},
    {u"text_fields", 0xe262},
    {u"timer", 0xe425},
    {u"title", 0xe264},
    {u"translate", 0xe8e2},
    {u"tune", 0xe429},
    {u"undo", 0xe166},
    {u"upload_file", 0xe9fc},
    {u"vibration", 0xe62d},
    {u"video_collection", 0xe04a},
    {u"video_library", 0xe04a},
    {u"videocam", 0xe04b},
    {u"view_stream", 0xe8f2},
    {u"vignette", 0xe435},
    {u"visibility", 0xe8f4},
    {u"visibility_off", 0xe8f5},
    {u"volume_off", 0xe04f},
    {u"volume_up", 0xe050},
    {u"warning", 0xe002},
    {u"warning_amber", 0xf083},
    {u"wifi_off", 0xe648},
    {u"zoom_in", 0xe8ff},
    {u"zoom_out", 0xe900},
    {u"zoom_out_map", 0xe56b},
};

// The name the font database is asked for first. A font loaded from kFontFile is used under the
// family name it reports itself, which need not be this one.
constexpr char kFamily[] = "Material Icons";
constexpr char kFontFile[] = "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";

const Logger& log() {
    static const Logger logger(QStringLiteral("MaterialIcons"));
    return logger;
}

}  // namespace

// Names are compared by UTF-16 code unit and case matters. A new entry has to be placed by that
// order: "check_circle" stands before "checklist" because "_" (0x5F) is less than "l" (0x6C). An
// entry out of place can make itself or its neighbours impossible to find.
std::optional<char16_t> materialIconCodepoint(QStringView name) {
    const auto less = [](const Glyph& g, QStringView n) { return QStringView(g.name) < n; };
    const Glyph* found = std::lower_bound(std::begin(kGlyphs), std::end(kGlyphs), name, less);
    // lower_bound gives the first entry that is not less than the name, which need not be equal to
    // it: "cat" lands on "center_focus_strong", and a name after "zoom_out_map" lands on the end,
    // which must not be read.
    if (found == std::end(kGlyphs) || QStringView(found->name) != name) return std::nullopt;
    return found->codepoint;
}

// Two names can share a code point, as "video_collection" and "video_library" do, so the list can
// be longer than the number of different pictures.
QStringList materialIconNames() {
    QStringList names;
    for (const Glyph& g : kGlyphs) names << QString::fromUtf16(g.name);
    return names;
}

// Asks the system's fonts first, then the font file. The answer, a missing font included, is kept
// in a static for the life of the process: a font installed later goes unnoticed until the next
// start, and the warning is logged once instead of for each icon.
QString materialIconFamily() {
    static const QString family = [] {
        const QString wanted = QString::fromLatin1(kFamily);
        if (QFontDatabase::families().contains(wanted)) return wanted;
        if (QFile::exists(QString::fromLatin1(kFontFile))) {
            // addApplicationFont gives -1 when the file cannot be loaded. The id is not kept,
            // because the font stays registered while the program runs and is not removed again.
            const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kFontFile));
            const QStringList loaded = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
            if (!loaded.isEmpty()) return loaded.first();
        }
        log().warning(QStringLiteral("the \"Material Icons\" font is missing: icons are drawn by hand"));
        return QString();
    }();
    return family;
}

// Draws the icon anew at each call; only the font's family is remembered between calls.
QIcon materialIcon(QStringView name, const QColor& colour) {
    const std::optional<char16_t> codepoint = materialIconCodepoint(name);
    if (!codepoint) return QIcon();
    const QString family = materialIconFamily();
    // A QFont without a family falls back to a default font, which would draw a box or some
    // unrelated shape for these code points.
    if (family.isEmpty()) return QIcon();
    QFont font(family);
    font.setPixelSize(48);
    // Without this Qt may take a glyph the font lacks from another font, where the same code point
    // can stand for something else.
    font.setStyleStrategy(QFont::NoFontMerging);
    QPixmap pix(48, 48);
    // A new pixmap has undefined contents, so it must be cleared before the glyph is drawn over
    // it.
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(QRect(0, 0, 48, 48), Qt::AlignCenter, QString(QChar(*codepoint)));
    // The painter has to let go of the pixmap before the icon takes it.
    p.end();
    return QIcon(pix);
}

}  // namespace cutloom
