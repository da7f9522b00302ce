// A generated 64 KB news article parsed, rendered and laid out by MiniHtmlView at 812 px, against
// QTextDocument::setHtml of the same markup plus its layout at the same width, in the same run; and
// 64 KB of hostile markup (unclosed tags, stray closers, deep lists). Prints the median
// milliseconds of each and, last, the ratio ours/qt. Goals: ratio <= 1.5, hostile under 50 ms.
//
//   bench/bench_mini_html [runs]   (default 15; the offscreen platform unless told otherwise)

#include "app/ui/mini_html_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace cutloom;

namespace {

QString article(int bytes) {
    QString out;
    int n = 0;
    while (out.size() < bytes) {
        ++n;
        out += QStringLiteral("<h2>Section %1</h2>").arg(n);
        out += QStringLiteral("<p>Clipvane turns <b>long videos</b> into <em>short reels</em>; see "
                              "<a href=\"https://example.com/%1\">the guide</a> &amp; the <code>export</code> "
                              "settings. Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do "
                              "eiusmod tempor incididunt ut labore et dolore magna aliqua.</p>")
                   .arg(n);
        out += QStringLiteral("<ul><li>First point</li><li>Second <strong>point</strong></li></ul>");
        out += QStringLiteral("<ol><li>One</li><li>Two</li><li>Three</li></ol>");
        out += QStringLiteral("<blockquote>A quoted line that runs long enough to wrap at this width.</blockquote>");
        out += QStringLiteral("<pre>ffmpeg -i in.mp4\n  -vf scale=1080:1920 out.mp4</pre><hr>");
    }
    return out;
}

QString hostile(int bytes) {
    QString out;
    int n = 0;
    while (out.size() < bytes) {
        switch (n++ % 4) {
        case 0: out += QStringLiteral("<b><i><u>"); break;
        case 1: out += QStringLiteral("</div></span></p>"); break;
        case 2: out += QStringLiteral("<ul><li><ol><li>"); break;
        default: out += QStringLiteral("t <p x=\"1\" y> &amp;lt; "); break;
        }
    }
    return out;
}

double median(int runs, const std::function<void()>& work) {
    work();  // warm: fonts, glyph caches
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const QString text = article(64 * 1024);
    const QString bad = hostile(64 * 1024);
    MiniHtmlHost host;
    host.resolve = [](const QString& url) { return url; };
    const auto ours = [&](const QString& markup) {
        MiniHtmlView view(markup, host);
        view.resize(812, 600);
        view.document()->setTextWidth(812);
        (void)view.document()->size();
    };
    const double oursMs = median(runs, [&] { ours(text); });
    const double qtMs = median(runs, [&] {
        QTextDocument document;
        document.setHtml(text);
        document.setTextWidth(812);
        (void)document.size();
    });
    const double hostileMs = median(runs, [&] { ours(bad); });
    std::printf("ours: %.1f ms\n", oursMs);
    std::printf("qt: %.1f ms\n", qtMs);
    std::printf("hostile: %.1f ms\n", hostileMs);
    std::printf("ratio ours/qt: %.2f (goal <= 1.5)\n", qtMs > 0 ? oursMs / qtMs : 0.0);
    return 0;
}
