#include "app/l10n/localizations.h"

#include "app/l10n/catalogue_texts.h"

#include <QRegularExpression>
#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QThread>
#include <QWidget>
#include <mutex>

namespace cutloom {

// ---- the catalogue's own plumbing ---------------------------------------------------------------

AppLocalizations::AppLocalizations(QString localeName, const char16_t* const* texts)
    : localeName_(std::move(localeName)), texts_(texts) {}

AppLocalizations::~AppLocalizations() = default;

QString AppLocalizations::plain_(int id) const {
    return QString::fromUtf16(texts_[id]);
}

QString AppLocalizations::format_(int id, std::initializer_list<QString> args) const {
    const QStringView pattern(texts_[id]);
    const QString* values = args.begin();
    const qsizetype count = qsizetype(args.size());
    QString out;
    qsizetype size = pattern.size();
    for (const QString& a : args) size += a.size();
    out.reserve(size);
    qsizetype start = 0;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const char16_t c = pattern[i].unicode();
        if (c >= 0xE000 && c < 0xE000 + count) {
            out.append(pattern.mid(start, i - start));
            out.append(values[c - 0xE000]);
            start = i + 1;
        }
    }
    out.append(pattern.mid(start));
    return out;
}

// ---- locales --------------------------------------------------------------------------------------

AppLocale AppLocale::fromString(QStringView text) {
    // Drop an encoding or modifier ("en_US.UTF-8", "sr_RS@latin").
    qsizetype cut = text.size();
    for (QChar stop : {QChar(u'.'), QChar(u'@')}) {
        const qsizetype at = text.indexOf(stop);
        if (at >= 0 && at < cut) cut = at;
    }
    const QList<QStringView> parts = text.left(cut).split(QRegularExpression(QStringLiteral("[-_]")));
    AppLocale locale;
    if (parts.isEmpty()) return locale;
    locale.languageCode = parts[0].toString();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QStringView p = parts[i];
        if (p.size() == 4 && locale.scriptCode.isEmpty() && locale.countryCode.isEmpty())
            locale.scriptCode = p.toString();
        else if (locale.countryCode.isEmpty() && !p.isEmpty())
            locale.countryCode = p.toString();
    }
    return locale;
}

QString AppLocale::toString() const {
    QStringList parts{languageCode};
    if (!scriptCode.isEmpty()) parts << scriptCode;
    if (!countryCode.isEmpty()) parts << countryCode;
    return parts.join(u'_');
}

const QStringList& supportedLanguageCodes() {
    static const QStringList codes{QStringLiteral("ar"), QStringLiteral("en"), QStringLiteral("es"),
                                   QStringLiteral("fr"), QStringLiteral("hi"), QStringLiteral("id"),
                                   QStringLiteral("ms"), QStringLiteral("nl"), QStringLiteral("pt"),
                                   QStringLiteral("zh")};
    return codes;
}

QString canonicalLanguageCode(const QString& code) {
    // The deprecated language subtags of the IANA Language Subtag Registry with their preferred
    // values, in registry order.
    static const char* const kTable[][2] = {
        {"in", "id"},   {"iw", "he"},   {"ji", "yi"},   {"jw", "jv"},   {"mo", "ro"},
        {"aam", "aas"}, {"adp", "dz"},  {"aue", "ktz"}, {"ayx", "nun"}, {"bgm", "bcg"},
        {"bjd", "drl"}, {"ccq", "rki"}, {"cjr", "mom"}, {"cka", "cmr"}, {"cmk", "xch"},
        {"coy", "pij"}, {"cqu", "quh"}, {"drh", "khk"}, {"drw", "prs"}, {"gav", "dev"},
        {"gfx", "vaj"}, {"ggn", "gvr"}, {"gti", "nyc"}, {"guv", "duz"}, {"hrr", "jal"},
        {"ibi", "opa"}, {"ilw", "gal"}, {"jeg", "oyb"}, {"kgc", "tdf"}, {"kgh", "kml"},
        {"koj", "kwv"}, {"krm", "bmf"}, {"ktr", "dtp"}, {"kvs", "gdj"}, {"kwq", "yam"},
        {"kxe", "tvd"}, {"kzj", "dtp"}, {"kzt", "dtp"}, {"lii", "raq"}, {"lmm", "rmx"},
        {"meg", "cir"}, {"mst", "mry"}, {"mwj", "vaj"}, {"myt", "mry"}, {"nad", "xny"},
        {"ncp", "kdz"}, {"nnx", "ngv"}, {"nts", "pij"}, {"oun", "vaj"}, {"pcr", "adx"},
        {"pmc", "huw"}, {"pmu", "phr"}, {"ppa", "bfy"}, {"ppr", "lcq"}, {"pry", "prt"},
        {"puz", "pub"}, {"sca", "hle"}, {"skk", "oyb"}, {"tdu", "dtp"}, {"thc", "tpo"},
        {"thx", "oyb"}, {"tie", "ras"}, {"tkk", "twm"}, {"tlw", "weo"}, {"tmp", "tyj"},
        {"tne", "kak"}, {"tnf", "prs"}, {"tsf", "taj"}, {"uok", "ema"}, {"xba", "cax"},
        {"xia", "acn"}, {"xkh", "waw"}, {"xsj", "suj"}, {"ybd", "rki"}, {"yma", "lrr"},
        {"ymt", "mtm"}, {"yos", "zom"}, {"yuu", "yug"},
    };
    static_assert(std::size(kTable) == 78);
    for (const auto& row : kTable) {
        if (code == QLatin1String(row[0])) return QString::fromLatin1(row[1]);
    }
    return code;
}

namespace {

AppLocalizationsPtr construct(const QString& code) {
    // Same order as supportedLanguageCodes().
    if (code == u"ar") return std::make_shared<AppLocalizationsAr>();
    if (code == u"en") return std::make_shared<AppLocalizationsEn>();
    if (code == u"es") return std::make_shared<AppLocalizationsEs>();
    if (code == u"fr") return std::make_shared<AppLocalizationsFr>();
    if (code == u"hi") return std::make_shared<AppLocalizationsHi>();
    if (code == u"id") return std::make_shared<AppLocalizationsId>();
    if (code == u"ms") return std::make_shared<AppLocalizationsMs>();
    if (code == u"nl") return std::make_shared<AppLocalizationsNl>();
    if (code == u"pt") return std::make_shared<AppLocalizationsPt>();
    if (code == u"zh") return std::make_shared<AppLocalizationsZh>();
    return nullptr;
}

// Services read the default from worker threads (failure texts made off the UI thread) while the
// root view replaces it: every access to the slot holds this lock.
std::mutex& defaultSlotLock() {
    static std::mutex lock;
    return lock;
}

AppLocalizationsPtr& defaultSlot() {
    static AppLocalizationsPtr slot;
    return slot;
}

}  // namespace

AppLocalizationsPtr lookupAppLocalizations(const AppLocale& locale) {
    if (AppLocalizationsPtr found = construct(canonicalLanguageCode(locale.languageCode))) return found;
    const QString text =
        QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"%1\". "
                       "This is likely an issue with the localizations generation tool. "
                       "Please file an issue with a reproducible sample app and the catalogue "
                       "generator configuration that was used.")
            .arg(locale.toString());
    throw LocalizationLoadError(text.toStdString());
}

AppLocalizationsPtr lookupAppLocalizations(const QString& locale) {
    return lookupAppLocalizations(AppLocale::fromString(locale));
}

AppLocalizationsPtr defaultLocalizations() {
    const std::lock_guard<std::mutex> hold(defaultSlotLock());
    AppLocalizationsPtr& slot = defaultSlot();
    if (!slot) slot = lookupAppLocalizations(AppLocale{QStringLiteral("id"), {}, {}});
    return slot;
}

void setDefaultLocalizations(AppLocalizationsPtr localizations) {
    if (!localizations) return;
    bool otherLanguage = false;
    {
        const std::lock_guard<std::mutex> hold(defaultSlotLock());
        AppLocalizationsPtr& slot = defaultSlot();
        otherLanguage = !slot || slot->localeName() != localizations->localeName();
        slot = std::move(localizations);
    }
    if (otherLanguage)
        Q_EMIT DefaultLocalizationsNotice::instance().changed();
}

DefaultLocalizationsNotice& DefaultLocalizationsNotice::instance() {
    // Never destroyed: queues and views of any lifetime connect to it.
    static DefaultLocalizationsNotice* const notice = [] {
        auto* made = new DefaultLocalizationsNotice;
        if (QCoreApplication* app = QCoreApplication::instance())
            made->moveToThread(app->thread());
        return made;
    }();
    return *notice;
}

bool AppLocalizationsDelegate::isSupported(const AppLocale& locale) const {
    return supportedLanguageCodes().contains(canonicalLanguageCode(locale.languageCode));
}

AppLocalizationsPtr AppLocalizationsDelegate::load(const AppLocale& locale) const {
    return lookupAppLocalizations(locale);
}

// ---- the scope of a widget tree -------------------------------------------------------------------

LocalizationScope::LocalizationScope(QWidget* owner) : QObject(owner) {
    setObjectName(QStringLiteral("cutloom.LocalizationScope"));
}

QWidget* LocalizationScope::owner() const {
    return qobject_cast<QWidget*>(parent());
}

void LocalizationScope::setLocale(const AppLocale& locale) {
    if (localizations_ && locale == locale_) return;
    AppLocalizationsPtr loaded = delegate_.load(locale);
    localizations_ = std::move(loaded);
    locale_ = locale;
    if (QWidget* root = owner()) {
        // A widget passes LanguageChange on to its children itself.
        QEvent event(QEvent::LanguageChange);
        QCoreApplication::sendEvent(root, &event);
    }
    Q_EMIT localizationsChanged();
}

namespace {

// A scope anywhere below `o`, breadth first. A child list being torn down holds null entries.
LocalizationScope* scopeBelow(const QObject* o) {
    QList<const QObject*> level{o};
    while (!level.isEmpty()) {
        QList<const QObject*> next;
        for (const QObject* parent : level) {
            for (QObject* child : parent->children()) {
                if (!child) continue;
                if (auto* scope = qobject_cast<LocalizationScope*>(child)) return scope;
                next << child;
            }
        }
        level = next;
    }
    return nullptr;
}

}  // namespace

LocalizationScope* LocalizationScope::find(const QObject* context) {
    for (const QObject* o = context; o; o = o->parent()) {
        if (auto* self = qobject_cast<LocalizationScope*>(const_cast<QObject*>(o))) return self;
        for (QObject* child : o->children()) {
            if (auto* scope = qobject_cast<LocalizationScope*>(child)) return scope;
        }
        // A dialog is parented to the main window, whose scope sits further down (on the root
        // view): at the top of the chain the whole window is searched.
        if (!o->parent()) return scopeBelow(o);
    }
    return nullptr;
}

namespace {

const QObject* topOf(const QObject* o) {
    while (o->parent()) o = o->parent();
    return o;
}

// A view built before it sits in its page (made without a parent, put into a layout later) reads
// its texts with no scope above it, in the fallback language. It stays tied to the page it joins:
// when the widget tree it was read in becomes part of a tree whose scope holds a catalogue, that
// tree's top gets the LanguageChange a change of language would send, and the view re-reads its
// texts in the page's language. Only trees that read without a scope are watched.
class ScopeJoinWatch : public QObject {
public:
    static ScopeJoinWatch* instance() {
        static QPointer<ScopeJoinWatch> watch;
        if (!watch && QCoreApplication::instance()) watch = new ScopeJoinWatch(QCoreApplication::instance());
        return watch;
    }

    // Watches the top of `context`'s tree until that tree joins a scope.
    void watch(const QObject* context) {
        auto* top = const_cast<QObject*>(topOf(context));
        if (!top->isWidgetType() || top->thread() != thread()) return;
        top->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ParentChange || !watched->parent()) return false;
        watched->removeEventFilter(this);
        LocalizationScope* scope = LocalizationScope::find(watched);
        if (scope == nullptr) {
            watch(watched);  // joined another tree without a scope: watch that tree's top
        } else if (scope->localizations()) {
            QEvent change(QEvent::LanguageChange);
            QCoreApplication::sendEvent(watched, &change);
        }
        // A scope that has no catalogue yet sends LanguageChange to its tree once it loads one.
        return false;
    }

private:
    using QObject::QObject;
};

}  // namespace

AppLocalizationsPtr AppLocalizations::of(const QObject* context) {
    LocalizationScope* scope = LocalizationScope::find(context);
    if (scope) {
        if (AppLocalizationsPtr l = scope->localizations()) return l;
    } else if (context && QCoreApplication::instance() &&
               QThread::currentThread() == QCoreApplication::instance()->thread()) {
        if (ScopeJoinWatch* watch = ScopeJoinWatch::instance()) watch->watch(context);
    }
    return lookupAppLocalizations(AppLocale{QStringLiteral("id"), {}, {}});
}

AppLocalizationsPtr AppLocalizations::require(const QObject* context) {
    if (LocalizationScope* scope = LocalizationScope::find(context)) {
        if (AppLocalizationsPtr l = scope->localizations()) return l;
    }
    throw NullValueError("Null check operator used on a null value: no localisation scope holds a catalogue");
}

}  // namespace cutloom
