#pragma once

#include <QString>
#include <QUuid>

namespace cutloom {

// A new random identifier: a version-4 UUID in its 36-character canonical form with hyphens.
inline QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

}  // namespace cutloom
