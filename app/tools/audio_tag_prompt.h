#pragma once
// The prompt that edits an audio library entry's tags.

#include "app/data/query_families.h"
#include "app/data/rows.h"

#include <QFuture>

class QWidget;

namespace cutloom {

// Asks for the entry's tags (a text prompt pre-filled with them); a confirmed answer is stored with
// updateTags. True when an answer was stored, false when the user cancelled.
QFuture<bool> editTags(QWidget* context, const AudioLibraryRepository& repository, const AudioLibraryRow& entry);

}  // namespace cutloom
