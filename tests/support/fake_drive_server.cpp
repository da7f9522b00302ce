/*
 * Plays the part of Google Drive's v3 HTTP API for tests, on top of a FakeHttpServer that hands it
 * requests. The constructor hooks handle() into that server; it tries scripted failures first,
 * then the bearer token, then routes by path and method. Files live in one list that the test-side
 * setters and the endpoints share, with their bytes in memory or in a temporary file. A resumable
 * upload starts in startResumable(), grows through uploadPut(), and becomes a listed file in
 * finishSession() when the last byte is in. Connections cut on purpose take a side path through
 * bodyCut() and onCut(), which work on the same sessions and the same queue of chunk faults.
 */
#include "tests/support/fake_drive_server.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTimeZone>

#include <algorithm>
#include <variant>

namespace cutloom::test {

// ---------------------------------------------------------------------------------------------
// Content

FakeDriveContent::FakeDriveContent(bool inMemory) : inMemory_(inMemory) {
    // The store is chosen once, here, and the other methods branch on inMemory_. A temporary file
    // that can't be opened ends the process through qFatal, so no caller has to handle a content
    // without a store.
    if (!inMemory_) {
        file_ = std::make_unique<QTemporaryFile>();
        if (!file_->open()) {
            qFatal("fake Drive: cannot open a temporary file");
        }
    }
}

// Defined where QTemporaryFile is a complete type, which the owning pointer needs to delete it.
// Its deletion also removes the file from disk, since auto-remove is on by default.
FakeDriveContent::~FakeDriveContent() = default;

// Writes at the end of the valid bytes and moves size_ along. A short write ends the test process
// rather than leaving size_ ahead of the stored data.
void FakeDriveContent::append(const QByteArray& bytes) {
    if (inMemory_) {
        memory_.append(bytes);
    } else {
        // read() shares this file position and leaves it wherever it stopped, so the position is
        // set before writing.
        file_->seek(size_);
        if (file_->write(bytes) != bytes.size()) {
            qFatal("fake Drive: cannot write the temporary file");
        }
    }
    size_ += bytes.size();
}

// Only ever shrinks: a size at or above the current one changes nothing. Uploads call it before
// append() so that a chunk sent again replaces its old bytes: 100 bytes held, truncate(60), then
// 50 appended gives 110.
void FakeDriveContent::truncate(qint64 size) {
    if (size >= size_) return;
    if (inMemory_) {
        memory_.truncate(size);
    } else {
        file_->resize(size);
    }
    size_ = size;
}

// Replaces the bytes inside the same object, so whoever shares this content sees the new ones.
void FakeDriveContent::assign(const QByteArray& bytes) {
    truncate(0);
    append(bytes);
}

// Out-of-range requests are clamped instead of refused: with 10 bytes stored, read(8, 5) returns 2
// bytes and read(20, 5) returns none. The order matters, as the length is bounded by what is left
// after the clamped start.
QByteArray FakeDriveContent::read(qint64 from, qint64 length) const {
    from = qBound<qint64>(0, from, size_);
    length = qBound<qint64>(0, length, size_ - from);
    if (inMemory_) return memory_.mid(from, length);
    file_->seek(from);
    return file_->read(length);
}

// Hashes in blocks of 4 MiB so that a large temporary file is not loaded whole. The last block is
// cut to size by read(), and empty content skips the loop and gives the hash of no input. Nothing
// is cached, so each call reads the content again.
QByteArray FakeDriveContent::sha256Hex() const {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    constexpr qint64 kBlock = 4 * 1024 * 1024;
    for (qint64 at = 0; at < size_; at += kBlock) hash.addData(read(at, kBlock));
    return hash.result().toHex();
}

QString FakeDriveFile::webViewLink() const {
    return QStringLiteral("https://drive.google.com/file/d/%1/view?usp=drivesdk").arg(id);
}

// ---------------------------------------------------------------------------------------------
// Query language: terms joined by "and": name = '…', mimeType = '…', trashed = true|false,
// '…' in parents. Literals escape only \' and \\, as Drive's grammar does.

namespace {

// One condition of a query. The value is kept as text for every field, so trashed holds "true" or
// "false" and matches() turns it into a bool.
struct QueryTerm {
    QString field;  // name, mimeType, trashed, parents
    QString value;
};

// Reads a query from left to right with one position that never moves back, so an instance serves
// a single parse() call. For "name = 'a' and trashed = false" it yields {name, a} and {trashed,
// false}.
class QueryParser {
public:
    explicit QueryParser(QString text) : s_(std::move(text)) {}

    // The terms, or the reason the query is refused.
    std::variant<QList<QueryTerm>, QString> parse() {
        QList<QueryTerm> terms;
        // Each pass reads one term and then needs either the end of the text or "and". The end is
        // tested only after a term, so an empty query and one that ends in "and" are both refused,
        // as an unknown field with an empty name.
        while (true) {
            skipSpaces();
            QueryTerm term;
            // A leading quote can only mean the parents form, where the value stands before the
            // field: 'id' in parents.
            if (peek() == QLatin1Char('\'')) {
                auto value = literal();
                if (!value) return error_;
                // keyword() moves past the word it read even when it is the wrong one, so the
                // position in the message lies behind that word.
                if (!keyword(QStringLiteral("in")) || !keyword(QStringLiteral("parents"))) {
                    return QStringLiteral("expected \"in parents\" at %1").arg(pos_);
                }
                term = {QStringLiteral("parents"), *value};
            } else {
                const QString field = word();
                if (field != QLatin1String("name") && field != QLatin1String("mimeType") &&
                    field != QLatin1String("trashed")) {
                    return QStringLiteral("unknown field \"%1\"").arg(field);
                }
                skipSpaces();
                if (peek() != QLatin1Char('=')) return QStringLiteral("expected = after %1").arg(field);
                ++pos_;
                skipSpaces();
                if (field == QLatin1String("trashed")) {
                    const QString v = word();
                    if (v != QLatin1String("true") && v != QLatin1String("false")) {
                        return QStringLiteral("trashed takes true or false");
                    }
                    term = {field, v};
                } else {
                    auto value = literal();
                    if (!value) return error_;
                    term = {field, *value};
                }
            }
            terms.append(term);
            skipSpaces();
            if (pos_ >= s_.size()) return terms;
            if (!keyword(QStringLiteral("and"))) return QStringLiteral("expected \"and\" at %1").arg(pos_);
        }
    }

private:
    // Past the end this gives a null QChar, which equals none of the characters the parser looks
    // for, so callers need no bounds check.
    QChar peek() const { return pos_ < s_.size() ? s_[pos_] : QChar(); }
    void skipSpaces() {
        while (pos_ < s_.size() && s_[pos_].isSpace()) ++pos_;
    }
    // Takes letters only, so "name='a'" stops at the equals sign. It returns an empty text when no
    // letter follows, which callers then reject as an unknown field, value or keyword.
    QString word() {
        skipSpaces();
        const int from = pos_;
        while (pos_ < s_.size() && s_[pos_].isLetter()) ++pos_;
        return s_.mid(from, pos_ - from);
    }
    bool keyword(const QString& k) { return word() == k; }
    // Returns the text between the quotes with escapes resolved, so 'It\'s' gives It's, and leaves
    // the position behind the closing quote. Whenever it returns nothing it has set error_, which
    // parse() passes on.
    std::optional<QString> literal() {
        skipSpaces();
        if (peek() != QLatin1Char('\'')) {
            error_ = QStringLiteral("expected a quoted value at %1").arg(pos_);
            return std::nullopt;
        }
        ++pos_;
        QString out;
        while (pos_ < s_.size()) {
            const QChar c = s_[pos_++];
            if (c == QLatin1Char('\'')) return out;
            if (c == QLatin1Char('\\')) {
                // A backslash as the last character has nothing to escape, so it ends up as an
                // unterminated value.
                if (pos_ >= s_.size()) break;
                const QChar next = s_[pos_++];
                if (next != QLatin1Char('\'') && next != QLatin1Char('\\')) {
                    error_ = QStringLiteral("invalid escape \\%1").arg(next);
                    return std::nullopt;
                }
                out += next;
            } else {
                out += c;
            }
        }
        error_ = QStringLiteral("unterminated quoted value");
        return std::nullopt;
    }

    QString s_;
    int pos_ = 0;
    QString error_;
};

// A file must satisfy every term. Trashed files match too unless the query has a trashed term, and
// parents compares direct parents, not folders further up.
bool matches(const FakeDriveFile& file, const QList<QueryTerm>& terms) {
    for (const QueryTerm& t : terms) {
        if (t.field == QLatin1String("name") && file.name != t.value) return false;
        if (t.field == QLatin1String("mimeType") && file.mimeType != t.value) return false;
        if (t.field == QLatin1String("trashed") && file.trashed != (t.value == QLatin1String("true"))) return false;
        if (t.field == QLatin1String("parents") && !file.parents.contains(t.value)) return false;
    }
    return true;
}

// "files(id,name)" -> {id, name}; "id,webViewLink" -> {id, webViewLink}.
QStringList fieldList(QString fields) {
    fields = fields.trimmed();
    static const QRegularExpression files(QStringLiteral("^files\\((.*)\\)$"));
    const auto m = files.match(fields);
    if (m.hasMatch()) fields = m.captured(1);
    QStringList out;
    // Skipping empty parts turns an empty text into an empty list, which resourceJson() takes as a
    // request for the default fields.
    for (const QString& f : fields.split(QLatin1Char(','), Qt::SkipEmptyParts)) out.append(f.trimmed());
    return out;
}

// The Z in the pattern is a plain letter, so the time has to be converted to UTC first for the
// text to be true.
QString rfc3339(const QDateTime& time) { return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")); }

// Builds the JSON of one file with just the requested fields; without a request it uses kind, id,
// name and mimeType. A field that is unknown or has no value here is left out instead of sent as
// null, so a client sees a missing key.
QJsonObject resourceJson(const FakeDriveFile& file, QStringList fields) {
    if (fields.isEmpty()) {
        fields = {QStringLiteral("kind"), QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("mimeType")};
    }
    QJsonObject o;
    // A condition that fails, such as a hidden name or the size of a folder without content, falls
    // through the chain, matches nothing further and inserts nothing. The size goes out as a
    // decimal string, the way Drive sends 64-bit numbers.
    for (const QString& f : fields) {
        if (f == QLatin1String("kind")) o.insert(f, QStringLiteral("drive#file"));
        else if (f == QLatin1String("id")) o.insert(f, file.id);
        else if (f == QLatin1String("name") && !file.nameHidden) o.insert(f, file.name);
        else if (f == QLatin1String("mimeType")) o.insert(f, file.mimeType);
        else if (f == QLatin1String("parents")) o.insert(f, QJsonArray::fromStringList(file.parents));
        else if (f == QLatin1String("trashed")) o.insert(f, file.trashed);
        else if (f == QLatin1String("modifiedTime") && file.modifiedTime.isValid()) o.insert(f, rfc3339(file.modifiedTime));
        else if (f == QLatin1String("webViewLink")) o.insert(f, file.webViewLink());
        else if (f == QLatin1String("size") && file.content) o.insert(f, QString::number(file.content->size()));
        else if (f == QLatin1String("sha256Checksum") && file.content)
            o.insert(f, QString::fromLatin1(file.content->sha256Hex()));
    }
    return o;
}

HttpResponse jsonResponse(const QJsonObject& o, int status = 200) {
    return HttpResponse::json(QJsonDocument(o).toJson(QJsonDocument::Compact), status);
}

// Wraps an error in Drive's envelope. The status appears both on the HTTP answer and as
// error.code, while the reason, the machine-readable part, sits inside the single entry of
// error.errors.
HttpResponse driveError(int status, const QString& message, const QString& reason) {
    QJsonObject error{{QStringLiteral("code"), status},
                      {QStringLiteral("message"), message},
                      {QStringLiteral("errors"), QJsonArray{QJsonObject{{QStringLiteral("message"), message},
                                                                         {QStringLiteral("reason"), reason}}}}};
    return jsonResponse(QJsonObject{{QStringLiteral("error"), error}}, status);
}

// A Content-Range of an upload PUT. The last position is inclusive: "bytes 0-99/250" gives first
// 0, last 99 and total 250. For the "*" form first stays 0, which onCut() relies on when an empty
// file is uploaded.
struct ParsedRange {
    bool query = false;  // "bytes */N"
    qint64 first = 0;
    qint64 last = -1;
    qint64 total = 0;
};

std::optional<ParsedRange> parseRange(const QByteArray& header) {
    static const QRegularExpression form(QStringLiteral("^bytes (?:(\\d+)-(\\d+)|\\*)/(\\d+)$"));
    const auto m = form.match(QString::fromLatin1(header.trimmed()));
    if (!m.hasMatch()) return std::nullopt;
    ParsedRange r;
    r.total = m.captured(3).toLongLong();
    // A numeric range has at least one digit in the first group, so an empty group means that the
    // "*" branch matched.
    if (m.capturedLength(1) == 0) {
        r.query = true;
        return r;
    }
    r.first = m.captured(1).toLongLong();
    r.last = m.captured(2).toLongLong();
    // Positions count from 0, so for a total of 100 the highest valid last is 99: "bytes 0-99/100"
    // passes and "bytes 0-100/100" does not.
    if (r.last < r.first || r.last >= r.total) return std::nullopt;
    return r;
}

const QString kUploadPath = QStringLiteral("/upload/drive/v3/files");
const QString kFilesPath = QStringLiteral("/drive/v3/files");

}  // namespace

// ---------------------------------------------------------------------------------------------

struct FakeDriveServer::Session {
    QString id;
    QString name;
    QString mimeType;
    QStringList parents;
    // A negative value means no declared size and switches off the comparison in uploadPut();
    // startResumable() stores the length the client announced.
    qint64 declaredSize = -1;
    // Remembered from the start request, because the answer that carries the finished file belongs
    // to a later PUT.
    QString fields;
    // Handed to the finished file without copying, so the session and the file then share the same
    // bytes.
    std::shared_ptr<FakeDriveContent> content;
    QString fileId;  // once complete
};

FakeDriveServer::FakeDriveServer(FakeHttpServer* http, QObject* parent)
    : QObject(parent), http_(http), clock_(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC) {
    // The hooks capture this object and http_ is borrowed, so the HTTP server has to outlive the
    // fake Drive; the destructor still calls into it. The clock starts at a fixed moment so that
    // modification times are the same in every run.
    http_->setFallback([this](const HttpRequest& r) { return handle(r); });
    http_->setBodyCut([this](const HttpRequest& head) { return bodyCut(head); },
                      [this](const HttpRequest& partial) { onCut(partial); });
}

FakeDriveServer::~FakeDriveServer() {
    // The server may go on taking requests after this object is gone, so the hooks that point to
    // it are replaced by a plain 404 and empty functions.
    http_->setFallback([](const HttpRequest&) { return HttpResponse::text("not found", 404); });
    http_->setBodyCut({}, {});
}

QUrl FakeDriveServer::baseUrl() const { return http_->url(QStringLiteral("")); }

// An absent value leaves its key out of the about answer altogether, which differs from an empty
// text.
void FakeDriveServer::setUser(std::optional<QString> email, std::optional<QString> displayName) {
    email_ = std::move(email);
    displayName_ = std::move(displayName);
}

void FakeDriveServer::setRecordBodies(bool record) { http_->setRecordBodies(record); }

// Draws 28 characters from the 62 letters and digits. bounded(62) gives 0 to 61, so the
// terminating null of the array is never picked. Ids differ between runs, so tests have to take
// them from the return values or answers.
QString FakeDriveServer::newId() {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString id;
    for (int i = 0; i < 28; ++i) id += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(62)]);
    return id;
}

// Each stamp is one second after the one before, starting at 08:00:01, so no two stamps from here
// are equal and sorting by time follows the order of changes.
QDateTime FakeDriveServer::nextModifiedTime() {
    clock_ = clock_.addSecs(1);
    return clock_;
}

// The pointer leads into files_ and may dangle once a file is appended, so look the file up again
// after adding one. Trashed files are found as well.
FakeDriveFile* FakeDriveServer::find(const QString& id) {
    for (auto& f : files_) {
        if (f.id == id) return &f;
    }
    return nullptr;
}

// Returns a copy whose name, parents and flags are a snapshot, but whose content pointer is
// shared, so bytes replaced later by an update show through it.
std::optional<FakeDriveFile> FakeDriveServer::file(const QString& id) const {
    for (const auto& f : files_) {
        if (f.id == id) return f;
    }
    return std::nullopt;
}

// Names need not be unique, as in Drive, so this returns a list in creation order, with folders
// and trashed entries included.
QList<FakeDriveFile> FakeDriveServer::filesNamed(const QString& name) const {
    QList<FakeDriveFile> out;
    for (const auto& f : files_) {
        if (f.name == name) out.append(f);
    }
    return out;
}

// A folder gets no content object, which is what makes a download of it fail with 403. The parent
// id is taken as given, without checking that it exists.
QString FakeDriveServer::addFolder(const QString& name, const QString& parentId) {
    FakeDriveFile f{newId(), name, QString::fromLatin1(kDriveFolderMime), {parentId}, false, false, nextModifiedTime(), {}};
    files_.append(f);
    return f.id;
}

QString FakeDriveServer::addFile(const QString& name, const QString& parentId, const QByteArray& content,
                                 const QString& mimeType) {
    FakeDriveFile f{newId(), name, mimeType, {parentId}, false, false, nextModifiedTime(),
                    std::make_shared<FakeDriveContent>(inMemory_)};
    f.content->assign(content);
    files_.append(f);
    return f.id;
}

// Flags just this entry: files inside a trashed folder keep their own flag, and the modification
// time stays. An unknown id is ignored.
void FakeDriveServer::setTrashed(const QString& id, bool trashed) {
    if (auto* f = find(id)) f->trashed = trashed;
}

// Does not move the internal clock, so a later change to the file is stamped from that clock and
// may come out older than the time set here.
void FakeDriveServer::setModifiedTime(const QString& id, const QDateTime& time) {
    if (auto* f = find(id)) f->modifiedTime = time;
}

// Affects only the JSON that goes out; the file is still found by its name in queries and in
// filesNamed().
void FakeDriveServer::hideName(const QString& id) {
    if (auto* f = find(id)) f->nameHidden = true;
}

// Queues an answer that handle() gives before it looks at the token or the route. Among several
// matching scripts the one added first wins until its count is used up, and "*" stands for any
// method.
void FakeDriveServer::failNext(const QByteArray& method, const QString& pathPrefix, const HttpResponse& response,
                               int times) {
    scripts_.append(Script{method, pathPrefix, response, times});
}

// Faults are used in order, one per upload chunk, so an entry of kind none lets one chunk through
// before the next fault strikes.
void FakeDriveServer::scriptChunks(const QList<FakeChunkFault>& faults) { chunkFaults_.append(faults); }

// Each answer serves one status query in place of the true byte count; when the queue is empty the
// true count is reported again.
void FakeDriveServer::scriptStatusQueries(const QList<HttpResponse>& answers) { queryAnswers_.append(answers); }

// Forgets what was observed but leaves the files, the upload sessions and any scripts still
// waiting, so a test can count afresh in the middle of a scenario.
void FakeDriveServer::clearRecords() {
    puts_.clear();
    starts_.clear();
    protocolErrors_.clear();
    tokensSeen_.clear();
    http_->clearRequests();
}

// Refuses a request and, with protocol set, also logs the reason as a breach of the API's rules by
// the client. A token that is turned down is passed with protocol off, so it doesn't show up among
// those errors.
HttpResponse FakeDriveServer::refuse(int status, const QString& reason, bool protocol) {
    if (protocol) protocolErrors_.append(reason);
    return driveError(status, reason, status == 401 ? QStringLiteral("authError") : QStringLiteral("badRequest"));
}

HttpResponse FakeDriveServer::fileResource(const FakeDriveFile& file, const QString& fields, int status) const {
    return jsonResponse(resourceJson(file, fieldList(fields)), status);
}

HttpResponse FakeDriveServer::handle(const HttpRequest& request) {
    for (int i = 0; i < scripts_.size(); ++i) {
        Script& s = scripts_[i];
        if ((s.method == "*" || s.method == request.method) && request.path.startsWith(s.prefix)) {
            // Copied before the script may be removed, because s refers to an element of that
            // list. With times 2 the first request leaves 1 and the second leaves 0 and drops the
            // script.
            const HttpResponse response = s.response;
            if (--s.times <= 0) scripts_.removeAt(i);
            return response;
        }
    }
    const QByteArray auth = request.header("authorization");
    if (!auth.startsWith("Bearer ")) return refuse(401, QStringLiteral("no bearer token on %1").arg(request.path));
    const QString token = QString::fromUtf8(auth.mid(7));
    // Recorded before the check, so refused tokens are in the list too; requests answered by a
    // script never get this far.
    tokensSeen_.append(token);
    // A check function, when set, replaces the list of accepted tokens instead of adding to it.
    const bool accepted = tokenCheck_ ? tokenCheck_(token) : tokens_.contains(token);
    if (!accepted) return refuse(401, QStringLiteral("Invalid Credentials"), false);

    const QString path = request.path;
    if (path == QLatin1String("/drive/v3/about") && request.method == "GET") return about(request);
    if (path == kFilesPath) {
        if (request.method == "GET") return listFiles(request);
        if (request.method == "POST") return createMetadata(request);
    }
    if (path.startsWith(kFilesPath + QLatin1Char('/')) && request.method == "GET") {
        return getFile(request, path.mid(kFilesPath.size() + 1));
    }
    if (path == kUploadPath) {
        const QString type = request.query.queryItemValue(QStringLiteral("uploadType"));
        if (request.method == "POST" && type == QLatin1String("multipart")) return multipartCreate(request);
        if (request.method == "POST" && type == QLatin1String("resumable")) return startResumable(request);
        if (request.method == "PUT" && request.query.hasQueryItem(QStringLiteral("upload_id"))) return uploadPut(request);
    }
    if (path.startsWith(kUploadPath + QLatin1Char('/')) && request.method == "PATCH") {
        return mediaUpdate(request, path.mid(kUploadPath.size() + 1));
    }
    // Known paths with an unexpected method or uploadType fall through to here as well, and the
    // request is logged as a protocol error.
    return refuse(404, QStringLiteral("no such endpoint: %1 %2").arg(QString::fromLatin1(request.method), path));
}

HttpResponse FakeDriveServer::about(const HttpRequest& request) {
    if (request.query.queryItemValue(QStringLiteral("fields")) != QLatin1String("user")) {
        return refuse(400, QStringLiteral("about needs fields=user"));
    }
    QJsonObject user{{QStringLiteral("kind"), QStringLiteral("drive#user")}, {QStringLiteral("me"), true}};
    if (email_) user.insert(QStringLiteral("emailAddress"), *email_);
    if (displayName_) user.insert(QStringLiteral("displayName"), *displayName_);
    return jsonResponse(QJsonObject{{QStringLiteral("user"), user}});
}

HttpResponse FakeDriveServer::listFiles(const HttpRequest& request) {
    // The query holds quotes, spaces and equals signs that travel percent-encoded, so it must be
    // fully decoded before parsing.
    const QString q = request.query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
    auto parsed = QueryParser(q).parse();
    if (auto* reason = std::get_if<QString>(&parsed)) {
        return refuse(400, QStringLiteral("Invalid Value: q (%1): %2").arg(q, *reason));
    }
    const auto terms = std::get<QList<QueryTerm>>(parsed);
    const QString fields = request.query.queryItemValue(QStringLiteral("fields"), QUrl::FullyDecoded);
    if (!fields.startsWith(QLatin1String("files("))) return refuse(400, QStringLiteral("list without files(...) fields"));
    int pageSize = 100;
    if (request.query.hasQueryItem(QStringLiteral("pageSize"))) {
        bool ok = false;
        pageSize = request.query.queryItemValue(QStringLiteral("pageSize")).toInt(&ok);
        if (!ok || pageSize < 1 || pageSize > 1000) return refuse(400, QStringLiteral("Invalid Value: pageSize"));
    }
    QList<FakeDriveFile> found;
    for (const auto& f : files_) {
        if (matches(f, terms)) found.append(f);
    }
    const QString order = request.query.queryItemValue(QStringLiteral("orderBy"), QUrl::FullyDecoded);
    if (order == QLatin1String("modifiedTime desc")) {
        // A stable sort keeps files with equal times, possible after setModifiedTime(), in
        // creation order. Without orderBy the whole result stays in creation order.
        std::stable_sort(found.begin(), found.end(),
                         [](const auto& a, const auto& b) { return a.modifiedTime > b.modifiedTime; });
    } else if (!order.isEmpty()) {
        return refuse(400, QStringLiteral("unsupported orderBy %1").arg(order));
    }
    QJsonArray out;
    const QStringList wanted = fieldList(fields);
    for (int i = 0; i < found.size() && i < pageSize; ++i) out.append(resourceJson(found[i], wanted));
    QJsonObject body{{QStringLiteral("files"), out}};
    // Present only when matches were left out: 3 matches with pageSize 2 return two files and the
    // token, while 2 matches return no token.
    if (found.size() > pageSize) body.insert(QStringLiteral("nextPageToken"), QStringLiteral("page-2"));
    return jsonResponse(body);
}

HttpResponse FakeDriveServer::createMetadata(const HttpRequest& request) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
    if (!doc.isObject()) return refuse(400, QStringLiteral("create: body is not a JSON object"));
    const QJsonObject meta = doc.object();
    FakeDriveFile f;
    f.id = newId();
    f.name = meta.value(QStringLiteral("name")).toString();
    f.mimeType = meta.value(QStringLiteral("mimeType")).toString(QStringLiteral("application/octet-stream"));
    for (const auto& p : meta.value(QStringLiteral("parents")).toArray()) f.parents.append(p.toString());
    if (f.parents.isEmpty()) f.parents = {QStringLiteral("root")};
    // An unknown parent gives Drive's notFound error without a protocol entry, since a folder may
    // vanish in normal use. The file is appended only after this loop, so a refused request adds
    // nothing.
    for (const QString& p : f.parents) {
        if (p != QLatin1String("root") && !find(p)) return driveError(404, QStringLiteral("File not found: %1").arg(p), QStringLiteral("notFound"));
    }
    f.modifiedTime = nextModifiedTime();
    // A new file that isn't a folder gets empty content at once, so it reports size 0 and can be
    // downloaded before any upload.
    if (!f.isFolder()) f.content = std::make_shared<FakeDriveContent>(inMemory_);
    files_.append(f);
    return fileResource(f, request.query.queryItemValue(QStringLiteral("fields")));
}

// Serves metadata unless alt=media asks for the bytes. The id is checked first, so an unknown one
// gives 404 in both cases.
HttpResponse FakeDriveServer::getFile(const HttpRequest& request, const QString& id) {
    const FakeDriveFile* f = find(id);
    if (!f) return driveError(404, QStringLiteral("File not found: %1.").arg(id), QStringLiteral("notFound"));
    if (request.query.queryItemValue(QStringLiteral("alt")) != QLatin1String("media")) {
        return fileResource(*f, request.query.queryItemValue(QStringLiteral("fields"), QUrl::FullyDecoded));
    }
    if (!f->content) {
        return driveError(403, QStringLiteral("Only files with binary content can be downloaded."),
                          QStringLiteral("fileNotDownloadable"));
    }
    HttpResponse r;
    r.withHeader("Content-Type", f->mimeType.toUtf8());
    r.withHeader("Accept-Ranges", "bytes");
    const qint64 size = f->content->size();
    // Takes "bytes=5-" and "bytes=5-7"; a missing header or another form, such as a suffix range,
    // leads to the whole content below.
    static const QRegularExpression range(QStringLiteral("^bytes=(\\d+)-(\\d*)$"));
    const auto m = range.match(QString::fromLatin1(request.header("range")));
    if (m.hasMatch()) {
        const qint64 from = m.captured(1).toLongLong();
        // A start at or behind the end can't be served; for an empty file that is true of any
        // start.
        if (from >= size) {
            r.status = 416;
            r.withHeader("Content-Range", "bytes */" + QByteArray::number(size));
            return r;
        }
        // The end is inclusive and cut to the last byte: for 10 bytes, "bytes=5-" and "bytes=5-50"
        // both return 5 bytes as "bytes 5-9/10".
        const qint64 to = m.captured(2).isEmpty() ? size - 1 : qMin(size - 1, m.captured(2).toLongLong());
        r.status = 206;
        r.body = f->content->read(from, to - from + 1);
        r.withHeader("Content-Range", "bytes " + QByteArray::number(from) + '-' + QByteArray::number(to) + '/' +
                                          QByteArray::number(size));
        return r;
    }
    r.body = f->content->bytes();
    return r;
}

// Creates a file from one request with two parts, JSON metadata and then the media. The body is
// split by hand so that any departure from the format is refused with its own reason, and the file
// is added only after both parts have been read.
HttpResponse FakeDriveServer::multipartCreate(const HttpRequest& request) {
    static const QRegularExpression boundaryForm(QStringLiteral("^multipart/related;\\s*boundary=\"?([^\";]+)\"?"));
    const auto m = boundaryForm.match(QString::fromLatin1(request.header("content-type")));
    if (!m.hasMatch()) return refuse(400, QStringLiteral("multipart upload without multipart/related boundary"));
    const QByteArray boundary = "--" + m.captured(1).toLatin1();
    // The parts lie between "--boundary\r\n" lines; the body ends with "--boundary--".
    QList<QPair<QByteArray, QByteArray>> parts;  // (headers, content)
    const QByteArray& body = request.body;
    qint64 at = body.indexOf(boundary);
    while (at >= 0) {
        qint64 start = at + boundary.size();
        if (body.mid(start, 2) == "--") break;
        if (body.mid(start, 2) != "\r\n") return refuse(400, QStringLiteral("multipart: bad boundary line"));
        start += 2;
        // The line break before a boundary belongs to the boundary, so searching for both together
        // keeps it out of the content, while a line break that the content itself ends with is
        // preserved.
        const qint64 next = body.indexOf("\r\n" + boundary, start);
        if (next < 0) return refuse(400, QStringLiteral("multipart: unterminated part"));
        const QByteArray part = body.mid(start, next - start);
        const qint64 headEnd = part.indexOf("\r\n\r\n");
        if (headEnd < 0) return refuse(400, QStringLiteral("multipart: part without headers"));
        // Headers are put in lower case so the checks below ignore case; the content bytes stay
        // untouched.
        parts.append({part.left(headEnd).toLower(), part.mid(headEnd + 4)});
        // Skips the line break, so the next pass starts exactly on the dashes of the boundary.
        at = next + 2;
    }
    if (parts.size() != 2) return refuse(400, QStringLiteral("multipart: %1 parts instead of 2").arg(parts.size()));
    if (!parts[0].first.contains("content-type: application/json")) {
        return refuse(400, QStringLiteral("multipart: first part is not JSON metadata"));
    }
    const QJsonDocument doc = QJsonDocument::fromJson(parts[0].second);
    if (!doc.isObject()) return refuse(400, QStringLiteral("multipart: metadata is not a JSON object"));
    const QJsonObject meta = doc.object();
    static const QRegularExpression typeLine(QStringLiteral("content-type:\\s*([^\\r\\n]+)"));
    const auto type = typeLine.match(QString::fromLatin1(parts[1].first));
    if (!type.hasMatch()) return refuse(400, QStringLiteral("multipart: media part without content type"));
    FakeDriveFile f;
    f.id = newId();
    f.name = meta.value(QStringLiteral("name")).toString();
    // The type in the metadata wins, and the media part's own header is used only when the
    // metadata names none.
    f.mimeType = meta.value(QStringLiteral("mimeType")).toString(type.captured(1).trimmed());
    for (const auto& p : meta.value(QStringLiteral("parents")).toArray()) f.parents.append(p.toString());
    if (f.parents.isEmpty()) f.parents = {QStringLiteral("root")};
    f.modifiedTime = nextModifiedTime();
    f.content = std::make_shared<FakeDriveContent>(inMemory_);
    f.content->assign(parts[1].second);
    files_.append(f);
    return fileResource(f, request.query.queryItemValue(QStringLiteral("fields")));
}

// Replaces the bytes of an existing file and stamps a new time; id, name, type and parents stay as
// they were.
HttpResponse FakeDriveServer::mediaUpdate(const HttpRequest& request, const QString& id) {
    if (request.query.queryItemValue(QStringLiteral("uploadType")) != QLatin1String("media")) {
        return refuse(400, QStringLiteral("update without uploadType=media"));
    }
    FakeDriveFile* f = find(id);
    if (!f) return driveError(404, QStringLiteral("File not found: %1.").arg(id), QStringLiteral("notFound"));
    if (!f->content) f->content = std::make_shared<FakeDriveContent>(inMemory_);
    f->content->assign(request.body);
    f->modifiedTime = nextModifiedTime();
    return fileResource(*f, request.query.queryItemValue(QStringLiteral("fields")));
}

HttpResponse FakeDriveServer::startResumable(const HttpRequest& request) {
    // Recorded ahead of the checks, so refused starts count too.
    starts_.append(request);
    if (!request.header("content-type").startsWith("application/json")) {
        return refuse(400, QStringLiteral("resumable start: metadata is not JSON"));
    }
    const QByteArray type = request.header("x-upload-content-type");
    if (type.isEmpty()) return refuse(400, QStringLiteral("resumable start without X-Upload-Content-Type"));
    bool ok = false;
    const qint64 declared = request.header("x-upload-content-length").toLongLong(&ok);
    if (!ok || declared < 0) return refuse(400, QStringLiteral("resumable start without X-Upload-Content-Length"));
    const QJsonDocument doc = QJsonDocument::fromJson(request.body);
    if (!doc.isObject()) return refuse(400, QStringLiteral("resumable start: body is not a JSON object"));
    // The session collects bytes out of sight: until finishSession() runs, no listing or lookup
    // shows the file. It joins sessions_ only after its parents have been checked.
    auto s = std::make_shared<Session>();
    s->id = QStringLiteral("session-%1").arg(nextSession_++);
    s->name = doc.object().value(QStringLiteral("name")).toString();
    for (const auto& p : doc.object().value(QStringLiteral("parents")).toArray()) s->parents.append(p.toString());
    if (s->parents.isEmpty()) s->parents = {QStringLiteral("root")};
    for (const QString& p : s->parents) {
        if (p != QLatin1String("root") && !find(p)) return driveError(404, QStringLiteral("File not found: %1").arg(p), QStringLiteral("notFound"));
    }
    s->mimeType = QString::fromUtf8(type);
    s->declaredSize = declared;
    s->fields = request.query.queryItemValue(QStringLiteral("fields"), QUrl::FullyDecoded);
    s->content = std::make_shared<FakeDriveContent>(inMemory_);
    sessions_.append(s);
    // The session address repeats the query of the start request and adds upload_id, the item by
    // which handle() routes the later PUTs and uploadPut() finds the session.
    QUrlQuery query = request.query;
    query.addQueryItem(QStringLiteral("upload_id"), s->id);
    QUrl location = http_->url(kUploadPath);
    location.setQuery(query);
    sessionUrls_.append(location);
    HttpResponse r;
    r.status = 200;
    r.withHeader("Location", location.toEncoded());
    return r;
}

// Turns the collected bytes into a listed file, stamped with the time of completion. Setting
// fileId marks the session as finished, and callers check it first so that one upload makes one
// file. It returns the id rather than a pointer, since the append may move the list.
QString FakeDriveServer::finishSession(Session& session) {
    FakeDriveFile f;
    f.id = newId();
    f.name = session.name;
    f.mimeType = session.mimeType;
    f.parents = session.parents;
    f.modifiedTime = nextModifiedTime();
    f.content = session.content;
    files_.append(f);
    session.fileId = f.id;
    return f.id;
}

namespace {
// Tells the client how much has been stored. The end is inclusive, so 100 bytes read "bytes=0-99";
// with none stored there is no range to write, and the header is left out.
HttpResponse resumeIncomplete(qint64 received) {
    HttpResponse r;
    r.status = 308;
    if (received > 0) r.withHeader("Range", "bytes=0-" + QByteArray::number(received - 1));
    return r;
}
}  // namespace

// Decides from the head of a request how many body bytes to take before the connection is broken,
// with -1 for no cut. It removes a fault from the queue only for the two drop kinds; the others
// stay in front for uploadPut().
qint64 FakeDriveServer::bodyCut(const HttpRequest& head) {
    if (head.method != "PUT" || head.path != kUploadPath || chunkFaults_.isEmpty()) return -1;
    const auto range = parseRange(head.header("content-range"));
    if (!range || (range->query && range->total > 0)) return -1;  // status queries are not chunks
    const FakeChunkFault fault = chunkFaults_.first();
    if (fault.kind == FakeChunkFault::Kind::dropBeforeBody) {
        chunkFaults_.removeFirst();
        return 0;
    }
    if (fault.kind == FakeChunkFault::Kind::dropInBody) {
        chunkFaults_.removeFirst();
        // Bounded by the announced length, so a large value lets the whole body in and loses just
        // the answer.
        return qBound<qint64>(0, fault.bytes, head.header("content-length").toLongLong());
    }
    return -1;
}

void FakeDriveServer::onCut(const HttpRequest& partial) {
    FakeUploadPut put;
    put.contentRange = partial.header("content-range");
    // -1 marks a missing header, to tell it from an announced length of 0.
    put.contentLength = partial.headers.contains("content-length") ? partial.header("content-length").toLongLong() : -1;
    put.bodyBytes = partial.body.size();
    const auto range = parseRange(put.contentRange);
    for (const auto& s : sessions_) {
        if (range && s->id == partial.query.queryItemValue(QStringLiteral("upload_id")) && s->fileId.isEmpty() &&
            range->first <= s->content->size()) {
            // What arrived before the connection broke is kept, as Drive keeps it; with the last
            // byte the file exists, even though its answer never left.
            s->content->truncate(range->first);
            s->content->append(partial.body);
            if (s->content->size() == range->total) finishSession(*s);
        }
    }
    // Recorded even when no session matched or the range left a gap. The record is in place before
    // the signal, so a listener already finds it.
    puts_.append(put);
    Q_EMIT chunkArrived(put);
}

// Handles one PUT of a resumable upload: a status query, a chunk, or the whole of an empty file.
// Checks of the request come before scripted faults, so a malformed request doesn't use up a fault
// meant for a chunk.
HttpResponse FakeDriveServer::uploadPut(const HttpRequest& request) {
    std::shared_ptr<Session> session;
    for (const auto& s : sessions_) {
        if (s->id == request.query.queryItemValue(QStringLiteral("upload_id"))) session = s;
    }
    FakeUploadPut put;
    put.contentRange = request.header("content-range");
    put.contentLength = request.headers.contains("content-length") ? request.header("content-length").toLongLong() : -1;
    put.bodyBytes = request.body.size();
    // Every return below goes through this, so each PUT is recorded once with the status it got,
    // or 0 if it is left without an answer. It captures put by reference, so statusQuery set
    // further down is recorded too.
    auto answer = [&](HttpResponse r) {
        put.answeredStatus = r.neverAnswer ? 0 : r.status;
        puts_.append(put);
        Q_EMIT chunkArrived(put);
        return r;
    };
    if (!session) return answer(driveError(404, QStringLiteral("No such upload session"), QStringLiteral("notFound")));
    const auto range = parseRange(put.contentRange);
    if (!range) return answer(refuse(400, QStringLiteral("bad Content-Range \"%1\"").arg(QString::fromLatin1(put.contentRange))));
    if (put.contentLength != request.body.size()) {
        return answer(refuse(400, QStringLiteral("Content-Length %1 for %2 body bytes").arg(put.contentLength).arg(request.body.size())));
    }
    // The total has to equal the size announced at the start in every request, status queries
    // included.
    if (session->declaredSize >= 0 && range->total != session->declaredSize) {
        return answer(refuse(400, QStringLiteral("range total %1, declared %2").arg(range->total).arg(session->declaredSize)));
    }
    FakeDriveContent& content = *session->content;
    const bool statusQuery = range->query && range->total > 0;
    put.statusQuery = statusQuery;
    // Comes before the status query branch, so a client whose last answer was lost asks for the
    // status and gets the file instead of a 308.
    if (!session->fileId.isEmpty()) {
        // A finished session answers every later request with its file.
        return answer(fileResource(*find(session->fileId), session->fields));
    }
    if (statusQuery) {
        if (!request.body.isEmpty()) return answer(refuse(400, QStringLiteral("status query with a body")));
        // Scripted answers take precedence and leave the stored bytes alone.
        if (!queryAnswers_.isEmpty()) return answer(queryAnswers_.takeFirst());
        return answer(resumeIncomplete(content.size()));
    }
    if (range->query) {  // "bytes */0": the whole of an empty file
        if (!request.body.isEmpty()) return answer(refuse(400, QStringLiteral("bytes */0 with a body")));
        if (!chunkFaults_.isEmpty()) {
            // One fault is used up whatever its kind, but only a status fault has an effect here,
            // as there are no bytes to drop or confirm.
            const FakeChunkFault fault = chunkFaults_.takeFirst();
            if (fault.kind == FakeChunkFault::Kind::status) return answer(driveError(fault.status, QStringLiteral("scripted"), QStringLiteral("backendError")));
        }
        return answer(fileResource(*find(finishSession(*session)), session->fields));
    }
    // Both ends are inclusive, hence the + 1: "bytes 0-99/250" must carry 100 bytes.
    if (request.body.size() != range->last - range->first + 1) {
        return answer(refuse(400, QStringLiteral("range %1 for %2 bytes").arg(QString::fromLatin1(put.contentRange)).arg(request.body.size())));
    }
    // A chunk may start before the end of what is stored, as when it is sent again, but not behind
    // it, which would leave a gap.
    if (range->first > content.size()) {
        return answer(refuse(400, QStringLiteral("chunk starts at %1 but %2 bytes were received")
                                      .arg(range->first)
                                      .arg(content.size())));
    }
    QByteArray kept = request.body;
    if (!chunkFaults_.isEmpty()) {
        const FakeChunkFault fault = chunkFaults_.takeFirst();
        switch (fault.kind) {
        // The chunk is thrown away and the stored bytes stay as they were, so the client can send
        // the same range again.
        case FakeChunkFault::Kind::status:
            return answer(driveError(fault.status, QStringLiteral("scripted failure"), QStringLiteral("backendError")));
        // The request stays open without an answer and its bytes are not stored, which leaves the
        // client to run into its own timeout.
        case FakeChunkFault::Kind::stall: {
            HttpResponse r;
            r.neverAnswer = true;
            return answer(r);
        }
        // Forgets everything received so far, so the answer without a Range header is true and the
        // client has to begin at byte 0.
        case FakeChunkFault::Kind::rangeless308:
            content.truncate(0);
            return answer(resumeIncomplete(0));
        // Stores just the first part of the chunk and reports that honestly: for a chunk at 100
        // with 30 bytes kept, the session holds 130 and the answer says "bytes=0-129".
        case FakeChunkFault::Kind::confirmFewer:
            kept = request.body.left(fault.bytes);
            content.truncate(range->first);
            content.append(kept);
            return answer(resumeIncomplete(content.size()));
        case FakeChunkFault::Kind::none:
        case FakeChunkFault::Kind::dropBeforeBody:
        case FakeChunkFault::Kind::dropInBody:
            break;  // handled when the head arrived
        }
    }
    // Cutting back to the start of the chunk lets a repeated one overwrite itself: with 200 bytes
    // stored, a chunk 100-299 ends at 300, not 400.
    content.truncate(range->first);
    content.append(kept);
    // Completion depends on the bytes held, not on which chunk came last. The file is looked up
    // after finishSession() has appended it, so the reference is current.
    if (content.size() == range->total) {
        return answer(fileResource(*find(finishSession(*session)), session->fields));
    }
    return answer(resumeIncomplete(content.size()));
}

}  // namespace cutloom::test
