#pragma once
// One entry of the editor's selection: what kind of thing is selected and its id (none for the
// caption layer). Kept in hash sets and compared by kind and id.

#include "app/model/enums.h"

#include <QHashFunctions>
#include <QString>
#include <optional>

namespace cutloom {

struct SelectionRef {
    SelectionKind kind = SelectionKind::segment;
    std::optional<QString> id;

    static SelectionRef segment(const QString& id) { return {SelectionKind::segment, id}; }
    static SelectionRef item(SelectionKind kind, const QString& id) { return {kind, id}; }
    static SelectionRef captions() { return {SelectionKind::captions, std::nullopt}; }

    bool operator==(const SelectionRef&) const = default;
};

inline size_t qHash(const SelectionRef& ref, size_t seed = 0) {
    return qHashMulti(seed, int(ref.kind), ref.id.value_or(QString()), ref.id.has_value());
}

}  // namespace cutloom
