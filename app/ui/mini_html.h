#pragma once
// The small HTML of news articles as a tree, without a browser engine: two regular expressions and
// a stack. The parser never fails: what it does not recognise stays text or is ignored. Elements
// nested deeper than kMaxDepth are transparent (their text joins the element that holds them), so
// that parsing, closing and rendering stay linear and no recursion grows with the input.
// Pure; any thread.

#include <QMap>
#include <QString>
#include <optional>
#include <vector>

namespace cutloom {

struct HtmlNode {
    QString text;                      // text nodes only, entities decoded
    std::optional<QString> tag;        // lower case; none for text nodes; "root" for the root
    QMap<QString, QString> attributes;  // lower-case names, decoded values
    std::vector<HtmlNode> children;

    bool isText() const { return !tag.has_value(); }
    bool is(const char* name) const { return tag && *tag == QLatin1String(name); }
    QString attribute(const char* name) const { return attributes.value(QLatin1String(name)); }
};

namespace MiniHtml {

inline constexpr int kMaxDepth = 64;

HtmlNode parse(const QString& text);
// &lt; &gt; &#34; &quot; &#39; &nbsp; and last &amp;, one after the other; nothing else.
QString decodeEntities(const QString& text);
// The texts of every text node below `node`, joined without separator.
QString preText(const HtmlNode& node);

}  // namespace MiniHtml

}  // namespace cutloom
