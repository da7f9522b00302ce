#pragma once
// The head of a project backup as a restore receives it: its format, its version and the project's
// row. Suites add the asset, transcript, reel and segment lists they need.

#include <QString>
#include <nlohmann/json.hpp>

namespace cutloom::test {

inline nlohmann::ordered_json backupHead(const QString& projectId, const char* name, const char* updatedAt) {
    nlohmann::ordered_json backup = nlohmann::ordered_json::object();
    backup["format"] = "cutloom-project";
    backup["v"] = 1;
    backup["project"] = {{"id", projectId.toStdString()},
                         {"name", name},
                         {"storage_target", "local"},
                         {"created_at", "2024-05-01T10:00:00.000"},
                         {"updated_at", updatedAt}};
    return backup;
}

}  // namespace cutloom::test
