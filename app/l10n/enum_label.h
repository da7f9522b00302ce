#pragma once
// Display names of enumeration values in the current language.

#include "app/model/enum_traits.h"
#include "app/model/enums.h"

#include <QString>
#include <QStringView>
#include <optional>

namespace cutloom {

// The localised display name of an enumeration value, looked up by "TypeName.valueName" (for
// example "TrackKind", "video") in a fixed table; none when the pair has no entry (callers then show
// the value's own label). Case-sensitive. Reads defaultLocalizations() at every call, so a change
// of language shows at the next call.
std::optional<QString> enumLabel(QStringView typeName, QStringView valueName);

// The same for a value of one of the application's enumerations (EnumTraits gives both names).
template <typename E>
std::optional<QString> enumLabel(E value) {
    const std::string_view type = EnumTraits<E>::typeName;
    const std::string_view name = enumNameView(value);
    return enumLabel(QString::fromLatin1(type.data(), qsizetype(type.size())),
                     QString::fromLatin1(name.data(), qsizetype(name.size())));
}

// The display label of a resolution: the catalogue's label when it has one, else the value's own.
QString outputResolutionLabel(OutputResolution resolution);

// The number of keys of the table and the key at an index, in table order (for tests and tools).
int enumLabelKeyCount();
QString enumLabelKey(int index);

}  // namespace cutloom
