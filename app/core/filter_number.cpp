/*
 * Writes numbers in fixed-point form, so 0.00001 becomes "0.0000" and then "0", never a text with
 * an exponent.
 */
#include "app/core/filter_number.h"

namespace cutloom {

QString formatFilterNumber(double value) {
    QString text = QString::number(value, 'f', 4);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) text.chop(1);
        if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    }
    return text;
}

}  // namespace cutloom
