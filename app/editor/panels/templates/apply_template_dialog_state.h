#pragma once
// What the apply-template dialog holds while it is open: the built-in and saved templates (a copy
// that deletions shrink), the rows that could not be read, the chosen template and the placeholder
// values typed or picked (kept across template changes). It knows no widget; the dialog shows it and
// rebuilds on `changed`. UI thread only.

#include "app/editor/panels/templates/edit_template_repository.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace cutloom {

class AppLocalizations;

// The label of a placeholder slot: "judul" and "title" the title label, "ajakan" the call to action,
// "nama" the name, "logo" and "foto" theirs; any other name with its first character in upper case.
QString templateSlotLabel(const QString& name, const AppLocalizations& l10n);
// The value a slot starts with: the reel title for "judul" and "title", the catalogue's call to
// action for "ajakan", else empty.
QString templateSlotDefault(const QString& name, const QString& reelTitle, const AppLocalizations& l10n);
// The file name of a chosen path (after the last "/" or "\").
QString templateSlotFileName(const QString& path);

class ApplyTemplateDialogState : public QObject {
    Q_OBJECT
public:
    // Deletes a saved template's row; a failed future keeps it in the list.
    using DeleteAction = std::function<QFuture<void>(const QString& id)>;
    // Asks for one image file; none when cancelled.
    using ImagePicker = std::function<QFuture<std::optional<QString>>()>;
    // Checks a picked image (app/tools/image_file_check.h); a failed future refuses it with its text.
    using ImageCheck = std::function<QFuture<void>(const QString& path)>;

    ApplyTemplateDialogState(std::vector<EditTemplate> builtIns, SavedTemplates saved, QString reelTitle,
                             DeleteAction deleteAction, ImagePicker pickImage, const AppLocalizations* l10n,
                             QObject* parent = nullptr);

    const std::vector<EditTemplate>& builtIns() const { return builtIns_; }
    const std::vector<EditTemplate>& savedList() const { return saved_; }
    const std::vector<UnreadableTemplate>& unreadable() const { return unreadable_; }
    const std::optional<EditTemplate>& chosen() const { return chosen_; }
    const QHash<QString, QString>& values() const { return values_; }
    // The text of the last failed deletion or refused image; empty when none failed since.
    const QString& errorText() const { return error_; }
    // The check a picked image passes before it becomes a slot's value; none takes every pick.
    void setImageCheck(ImageCheck check) { checkImage_ = std::move(check); }

    void chooseTemplate(const EditTemplate& chosen);
    void setValue(const QString& name, const QString& value);
    // Runs the image picker; a picked path that the image check takes becomes the slot's value (and
    // clears the error text), one it refuses leaves the value as it was and sets the error text.
    QFuture<void> pickSlotImage(const QString& name);
    // Deletes a saved (or unreadable) row; only once the row went does it leave the list (and the
    // choice, when it was chosen); a failure keeps it and sets the error text.
    QFuture<void> deleteTemplate(const QString& id);

Q_SIGNALS:
    void changed();

private:
    std::vector<EditTemplate> builtIns_;
    std::vector<EditTemplate> saved_;
    std::vector<UnreadableTemplate> unreadable_;
    QString reelTitle_;
    DeleteAction delete_;
    ImagePicker pickImage_;
    ImageCheck checkImage_;
    const AppLocalizations* l10n_;
    std::optional<EditTemplate> chosen_;
    QHash<QString, QString> values_;
    QString error_;
};

}  // namespace cutloom
