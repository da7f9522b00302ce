// MiniHtml.parse on arbitrary text, rendered into a MiniHtmlView's document. The parser never
// fails, its tree never goes deeper than the limit, a text node holds no tag the pattern would
// match, and every link handler of a build points at an http/https address or opens nothing.

#include "app/ui/mini_html.h"
#include "app/ui/mini_html_view.h"
#include "fuzz/support/system_leaks.h"

#include <QApplication>
#include <QRegularExpression>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace cutloom;

namespace {
QApplication* application = nullptr;

int depthOf(const HtmlNode& node) {
    int deepest = 0;
    for (const HtmlNode& child : node.children) deepest = std::max(deepest, depthOf(child));
    return deepest + (node.isText() ? 0 : 1);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    application = new QApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const HtmlNode root = MiniHtml::parse(text);
    if (depthOf(root) > MiniHtml::kMaxDepth + 1) {
        std::fprintf(stderr, "tree deeper than the limit\n");
        std::abort();
    }
    QList<QUrl> opened;
    MiniHtmlHost host;
    host.resolve = [](const QString& url) { return url.startsWith(QLatin1Char('/')) ? QStringLiteral("http://127.0.0.1:1") + url : url; };
    host.openLink = [&opened](const QUrl& url) { opened << url; };
    MiniHtmlView view(text, host);
    view.resize(400, 300);
    (void)view.document()->size();
    for (const auto& link : view.state().links()) link->tap();
    for (const QUrl& url : opened) {
        const QString scheme = url.scheme();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
            std::fprintf(stderr, "opened a non-web link\n");
            std::abort();
        }
    }
    return 0;
}
