#include "app/captions/font_library.h"

#include "app/captions/font_substitutes.h"

#include "app/l10n/catalogue_texts.h"
#include "app/l10n/localizations.h"
#include "app/core/app_failure.h"
#include "app/core/asset_copy.h"
#include "app/core/app_paths.h"
#include "app/core/logging.h"
#include "app/core/core_providers.h"
#include "app/core/file_failure.h"
#include "app/core/new_uuid.h"
#include "app/core/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPromise>
#include <QTimer>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>

namespace cutloom {

namespace {
const Logger& fontLog() {
    static const Logger logger(QStringLiteral("FontLibrary"));
    return logger;
}

[[noreturn]] void invalidFont() { throw failureIn<ValidationFailure>(catalogueText(&AppLocalizations::invalidFontFile)); }

// Big-endian reads with the bounds of the data checked.
quint32 readU16(const QByteArray& b, qint64 at) {
    if (at < 0 || at + 2 > b.size()) {
        invalidFont();
    }
    return (quint32(quint8(b[at])) << 8) | quint8(b[at + 1]);
}
quint32 readU32(const QByteArray& b, qint64 at) {
    return (readU16(b, at) << 16) | readU16(b, at + 2);
}
}  // namespace

std::optional<QString> readFontFamilyName(const QByteArray& bytes, bool* unsafeForStyles) {
    if (unsafeForStyles) *unsafeForStyles = false;
    const quint32 tableCount = readU16(bytes, 4);
    qint64 nameTable = -1;
    for (quint32 i = 0; i < tableCount; ++i) {
        const qint64 record = 12 + 16 * qint64(i);
        if (record + 16 > bytes.size()) {
            invalidFont();
        }
        const QByteArray tag = bytes.mid(record, 4);
        for (char c : tag) {
            if (quint8(c) > 127) {
                invalidFont();  // not an ASCII tag: a damaged file
            }
        }
        if (tag == "name") {
            nameTable = readU32(bytes, record + 8);
            break;
        }
    }
    if (nameTable < 0) {
        return std::nullopt;
    }
    const quint32 count = readU16(bytes, nameTable + 2);
    const quint32 storage = readU16(bytes, nameTable + 4);
    int bestRank = -1;
    std::optional<QString> result;
    for (quint32 k = 0; k < count; ++k) {
        const qint64 record = nameTable + 6 + 12 * qint64(k);
        const quint32 platform = readU16(bytes, record);
        const quint32 nameId = readU16(bytes, record + 6);
        const quint32 length = readU16(bytes, record + 8);
        const quint32 offset = readU16(bytes, record + 10);
        if (nameId != 1) {
            continue;
        }
        const qint64 start = nameTable + qint64(storage) + qint64(offset);
        if (start < 0 || start + qint64(length) > bytes.size()) {
            invalidFont();
        }
        const QByteArray raw = bytes.mid(start, length);
        QString text;
        if (platform == 0 || platform == 3) {
            for (qint64 i = 0; i + 1 < raw.size(); i += 2) {
                text.append(QChar(char16_t((quint8(raw[i]) << 8) | quint8(raw[i + 1]))));
            }
        } else {
            text = QString::fromLatin1(raw);
        }
        const int rank = platform == 3 ? 1 : 0;
        if (rank <= bestRank) {
            continue;
        }
        // The family names a style in subtitle files, one line each: no control character survives.
        // A comma would end the style's name field there; the caller is told of either.
        bool unsafe = text.contains(QLatin1Char(','));
        for (QChar& c : text) {
            if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
                unsafe = true;
                c = QLatin1Char(' ');
            }
        }
        text = text.trimmed();
        if (text.isEmpty()) {
            continue;
        }
        result = text;
        bestRank = rank;
        if (unsafeForStyles) *unsafeForStyles = unsafe;
    }
    return result;
}

const QList<BuiltInFamily>& builtInFamilies() {
    static const QList<BuiltInFamily> families{
        {QStringLiteral("Anton"), QStringLiteral("Anton"), QStringLiteral("anton-OFL.txt"), {400}},
        {QStringLiteral("ArchivoBlack"), QStringLiteral("Archivo Black"), QStringLiteral("archivoblack-OFL.txt"), {400}},
        {QStringLiteral("Bangers"), QStringLiteral("Bangers"), QStringLiteral("bangers-OFL.txt"), {400}},
        {QStringLiteral("BebasNeue"), QStringLiteral("Bebas Neue"), QStringLiteral("bebasneue-OFL.txt"), {400}},
        {QStringLiteral("BowlbyOne"), QStringLiteral("Bowlby One"), QStringLiteral("bowlbyone-OFL.txt"), {400}},
        {QStringLiteral("Fredoka"), QStringLiteral("Fredoka"), QStringLiteral("fredoka-OFL.txt"), {400, 700}},
        {QStringLiteral("Inter"), QStringLiteral("Inter"), QStringLiteral("inter-OFL.txt"), {400, 700, 900}},
        {QStringLiteral("LilitaOne"), QStringLiteral("Lilita One"), QStringLiteral("lilitaone-OFL.txt"), {400}},
        {QStringLiteral("LuckiestGuy"), QStringLiteral("Luckiest Guy"), QStringLiteral("luckiestguy-LICENSE.txt"), {400}},
        {QStringLiteral("Montserrat"), QStringLiteral("Montserrat"), QStringLiteral("montserrat-OFL.txt"), {400, 700, 800, 900}},
        {QStringLiteral("Nunito"), QStringLiteral("Nunito"), QStringLiteral("nunito-OFL.txt"), {400, 700, 900}},
        {QStringLiteral("Oswald"), QStringLiteral("Oswald"), QStringLiteral("oswald-OFL.txt"), {400, 700}},
        {QStringLiteral("PermanentMarker"), QStringLiteral("Permanent Marker"), QStringLiteral("permanentmarker-LICENSE.txt"), {400}},
        {QStringLiteral("PlusJakartaSans"), QStringLiteral("Plus Jakarta Sans"), QStringLiteral("plusjakartasans-OFL.txt"), {400, 700, 800}},
        {QStringLiteral("Poppins"), QStringLiteral("Poppins"), QStringLiteral("poppins-OFL.txt"), {400, 700, 800, 900}},
        {QStringLiteral("Raleway"), QStringLiteral("Raleway"), QStringLiteral("raleway-OFL.txt"), {400, 700, 900}},
        {QStringLiteral("Righteous"), QStringLiteral("Righteous"), QStringLiteral("righteous-OFL.txt"), {400}},
        {QStringLiteral("Roboto"), QStringLiteral("Roboto"), QStringLiteral("roboto-OFL.txt"), {400, 700, 900}},
        {QStringLiteral("Rubik"), QStringLiteral("Rubik"), QStringLiteral("rubik-OFL.txt"), {400, 700, 900}},
        {QStringLiteral("TitanOne"), QStringLiteral("Titan One"), QStringLiteral("titanone-OFL.txt"), {400}},
    };
    return families;
}

const QStringList& builtInFontFiles() {
    static const QStringList files = [] {
        QStringList list;
        for (const auto& family : builtInFamilies()) {
            for (int weight : family.weights) {
                list.append(family.stem + QLatin1Char('-') + QString::number(weight) + QStringLiteral(".ttf"));
            }
        }
        return list;
    }();
    return files;
}

FontLibrary::FontLibrary(QString fontsDir, QString assetsDir) : fontsDir_(std::move(fontsDir)), assetsDir_(std::move(assetsDir)) {}

QString FontLibrary::bundledFolder() const { return fontsDir_ + QStringLiteral("/bundled"); }

QStringList FontLibrary::extractFonts() const {
    if (const int error = makeUserOnlyFolder(bundledFolder())) {
        throw FileFailure(FileFailure::Action::createFolder, bundledFolder(), error);
    }
    QStringList files;
    for (const QString& name : builtInFontFiles()) {
        const QString target = bundledFolder() + QLatin1Char('/') + name;
        copyAssetIfChanged(assetsDir_ + QStringLiteral("/fonts/") + name, target);
        files.append(target);
    }
    return files;
}

void FontLibrary::loadFonts() { load(); }

void FontLibrary::ensureLoaded() const {
    if (!loaded_) load();
}

void FontLibrary::load() const {
    loaded_ = true;
    QStringList files;
    try {
        files = extractFonts();
    } catch (...) {
        fontLog().warning(QStringLiteral("cannot extract bundled fonts"), describeCurrentError());
    }
    const int builtInCount = files.size();
    const QDir folder(fontsDir_);
    if (folder.exists()) {
        for (const QFileInfo& entry : folder.entryInfoList(QDir::Files, QDir::Name)) {
            const QString extension = entry.suffix().toLower();
            if (extension == QLatin1String("ttf") || extension == QLatin1String("otf")) {
                files.append(entry.absoluteFilePath());
            }
        }
    }
    QHash<QString, QList<QPair<QString, QByteArray>>> groups;
    QStringList order;
    for (int i = 0; i < files.size(); ++i) {
        const QString& path = files[i];
        try {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                throw AppFailure(file.errorString());
            }
            const QByteArray bytes = file.readAll();
            const QString family = readFontFamilyName(bytes).value_or(QFileInfo(path).completeBaseName());
            if (!groups.contains(family)) {
                order.append(family);
            }
            groups[family].append({path, bytes});
            if (i < builtInCount) {
                builtIn_.insert(family);
            }
        } catch (...) {
            fontLog().warning(QStringLiteral("cannot load font ") + path, describeCurrentError());
        }
    }
    // Qt's font database exists only with a GUI application; without one (a run without widgets,
    // which may still render) the files and their families are known all the same.
    const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    for (const QString& family : order) {
        QStringList paths;
        bool ok = true;
        for (const auto& [path, bytes] : groups.value(family)) {
            if (gui && QFontDatabase::addApplicationFontFromData(bytes) < 0) {
                ok = false;
            }
            paths.append(path);
        }
        if (!ok) {
            fontLog().warning(QStringLiteral("cannot register font family ") + family,
                              QStringLiteral("Qt refused one of its files"));
            continue;
        }
        if (!families_.contains(family)) {
            order_.append(family);
        }
        families_[family] = paths;
    }
    // The stored Windows names find their built-in stand-ins from now on.
    if (gui) installFontSubstitutes();
}

QString FontLibrary::saveFont(const QString& sourcePath) {
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly)) throw FileFailure(FileFailure::Action::read, sourcePath, errno);
    const QByteArray bytes = source.readAll();
    if (source.error() != QFileDevice::NoError) throw FileFailure(FileFailure::Action::read, sourcePath, errno);
    // Validate before anything is written: an invalid file never replaces a good one.
    // A refusal names the file as the user picked it.
    const QString fileName = QFileInfo(sourcePath).fileName();
    bool unsafeName = false;
    std::optional<QString> named;
    try {
        named = readFontFamilyName(bytes, &unsafeName);
    } catch (const ValidationFailure&) {
        throw failureIn<ValidationFailure>(catalogueText(&AppLocalizations::importRefusedFont, fileName));
    }
    const QString family = named.value_or(QFileInfo(sourcePath).completeBaseName());
    // The family is written into subtitle styles, whose fields are comma-separated lines: a name
    // with a comma, a control character or a line break would shift them, so such a font is refused,
    // whether the name came from the font or, for a font that names no family, from its file.
    const bool breaksStyles = std::any_of(family.cbegin(), family.cend(), [](QChar c) {
        return c == QLatin1Char(',') || c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
               c == QChar::ParagraphSeparator;
    });
    if (unsafeName || breaksStyles) {
        throw failureIn<ValidationFailure>(catalogueText(&AppLocalizations::invalidFontFile));
    }
    if (const int error = makeUserOnlyFolder(fontsDir_)) {
        throw FileFailure(FileFailure::Action::createFolder, fontsDir_, error);
    }
    // Joined by hand: QDir::filePath would take a name that starts with ":" for a resource path and
    // give it back alone, a path relative to the working folder.
    QString target = QDir(fontsDir_).absolutePath() + QLatin1Char('/') + fileName;
    // Registered before it is copied: a file Qt cannot use is refused without touching the folder.
    const int id = QFontDatabase::addApplicationFontFromData(bytes);
    if (id < 0) throw failureIn<ValidationFailure>(catalogueText(&AppLocalizations::importRefusedFont, fileName));
    // A file Qt registers without a single family draws nothing: captions would fall back unseen.
    if (QFontDatabase::applicationFontFamilies(id).isEmpty()) {
        QFontDatabase::removeApplicationFont(id);
        throw failureIn<ValidationFailure>(catalogueText(&AppLocalizations::importRefusedFont, fileName));
    }
    const bool sameFile = QFileInfo(target).exists() &&
                          QFileInfo(target).canonicalFilePath() == QFileInfo(sourcePath).canonicalFilePath();
    bool copy = !sameFile;
    if (copy && QFileInfo(target).exists()) {
        // The name is taken: the same font again is not copied twice; another font keeps the one
        // there (captions use its face) and is stored under a free name beside it.
        QFile existing(target);
        if (existing.open(QIODevice::ReadOnly) && existing.size() == bytes.size() && existing.readAll() == bytes) {
            copy = false;
        } else {
            try {
                target = uniqueFilePath(target);
            } catch (...) {
                QFontDatabase::removeApplicationFont(id);
                throw;
            }
        }
    }
    if (copy) {
        QSaveFile out(target);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
            // The system's reason of the step that failed, before the clean-up below can replace it.
            const int error = errno;
            // A name reserved for this copy goes with it.
            if (QFileInfo(target).exists() && QFileInfo(target).size() == 0) QFile::remove(target);
            QFontDatabase::removeApplicationFont(id);
            throw FileFailure(FileFailure::Action::write, target, error);
        }
    }
    const QString stored = QFileInfo(target).absoluteFilePath();
    if (!families_.contains(family)) {
        order_.append(family);
    }
    if (!families_[family].contains(stored)) {
        families_[family].append(stored);
    }
    return family;
}

namespace {
struct FontCopy {
    QPromise<void> promise;
    QString folder;
    QStringList files;
    qsizetype next = 0;
};

void copyNextFont(const std::shared_ptr<FontCopy>& job) {
    try {
        if (job->next == job->files.size()) {
            job->promise.finish();
            return;
        }
        const QString& source = job->files[job->next++];
        const QString target = job->folder + QLatin1Char('/') + QFileInfo(source).fileName();
        if (!QFileInfo::exists(target)) {
            // Through a name of its own and renamed into place: several renders share the folder,
            // and none of them may read a font another one is still writing.
            const QString temporary = target + QStringLiteral(".") + newUuid() + QStringLiteral(".tmp");
            if (!QFile::copy(source, temporary)) {
                const int error = errno;
                QFile::remove(temporary);
                throw FileFailure(FileFailure::Action::write, temporary, error);
            }
            // A run that copied the same font meanwhile keeps its file.
            if (!QFile::rename(temporary, target)) {
                const int error = errno;
                QFile::remove(temporary);
                if (!QFileInfo::exists(target)) throw FileFailure(FileFailure::Action::move, target, error);
            }
        }
    } catch (const AppFailure& failure) {
        fontLog().warning(QStringLiteral("cannot copy fonts"), failure.message());
        job->promise.setException(failure);
        job->promise.finish();
        return;
    }
    QTimer::singleShot(0, [job] { copyNextFont(job); });
}
}  // namespace

QFuture<void> FontLibrary::copyFontsTo(const QString& folder) const {
    auto job = std::make_shared<FontCopy>();
    job->folder = folder;
    for (const QString& family : order_) job->files << families_.value(family);
    job->promise.start();
    QFuture<void> future = job->promise.future();
    try {
        makeFolderPath(folder);
    } catch (const FileFailure& failure) {
        job->promise.setException(failure);
        job->promise.finish();
        return future;
    }
    QTimer::singleShot(0, [job] { copyNextFont(job); });
    return future;
}

const Provider<FontLibrary> fontLibraryProvider(QStringLiteral("fontLibraryProvider"), [](ProviderRef& ref) {
    return std::make_shared<FontLibrary>(ref.watch(appPathsProvider)->fontsDir(), assetsDir());
});

}  // namespace cutloom
