#pragma once
// The new-reel dialog: the kind (a reel cut in the clipping workspace, or a video edited whole),
// the title and the aspect ratio of a new reel. Nothing is stored; the caller creates the reel from
// the answer. UI thread.

#include "app/model/enums.h"

#include <QFuture>
#include <QString>
#include <optional>

class QWidget;

namespace cutloom {

struct NewReelAnswer {
    ReelAspect aspect = ReelAspect::portrait9x16;
    ReelKind kind = ReelKind::reel;
    QString title;
    bool operator==(const NewReelAnswer&) const = default;
};

// Shows the dialog window-modally over `context`; none when cancelled or dismissed. The title is
// the field's text trimmed, or `defaultTitle` when that is empty.
QFuture<std::optional<NewReelAnswer>> showNewReelDialog(QWidget* context, const QString& defaultTitle);

}  // namespace cutloom
