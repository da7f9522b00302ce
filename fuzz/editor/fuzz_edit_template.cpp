// A stored edit template row on arbitrary bytes: EditTemplate::fromRow either gives a whole template
// or throws FormatError / ArgumentError. A template it gives must write, read back equal, and apply
// to a small reel (every placeholder filled, then none) without failing; the applied document must
// write and read back equal, so that a template never yields a document the editor cannot save.

#include "app/editor/panels/templates/edit_template.h"
#include "app/model/format_error.h"

#include <cstdint>
#include <cstdlib>

using namespace cutloom;

namespace {

ReelDraft smallReel() {
    ReelDraft draft;
    draft.id = QStringLiteral("r");
    for (int i = 0; i < 3; ++i) {
        ReelSegment s;
        s.id = QStringLiteral("s%1").arg(i);
        s.assetId = QStringLiteral("a");
        s.type = i == 2 ? SegmentType::hook : SegmentType::clip;
        s.startMs = 1000 * i;
        s.endMs = 1000 * i + 4000;
        draft.segments.push_back(s);
    }
    return draft;
}

ReelDocument smallDocument() {
    ReelDocument d;
    TextClip own;
    own.id = QStringLiteral("own");
    own.text = QStringLiteral("Mine");
    own.endMs = 2000;
    TextClip left;
    left.id = QStringLiteral("tpl-old");
    left.text = QStringLiteral("left over");
    left.trackId = QStringLiteral("tpl-text");
    left.endMs = 3000;
    d.texts = {own, left};
    return d.ensureTracks();
}

void checkApplied(const EditTemplate& t, const QHash<QString, QString>& values) {
    const ReelDocument applied = t.applyTo(smallDocument(), smallReel(), values);
    const QByteArray written = ReelDocument::encodeUtf8(applied);
    if (ReelDocument::decodeUtf8(written) != applied) std::abort();
    for (const TextClip& c : applied.texts) {
        if (c.id == QLatin1String("tpl-old")) std::abort();  // an earlier template's clip survived
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const EditTemplate t = EditTemplate::fromRow(QStringLiteral("id"), QStringLiteral("name"), text);
        if (t.builtIn) std::abort();
        if (EditTemplate::fromRow(t.id, t.name, t.toJson()) != t) std::abort();
        QHash<QString, QString> values;
        for (const TemplatePlaceholder& p : t.placeholders()) values.insert(p.name, p.mediaSlot ? "/img/a.png" : "Text");
        checkApplied(t, values);
        checkApplied(t, {});
    } catch (const FormatError&) {
    } catch (const ArgumentError&) {
    }
    return 0;
}
