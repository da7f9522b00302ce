#pragma once
// The texts every filter builder of the render command shares: fixed-point numbers, seconds,
// colours, quoted file paths inside a filter graph, balanced sums of expression terms and the
// timestamp expression of a speed ramp.

#include "app/core/filter_number.h"
#include "app/model/source_adjustments.h"

#include <QString>
#include <QStringList>

namespace cutloom {

// Exactly `decimals` digits after the point (0.5 with 4 decimals is "0.5000").
QString fixedText(double value, int decimals);

// Milliseconds as seconds with three decimals: 1500 -> "1.500", 40 -> "0.040".
QString secondsText(qint64 ms);

// The low 24 bits of a colour as six lower-case hexadecimal digits.
QString rgbHex(quint32 color);

// A file path as one filter option value inside a filter graph (command line or script file).
// FFmpeg reads a graph in two rounds of unquoting, the graph's and then the filter options', so the
// path is quoted for the options and the result escaped for the graph: any path FFmpeg can open
// survives, with apostrophes, colons, commas, brackets, semicolons and backslashes.
QString quoteFilterPath(const QString& path);

// ((a)+(b))+((c)+(d)): nesting depth grows with log2 of the number of terms. Not for an empty list.
QString balancedSumExpr(const QStringList& terms);

// The 48-step piecewise-linear map from source time T (seconds since the piece's start) to output
// time, for "setpts='(...)/TB'".
QString speedCurvePtsExpr(const SourceAdjustments& adjustments, double sourceMs);

}  // namespace cutloom
