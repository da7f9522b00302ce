#pragma once
// Display names of enumeration values in the current language.

#include <QString>
#include <QStringView>
#include <optional>

namespace cutloom {

// The localised display name of an enumeration value, looked up by "TypeName.valueName" (for
// example "TrackKind", "video") in a fixed table; none when the pair has no entry (callers then show
// the value's own label). Case-sensitive. Reads defaultLocalizations() at every call, so a change
// of language shows at the next call.
std::optional<QString> enumLabel(QStringView typeName, QStringView valueName);

// The number of keys of the table and the key at an index, in table order (for tests and tools).
int enumLabelKeyCount();
QString enumLabelKey(int index);

}  // namespace cutloom
