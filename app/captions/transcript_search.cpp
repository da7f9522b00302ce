#include "app/captions/transcript_search.h"

#include <QRegularExpression>
#include <QStringList>

namespace cutloom {

namespace {
bool isRemoved(QChar c) {
    switch (c.unicode()) {
    case u'.': case u',': case u'!': case u'?': case u';': case u':': case u'"': case u'\'':
    case u'(': case u')': case u'[': case u']': case u'\u2026':
        return true;
    default:
        return false;
    }
}
}  // namespace

QString normalizeSearchText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text.toLower()) {
        if (!isRemoved(c)) out.append(c);
    }
    return out;
}

std::vector<WordRange> searchTranscriptWords(const WordIndex& words, const QString& query) {
    const QStringList raw = query.toLower().trimmed().split(QRegularExpression(QStringLiteral("\\s+")),
                                                            Qt::SkipEmptyParts);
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
