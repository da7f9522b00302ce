#pragma once
// A translation file in Qt's compiled format (.qm), made by the test: the messages section with
// their hash table, as lrelease writes them (no numerus rules, no context table). For checks that
// Qt's own texts follow the interface language without Qt's translation package installed.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QtEndian>
#include <algorithm>

namespace cutloom::test {

struct QmMessage {
    QByteArray context;  // e.g. "QFileDialog"
    QByteArray source;   // the English text as Qt's code gives it
    QString translation;
};

namespace qm_detail {
inline void put32(QByteArray& out, quint32 value) {
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}
inline quint32 elfHash(const QByteArray& text) {
    quint32 h = 0;
    for (const char c : text) {
        h = (h << 4) + quint8(c);
        const quint32 g = h & 0xf0000000u;
        if (g != 0) h ^= g >> 24;
        h &= ~g;
    }
    return h == 0 ? 1 : h;
}
}  // namespace qm_detail

inline QByteArray qmFile(const QList<QmMessage>& messages) {
    using namespace qm_detail;
    QByteArray body;
    QList<std::pair<quint32, quint32>> hashes;
    for (const QmMessage& m : messages) {
        hashes.append({elfHash(m.source), quint32(body.size())});
        body.append(char(3));  // translation, UTF-16 big-endian
        put32(body, quint32(m.translation.size() * 2));
        for (const QChar c : m.translation) {
            body.append(char(c.unicode() >> 8));
            body.append(char(c.unicode() & 0xff));
        }
        body.append(char(6));  // source text
        put32(body, quint32(m.source.size()));
        body.append(m.source);
        body.append(char(7));  // context
        put32(body, quint32(m.context.size()));
        body.append(m.context);
        body.append(char(1));  // end
    }
    std::sort(hashes.begin(), hashes.end());
    QByteArray table;
    for (const auto& [hash, offset] : hashes) {
        put32(table, hash);
        put32(table, offset);
    }
    static const unsigned char magic[] = {0x3c, 0xb8, 0x64, 0x18, 0xca, 0xef, 0x9c, 0x95,
                                          0xcd, 0x21, 0x1c, 0xbf, 0x60, 0xa1, 0xbd, 0xdd};
    QByteArray out(reinterpret_cast<const char*>(magic), sizeof magic);
    out.append(char(0x42));
    put32(out, quint32(table.size()));
    out.append(table);
    out.append(char(0x69));
    put32(out, quint32(body.size()));
    out.append(body);
    return out;
}

inline bool writeQmFile(const QString& path, const QList<QmMessage>& messages) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(qmFile(messages)) >= 0;
}

}  // namespace cutloom::test
