#pragma once
// MiniHtmlView: a news article's small HTML shown in the application's own layout. The markup is
// parsed by MiniHtml and written into a read-only document through QTextCursor and formats (text
// always as text, pictures as resources the view adds itself), never by setHtml, so that markup
// inside the decoded text stays text. Every picture source and link target goes through the host's
// resolver first; links open through the host only when they resolve to http or https. The
// document loads no resource of its own (no local file, no network). UI thread.

#include "app/ui/mini_html.h"

#include <QImage>
#include <QPointer>
#include <QTextBrowser>
#include <QTextCursor>
#include <QUrl>
#include <functional>
#include <memory>
#include <vector>

class QTextDocument;

namespace cutloom {

struct MiniHtmlHost {
    // Required: applied to every picture source and link target before use.
    std::function<QString(const QString&)> resolve;
    // Fetches a picture (only http/https addresses are asked for) and calls back with it, a null
    // image on failure. The callback is dropped with `context`.
    std::function<void(const QUrl& url, QObject* context, std::function<void(const QImage&)> done)> fetchPicture;
    // Opens an http/https address in the browser.
    std::function<void(const QUrl& url)> openLink;
};

// The tap handler of one link of the last build.
class MiniHtmlLink {
public:
    explicit MiniHtmlLink(QUrl target, std::function<void(const QUrl&)> open) : target_(std::move(target)), open_(std::move(open)) {}
    // Opens the target, unless disposed or inert (no http/https target).
    void tap() const;
    void dispose() { disposed_ = true; }
    bool isDisposed() const { return disposed_; }
    const QUrl& target() const { return target_; }

private:
    QUrl target_;
    std::function<void(const QUrl&)> open_;
    bool disposed_ = false;
};

// What lives from one build to the next: the link handlers of the last build.
class MiniHtmlViewState {
public:
    void dispose();
    std::vector<std::shared_ptr<MiniHtmlLink>>& links() { return links_; }
    const std::vector<std::shared_ptr<MiniHtmlLink>>& links() const { return links_; }

private:
    std::vector<std::shared_ptr<MiniHtmlLink>> links_;
};

class MiniHtmlView : public QTextBrowser {
    Q_OBJECT
public:
    MiniHtmlView(QString markup, MiniHtmlHost host, QWidget* parent = nullptr);
    ~MiniHtmlView() override;

    // Parses and renders the markup again (every build replaces all link handlers).
    void build();
    void setMarkup(const QString& markup);

    const MiniHtmlViewState& state() const { return state_; }
    // Pictures asked for by the last build, those whose fetch ended (arrived, failed or refused) and
    // those placed in the document.
    int picturesRequested() const { return picturesRequested_; }
    int picturesSettled() const { return picturesSettled_; }
    int picturesShown() const { return picturesShown_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int kQuoteBarProperty = 0x100100;  // QTextFormat::UserProperty + n: the bars' x
    static constexpr int kPictureWidthProperty = 0x100101;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Picture {
        QTextCursor at;
        QImage image;
        QString name;
        int maxWidth = 0;
    };
    void placePicture(const std::shared_ptr<Picture>& picture, const QImage& image, quint64 generation);
    void fitPictures();
    void followHeight();
    void onAnchor(const QUrl& url);

    QString markup_;
    MiniHtmlHost host_;
    MiniHtmlViewState state_;
    std::vector<std::shared_ptr<Picture>> pictures_;
    QObject* picturesContext_ = nullptr;  // replaced at every build, so late pictures are dropped
    quint64 generation_ = 0;
    bool building_ = false;
    int picturesRequested_ = 0;
    int picturesSettled_ = 0;
    int picturesShown_ = 0;
    friend class MiniHtmlRenderer;
};

}  // namespace cutloom
