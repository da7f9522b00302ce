#pragma once
// How reels are to be made from one source: AI picks them, a clip list typed by hand, or the whole
// source edited as a video. The first two need the source's transcript. And the choice of how
// several reels are made at once (AI or by hand). UI thread.

#include "app/data/rows.h"
#include "app/model/enums.h"

#include <QFuture>
#include <optional>

class QWidget;

namespace cutloom {

class ProviderContainer;

// Shows NewReelModeDialog for the asset window-modally over `context`; none when closed without a
// choice.
QFuture<std::optional<Way>> showNewReelModeDialog(QWidget* context, ProviderContainer& container,
                                                 const MediaAsset& asset);

// The several-reels choice: true for AI, false for by hand, none when dismissed.
QFuture<std::optional<bool>> showSeveralReelsChoice(QWidget* context);

}  // namespace cutloom
