/*
 * Appends JSON text to one growing byte buffer through raw pointers: pos_ is the next free byte,
 * end_ the end of the allocated space. Text and reals first get room for their worst case, then
 * are written without further bounds checks. The flag comma_ carries from call to call whether a
 * comma is due. Separately, planTextMembers works out which entries of an object share a key once
 * written.
 */
#include "app/model/json_writer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace cutloom::json {

Writer::Writer(qsizetype reserve) {
    buffer_.resize(std::max<qsizetype>(reserve, 16));
    pos_ = buffer_.data();
    end_ = pos_ + buffer_.size();
}

QByteArray Writer::take() {
    // Null after an earlier take(); the next write then allocates afresh through grow().
    if (!pos_) return {};
    buffer_.truncate(pos_ - buffer_.constData());
    QByteArray out = std::move(buffer_);
    buffer_ = QByteArray();
    pos_ = end_ = nullptr;
    comma_ = false;
    return out;
}

void Writer::grow(qsizetype bytes) {
    const qsizetype used = pos_ ? pos_ - buffer_.constData() : 0;
    // At least doubles, so repeated small appends stay cheap: 250 bytes used of 256 and 20 more
    // wanted gives 512. Resizing may move the data, so both pointers are set again from the
    // offset.
    buffer_.resize(std::max(used + bytes, std::max<qsizetype>(2 * buffer_.size(), 256)));
    pos_ = buffer_.data() + used;
    end_ = buffer_.data() + buffer_.size();
}

void Writer::real(double value) {
    // Checked before the separator, so a throw adds nothing here; a key that realField wrote stays
    // in the buffer.
    if (!std::isfinite(value)) {
        throw FormatError(QStringLiteral("A number that is not finite cannot be written"));
    }
    realOrNull(value);
}

void Writer::realOrNull(double value) {
    if (!std::isfinite(value)) {
        null();
        return;
    }
    separate();
    // nlohmann's own form of a double: the shortest text that reads back as the same value, "1.0"
    // for a whole one, an exponent beyond 1e15 and below 1e-5.
    char* p = room(64);
    pos_ = nlohmann::detail::to_chars(p, p + 64, value);
    comma_ = true;
}

void Writer::writeText(QStringView value) {
    static constexpr char hex[] = "0123456789abcdef";
    // At most six bytes per UTF-16 unit (\u001f), four for a surrogate pair, and the two quotes.
    char* p = room(6 * value.size() + 2);
    *p++ = '"';
    const char16_t* u = value.utf16();
    const char16_t* const end = u + value.size();
    while (u < end) {
        const char16_t c = *u++;
        if (c < 0x80) {
            if (c >= 0x20 && c != '"' && c != '\\') {
                *p++ = char(c);
                continue;
            }
            *p++ = '\\';
            switch (c) {
            case '"': *p++ = '"'; break;
            case '\\': *p++ = '\\'; break;
            case '\b': *p++ = 'b'; break;
            case '\f': *p++ = 'f'; break;
            case '\n': *p++ = 'n'; break;
            case '\r': *p++ = 'r'; break;
            case '\t': *p++ = 't'; break;
            default:
                *p++ = 'u';
                *p++ = '0';
                *p++ = '0';
                *p++ = hex[c >> 4];
                *p++ = hex[c & 0xF];
                break;
            }
        } else if (c < 0x800) {
            *p++ = char(0xC0 | (c >> 6));
            *p++ = char(0x80 | (c & 0x3F));
        } else if (!QChar::isSurrogate(c)) {
            *p++ = char(0xE0 | (c >> 12));
            *p++ = char(0x80 | ((c >> 6) & 0x3F));
            *p++ = char(0x80 | (c & 0x3F));
        } else if (QChar::isHighSurrogate(c) && u < end && QChar::isLowSurrogate(*u)) {
            // Takes the second unit too: D83D DE00 becomes U+1F600, written as F0 9F 98 80.
            const char32_t code = QChar::surrogateToUcs4(c, *u++);
            *p++ = char(0xF0 | (code >> 18));
            *p++ = char(0x80 | ((code >> 12) & 0x3F));
            *p++ = char(0x80 | ((code >> 6) & 0x3F));
            *p++ = char(0x80 | (code & 0x3F));
        } else {
            *p++ = '?';
        }
    }
    *p++ = '"';
    pos_ = p;
}

MemberPlan planTextMembers(std::size_t count, const std::function<QStringView(std::size_t)>& keyAt) {
    bool surrogates = false;
    for (std::size_t i = 0; i < count && !surrogates; ++i) {
        const QStringView key = keyAt(i);
        surrogates = std::any_of(key.begin(), key.end(), [](QChar c) { return c.isSurrogate(); });
    }
    if (!surrogates) {
        return planMembers<QStringView>(count, keyAt);
    }
    // A lone surrogate and a real "?" are different as UTF-16 but both come out as "?". Comparing
    // the UTF-8 merges them: the plan for those two entries is {1, kRepeated}, one member with the
    // second value.
    std::vector<QByteArray> utf8;
    utf8.reserve(count);
    for (std::size_t i = 0; i < count; ++i) utf8.push_back(keyAt(i).toUtf8());
    return planMembers<QByteArray>(count, [&](std::size_t i) { return utf8[i]; });
}

}  // namespace cutloom::json
