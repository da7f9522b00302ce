#pragma once
// The application's enumerations: every closed set of named choices, with its values in declared
// order and the constant data each value carries. Values are stored by name (enumName) and read
// back with enumFromName; their text form is enumToString ("JobKind.render").

#include "app/model/enum_traits.h"

namespace cutloom {

// --- Transcription, analysis and AI -------------------------------------------------------------

CUTLOOM_ENUM(TranscriptSource, "TranscriptSource", sourceSubtitle, imported, whisper)

}  // namespace cutloom
