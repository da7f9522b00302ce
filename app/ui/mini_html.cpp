/*
 * Turns markup into a tree of HtmlNode values. parse goes through the tags from left to right,
 * keeps the open elements on a stack and hangs the text between two tags under the innermost one.
 * Entities are decoded on the way in, for texts and attribute values alike, so readers of the tree
 * must not decode them again.
 */
#include "app/ui/mini_html.h"

#include <QRegularExpression>

namespace cutloom::MiniHtml {

namespace {
// Group 1 is the slash of a closing tag, 2 the name, 3 the attributes. An attribute value needs
// double quotes: <a href='x'> does not match and stays visible as text.
const QRegularExpression& tagPattern() {
    static const QRegularExpression pattern(
        QStringLiteral(R"re(<(/?)([a-zA-Z0-9]+)((?:\s+[a-zA-Z-]+(?:="[^"]*")?)*)\s*/?>)re"));
    return pattern;
}
const QRegularExpression& attributePattern() {
    static const QRegularExpression pattern(QStringLiteral(R"re(([a-zA-Z-]+)(?:="([^"]*)")?)re"));
    return pattern;
}

HtmlNode textNode(const QString& raw) {
    HtmlNode node;
    node.text = decodeEntities(raw);
    return node;
}

// These have no content. Were they entered, everything after a br would become its child.
bool isVoid(const QString& name) {
    return name == QLatin1String("br") || name == QLatin1String("img") || name == QLatin1String("hr");
}
}  // namespace

QString decodeEntities(const QString& text) {
    if (!text.contains(QLatin1Char('&'))) return text;
    QString out = text;
    out.replace(QLatin1String("&lt;"), QLatin1String("<"));
    out.replace(QLatin1String("&gt;"), QLatin1String(">"));
    out.replace(QLatin1String("&#34;"), QLatin1String("\""));
    out.replace(QLatin1String("&quot;"), QLatin1String("\""));
    out.replace(QLatin1String("&#39;"), QLatin1String("'"));
    out.replace(QLatin1String("&nbsp;"), QString(QChar(0x00A0)));
    // Replaced last so that nothing is decoded twice: "&amp;lt;" ends as "&lt;", while an earlier
    // turn would make it "<".
    out.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return out;
}

HtmlNode parse(const QString& text) {
    HtmlNode root;
    root.tag = QStringLiteral("root");
    // The open elements, root first. Pointers stay valid: only the top's children grow, and no
    // pointer into them is held until the new child is pushed.
    std::vector<HtmlNode*> stack{&root};
    // Opening tags past the depth limit that were not entered; their closing tags close nothing.
    qsizetype position = 0;
    QRegularExpressionMatchIterator it = tagPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (match.capturedStart() > position) {
            stack.back()->children.push_back(textNode(text.mid(position, match.capturedStart() - position)));
        }
        position = match.capturedEnd();
        const QString name = match.captured(2).toLower();
        if (!match.captured(1).isEmpty()) {
            // Searches from the innermost element outwards and leaves the root open. With p, b and
            // i open, "</b>" closes i and b together; a closing tag that matches nothing is
            // dropped.
            for (qsizetype i = qsizetype(stack.size()) - 1; i > 0; --i) {
                if (*stack[size_t(i)]->tag == name) {
                    stack.resize(size_t(i));
                    break;
                }
            }
            continue;
        }
        const bool entered = !isVoid(name);
        if (entered && int(stack.size()) > kMaxDepth) continue;  // too deep: transparent
        HtmlNode element;
        element.tag = name;
        QRegularExpressionMatchIterator attributes = attributePattern().globalMatch(match.captured(3));
        while (attributes.hasNext()) {
            const QRegularExpressionMatch attribute = attributes.next();
            // An attribute without a value gets an empty one, and a repeated attribute keeps its
            // last value.
            element.attributes.insert(attribute.captured(1).toLower(), decodeEntities(attribute.captured(2)));
        }
        stack.back()->children.push_back(std::move(element));
        if (entered) stack.push_back(&stack.back()->children.back());
    }
    if (position < text.size()) stack.back()->children.push_back(textNode(text.mid(position)));
    return root;
}

QString preText(const HtmlNode& node) {
    if (node.isText()) return node.text;
    QString out;
    for (const HtmlNode& child : node.children) out += preText(child);
    return out;
}

}  // namespace cutloom::MiniHtml
