/*
 * Moves edit templates between reels and the `templates` table, with the table access itself run
 * through AppDatabase::run and the result handed over as a future. Saving does the capture and the
 * JSON work on the calling thread, so only the insert is left for the database; loading does the
 * reverse inside the database task, turning rows back into templates. The tasks capture the raw
 * database pointer instead of the repository, so a repository may be gone before its task runs,
 * but the database has to outlive it.
 */
#include "app/editor/panels/templates/edit_template_repository.h"

#include "app/core/logging.h"
#include "app/core/new_uuid.h"
#include "app/data/app_database.h"
#include "app/data/data_providers.h"

#include <QDateTime>

namespace cutloom {

namespace {
const Logger& logger() {
    static const Logger log(QStringLiteral("EditTemplateRepository"));
    return log;
}
}  // namespace

QFuture<SavedTemplates> EditTemplateRepository::loadAll() const {
    AppDatabase* db = database_;
    return db->run([db](Connection& c) {
        // The second term settles rows with the same creation time, so their order does not vary
        // between loads.
        const auto rows = c.selectRows(db->templates, std::nullopt,
                                       {OrderTerm::desc(db->templates.createdAt()),
                                        OrderTerm{SqlExpr::literal(QStringLiteral("rowid")), true}});
        SavedTemplates out;
        for (const TemplateRow& row : rows) {
            // The try sits inside the loop: a row that throws never reaches `templates`, and the
            // loop goes on with the next one.
            try {
                out.templates.push_back(EditTemplate::fromRow(row.id, row.name, row.data));
            } catch (const std::exception& error) {
                const QString text = QString::fromUtf8(error.what());
                logger().warning(QStringLiteral("template %1 can't be read").arg(row.id), text);
                out.unreadable.push_back({row.id, row.name, text});
            }
        }
        return out;
    });
}

QFuture<void> EditTemplateRepository::deleteTemplate(const QString& id) const {
    AppDatabase* db = database_;
    return db->run([db, id](Connection& c) { c.remove(db->templates, db->templates.id().equals(id)); });
}

QFuture<EditTemplate> EditTemplateRepository::saveFromReel(const QString& name, const ReelDocument& document,
                                                           const ReelDraft& draft) const {
    AppDatabase* db = database_;
    TemplateRow row;
    EditTemplate stored;
    // Capture and serialisation can throw before there is a task; catching here turns that into a
    // failed future, and nothing has been inserted.
    try {
        const EditTemplate captured = EditTemplate::fromReel(newUuid(), name, document, draft);
        row = TemplateRow{.id = captured.id, .name = name, .data = captured.toJson(), .createdAt = QDateTime::currentDateTime()};
        // The template as it reads back from its row (the look passes through the document's reading).
        stored = EditTemplate::fromRow(row.id, row.name, row.data);
    } catch (...) {
        return QtFuture::makeExceptionalFuture<EditTemplate>(std::current_exception());
    }
    // The template is handed over only after the insert, so a failed insert gives no template.
    return db->run([db, row, stored](Connection& c) {
        c.insert(db->templates, row);
        return stored;
    });
}

const Provider<EditTemplateRepository> editTemplateRepositoryProvider(QStringLiteral("editTemplateRepositoryProvider"),
                                                                      [](ProviderRef& ref) {
    return std::make_shared<EditTemplateRepository>(ref.watch(databaseProvider).get());
});

}  // namespace cutloom
