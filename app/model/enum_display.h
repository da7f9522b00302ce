#pragma once
// The display name of an enumeration value: the localised name of the catalogue when it has one,
// else the value's built-in label. The catalogue registers its lookup (enumLabel) once at start-up;
// until then, and for values without a key, the label shows.

#include "app/model/enums.h"

#include <optional>

namespace cutloom {

using EnumLabelFunction = std::optional<QString> (*)(const QString& typeName, const QString& valueName);

void setEnumLabelFunction(EnumLabelFunction lookup);
EnumLabelFunction enumLabelFunction();

template <typename E>
QString displayName(E value) {
    if (EnumLabelFunction lookup = enumLabelFunction()) {
        if (std::optional<QString> localised = lookup(enumTypeName<E>(), enumName(value))) {
            return *localised;
        }
    }
    return label(value);
}

}  // namespace cutloom
