#pragma once
// The link import dialog: the user types or pastes one or several links of video sites; a single
// link is looked up with yt-dlp (600 ms after the last edit, or at once when the field is
// submitted) and shown as a card; the download button queues one download job per link through
// MediaImport and closes the dialog. The dialog never waits for a download: downloading,
// registering and preparing the file happen in the jobs.
//
// UI thread only. Lookups are not cancelled: a result that arrives after the field changed, or
// after the dialog closed, is dropped.

#include "app/data/rows.h"
#include "app/model/enums.h"
#include "app/core/provider_container.h"
#include "app/tools/yt_dlp_service.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFrame>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class QTimer;
class QToolButton;

namespace cutloom {

class AutoTranscribeToggle;
class GradientActionButton;
class MediaImport;
class SectionCard;
class ShellSettings;

// A piece is a link when it parses as a URI with scheme "http" or "https" and a host with a ".".
bool isAcceptedLink(const QString& piece);
// The links of a text: split on white space, pieces that are not links dropped, each link once at
// its first position.
QStringList parseLinks(const QString& text);
// The number of links of every site (all six present, zero for a site without links).
std::map<SocialPlatform, int> countLinksBySite(const QStringList& links);

// One site of the chip row: highlighted while the site has links, "× count" with more than one.
class SiteChip : public QWidget {
    Q_OBJECT
public:
    SiteChip(SocialPlatform platform, int count, std::optional<QString> label = std::nullopt, QWidget* parent = nullptr);
    void setCount(int count);
    void setLabel(std::optional<QString> label);
    SocialPlatform platform() const { return platform_; }
    int count() const { return count_; }
    bool isHighlighted() const { return count_ > 0; }
    // The text shown: the label, then " ×" and the count when above one.
    QString text() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SocialPlatform platform_;
    int count_;
    std::optional<QString> label_;
};

// One download quality: glyph, name, a line under it; the chosen tile has an accent border, tint
// and check mark. Clicking runs the action.
class DownloadQualityTile : public QAbstractButton {
    Q_OBJECT
public:
    DownloadQualityTile(DownloadQuality quality, bool chosen, std::function<void()> onChoose, QWidget* parent = nullptr);
    DownloadQuality quality() const { return quality_; }
    bool isChosen() const { return chosen_; }
    void setChosen(bool chosen);
    QString name() const;
    QString line() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    DownloadQuality quality_;
    bool chosen_;
};

// The card of a looked-up video: the thumbnail (176 × 99, cropped to fill; a plain placeholder
// without one or when it fails to load), the title (at most four lines), the uploader and tags.
class VideoInfoCard : public QFrame {
    Q_OBJECT
public:
    // The thumbnail is fetched only from an address `allowed` accepts (at every redirect too), and
    // never more than kThumbnailLimit bytes of it.
    static constexpr qint64 kThumbnailLimit = 8 * 1024 * 1024;
    VideoInfoCard(const VideoInfo& info, QNetworkAccessManager* client, std::function<bool(const QUrl&)> allowed,
                  QWidget* parent = nullptr);
    ~VideoInfoCard() override;
    const VideoInfo& info() const { return info_; }
    // Whether the thumbnail image has arrived (false: the placeholder shows).
    bool hasThumbnail() const { return thumbnailLoaded_; }
    // Whether the thumbnail request has ended (or there was nothing to load).
    bool isThumbnailSettled() const { return thumbnailSettled_; }
    // The texts of the tags, in order.
    QStringList tagTexts() const { return tags_; }

Q_SIGNALS:
    // The thumbnail request ended (loaded or not).
    void thumbnailSettled();

private:
    void loadThumbnail(QNetworkAccessManager* client);
    void settleThumbnail(const QImage& image);
    VideoInfo info_;
    std::function<bool(const QUrl&)> allowed_;
    QLabel* thumbnail_;
    class RemotePicture* picture_ = nullptr;
    bool thumbnailLoaded_ = false;
    bool thumbnailSettled_ = false;
    QStringList tags_;
};

// The multi-line link field: Return submits, Shift+Return starts a new line.
class LinkField : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit LinkField(QWidget* parent = nullptr);

Q_SIGNALS:
    void submitted();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();
};

class UrlImportDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 600;
    static constexpr int kMaxWidth = 620;

    UrlImportDialog(ProviderContainer& container, Project project, QWidget* parent = nullptr);
    ~UrlImportDialog() override;

    // State, as the view shows it.
    LinkField* linkField() const { return field_; }
    QStringList links() const { return parseLinks(field_->toPlainText()); }
    DownloadQuality quality() const { return quality_; }
    const std::optional<VideoInfo>& info() const { return info_; }
    const std::optional<QString>& error() const { return error_; }
    bool isLookingUp() const { return lookingUp_; }
    bool isLookupPending() const;
    const std::optional<QString>& lastLookedUpLink() const { return lastLookedUp_; }
    bool isClosed() const { return closed_; }

    // After every edit of the field (and after a paste).
    void onLinksChanged();
    // Looks up the single link of the field; does nothing unless there is exactly one.
    void lookUpLink();
    void pasteFromClipboard();
    void chooseQuality(DownloadQuality quality);
    // One download job per link, then closes and tells how many were queued.
    void downloadLinks();

    void done(int result) override;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void refresh();
    void retranslate();
    void fitHeight();
    std::optional<QString> cookiesBrowser() const;
    bool autoTranscribe() const;

    ProviderContainer& container_;
    Project project_;
    std::shared_ptr<const MediaImport> import_;
    std::shared_ptr<ShellSettings> settings_;
    QNetworkAccessManager* client_ = nullptr;

    DownloadQuality quality_ = DownloadQuality::p1080;
    std::optional<VideoInfo> info_;
    std::optional<QString> error_;
    bool lookingUp_ = false;
    QTimer* debounce_ = nullptr;
    std::optional<QString> lastLookedUp_;
    bool closed_ = false;

    QWidget* content_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QToolButton* close_ = nullptr;
    LinkField* field_ = nullptr;
    QToolButton* paste_ = nullptr;
    std::map<SocialPlatform, SiteChip*> chips_;
    SectionCard* lookupNotice_ = nullptr;
    QLabel* lookupText_ = nullptr;
    SectionCard* errorNotice_ = nullptr;
    QLabel* errorText_ = nullptr;
    QWidget* cardSlot_ = nullptr;
    VideoInfoCard* card_ = nullptr;
    SectionCard* severalNotice_ = nullptr;
    QLabel* severalText_ = nullptr;
    QLabel* qualityLabel_ = nullptr;
    QList<DownloadQualityTile*> tiles_;
    AutoTranscribeToggle* autoTranscribe_ = nullptr;
    QLabel* note_ = nullptr;
    QPushButton* cancel_ = nullptr;
    GradientActionButton* download_ = nullptr;
};

// Opens the dialog for the project, window-modal over `parent`; it deletes itself when closed.
UrlImportDialog* openUrlImportDialog(QWidget* parent, ProviderContainer& container, const Project& project);

}  // namespace cutloom
