#include "app/captions/transcript_search.h"

#include <QRegularExpression>
#include <QStringList>

namespace cutloom {

QString normalizeSearchText(const QString& text) {
    // One form for "é" typed as one character or as "e" and its accent, then Unicode's case folding.
    const QString folded = text.normalized(QString::NormalizationForm_C).toCaseFolded();
    QString out;
    out.reserve(folded.size());
    for (qsizetype i = 0; i < folded.size(); ++i) {
        const QChar c = folded.at(i);
        // A character outside the BMP comes as two halves: its category is that of the whole.
        if (c.isHighSurrogate() && i + 1 < folded.size() && folded.at(i + 1).isLowSurrogate()) {
            const QChar low = folded.at(++i);
            if (!QChar::isPunct(QChar::surrogateToUcs4(c, low))) out.append(c).append(low);
            continue;
        }
        if (!c.isPunct()) out.append(c);
    }
    return out;
}

std::vector<WordRange> searchTranscriptWords(const WordIndex& words, const QString& query) {
    // Any Unicode white space separates pieces: the no-break space and the ideographic space too.
    static const QRegularExpression space(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    const QStringList raw = query.trimmed().split(space, Qt::SkipEmptyParts);
    std::vector<WordRange> hits;
    if (raw.isEmpty()) return hits;
    QStringList pieces;
    pieces.reserve(raw.size());
    for (const QString& piece : raw) pieces << normalizeSearchText(piece);

    const auto& list = words.words();
    const int count = int(list.size());
    const int n = int(pieces.size());
    std::vector<QString> normalized;
    normalized.reserve(list.size());
    for (const Word& word : list) normalized.push_back(normalizeSearchText(word.text));

    for (int j = 0; j + n <= count; ++j) {
        bool match = true;
        for (int k = 0; k < n && match; ++k) {
            const QString& word = normalized[std::size_t(j + k)];
            match = k + 1 < n ? word == pieces[k] : word.startsWith(pieces[k]);
        }
        if (match) hits.push_back(WordRange{j, j + n - 1});
    }
    return hits;
}

QString joinWordRange(const WordIndex& words, const WordRange& range) {
    const auto& list = words.words();
    QStringList texts;
    for (int i = std::max(0, range.first); i <= range.last && i < int(list.size()); ++i) {
        texts << list[std::size_t(i)].text;
    }
    return texts.join(QLatin1Char(' '));
}

QString shortenLabel(const QString& text) {
    if (text.size() <= kMaxLabelChars) return text;
    return text.left(kMaxLabelChars) + QChar(0x2026);
}

}  // namespace cutloom
