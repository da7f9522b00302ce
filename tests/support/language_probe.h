#pragma once
// Texts of another language on a page. The probe reads the message catalogue's files and keeps, for
// the page's language, every plain message text of the other nine languages that the page's
// language itself never uses (a text several languages share, such as "Video", is no sign). A
// widget tree is then searched for such texts in what it shows: labels, buttons, line edits, combo
// boxes, tab bars, tooltips and accessible names and descriptions.

#include "app/l10n/localizations.h"
#include "tests/support/test_environment.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QTabBar>
#include <QTextDocument>
#include <QWidget>

namespace cutloom::test {

// The language of the whole run for a test's life, as the root view sets it for code outside the
// view tree (defaultLocalizations); the one before it again afterwards.
struct RunLanguage {
    explicit RunLanguage(const QString& code) : previous(defaultLocalizations()) {
        setDefaultLocalizations(lookupAppLocalizations(code));
    }
    ~RunLanguage() { setDefaultLocalizations(previous); }
    RunLanguage(const RunLanguage&) = delete;
    RunLanguage& operator=(const RunLanguage&) = delete;

    AppLocalizationsPtr previous;
};

class LanguageProbe {
public:
    explicit LanguageProbe(const QString& language) {
        static const QStringList kLanguages{"ar", "en", "es", "fr", "hi", "id", "ms", "nl", "pt", "zh"};
        QSet<QString> own;
        QSet<QString> others;
        const QDir folder(sourceDir() + QStringLiteral("/app/l10n/messages"));
        for (const QString& name : folder.entryList({QStringLiteral("*.json")}, QDir::Files)) {
            QFile file(folder.filePath(name));
            if (!file.open(QIODevice::ReadOnly)) continue;
            const QJsonObject messages = QJsonDocument::fromJson(file.readAll()).object();
            for (auto it = messages.begin(); it != messages.end(); ++it) {
                const QJsonObject entry = it.value().toObject();
                for (const QString& code : kLanguages) {
                    const QString text = entry.value(code).toString();
                    if (code == language) {
                        own.insert(text);
                    } else if (entry.value(QStringLiteral("params")).toArray().isEmpty() && text.size() >= 3) {
                        others.insert(text);
                    }
                }
            }
        }
        foreign_ = others - own;
    }

    // How many texts the probe looks for (none would mean the catalogue was not found).
    qsizetype size() const { return foreign_.size(); }

    // "text (class and object name of the widget showing it)" for every text of another language
    // shown in `root`'s tree; `names` are names of things that read the same in every language.
    QStringList foreignTexts(const QWidget* root, const QStringList& names = {}) const {
        QStringList found;
        QList<const QWidget*> widgets{root};
        for (const QWidget* w : root->findChildren<QWidget*>()) {
            if (w->isVisibleTo(root)) widgets << w;
        }
        for (const QWidget* w : widgets) {
            for (const QString& text : shownTexts(w)) {
                if (foreign_.contains(text.trimmed()) && !names.contains(text.trimmed())) {
                    found << QStringLiteral("%1 (%2 %3)").arg(text, QString::fromLatin1(w->metaObject()->className()), w->objectName());
                }
            }
        }
        found.removeDuplicates();
        return found;
    }

private:
    static QStringList shownTexts(const QWidget* w) {
        QStringList texts{w->toolTip(), w->accessibleName(), w->accessibleDescription(), w->windowTitle()};
        if (auto* label = qobject_cast<const QLabel*>(w)) {
            QString text = label->text();
            if (Qt::mightBeRichText(text)) {
                QTextDocument document;
                document.setHtml(text);
                text = document.toPlainText();
            }
            texts << text;
        }
        if (auto* button = qobject_cast<const QAbstractButton*>(w)) texts << QString(button->text()).remove(u'&');
        if (auto* edit = qobject_cast<const QLineEdit*>(w)) texts << edit->text() << edit->placeholderText();
        if (auto* box = qobject_cast<const QComboBox*>(w)) {
            for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
        }
        if (auto* bar = qobject_cast<const QTabBar*>(w)) {
            for (int i = 0; i < bar->count(); ++i) texts << QString(bar->tabText(i)).remove(u'&');
        }
        if (auto* group = qobject_cast<const QGroupBox*>(w)) texts << group->title();
        if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(const_cast<QWidget*>(w))) {
            texts << face->text(QAccessible::Name) << face->text(QAccessible::Description);
        }
        texts.removeAll(QString());
        return texts;
    }

    QSet<QString> foreign_;
};

}  // namespace cutloom::test
