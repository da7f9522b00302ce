/*
 * Drives the yt-dlp program and keeps it up to date. YtDlpService checks a link, builds an
 * argument list, runs the program through ProcessRunner and turns its JSON, its URL list or its
 * marked output lines into results, while error text is sorted into messages for the user. A
 * download may run twice, the second time without subtitles, and both runs share one promise and
 * one file path. YtDlpUpdater works in a strict order: checksum list, signature of that list,
 * checksum of the program, then download and rename. Failures reach callers through the returned
 * futures.
 */
#include "app/tools/yt_dlp_service.h"

#include "app/core/app_failure.h"
#include "app/core/capped_reply.h"
#include "app/core/checked_number.h"
#include "app/core/core_providers.h"
#include "app/core/file_failure.h"
#include "app/core/web_address.h"
#include "app/tools/http_downloader.h"
#include "app/tools/tool_texts.h"
#include "app/l10n/catalogue_texts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPromise>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cmath>
#include <nlohmann/json.hpp>

#ifndef CUTLOOM_YTDLP_RELEASE_SITE
// A build may define this beforehand to use another release site. Paths are added by releaseUrl,
// so the value may end with a slash or not.
#define CUTLOOM_YTDLP_RELEASE_SITE "https://github.com"
#endif

namespace cutloom {

using json = nlohmann::ordered_json;

// The switch has no default, so a compiler can warn when a new quality lacks a label; a value
// outside the enum falls through to a null string.
QString downloadQualityLabel(DownloadQuality q) {
    switch (q) {
    case DownloadQuality::best: return QStringLiteral("Terbaik");
    case DownloadQuality::p1080: return QStringLiteral("1080p");
    case DownloadQuality::p720: return QStringLiteral("720p");
    case DownloadQuality::audioOnly: return QStringLiteral("Audio saja");
    }
    return {};
}

// These names also go into the error messages of classifyYtDlpError, except for "other", which
// gets a neutral phrase there.
QString socialPlatformLabel(SocialPlatform p) {
    switch (p) {
    case SocialPlatform::youtube: return QStringLiteral("YouTube");
    case SocialPlatform::instagram: return QStringLiteral("Instagram");
    case SocialPlatform::facebook: return QStringLiteral("Facebook");
    case SocialPlatform::tiktok: return QStringLiteral("TikTok");
    case SocialPlatform::x: return QStringLiteral("X / Twitter");
    case SocialPlatform::other: return QStringLiteral("Situs lain");
    }
    return {};
}

// Lists bare registrable domains in lower case, because socialPlatformOf compares them with a
// lower-cased host and accepts subdomains itself. "other" has none, as it is what remains when
// nothing matches.
QStringList socialPlatformDomains(SocialPlatform p) {
    switch (p) {
    case SocialPlatform::youtube: return {"youtube.com", "youtu.be"};
    case SocialPlatform::instagram: return {"instagram.com", "instagr.am"};
    case SocialPlatform::facebook: return {"facebook.com", "fb.watch", "fb.com"};
    case SocialPlatform::tiktok: return {"tiktok.com"};
    case SocialPlatform::x: return {"x.com", "twitter.com"};
    case SocialPlatform::other: return {};
    }
    return {};
}

// Throws instead of returning a flag, so the callers put it in the same try block as the tool
// lookup. Strict parsing leaves a malformed link invalid rather than repairing it. Surrounding
// spaces are tolerated here, so callers must trim the link again before passing it on.
void requireWebLink(const QString& url) {
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (!isWebAddress(parsed)) {
        throw failureIn<ValidationFailure>(catalogueText(&AppLocalizations::enterWebLink));
    }
}

// Shared by the info, stream and download runs. "--no-playlist" makes a link that names both a
// video and a playlist mean just the video. An empty browser name counts as no cookies, since the
// option would otherwise take an empty value.
QStringList ytDlpCommonArgs(const std::optional<QString>& cookies) {
    QStringList a{"--no-playlist", "--no-warnings"};
    if (cookies && !cookies->isEmpty()) {
        a << "--cookies-from-browser" << *cookies;
    }
    return a;
}

// In a yt-dlp selector "/" separates fallbacks, tried from left to right: best video merged with
// best audio, then a single file holding both. The capped qualities end in a plain "b", so a video
// offered only in larger sizes still downloads instead of failing. The sort puts resolution and
// frame rate first, so the H.264 and M4A preference decides between formats equal in those.
QStringList ytDlpFormatArgs(DownloadQuality q) {
    const QString sort = QStringLiteral("res,fps,vcodec:h264,acodec:m4a");
    switch (q) {
    case DownloadQuality::best: return {"-f", "bv*+ba/b", "-S", sort};
    case DownloadQuality::p1080: return {"-f", "bv*[height<=1080]+ba/b[height<=1080]/b", "-S", sort};
    case DownloadQuality::p720: return {"-f", "bv*[height<=720]+ba/b[height<=720]/b", "-S", sort};
    case DownloadQuality::audioOnly: return {"-f", "ba/b", "-x", "--audio-format", "m4a"};
    }
    return {};
}

// Builds the whole command line for one run; download() parses what these options print, so
// markers and parser must change together. "--newline" ends progress updates with a line break
// rather than a carriage return, which the line handler needs. "--continue" lets a later run
// resume partial files.
QStringList ytDlpDownloadArgs(const YtDlpDownloadRequest& r, const QStringList& subtitleLanguages) {
    QStringList a = ytDlpCommonArgs(r.cookiesFromBrowser);
    // "--print" makes yt-dlp quiet, which also hides the progress template unless "--progress" asks.
    a << "--newline" << "--progress" << "--continue" << "--no-mtime";
    // The leading "download:" selects which yt-dlp template is set and is not printed. The five
    // fields after the marker are read by position in parseYtDlpProgress; a field yt-dlp does not
    // know is printed as "NA", so the positions hold.
    a << "--progress-template"
      << "download:[cutloom] %(progress.downloaded_bytes)s %(progress.total_bytes)s "
         "%(progress.total_bytes_estimate)s %(progress.speed)s %(progress.eta)s";
    a << ytDlpFormatArgs(r.quality);
    // Merging to mp4 applies when separate streams are joined; remuxing also covers a single file
    // that came in another container. Audio alone is left out because its format arguments already
    // ask for m4a.
    if (r.quality != DownloadQuality::audioOnly) {
        a << "--merge-output-format" << "mp4" << "--remux-video" << "mp4";
    }
    if (r.ffmpegPath) {
        a << "--ffmpeg-location" << *r.ffmpegPath;
    }
    // yt-dlp reads the languages as regular expressions, so "en" becomes "en.*" and also takes
    // regional tags such as "en-US". Both uploaded and automatic captions are asked for, and other
    // formats are converted to the .vtt that findDownloadedSubtitles looks for.
    if (!subtitleLanguages.isEmpty()) {
        QStringList patterns;
        for (const QString& l : subtitleLanguages) patterns << l + QStringLiteral(".*");
        a << "--write-subs" << "--write-auto-subs" << "--sub-langs" << patterns.join(QLatin1Char(','))
          << "--sub-format" << "vtt/best" << "--convert-subs" << "vtt";
    }
    // Title length is limited twice: the output template cuts the title to 90 bytes, which matters
    // for titles in multi-byte scripts, and this option limits the whole name. The id in brackets
    // keeps videos with equal titles apart.
    a << "--trim-filenames" << "120";
    a << "-o" << QStringLiteral("%(title).90B [%(id)s].%(ext)s");
    // "after_move" prints the path once merging, conversion and moving are done, so the name is
    // that of the final file and not of an intermediate stream.
    a << "--print" << "after_move:[cutloom-file]%(filepath)s";
    // The link always follows "--", so it can never be taken for an option.
    a << "--" << r.url;
    return a;
}

// Gives none for a line that is not progress, which is how the download's line handler tells the
// kinds of line apart. For "[cutloom] 1048576 NA 4194304.0 524288.5 6" the result is 1048576 bytes
// downloaded, a total of 4194304 from the estimate, a speed of 524288.5 and 6 seconds left.
std::optional<YtDlpProgress> parseYtDlpProgress(const QString& line) {
    static const QString marker = QStringLiteral("[cutloom]");
    const qsizetype at = line.indexOf(marker);
    if (at < 0) {
        return std::nullopt;
    }
    // The marker may stand anywhere in the line; just the text after it is split, and runs of
    // spaces make no empty parts.
    const QStringList parts = line.mid(at + marker.size()).trimmed().split(QRegularExpression(QStringLiteral("\\s+")),
                                                                           Qt::SkipEmptyParts);
    if (parts.size() < 5) {
        return std::nullopt;
    }
    // Byte counts, speed and remaining time are never negative; a value below zero or too large
    // for a count counts as "not a number".
    auto number = [](const QString& t) -> std::optional<double> {
        bool ok = false;
        const double v = t.toDouble(&ok);
        return ok && v >= 0 && v <= double(kLargestExactInteger) ? std::optional<double>(v) : std::nullopt;
    };
    auto count = [&number](const QString& t) -> std::optional<qint64> {
        const auto v = number(t);
        return v ? checkedInteger(*v, Rounding::nearest, kLargestExactInteger) : std::nullopt;
    };
    // The downloaded count is the one required number. Without it the line is no progress at all,
    // while an unknown total, speed or remaining time just leaves its field empty.
    const auto downloaded = count(parts[0]);
    if (!downloaded) {
        return std::nullopt;
    }
    YtDlpProgress p;
    p.downloadedBytes = *downloaded;
    p.totalBytes = count(parts[1]);
    // The exact total wins; the estimate fills in when yt-dlp does not know the size.
    if (!p.totalBytes) p.totalBytes = count(parts[2]);
    p.speedBytesPerSecond = number(parts[3]);
    p.etaSeconds = count(parts[4]);
    return p;
}

// Picks the message by the first group of phrases found, so order is the rule here. "Unable to
// download webpage: HTTP Error 429" must give the rate limit message, and it does because that
// group comes before the general "unable to download" one. Narrow causes therefore belong above
// broad ones, and a new phrase must be written in lower case, as the text is lowered first.
QString classifyYtDlpError(const QString& errorText, SocialPlatform platform) {
    const QString t = errorText.toLower();
    const QString site = platform == SocialPlatform::other ? linktexts::theSite() : socialPlatformLabel(platform);
    auto any = [&t](std::initializer_list<const char*> needles) {
        return std::any_of(needles.begin(), needles.end(), [&t](const char* n) { return t.contains(QLatin1String(n)); });
    };
    if (any({"private video", "is private", "private account"})) return linktexts::privateContent();
    if (any({"rate-limit", "rate limit", "http error 429"})) return linktexts::rateLimited(site);
    if (any({"sign in to confirm", "login required", "log in", "use --cookies"})) return linktexts::signInRequired(site);
    if (any({"no video formats found", "there is no video in this post", "no video could be found"})) return linktexts::noVideo();
    if (any({"not available in your country", "geo"})) return linktexts::geoBlocked();
    if (any({"unsupported url"})) return linktexts::unsupportedUrl();
    if (any({"video unavailable", "has been removed", "content is not available", "http error 404"})) return linktexts::unavailable();
    if (any({"unable to extract", "cannot parse data"})) return linktexts::siteChanged(site);
    if (any({"http error 403"})) return linktexts::accessDenied();
    if (any({"unable to download", "timed out", "getaddrinfo", "network"})) return linktexts::connectionProblem();
    // Text that matches no group, including an empty error output, ends here.
    return linktexts::downloadFailedGeneric();
}

// Compares the host and not the whole link, so a platform's name in a path or query does not
// count. Text without a scheme has no host for QUrl and gives "other".
SocialPlatform socialPlatformOf(const QString& url) {
    const QString host = QUrl(url.trimmed()).host().toLower();
    for (SocialPlatform p : {SocialPlatform::youtube, SocialPlatform::instagram, SocialPlatform::facebook,
                             SocialPlatform::tiktok, SocialPlatform::x}) {
        for (const QString& d : socialPlatformDomains(p)) {
            if (!host.isEmpty() && (host == d || host.endsWith(QLatin1Char('.') + d))) {
                return p;
            }
        }
    }
    return SocialPlatform::other;
}

// Decides whether download() tries again without subtitles, so a wider match here would repeat
// runs that failed for other reasons.
bool isSubtitleDownloadError(const QString& errorText) {
    return errorText.toLower().contains(QLatin1String("unable to download video subtitles"));
}

// Finds the subtitles by name next to the video, as yt-dlp's output names just the video. For
// "Clip [a1].mp4" it takes "Clip [a1].en.vtt" and reads "en" as the tag. Files left by an earlier
// run with the same stem are found as well.
QStringList findDownloadedSubtitles(const QString& downloadedFile, const QStringList& languages) {
    const QFileInfo file(downloadedFile);
    const QDir dir = file.absoluteDir();
    if (!dir.exists()) {
        return {};
    }
    // completeBaseName cuts at the last dot, so a title that contains dots keeps them in the stem.
    const QString stem = file.completeBaseName();
    const QString prefix = stem + QLatin1Char('.');
    QList<QPair<qsizetype, QString>> keyed;
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files)) {
        const QString name = entry.fileName();
        // The length test is needed because prefix and suffix can share a dot: "a.vtt" starts with
        // "a." and ends with ".vtt" but has 5 characters, fewer than 2 + 4, and so holds no
        // language tag.
        if (!name.startsWith(prefix) || !name.endsWith(QLatin1String(".vtt")) || name.size() < prefix.size() + 4) {
            continue;
        }
        const QString tag = name.mid(prefix.size(), name.size() - prefix.size() - 4);
        const QString base = tag.section(QLatin1Char('-'), 0, 0);
        const qsizetype position = languages.indexOf(base);
        // Two ranks per language, the plain tag before its regional variants. With languages id
        // and en, "id" gets 0, "id-ID" 1, "en" 2, "en-US" 3, and an unlisted "fr" gets 4 and goes
        // last. With an empty list all plain tags get 0 and the others 1.
        const qsizetype key = 2 * (position < 0 ? languages.size() : position) + (tag == base ? 0 : 1);
        keyed.append({key, entry.absoluteFilePath()});
    }
    // A stable sort keeps the folder listing's order among files of equal rank.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList out;
    for (const auto& k : keyed) out << k.second;
    return out;
}

// Reads lines of the form "hash  name". The name must match in full, so "yt-dlp" does not pick the
// line of "yt-dlp.exe", and a "*", the mark for binary mode, is dropped before comparing. The hash
// is lowered to give one spelling; none means that the list does not name the file.
std::optional<QString> findChecksum(const QString& text, const QString& fileName) {
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QStringList parts = raw.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (parts.size() == 2 && QString(parts[1]).remove(QLatin1Char('*')) == fileName) {
            return parts[0].toLower();
        }
    }
    return std::nullopt;
}

namespace {
// The languages are the keys of the object; the values are not looked at. A missing or non-object
// entry gives an empty list.
QStringList languageKeys(const json& root, const char* key) {
    QStringList out;
    auto it = root.find(key);
    if (it == root.end() || !it->is_object()) return out;
    for (auto e = it->begin(); e != it->end(); ++e) {
        const QString k = QString::fromStdString(e.key());
        // yt-dlp lists a chat replay among the subtitles under this key, and it is not a language.
        if (k != QLatin1String("live_chat")) out << k;
    }
    out.sort();
    return out;
}
// Treats a JSON null like a missing key, since yt-dlp writes null for what it does not know.
std::optional<QString> text(const json& root, const char* key) {
    auto it = root.find(key);
    if (it == root.end() || !it->is_string()) return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// A failed run's ProcessFailure becomes one with the classified message and the same error text.
QString stderrOf(const ProcessFailure& f) { return f.detail().value_or(QString()); }
}  // namespace

// Reads the one JSON object that "-J" prints. Text that is not a JSON object, or is a playlist,
// fails the whole call; a missing or odd single field just leaves its default or stays empty.
VideoInfo parseVideoInfo(const QByteArray& bytes) {
    json root;
    try {
        root = json::parse(bytes.constData(), bytes.constData() + bytes.size());
    } catch (const json::exception& e) {
        throw failureIn<ProcessFailure>(catalogueText(&AppLocalizations::invalidVideoInfo), std::nullopt, QString::fromUtf8(e.what()));
    }
    if (!root.is_object()) {
        throw failureIn<ProcessFailure>(catalogueText(&AppLocalizations::invalidVideoInfo));
    }
    // "--no-playlist" does not help with a link that names nothing but a playlist; yt-dlp then
    // describes the list itself, which has no single video to show.
    if (text(root, "_type") == QStringLiteral("playlist")) {
        throw failureIn<ValidationFailure>(catalogueText(&AppLocalizations::urlPlaylistEnterURL));
    }
    VideoInfo v;
    v.title = text(root, "title").value_or(QStringLiteral("Untitled"));
    v.extractor = text(root, "extractor_key").value_or(text(root, "extractor").value_or(QStringLiteral("generic")));
    if (root.contains("duration") && root["duration"].is_number()) {
        // A negative or huge duration is no duration the dialog could show or check.
        const auto ms = secondsToMs(root["duration"].get<double>());
        if (ms && *ms >= 0) v.durationMs = ms;
    }
    v.thumbnailUrl = text(root, "thumbnail");
    v.uploader = text(root, "uploader");
    if (root.contains("formats") && root["formats"].is_array()) {
        for (const json& f : root["formats"]) {
            // Audio formats carry a null height and are passed over here.
            if (f.is_object() && f.contains("height") && f["height"].is_number()) {
                const double h = f["height"].get<double>();
                // Converting a double outside int's range is undefined behaviour, so the bound has
                // to be tested before int(h).
                if (std::isfinite(h) && std::abs(h) < 1e9) {
                    // INT_MIN stands in while no height is known, so the first usable one is
                    // taken. Heights 360, 1080 and 720 leave 1080; without a usable height the
                    // field stays empty.
                    v.maxHeight = std::max(v.maxHeight.value_or(INT_MIN), int(h));
                }
            }
        }
    }
    v.subtitleLanguages = languageKeys(root, "subtitles");
    v.automaticCaptionLanguages = languageKeys(root, "automatic_captions");
    // The type test must come before get<bool>, which throws for a null; a missing or null value
    // counts as not live.
    v.isLive = root.contains("is_live") && root["is_live"].is_boolean() && root["is_live"].get<bool>();
    return v;
}

YtDlpService::YtDlpService(std::shared_ptr<const ToolLocator> locator, ProcessRunner runner)
    : locator_(std::move(locator)), runner_(runner) {}

namespace {
template <typename T>
QFuture<T> failWith(const AppFailure& f) {
    return QtFuture::makeExceptionalFuture<T>(f);
}
}  // namespace

// Problems found before the run starts are returned as a failed future, so callers handle bad
// links, a missing tool and failed runs in one place.
QFuture<VideoInfo> YtDlpService::fetchInfo(const QString& url, const std::optional<QString>& cookies) const {
    QString exe;
    try {
        requireWebLink(url);
        exe = locator_->require(Tool::ytDlp);
    } catch (const AppFailure& f) {
        return failWith<VideoInfo>(f);
    }
    const SocialPlatform platform = socialPlatformOf(url);
    QStringList args = ytDlpCommonArgs(cookies);
    args << "-J" << "--" << url.trimmed();
    // The handler takes ProcessFailure alone, so failures of other types pass through unchanged.
    // Because it throws again, the parsing step is skipped after a failure; failures thrown by
    // parseVideoInfo come after it and are not classified.
    return runner_.run(exe, args)
        .onFailed([platform](const ProcessFailure& f) -> ProcessResult {
            throw ProcessFailure(classifyYtDlpError(stderrOf(f), platform), std::nullopt, stderrOf(f));
        })
        .then([](const ProcessResult& r) { return parseVideoInfo(r.standardOutput.toUtf8()); });
}

QFuture<QString> YtDlpService::streamUrl(const QString& url) const {
    QString exe;
    try {
        requireWebLink(url);
        exe = locator_->require(Tool::ytDlp);
    } catch (const AppFailure& f) {
        return failWith<QString>(f);
    }
    const SocialPlatform platform = socialPlatformOf(url);
    QStringList args = ytDlpCommonArgs(std::nullopt);
    // The selectors ask for files that already hold video and audio, because "-g" prints one URL
    // per stream and a separate pair would not play from a single URL. An mp4 up to 720 lines is
    // preferred, then another container of that height, then whatever exists.
    args << "-f" << "b[ext=mp4][height<=720]/b[height<=720]/b" << "-g" << "--" << url.trimmed();
    return runner_.run(exe, args)
        .onFailed([platform](const ProcessFailure& f) -> ProcessResult {
            throw ProcessFailure(classifyYtDlpError(stderrOf(f), platform), std::nullopt, stderrOf(f));
        })
        .then([](const ProcessResult& r) { return r.standardOutput.trimmed().section(QLatin1Char('\n'), 0, 0).trimmed(); });
}

// Runs yt-dlp with subtitles in Indonesian and English and, if just the subtitles failed, once
// more without. The result goes through a promise of its own rather than a chain of futures, since
// either run may complete it. Progress and status callbacks may be empty.
QFuture<DownloadResult> YtDlpService::download(const QString& url, CancelTokenPtr cancel,
                                               const std::optional<QString>& cookies,
                                               std::function<void(const YtDlpProgress&)> onProgress,
                                               std::function<void(const QString&)> onStatus,
                                               const QString& outputFolder, DownloadQuality quality) const {
    QString exe;
    try {
        requireWebLink(url);
        exe = locator_->require(Tool::ytDlp);
    } catch (const AppFailure& f) {
        return failWith<DownloadResult>(f);
    }
    // FFmpeg is looked up with find and not require: without it the location option is left out
    // and yt-dlp is still started.
    YtDlpDownloadRequest request{url.trimmed(), cookies, quality, locator_->find(Tool::ffmpeg), outputFolder};
    const SocialPlatform platform = socialPlatformOf(url);
    // Shared because the line handler writes the path while the program runs and finish() reads it
    // after the run has ended.
    auto filePath = std::make_shared<QString>();
    auto promise = std::make_shared<QPromise<DownloadResult>>();
    promise->start();
    const ProcessRunner runner = runner_;

    // The run's working folder has to exist before yt-dlp starts in it.
    try {
        makeFolderPath(outputFolder);
    } catch (const FileFailure& failure) {
        return failWith<DownloadResult>(failure);
    }
    // Captures by copy, as it is called again after download() has returned. The path is cleared
    // first so that a name reported by the first run cannot pass for the second run's result.
    auto runOnce = [=](const QStringList& languages) {
        filePath->clear();
        ProcessRunOptions o;
        o.cancel = cancel;
        o.collectStdout = false;
        o.workingFolder = request.outputFolder;
        o.onStdoutLine = [filePath, onProgress, onStatus, folder = request.outputFolder](const QString& line) {
            // Progress is tested first. A file line cannot be mistaken for it, because
            // "[cutloom-file]" does not contain "[cutloom]" with its closing bracket.
            if (const auto p = parseYtDlpProgress(line)) {
                if (onProgress) onProgress(*p);
            } else if (line.startsWith(QLatin1String("[cutloom-file]"))) {
                // yt-dlp names the file from its own working folder, the output folder.
                const QString named = line.mid(14).trimmed();
                *filePath = named.isEmpty() ? QString() : QDir(folder).absoluteFilePath(named);
            } else if (line.startsWith(QLatin1String("[Merger]")) || line.startsWith(QLatin1String("[VideoRemuxer]"))) {
                if (onStatus) onStatus(QStringLiteral("Menggabungkan video & audio…"));
            } else if (line.contains(QLatin1String("Writing video subtitles"))) {
                if (onStatus) onStatus(QStringLiteral("Mengambil subtitle…"));
            }
        };
        return runner.run(exe, ytDlpDownloadArgs(request, languages), o);
    };
    // A successful exit is not enough: the run must have named a file and that file must exist,
    // otherwise the download fails with a message of its own.
    auto finish = [promise, filePath](const QStringList& languages) {
        if (!filePath->isEmpty() && QFileInfo(*filePath).isFile()) {
            promise->addResult(DownloadResult{*filePath, findDownloadedSubtitles(*filePath, languages)});
        } else {
            promise->setException(failureIn<ProcessFailure>(catalogueText(&AppLocalizations::ytDlpOutputNotFound)));
        }
        promise->finish();
    };
    // Completes the promise with the failure, rewriting just ProcessFailure into a classified
    // message. That handler must stay first, because the QException one would also catch it and
    // pass on the raw error.
    auto failed = [promise, platform](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const ProcessFailure& f) {
            promise->setException(ProcessFailure(classifyYtDlpError(stderrOf(f), platform), std::nullopt, stderrOf(f)));
        } catch (const QException& e) {
            promise->setException(e);
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    };
    const QStringList preferred{QStringLiteral("id"), QStringLiteral("en")};
    // Taking the QFuture itself, and not its value, makes this continuation run after failures
    // too. The future is already finished, so waitForFinished does not block here; it is called to
    // throw the stored failure again.
    runOnce(preferred).then([=](QFuture<ProcessResult> first) {
        try {
            first.waitForFinished();
            finish(preferred);
            return;
        } catch (const ProcessFailure& f) {
            // Errors unrelated to subtitles end the download at once, as a second run would not
            // help. Falling out of this handler is what leads to the second run.
            if (!isSubtitleDownloadError(stderrOf(f))) {
                failed(std::current_exception());
                return;
            }
        } catch (...) {
            failed(std::current_exception());
            return;
        }
        // Subtitles alone failed (often rate limits): once more without them.
        runOnce({}).then([=](QFuture<ProcessResult> second) {
            try {
                second.waitForFinished();
                // The empty list changes the order and not the search, so subtitle files that the
                // first run managed to save are still returned.
                finish({});
            } catch (...) {
                failed(std::current_exception());
            }
        });
    });
    return promise->future();
}

// ---- updater ----

QUrl defaultYtDlpReleaseSite() { return QUrl(QStringLiteral(CUTLOOM_YTDLP_RELEASE_SITE)); }

// The keyring comes from the app's own assets and not from the release site, so whoever serves the
// list does not also supply the key it is checked with.
QString defaultYtDlpReleaseKeyring() { return QDir(assetsDir()).filePath(QStringLiteral("keys/yt-dlp-release.gpg")); }

YtDlpUpdater::YtDlpUpdater(QNetworkAccessManager* client, QString binFolder, QUrl releaseSite)
    : client_(client), binFolder_(std::move(binFolder)), site_(std::move(releaseSite)) {
    signatureCheck_.keyring = defaultYtDlpReleaseKeyring();
}

QString YtDlpUpdater::targetPath() const { return QDir(binFolder_).filePath(releaseFileName()); }

// Joins by hand so that a site with a path of its own works: "/mirror/" and "/yt-dlp/x" give
// "/mirror/yt-dlp/x". Without cutting the final slash there would be two.
static QUrl releaseUrl(const QUrl& site, const QString& path) {
    QUrl u = site;
    u.setPath(site.path().chopped(site.path().endsWith(QLatin1Char('/')) ? 1 : 0) + path);
    return u;
}

namespace {
using UpdatePromise = std::shared_ptr<QPromise<QString>>;

// Ends the update with a reason. Steps that stop early must call it, since a QPromise destroyed
// unfinished merely cancels its future and the caller would learn nothing.
void failUpdate(const UpdatePromise& promise, const QException& failure) {
    promise->setException(failure);
    promise->finish();
}

// What came of a small file of the release: its body, read as it arrives and never past the cap.
struct ReleaseFile {
    QByteArray body;
    bool overCap = false;  // the answer announced or sent more than the cap; it was broken off
};

// A GET of one small file of the release, of at most `maxBytes`; `done` gets the finished reply
// and what came of it unless the update was cancelled meanwhile.
void fetchReleaseFile(QNetworkAccessManager* client, const QUrl& url, int timeoutMs, qint64 maxBytes,
                      const CancelTokenPtr& cancel, const UpdatePromise& promise,
                      std::function<void(QNetworkReply*, const ReleaseFile&)> done) {
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = client->get(request);
    const std::shared_ptr<CappedReplyBody> body = CappedReplyBody::read(reply, maxBytes);
    // deleteLater takes effect once control is back in the event loop, so `done` may still read
    // the reply's status and error text, but must not keep the pointer for later.
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, body, cancel, promise, done] {
        reply->deleteLater();
        // Tested before the reply is looked at: aborting also ends in finished(), and the update
        // would otherwise report a connection error instead of a cancellation.
        if (cancel && cancel->isCancelled()) {
            failUpdate(promise, CancelledFailure(tooltexts::cancelled()));
            return;
        }
        // Collects what is still buffered, so it has to come before overCap() and body() are read.
        body->drain();
        ReleaseFile file;
        file.overCap = body->overCap();
        file.body = body->body();
        done(reply, file);
    });
    // Connected after the finished handler, because an abort can emit finished() at once and would
    // go unheard if nothing were listening yet.
    abortOnCancel(reply, cancel);
}

// The HTTP status of a finished reply; none when no answer came at all (no network, refused, timed out).
std::optional<int> answerStatus(QNetworkReply* reply) {
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() ? std::optional<int>(status.toInt()) : std::nullopt;
}

// Fetches the program under a name of its own; only once its checksum matched is it made
// executable, for the user alone, and renamed over the program in use.
void installRelease(QNetworkAccessManager* client, const QUrl& fileUrl, const QString& target, const QString& sum,
                    int timeoutMs, const CancelTokenPtr& cancel,
                    const std::function<void(const DownloadProgress&)>& onProgress, const UpdatePromise& promise) {
    HttpDownloader downloader(client);
    downloader.setTransferTimeout(timeoutMs);
    downloader.setDiscardPartOnCancel(true);
    // The new file lies beside the program, in the same folder, so the rename stays within one
    // file system and the program in use is untouched until then.
    const QString fresh = target + QStringLiteral(".new");
    downloader.download(fileUrl, fresh, cancel, onProgress, sum).then([promise, target](QFuture<QString> f) {
        try {
            const QString path = f.result();
            // Permissions come first, so the program does not appear under its final name before
            // it can be run. std::rename is used because QFile::rename refuses a target that
            // already exists.
            if (!QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner) ||
                std::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) != 0) {
                // Saved before the remove, which may change errno.
                const int error = errno;
                QFile::remove(path);
                throw FileFailure(FileFailure::Action::move, target, error);
            }
            promise->addResult(target);
        } catch (const QException& e) {
            promise->setException(e);
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
}
}  // namespace

// Chains four asynchronous steps, each started by the success of the one before: list, signature,
// signature check, program. The promise is handed along and finished by the step that fails or by
// installRelease. If a new release appears between two requests, the list and signature or the
// checksum no longer agree and the update fails instead of mixing releases.
QFuture<QString> YtDlpUpdater::downloadLatest(CancelTokenPtr cancel,
                                              std::function<void(const DownloadProgress&)> onProgress) const {
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    if (cancel && cancel->isCancelled()) {
        failUpdate(promise, CancelledFailure(tooltexts::cancelled()));
        return promise->future();
    }
    const QString folder = QStringLiteral("/yt-dlp/yt-dlp/releases/latest/download/");
    const QUrl sumsUrl = releaseUrl(site_, folder + QStringLiteral("SHA2-256SUMS"));
    const QUrl signatureUrl = releaseUrl(site_, folder + QStringLiteral("SHA2-256SUMS.sig"));
    const QUrl fileUrl = releaseUrl(site_, folder + releaseFileName());
    const QString target = targetPath();
    // These fields are copied into locals because the callbacks run after this call has returned
    // and should hold their own values.
    QNetworkAccessManager* client = client_;
    const int timeout = transferTimeoutMs_;
    const SignatureCheck check = signatureCheck_;
    fetchReleaseFile(client, sumsUrl, timeout, kMaxSignedBytes, cancel, promise, [=](QNetworkReply* reply,
                                                                                    const ReleaseFile& sumsFile) {
        // Tested before the status, as an answer that was broken off has an incomplete body
        // whatever its status says.
        if (sumsFile.overCap) {
            failUpdate(promise, failureIn<NetworkFailure>(catalogueText(&AppLocalizations::ytDlpChecksumListTooLarge),
                                               QStringLiteral("more than %1 bytes").arg(kMaxSignedBytes)));
            return;
        }
        const std::optional<int> status = answerStatus(reply);
        if (!status) {
            failUpdate(promise, failureIn<NetworkFailure>(catalogueText(&AppLocalizations::downloadConnectionFailed, sumsUrl.host()), reply->errorString()));
            return;
        }
        if (*status != 200) {
            failUpdate(promise, failureIn<NetworkFailure>(catalogueText(&AppLocalizations::ytDlpChecksumFetchFailed, *status), reply->errorString()));
            return;
        }
        // The same bytes are passed to the signature check and later searched for the checksum, so
        // what is used is exactly what was verified.
        const QByteArray sums = sumsFile.body;
        // The list is only as good as its signature: the site that serves the program serves it too.
        fetchReleaseFile(client, signatureUrl, timeout, kMaxSignatureBytes, cancel, promise,
                         [=](QNetworkReply* signatureReply, const ReleaseFile& signatureFile) {
            if (signatureFile.overCap) {
                // No signature is that long: whatever it is, it is not the release key's.
                failUpdate(promise, ReleaseSignatureFailure(ReleaseSignatureFailure::Reason::badSignature,
                                                            linktexts::checksumListBadSignature(),
                                                            QStringLiteral("a signature of more than %1 bytes")
                                                                .arg(kMaxSignatureBytes)));
                return;
            }
            // No answer at all is a network failure that may pass, while an answer other than 200
            // below means that the list has no signature to check; the two get different failure
            // types.
            const std::optional<int> signatureStatus = answerStatus(signatureReply);
            if (!signatureStatus) {
                failUpdate(promise, failureIn<NetworkFailure>(catalogueText(&AppLocalizations::downloadConnectionFailed, signatureUrl.host()),
                                                   signatureReply->errorString()));
                return;
            }
            if (*signatureStatus != 200) {
                failUpdate(promise, ReleaseSignatureFailure(ReleaseSignatureFailure::Reason::unsignedList,
                                                            linktexts::checksumListUnsigned(*signatureStatus),
                                                            signatureReply->errorString()));
                return;
            }
            // The application object as context brings the continuation back to its thread, where
            // the next request is started; a QNetworkAccessManager must be used from the thread it
            // lives in.
            checkDetachedSignature(sums, signatureFile.body, check, cancel)
                .then(QCoreApplication::instance(), [=](QFuture<SignatureOutcome> checked) {
                    SignatureOutcome outcome;
                    try {
                        outcome = checked.result();
                    } catch (const QException& e) {
                        failUpdate(promise, e);
                        return;
                    }
                    if (outcome.verdict == SignatureVerdict::bad) {
                        failUpdate(promise, ReleaseSignatureFailure(ReleaseSignatureFailure::Reason::badSignature,
                                                                    linktexts::checksumListBadSignature(), outcome.detail));
                        return;
                    }
                    // Tests for "not good" rather than naming the remaining verdicts, so a verdict
                    // added later also stops the update.
                    if (outcome.verdict != SignatureVerdict::good) {
                        failUpdate(promise, ReleaseSignatureFailure(ReleaseSignatureFailure::Reason::notChecked,
                                                                    linktexts::checksumListNotChecked(), outcome.detail));
                        return;
                    }
                    // The list is searched only now, after a good verdict, so an unverified
                    // checksum never reaches installRelease.
                    const auto sum = findChecksum(QString::fromUtf8(sums), releaseFileName());
                    if (!sum) {
                        failUpdate(promise, failureIn<NetworkFailure>(catalogueText(&AppLocalizations::checksumNotFound, releaseFileName())));
                        return;
                    }
                    installRelease(client, fileUrl, target, *sum, timeout, cancel, onProgress, promise);
                });
        });
    });
    return promise->future();
}

// Learns the newest tag from the redirect of the "latest" page without loading a release. No
// network, a timeout or an answer without a redirect all give none rather than a failure.
QFuture<std::optional<QString>> fetchLatestYtDlpTag(const YtDlpUpdater& updater) {
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    QNetworkRequest request(releaseUrl(updater.releaseSite(), QStringLiteral("/yt-dlp/yt-dlp/releases/latest")));
    // Following the redirect would hide the Location header that holds the answer.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(10000);
    QNetworkReply* reply = updater.client()->get(request);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, promise] {
        reply->deleteLater();
        reply->readAll();
        std::optional<QString> tag;
        const QByteArray location = reply->rawHeader("Location");
        if (!location.isEmpty()) {
            const QString path = QUrl(QString::fromUtf8(location)).path();
            const QString last = path.section(QLatin1Char('/'), -1);
            // A path ending in "/releases/tag/1.2.3" gives "1.2.3". A redirect that again ends in
            // "latest" names no release, and one ending in a slash leaves an empty last part; both
            // count as none.
            if (!last.isEmpty() && last != QLatin1String("latest")) tag = last;
        }
        promise->addResult(tag);
        promise->finish();
    });
    return promise->future();
}

}  // namespace cutloom
