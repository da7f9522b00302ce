// The mini HTML view: parsing (entities, unclosed and stray tags, malformed tags as text, the depth
// limit), the blocks it renders into the document, the link handlers, and that feed text never
// becomes markup, a local file or a non-web link.

#include "app/ui/mini_html.h"
#include "app/ui/mini_html_view.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QTextBlock>
#include <QVBoxLayout>
#include <cmath>
#include <QTextDocument>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// The tests feed text to the MiniHtml functions or to a MiniHtmlView, then read the node tree or
// the QTextDocument back through the helpers below. Recorder plays the application behind the
// view: its host resolves addresses, notes the links opened and keeps the picture callbacks until
// a test delivers an image, so the host makes no network request itself. A test with a _data
// partner runs once per row, and QTEST compares with the column it names. Declare the Recorder
// before the view, because the callbacks it hands out point back to it.
const QString kBase = QStringLiteral("http://127.0.0.1:1");

struct Recorder {
    QList<QUrl> opened;
    QList<QUrl> fetched;
    // Callbacks in the order of the requests, each at the same index as its address in fetched.
    // None runs until a test calls it.
    std::vector<std::function<void(const QImage&)>> pending;
    MiniHtmlHost host() {
        MiniHtmlHost h;
        h.resolve = [](const QString& url) { return url.startsWith(QLatin1Char('/')) ? kBase + url : url; };
        h.openLink = [this](const QUrl& url) { opened << url; };
        // The QObject argument is ignored, so nothing here ties a stored callback to that object's
        // lifetime. Call it while the view still exists.
        h.fetchPicture = [this](const QUrl& url, QObject*, std::function<void(const QImage&)> done) {
            fetched << url;
            pending.push_back(std::move(done));
        };
        return h;
    }
};

// The visible blocks of the document, line separators as "\n".
QStringList blocksOf(const MiniHtmlView& view) {
    QStringList out;
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        // A fixed line height of 0 gives a block no room. It is skipped only when it is empty too,
        // so text that ended up in such a block would still appear in the list and fail the
        // comparison.
        const bool hidden = format.lineHeightType() == QTextBlockFormat::FixedHeight && format.lineHeight() == 0;
        if (hidden && block.text().isEmpty()) continue;
        QString text = block.text();
        // QTextDocument stores a line break within a block as U+2028, so a br yields one entry
        // with "\n" in it and not two entries.
        text.replace(QChar::LineSeparator, QLatin1Char('\n'));
        out << text;
    }
    return out;
}

// The format of the first character of the needle. charFormat() describes the character before the
// cursor, hence the + 1. The search takes the first match and ignores case, so pick a needle that
// does not occur earlier in the text.
QTextCharFormat formatAt(const MiniHtmlView& view, const QString& needle) {
    const QTextCursor found = view.document()->find(needle);
    QTextCursor at(view.document());
    at.setPosition(found.selectionStart() + 1);
    return at.charFormat();
}

// Counts nested elements, with text adding nothing: for <b>x</b> under a root that is no text
// node, x gives 0, b gives 1 and the root 2. It recurses once per level, so it relies on the
// parser having limited the depth.
int depthOf(const HtmlNode& node) {
    int deepest = 0;
    for (const HtmlNode& child : node.children) deepest = std::max(deepest, depthOf(child));
    return deepest + (node.isText() ? 0 : 1);
}

}  // namespace

// The class has no data members, so each case builds what it needs and none depends on the order
// in which they run.
class TestMiniHtml : public QObject {
    Q_OBJECT
private slots:
    void decodeEntities_data();
    void decodeEntities();
    void parseAttributes();
    void blocks_data();
    void blocks();
    void stylesAddUp();
    void headingAndCode();
    void nestedListIsIndented();
    void links_data();
    void links();
    void linksReachedByKeyboard();
    void heightFollowsTheShownWidth();
    void rebuildReplacesHandlers();
    void pictures();
    void documentLoadsNoLocalFile();
    void deepNestingStaysLinear();
};

void TestMiniHtml::decodeEntities_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("decoded");
    // Decoding is a single pass: &amp; turns into &, and the "&lt;" this produces is not decoded
    // again.
    QTest::newRow("amp last") << "a &amp;lt; b" << "a &lt; b";
    QTest::newRow("nbsp") << "x&nbsp;y" << QStringLiteral("x\u00A0y");
    QTest::newRow("named stays") << "&copy; 2025" << "&copy; 2025";
    QTest::newRow("quotes") << "&#34;a&quot; &#39;b&#39;" << "\"a\" 'b'";
    // Numeric entities are not decoded in general: the row above expects &#34; and &#39; to become
    // quotes, while &#60; stays as typed.
    QTest::newRow("numeric stays") << "&#60;" << "&#60;";
}

void TestMiniHtml::decodeEntities() {
    QFETCH(QString, text);
    QTEST(MiniHtml::decodeEntities(text), "decoded");
}

void TestMiniHtml::parseAttributes() {
    // Names are compared in lower case, so HREF and href are the same attribute and the second
    // value replaces the first.
    const HtmlNode root = MiniHtml::parse(QStringLiteral("<A HREF=\"x&amp;y\" Title=\"t\" href=\"z\" data-x>k</A>"));
    QCOMPARE(root.children.size(), size_t(1));
    const HtmlNode& link = root.children[0];
    QCOMPARE(*link.tag, QStringLiteral("a"));
    QCOMPARE(link.attribute("href"), QStringLiteral("z"));  // the later one wins
    QCOMPARE(link.attribute("title"), QStringLiteral("t"));
    // An attribute without a value is still kept as a key.
    QVERIFY(link.attributes.contains(QStringLiteral("data-x")));
    QCOMPARE(link.children[0].text, QStringLiteral("k"));
}

void TestMiniHtml::blocks_data() {
    QTest::addColumn<QString>("markup");
    QTest::addColumn<QStringList>("blocks");
    QTest::newRow("escaped entity") << "a &amp;lt; b" << QStringList{"a &lt; b"};
    QTest::newRow("text then p") << "word<p>para</p>" << QStringList{"word", "para"};
    QTest::newRow("unclosed p holds the rest") << "<p>first <b>bold</b> rest" << QStringList{"first bold rest"};
    // The closing p also ends the em left open inside it, so b falls outside both and gets a block
    // of its own.
    QTest::newRow("em closed by p") << "<p><em>a</p>b" << QStringList{"a", "b"};
    // The closing tag that matches nothing disappears, and div starts no block, so x and y run
    // together.
    QTest::newRow("stray closing div") << "</div>x<div>y</div>" << QStringList{"xy"};
    // With single quotes the opening tag is not recognised and stays as characters. The </a> then
    // has nothing to close and is dropped, which is why the text ends at l.
    QTest::newRow("single-quoted href is text") << "<a href='https://x.example'>l</a>"
                                                << QStringList{"<a href='https://x.example'>l"};
    QTest::newRow("comment is text") << "<!-- c -->t" << QStringList{"<!-- c -->t"};
    // Text directly inside a list is dropped and does not disturb the count: b is still number 2.
    QTest::newRow("ol with text between") << "<ol><li>a</li>skip<li>b</li><li>c</li></ol>"
                                          << QStringList{"1.\ta", "2.\tb", "3.\tc"};
    QTest::newRow("li outside a list") << "<li>x</li>" << QStringList{"x"};
    QTest::newRow("ul in li") << "<ul><li>a<ul><li>b</li></ul></li></ul>" << QStringList{"\u2022\ta", "\u2022\tb"};
    // Inside an inline element a p opens no new block, so the three letters stay in one paragraph.
    QTest::newRow("p in strong flows") << "<p>a<strong><p>b</p></strong>c</p>" << QStringList{"abc"};
    QTest::newRow("h1 and h4 are inline") << "<h1>x</h1>y<h4>z</h4>" << QStringList{"xyz"};
    QTest::newRow("img without src") << "<img>t" << QStringList{"t"};
    QTest::newRow("spaces and a break") << "<p>a  b<br>c\nd</p>" << QStringList{"a  b\nc\nd"};
    // The angle brackets that come out of decoding are not parsed again. For this row the picture
    // check in blocks() matters most, since a second parse would find an img with a source.
    QTest::newRow("decoded markup stays text") << "&lt;img src=&quot;/x.png&quot;&gt;" << QStringList{"<img src=\"/x.png\">"};
    QTest::newRow("white space only is dropped") << "<p>  </p>\n<p>t</p>" << QStringList{"t"};
    QTest::newRow("pre keeps its text") << "<pre>a\n  <b>b</b></pre>" << QStringList{"a\n  b"};
    // The empty string is the rule: its block has no text but is not hidden, so blocksOf keeps it.
    QTest::newRow("heading quote rule") << "<h2>H</h2><blockquote>q</blockquote><hr><h3>s</h3>"
                                        << QStringList{"H", "q", "", "s"};
}

void TestMiniHtml::blocks() {
    QFETCH(QString, markup);
    Recorder recorder;
    MiniHtmlView view(markup, recorder.host());
    view.resize(600, 100);
    QTEST(blocksOf(view), "blocks");
    // Decoded text never turns into a picture.
    QCOMPARE(view.picturesRequested(), 0);
}

void TestMiniHtml::stylesAddUp() {
    Recorder recorder;
    MiniHtmlView view(QStringLiteral("<p><em>i<b>bi</b></em><s>s</s><u>u</u></p><p>after</p>"), recorder.host());
    // "bi" lies in both the em and the b, so its format has to carry both styles and not just the
    // inner one.
    const QTextCharFormat boldItalic = formatAt(view, QStringLiteral("bi"));
    QVERIFY(boldItalic.font().italic());
    QCOMPARE(boldItalic.font().weight(), QFont::Bold);
    QVERIFY(formatAt(view, QStringLiteral("s")).font().strikeOut());
    QVERIFY(formatAt(view, QStringLiteral("u")).font().underline());
    // Styles must end with their elements and not run on into the next paragraph.
    QVERIFY(!formatAt(view, QStringLiteral("after")).font().italic());
}

void TestMiniHtml::headingAndCode() {
    Recorder recorder;
    MiniHtmlView view(QStringLiteral("<h2>Title</h2><p>run <code>x()</code></p>"), recorder.host());
    const QTextCharFormat heading = formatAt(view, QStringLiteral("Title"));
    QCOMPARE(heading.font().weight(), QFont::Bold);
    // pixelSize() is -1 for a font sized in points, so this also requires the size to be set in
    // pixels.
    QCOMPARE(heading.font().pixelSize(), 22);
    const QTextCharFormat code = formatAt(view, QStringLiteral("x()"));
    // value(0) gives an empty string when no family is set, so a missing family fails the
    // comparison without reading past the list.
    QCOMPARE(code.font().families().value(0), QStringLiteral("monospace"));
    QCOMPARE(code.background().color(), QColor(0x1D, 0x1D, 0x22));
}

void TestMiniHtml::nestedListIsIndented() {
    Recorder recorder;
    MiniHtmlView view(QStringLiteral("<ul><li>a<ul><li>b</li></ul></li></ul><blockquote>q</blockquote>"), recorder.host());
    const QTextBlock outer = view.document()->find(QStringLiteral("a")).block();
    const QTextBlock inner = view.document()->find(QStringLiteral("b")).block();
    QCOMPARE(outer.blockFormat().leftMargin(), 26.0);
    // The indent adds up by level: 26 for the outer item, 2 × 26 = 52 for the one inside it.
    QCOMPARE(inner.blockFormat().leftMargin(), 52.0);
    const QTextBlock quote = view.document()->find(QStringLiteral("q")).block();
    // The property holds a list, and a single blockquote puts one entry in it.
    QCOMPARE(quote.blockFormat().property(MiniHtmlView::kQuoteBarProperty).toList().size(), 1);
    QCOMPARE(formatAt(view, QStringLiteral("q")).foreground().color().alpha(), 0x99);
}

void TestMiniHtml::links_data() {
    QTest::addColumn<QString>("href");
    QTest::addColumn<QString>("opened");  // empty: nothing opens
    QTest::newRow("https") << "https://a.example/p?q=1" << "https://a.example/p?q=1";
    QTest::newRow("path on the vendor") << "/docs" << "http://127.0.0.1:1/docs";
    // Recorder notes whatever address reaches openLink, so an empty expectation here means that
    // the view held the link back.
    QTest::newRow("file") << "file:///etc/passwd" << "";
    QTest::newRow("javascript") << "javascript:alert(1)" << "";
    QTest::newRow("smb") << "smb://host/share" << "";
    // resolve leaves this address as it is, so it still has no scheme when the view judges it.
    QTest::newRow("relative") << "page.html" << "";
}

void TestMiniHtml::links() {
    QFETCH(QString, href);
    QFETCH(QString, opened);
    Recorder recorder;
    MiniHtmlView view(QStringLiteral("<p>see <a href=\"%1\">the link</a></p>").arg(href), recorder.host());
    // A handler exists for the refused addresses too, so refusal happens at the tap and not while
    // the document is built.
    QCOMPARE(view.state().links().size(), size_t(1));
    const QTextCharFormat format = formatAt(view, QStringLiteral("the link"));
    QVERIFY(format.isAnchor());
    QCOMPARE(format.foreground().color(), QColor(0xFF, 0x4D, 0x6D));
    // The document holds only the handler's number, never the outside address.
    QVERIFY(!format.anchorHref().contains(href));
    // Emitting the signal takes the place of a mouse click and passes on the internal reference
    // the document holds.
    Q_EMIT view.anchorClicked(QUrl(format.anchorHref()));
    QCOMPARE(recorder.opened, opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(opened)});
}

void TestMiniHtml::linksReachedByKeyboard() {
    Recorder recorder;
    QWidget window;
    // The window owns the view and is destroyed before the recorder, which was declared earlier,
    // so the host callbacks stay valid throughout.
    auto* view = new MiniHtmlView(QStringLiteral("<p><a href=\"file:///x\">local</a> and <a href=\"https://b.example\">web</a></p>"),
                                  recorder.host(), &window);
    view->setGeometry(0, 0, 400, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    view->setFocus();
    // The first Tab and Return go to the file link and must open nothing; the second pair moves on
    // to the web link. Comparing the whole list catches an extra opening as well as a missing one.
    QTest::keyClick(view, Qt::Key_Tab);
    QTest::keyClick(view, Qt::Key_Return);
    QTest::keyClick(view, Qt::Key_Tab);
    QTest::keyClick(view, Qt::Key_Return);
    QCOMPARE(recorder.opened, QList<QUrl>{QUrl(QStringLiteral("https://b.example"))});
}

void TestMiniHtml::heightFollowsTheShownWidth() {
    // The view is laid out only once it has its width, and then its height is the whole article's,
    // also after new markup and a narrower window.
    Recorder recorder;
    QString markup;
    for (int i = 0; i < 40; ++i) markup += QStringLiteral("<p>A paragraph long enough to wrap at a narrow width, number %1.</p>").arg(i);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* view = new MiniHtmlView(markup, recorder.host());
    layout->addWidget(view);
    // The stretch takes up the spare height, so the layout has no need to pull the view taller
    // than its text.
    layout->addStretch();
    window.resize(700, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The document height can be fractional but a widget's is whole: 812.3 needs 813 pixels, and
    // rounding down would cut the last line.
    const auto documentHeight = [view] { return int(std::ceil(view->document()->size().height())); };
    QTRY_COMPARE(view->height(), documentHeight());
    QCOMPARE(view->document()->textWidth(), double(view->viewport()->width()));
    const int wide = view->height();
    window.resize(300, 400);
    // Wait for the new width first. Until the narrower layout arrives, the old height still
    // matches the old document and the next check could pass too early.
    QTRY_COMPARE(view->document()->textWidth(), double(view->viewport()->width()));
    QTRY_COMPARE(view->height(), documentHeight());
    QVERIFY(view->height() > wide);
    view->setMarkup(QStringLiteral("<p>short</p>"));
    QTRY_COMPARE(view->height(), documentHeight());
    QVERIFY(view->height() < wide);
}

void TestMiniHtml::rebuildReplacesHandlers() {
    Recorder recorder;
    MiniHtmlView view(QStringLiteral("<a href=\"https://a.example\">a</a> <a>b</a>"), recorder.host());
    // Holding the shared pointer keeps this handler alive after a rebuild has replaced it, so the
    // test can tap a stale link.
    const std::shared_ptr<MiniHtmlLink> first = view.state().links().front();
    view.build();
    view.build();
    // The constructor has built once already, so three builds of two links would give 6 here if
    // old handlers were kept.
    QCOMPARE(view.state().links().size(), size_t(2));
    QVERIFY(first->isDisposed());
    first->tap();
    QVERIFY(recorder.opened.isEmpty());
    // The link without href is styled as a link but is nothing to tap.
    QVERIFY(!formatAt(view, QStringLiteral("b")).isAnchor());
}

void TestMiniHtml::pictures() {
    Recorder recorder;
    // Of the three sources only the first may reach fetchPicture; the file address and the empty
    // one must not even be requested.
    MiniHtmlView view(QStringLiteral("<img src=\"/pic.png\" alt=\"x\"><img src=\"file:///etc/x.png\"><img src=\"\">t"), recorder.host());
    view.resize(300, 100);
    QCOMPARE(recorder.fetched, QList<QUrl>{QUrl(kBase + QStringLiteral("/pic.png"))});
    // The image has not arrived yet, and until then the document shows no character in its place.
    QCOMPARE(blocksOf(view), QStringList{"t"});
    // Twice the width of the view, so it has to be scaled down to fit.
    QImage image(600, 300, QImage::Format_RGB32);
    image.fill(Qt::red);
    recorder.pending.front()(image);
    QCOMPARE(view.picturesShown(), 1);
    // Fitted into the width.
    const QTextCursor cursor(view.document()->begin());
    QTextCursor at = cursor;
    // An image takes up one character in the document. Moving over it puts the cursor behind it,
    // where charFormat() reports the image's format.
    at.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    QVERIFY(at.charFormat().isImageFormat());
    QCOMPARE(at.charFormat().toImageFormat().width(), double(view.viewport()->width()));
}

void TestMiniHtml::documentLoadsNoLocalFile() {
    TempDir dir;
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const QString path = dir.filePath(QStringLiteral("local.png"));
    // The file has to exist, otherwise the lookups below would fail for the wrong reason.
    QVERIFY(image.save(path));
    Recorder recorder;
    MiniHtmlView view(QStringLiteral("x"), recorder.host());
    // resource() tries to load what the document does not hold yet, so asking directly tests the
    // loader. The file address and the bare path are both tried.
    QVERIFY(!view.document()->resource(QTextDocument::ImageResource, QUrl::fromLocalFile(path)).isValid());
    QVERIFY(!view.document()->resource(QTextDocument::ImageResource, QUrl(path)).isValid());
}

void TestMiniHtml::deepNestingStaysLinear() {
    // None of the 50000 closing tags has a partner. If each one searched all 100000 open tags,
    // that would be 5 billion steps, and the test would crawl.
    const QString deep = QStringLiteral("<b>").repeated(100000) + QStringLiteral("x") + QStringLiteral("</i>").repeated(50000);
    const HtmlNode root = MiniHtml::parse(deep);
    // The extra level is the root, which depthOf counts as well.
    QVERIFY(depthOf(root) <= MiniHtml::kMaxDepth + 1);
    Recorder recorder;
    MiniHtmlView view(deep, recorder.host());
    QCOMPARE(blocksOf(view), QStringList{"x"});
    // Text below the depth limit is kept, along with the style of the elements that were accepted.
    QCOMPARE(formatAt(view, QStringLiteral("x")).font().weight(), QFont::Bold);
    const QString lists = QStringLiteral("<ul><li>").repeated(20000) + QStringLiteral("y");
    MiniHtmlView listView(lists, recorder.host());
    // Only the survival of the text is checked, because the blocks of the outer items come before
    // it.
    QVERIFY(blocksOf(listView).join(QString()).contains(QLatin1Char('y')));
}

// A class with Q_OBJECT defined in a .cpp file needs its moc output included here, or its
// meta-object is missing at link time.
CUTLOOM_TEST_MAIN(TestMiniHtml)
#include "tst_mini_html.moc"
