/*
 * Builds a text box whose height follows its content. A fitting lambda counts the laid-out lines
 * and turns them into a fixed height; it runs once at creation and again at each change of the
 * document's size.
 */
#include "app/ai/prompt_field.h"

#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextBlock>

namespace cutloom {

QPlainTextEdit* makePromptField(int minLines, int maxLines, QWidget* parent) {
    auto* field = new QPlainTextEdit(parent);
    field->setObjectName(QStringLiteral("promptField"));
    field->setTabChangesFocus(true);
    field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const auto fit = [field, minLines, maxLines] {
        const int lineHeight = field->fontMetrics().lineSpacing();
        // Wrapped lines count: the document layout of a plain text edit counts lines per block.
        int lines = 0;
        for (QTextBlock b = field->document()->begin(); b.isValid(); b = b.next()) {
            lines += qMax(1, b.layout() ? b.layout()->lineCount() : 1);
        }
        // With bounds 3 and 8, one line of text gets the height of 3 and twelve lines that of 8.
        // minLines must not exceed maxLines.
        const int shown = qBound(minLines, lines, maxLines);
        const int frame = 2 * field->frameWidth() + int(2 * field->document()->documentMargin()) + 4;
        field->setFixedHeight(shown * lineHeight + frame);
    };
    QObject::connect(field->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, field,
                     [fit](const QSizeF&) { fit(); });
    fit();
    return field;
}

}  // namespace cutloom
