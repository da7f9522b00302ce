#pragma once
// The saved edit templates: rows of `templates` whose `data` holds the template JSON. Asynchronous
// (the database worker); database errors reach the caller as failed futures. A row that cannot be
// read as a template does not hide the others: it is logged and listed as unreadable, so that the
// picker can still offer its deletion.

#include "app/editor/panels/templates/edit_template.h"

#include "app/core/provider_container.h"

#include <QFuture>
#include <QString>

#include <vector>

namespace cutloom {

class AppDatabase;

// A stored row that is no template (bad JSON, wrong types, numbers out of range).
struct UnreadableTemplate {
    QString id;
    QString name;
    QString error;
    bool operator==(const UnreadableTemplate&) const = default;
};

struct SavedTemplates {
    std::vector<EditTemplate> templates;  // newest first
    std::vector<UnreadableTemplate> unreadable;  // newest first
};

class EditTemplateRepository {
public:
    explicit EditTemplateRepository(AppDatabase* database) : database_(database) {}

    // Every row, newest first, read with EditTemplate::fromRow.
    QFuture<SavedTemplates> loadAll() const;
    // Deletes the row with that id; a missing row is no error.
    QFuture<void> deleteTemplate(const QString& id) const;
    // Captures the reel's look under a new id and stores it (created now); gives the template.
    QFuture<EditTemplate> saveFromReel(const QString& name, const ReelDocument& document, const ReelDraft& draft) const;

    AppDatabase* database() const { return database_; }

private:
    AppDatabase* database_;
};

// Built over the database of databaseProvider.
extern const Provider<EditTemplateRepository> editTemplateRepositoryProvider;

}  // namespace cutloom
