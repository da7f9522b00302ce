#pragma once
// The tile of one source in the project's media tab (SourceAssetTile) and its menu
// (AssetCardMenu). The tile shows the source's picture (its thumbnail, else an icon), its length
// once probed or a spinner while its copy or analysis runs, its title, chips for where it comes
// from, its size and a missing file, a failed copy or analysis with its reason and a retry, and, for
// a probed source whose file is there, its transcription status. Tapping a probed source whose file
// is there opens its asset page. What runs or failed comes from AssetActivity.
//
// Whether the file exists and the thumbnail's picture are read off the UI thread; until the first
// check answers the tile cannot be opened. The tile keeps nothing beyond its input: the media tab
// hands it every new row (setInput), and an unchanged input changes nothing. UI thread only.

#include "app/data/rows.h"

#include <QFrame>
#include <QFuture>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QToolButton>
#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QVBoxLayout;

namespace cutloom {

class AssetActivity;
class AssetTranscriptionStatus;
class FlowLayout;
class LineClampLabel;
class ProgressSpinner;
class ProviderContainer;
class TagChip;

// "/projects/<project id>/assets/<asset id>".
QString assetPagePath(const QString& projectId, const QString& assetId);

// The menu button of a source tile: reveal the file in the file manager, analyse the source
// again, delete the source (after a confirmation). A failure of any entry is logged and shown as
// an error notice.
class AssetCardMenu : public QToolButton {
    Q_OBJECT
public:
    AssetCardMenu(ProviderContainer& container, MediaAsset asset, QWidget* parent = nullptr);

    void setAsset(MediaAsset asset);
    const MediaAsset& asset() const { return asset_; }
    QMenu* entries() const { return menu_; }
    // The entries' values in menu order: "reveal", "reanalyze", "delete".
    static QStringList values();

    // Runs the entry `value`; answers when it has ended (a deletion after the answer to its question).
    QFuture<void> select(const QString& value);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void retranslate();

    ProviderContainer& container_;
    MediaAsset asset_;
    QMenu* menu_ = nullptr;
};

class SourceAssetTile : public QFrame {
    Q_OBJECT
public:
    // What the picture area shows.
    enum class Picture { thumbnail, audio, movie };

    SourceAssetTile(ProviderContainer& container, MediaAsset asset, bool transcribed, QWidget* parent = nullptr);
    ~SourceAssetTile() override;

    // A new row or transcribed flag; the same ones change nothing.
    void setInput(MediaAsset asset, bool transcribed);
    const MediaAsset& asset() const { return asset_; }
    bool transcribed() const { return transcribed_; }

    // Probed: the analysis has given the source a length.
    bool isProbed() const { return asset_.durationMs > 0; }
    // The file check has answered for the current path.
    bool isFileChecked() const { return checked_.has_value(); }
    // The file check found no file at the source's path.
    bool isMissing() const { return checked_ && !checked_->exists; }
    bool isOpenable() const { return isProbed() && isFileChecked() && !isMissing(); }
    // Goes to the asset page when the tile can be opened; otherwise does nothing.
    void open();

    Picture picture() const;
    QWidget* pictureArea() const { return picture_; }
    // Null unless probed.
    QLabel* durationBadge() const { return badge_; }
    // Null unless the source is still being copied or analysed (not probed; a copy or analysis of
    // this run is under way, or nothing is known and the file is there).
    ProgressSpinner* probingSpinner() const { return spinner_; }
    // The failure of the last copy or analysis (hidden when none).
    LineClampLabel* failureLabel() const { return failureLabel_; }
    // Copies again or analyses again (hidden unless a failure is shown or a copied file is missing).
    QPushButton* retryButton() const { return retryButton_; }
    void retry();
    LineClampLabel* titleLabel() const { return title_; }
    AssetCardMenu* menuButton() const { return menu_; }
    QList<TagChip*> chips() const;
    // Null unless probed and the file is there.
    AssetTranscriptionStatus* transcriptionStatus() const { return status_; }

    // Rebuilds of the tile's contents so far (a new input, or a file check that answered).
    int rebuilds() const { return rebuilds_; }

Q_SIGNALS:
    // A file check answered.
    void fileChecked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct FileFacts {
        QString path;
        QString thumbnailPath;
        bool exists = false;
        QImage thumbnail;  // null without one
        bool operator==(const FileFacts&) const = default;
    };
    void checkFile();
    void rebuild();
    void rebuildChips();
    void rebuildFailure();
    void placeTitleRow();
    // Copying or analysing now, as media import says.
    bool isBusy() const;
    bool isCopying() const;
    // The failure to show with a retry: this run's copy or analysis that failed, else, while no job
    // works on the source, the reason its last analysis kept (in the page's language).
    std::optional<QString> shownFailure() const;

    ProviderContainer& container_;
    std::shared_ptr<AssetActivity> activity_;
    MediaAsset asset_;
    bool transcribed_ = false;
    std::optional<FileFacts> checked_;
    quint64 checkTicket_ = 0;
    int rebuilds_ = 0;

    QWidget* picture_ = nullptr;
    QLabel* badge_ = nullptr;
    ProgressSpinner* spinner_ = nullptr;
    LineClampLabel* title_ = nullptr;
    QHBoxLayout* titleRow_ = nullptr;
    AssetCardMenu* menu_ = nullptr;
    QWidget* chipRow_ = nullptr;
    FlowLayout* chipLayout_ = nullptr;
    QVBoxLayout* statusSlot_ = nullptr;
    AssetTranscriptionStatus* status_ = nullptr;
    QWidget* failureRow_ = nullptr;
    LineClampLabel* failureLabel_ = nullptr;
    QPushButton* retryButton_ = nullptr;
};

}  // namespace cutloom
