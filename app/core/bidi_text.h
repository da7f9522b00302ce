#pragma once
// Text that must read left to right in a page of either direction: paths, file names, dates with
// their times. The Unicode bidirectional algorithm reorders such text: in a right-to-left paragraph
// the time of "2024-05-01 13:45" lands before its date, and after Arabic letters the digits of a
// name such as "ريل_20240501-1403.mp4" count as Arabic numbers, so that its time shows before its
// date even in a left-to-right paragraph. Directional isolates (U+2066 … U+2069) fix the order and
// show nothing. Pure functions, any thread.

#include <QString>

namespace cutloom {

// The text inside a left-to-right isolate (LRI … PDI).
QString leftToRightIsolate(const QString& text);

// Outside text set into a sentence of the interface (an encoder's name, a service's reason, a
// video's title): inside a first-strong isolate (FSI … PDI), so that it reads in its own direction
// as one whole, in the order it was written, whatever the sentence's language and however a label
// cuts it; the sentence's own parts keep their places around it. Empty text stays empty.
QString isolated(const QString& text);

// A path or file name as a label shows it: native separators, the whole kept left to right, and
// every run of ASCII digits with the separators inside it ("20240501-1403", "13:45", "1.5")
// isolated from the letters before it (digits right after a Latin letter, as in "mp4", are left).
QString displayPath(const QString& path);

}  // namespace cutloom
