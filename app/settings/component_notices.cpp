/*
 * Collects licence notices through a process-wide list of collectors, each of which pushes entries
 * into a sink until it is done, the sink returns false or something throws. Collectors are added
 * at start and run only when a listing is asked for. The application's own collector sends the
 * texts compiled in here first, then those read from asset files. These go through a text cache
 * that the collector shares between its runs, so a second listing opens no file that was already
 * read.
 */
#include "app/settings/component_notices.h"

#include "app/core/app_failure.h"
#include "app/core/core_providers.h"

#include <QDir>
#include <QFile>

namespace cutloom {

namespace {
// The list is built at the first call, so a collector can be added at any point of the start-up,
// whatever the order in which static objects are made. Adding and walking are not locked against
// each other, so they belong on one thread.
QList<NoticeCollector>& registered() {
    static QList<NoticeCollector> collectors;
    return collectors;
}

// What this build ships: Debian's FFmpeg is a GPL build (with libx264 and libx265), run as a separate
// program and not linked into Clipvane.
const char* const kFfmpegNotice =
    "FFmpeg is free software licensed under the GNU General Public License version 2 or later "
    "(GPL-2.0-or-later). Clipvane uses the FFmpeg and ffprobe programs of the operating system's "
    "distribution (Debian 12), which are built with GPL components, among them libx264 and libx265. "
    "Clipvane runs them as separate programs; it does not link them and does not change them.\n\n"
    "The source code of these FFmpeg builds and their exact build configuration are published with "
    "the distribution's packages (https://sources.debian.org/src/ffmpeg/) and by the FFmpeg project "
    "(https://ffmpeg.org/download.html).";

// Sent as one entry that names two components, whisper.cpp and ggml.
const char* const kWhisperNotice =
    "MIT License\n\n"
    "Copyright (c) 2023-2024 The ggml authors\n\n"
    "Permission is hereby granted, free of charge, to any person obtaining a copy of this software and "
    "associated documentation files (the \"Software\"), to deal in the Software without restriction, "
    "including without limitation the rights to use, copy, modify, merge, publish, distribute, "
    "sublicense, and/or sell copies of the Software, and to permit persons to whom the Software is "
    "furnished to do so, subject to the following conditions:\n\n"
    "The above copyright notice and this permission notice shall be included in all copies or "
    "substantial portions of the Software.\n\n"
    "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, INCLUDING "
    "BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND "
    "NONINFRINGEMENT. IN NO EVENT SHALL THE AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, "
    "DAMAGES OR OTHER LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM, OUT "
    "OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE SOFTWARE.";

const char* const kYtDlpNotice =
    "yt-dlp is released into the public domain under The Unlicense: anyone is free to copy, modify, "
    "publish, use, compile, sell or distribute it, for any purpose, commercial or non-commercial, and "
    "by any means.\n\n"
    "Project: https://github.com/yt-dlp/yt-dlp";

const char* const kModelsNotice =
    "The Whisper speech recognition model weights are released by OpenAI under the MIT License "
    "(https://github.com/openai/whisper). The ggml conversions of the models that Clipvane downloads "
    "are made by the whisper.cpp project (https://github.com/ggml-org/whisper.cpp).";

const char* const kTwemojiAttribution =
    "Twemoji graphics by Twitter, Inc and other contributors, licensed under CC-BY 4.0 "
    "(https://creativecommons.org/licenses/by/4.0/).";
}  // namespace

// Duplicates are not looked for: a collector added twice runs twice and its entries appear twice.
void LicenseRegistry::addCollector(NoticeCollector collector) { registered().append(std::move(collector)); }

int LicenseRegistry::collectorCount() { return int(registered().size()); }

// Each collector has its own try block, so a throw ends that collector alone. If the first hands
// over 3 entries and then throws, and the second hands over 2, the listing has 5 entries and the
// error.
LicenseRegistry::Listing LicenseRegistry::collect() {
    Listing listing;
    for (const auto& collector : registered()) {
        try {
            collector([&](const NoticeEntry& entry) {
                listing.entries.append(entry);
                // This sink takes everything, so a collector is never stopped early from here.
                return true;
            });
        } catch (...) {
            // There is one slot for the error: when several collectors throw, the last failure is
            // the one reported.
            listing.error = std::current_exception();
        }
    }
    return listing;
}

void LicenseRegistry::clearForTests() { registered().clear(); }

// The folder function is only stored here; it is called at each file read, so the folder need not
// be known yet when the cache is made.
AssetTextCache::AssetTextCache(std::function<QString()> assetsDir) : assetsDir_(std::move(assetsDir)) {}

// Texts are kept under the relative path alone. Once a text is held, the folder function is not
// asked again for it, so a later change of folder does not affect it.
QString AssetTextCache::load(const QString& relativePath) {
    const auto it = texts_.constFind(relativePath);
    if (it != texts_.constEnd()) {
        return it.value();
    }
    // Counted before the file is opened, so a failed attempt counts as a read too.
    ++reads_;
    QFile file(QDir(assetsDir_()).filePath(relativePath));
    if (!file.open(QIODevice::ReadOnly)) {
        // Leaves before anything is stored, so the next call for the same path tries the file
        // again.
        throw AppFailure(QStringLiteral("Cannot read the asset %1: %2").arg(relativePath, file.errorString()));
    }
    const QString text = QString::fromUtf8(file.readAll());
    texts_.insert(relativePath, text);
    return text;
}

// Built at the first call and kept until the program ends, so the returned reference stays valid.
const QList<FontNotice>& fontNotices() {
    static const QList<FontNotice> fonts{
        {"Anton", "anton-OFL.txt"},
        {"Archivo Black", "archivoblack-OFL.txt"},
        {"Bangers", "bangers-OFL.txt"},
        {"Bebas Neue", "bebasneue-OFL.txt"},
        {"Bowlby One", "bowlbyone-OFL.txt"},
        {"Fredoka", "fredoka-OFL.txt"},
        {"Inter", "inter-OFL.txt"},
        {"Lilita One", "lilitaone-OFL.txt"},
        {"Luckiest Guy", "luckiestguy-LICENSE.txt"},
        {"Montserrat", "montserrat-OFL.txt"},
        {"Nunito", "nunito-OFL.txt"},
        {"Oswald", "oswald-OFL.txt"},
        {"Permanent Marker", "permanentmarker-LICENSE.txt"},
        {"Plus Jakarta Sans", "plusjakartasans-OFL.txt"},
        {"Poppins", "poppins-OFL.txt"},
        {"Raleway", "raleway-OFL.txt"},
        {"Righteous", "righteous-OFL.txt"},
        {"Roboto", "roboto-OFL.txt"},
        {"Rubik", "rubik-OFL.txt"},
        {"Titan One", "titanone-OFL.txt"},
    };
    return fonts;
}

// The returned function holds a share of the cache, which therefore lives as long as any copy of
// the collector does.
NoticeCollector componentNoticesCollector(std::shared_ptr<AssetTextCache> assets) {
    return [assets](const NoticeSink& sink) {
        // Passes on the sink's answer, so that the caller can tell when to stop.
        const auto fixed = [&](QStringList components, const char* text) {
            return sink(NoticeEntry{std::move(components), QString::fromUtf8(text)});
        };
        // The chain stops at the first refused entry: if the sink refuses whisper.cpp, yt-dlp and
        // the models are not offered and no asset is read.
        if (!fixed({QStringLiteral("FFmpeg")}, kFfmpegNotice) ||
            !fixed({QStringLiteral("whisper.cpp"), QStringLiteral("ggml")}, kWhisperNotice) ||
            !fixed({QStringLiteral("yt-dlp")}, kYtDlpNotice) ||
            !fixed({QStringLiteral("Whisper models (OpenAI)")}, kModelsNotice)) {
            return;
        }
        // Each asset is read only when the entry before it has been taken.
        const QString twemoji = assets->load(QStringLiteral("stickers/twemoji/LICENSE-GRAPHICS.txt"));
        // The text is the attribution, an empty line and then the licence file's content.
        if (!sink(NoticeEntry{{QStringLiteral("Twemoji (stiker emoji)")},
                              QString::fromUtf8(kTwemojiAttribution) + QStringLiteral("\n\n") + twemoji})) {
            return;
        }
        // The first font gives the component "Font: Anton" with the text of
        // "fonts/licenses/anton-OFL.txt". A file that cannot be read throws out of the loop, and
        // the fonts after it are not sent.
        for (const FontNotice& font : fontNotices()) {
            const QString licence = assets->load(QStringLiteral("fonts/licenses/") + QLatin1String(font.licenceFile));
            if (!sink(NoticeEntry{{QStringLiteral("Font: ") + QLatin1String(font.displayName)}, licence})) {
                return;
            }
        }
    };
}

// Meant to be called once, since a second call would add a second collector and list each notice
// twice.
void registerNotices() {
    // The folder is asked for when the list opens: the start-up names it after this step.
    LicenseRegistry::addCollector(componentNoticesCollector(std::make_shared<AssetTextCache>([] { return assetsDir(); })));
}

}  // namespace cutloom
