/*
 * Formats numbers, times, colours, paths and sums as text for FFmpeg filters. speedCurvePtsExpr
 * builds on the rest: it writes one term per curve step with fixedText and joins them through
 * balancedSumExpr.
 */
#include "app/render/filter_text.h"

#include "app/model/speed_curve.h"

#include <cmath>

namespace cutloom {

QString fixedText(double value, int decimals) {
    QString text = QString::number(value, 'f', decimals);
    // A negative value that rounds to zero is written without its sign.
    if (text.startsWith(QLatin1Char('-')) && text.mid(1) == QString::number(0.0, 'f', decimals)) {
        text.remove(0, 1);
    }
    return text;
}

QString secondsText(qint64 ms) {
    const bool negative = ms < 0;
    // Adding 1 before negating avoids overflow at the lowest qint64. For -1500 this is 1499 + 1 =
    // 1500, written "-1.500".
    const quint64 a = negative ? quint64(-(ms + 1)) + 1 : quint64(ms);
    return (negative ? QStringLiteral("-") : QString()) + QString::number(a / 1000) + QLatin1Char('.') +
           QStringLiteral("%1").arg(a % 1000, 3, 10, QLatin1Char('0'));
}

QString rgbHex(quint32 color) {
    return QStringLiteral("%1").arg(color & 0xFFFFFFu, 6, 16, QLatin1Char('0'));
}

QString quoteFilterPath(const QString& path) {
    // Option level: inside single quotes everything is literal; an apostrophe closes the quote,
    // stands escaped, and reopens it.
    QString option = QStringLiteral("'");
    for (const QChar c : path) {
        if (c == QLatin1Char('\'')) {
            // A path a'b becomes 'a'\''b' here, and the loop below then puts a backslash before
            // each quote and backslash.
            option += QStringLiteral("'\\''");
        } else {
            option += c;
        }
    }
    option += QLatin1Char('\'');
    // Graph level: every character the graph parser treats specially is escaped.
    QString graph;
    graph.reserve(option.size() * 2);
    for (const QChar c : option) {
        switch (c.unicode()) {
        case '\\': case '\'': case '[': case ']': case ',': case ';':
            graph += QLatin1Char('\\');
            break;
        default:
            break;
        }
        graph += c;
    }
    return graph;
}

namespace {
// Needs hi > lo; an empty range would never reach the one-term case, so balancedSumExpr answers an
// empty list itself.
QString sum(const QStringList& terms, qsizetype lo, qsizetype hi) {
    if (hi - lo == 1) return terms[lo];
    const qsizetype mid = (lo + hi) / 2;
    return QLatin1Char('(') + sum(terms, lo, mid) + QStringLiteral(")+(") + sum(terms, mid, hi) + QLatin1Char(')');
}
}  // namespace

QString balancedSumExpr(const QStringList& terms) {
    if (terms.isEmpty()) return QStringLiteral("0");
    return sum(terms, 0, terms.size());
}

QString speedCurvePtsExpr(const SourceAdjustments& adjustments, double sourceMs) {
    const auto t = speedCurveTimeMap(adjustments.speedCurve, sourceMs, adjustments.speed);
    // Length of one step in seconds, while the time map is in milliseconds: 4800 ms gives 0.1.
    const double s = sourceMs / 48 / 1000;
    QStringList terms;
    for (int k = 0; k < 48; ++k) {
        const QString start = fixedText(k * s, 5);
        // Steps include their start and exclude their end, so neighbouring terms do not both count
        // at a shared boundary. The last has no upper limit and carries on for any T past the end.
        const QString limit = k == 47 ? QStringLiteral("1") : QStringLiteral("lt(T,") + fixedText(k * s + s, 5) + ')';
        // Output seconds per source second; a zero-length source gets slope 0 instead of a
        // division by zero.
        const double slope = s > 0 ? ((t[k + 1] - t[k]) / 1000) / s : 0;
        terms << QStringLiteral("gte(T,") + start + QStringLiteral(")*") + limit + QStringLiteral("*(") +
                     fixedText(t[k] / 1000, 5) + '+' + fixedText(slope, 5) + QStringLiteral("*(T-") + start + QStringLiteral("))");
    }
    return balancedSumExpr(terms);
}

}  // namespace cutloom
