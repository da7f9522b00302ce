#pragma once
// The post-material panel of a project's AI tools: pick a reel and a platform, generate titles, a
// caption, hashtags, a hook text and a voice-over script from the reel's spoken words, copy them,
// store title, caption and hashtags in the reel's row, or put the hook text on the reel. UI thread.

#include "app/ai/post_material.h"
#include "app/data/reel_repository.h"
#include "app/data/rows.h"
#include "app/model/enums.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace cutloom {

class CopyableTextTile;
class ProviderContainer;
class SectionHeader;

// The panel's choices and its last answer, with the actions over them. The screen is the panel:
// notices go there, and every wait ends quietly once the screen is gone.
class AiMetadataPanelState : public QObject {
    Q_OBJECT
public:
    AiMetadataPanelState(ProviderContainer& container, QString projectId, QWidget* screen);

    const std::optional<QString>& reelId() const { return reelId_; }
    PostPlatform platform() const { return platform_; }
    const std::optional<PostMetadata>& result() const { return result_; }
    int titleIndex() const { return titleIndex_; }
    bool busy() const { return busy_; }
    // The last generation's failure, kept until the next one starts; none after a success.
    const std::optional<QString>& error() const { return error_; }

    // Choosing only stores the choice; a platform of none keeps the current one, a title index of
    // none is 0.
    void setReelId(const std::optional<QString>& reelId);
    void setPlatform(const std::optional<PostPlatform>& platform);
    void setTitleIndex(const std::optional<int>& index);

    // The spoken words of the reel (see collectReelText in post_material.h).
    QFuture<QString> collectReelText(const QString& reelId) const;
    // Asks for AI access, then writes the material for the chosen reel and platform. A reel without
    // spoken words fails with the panel's message; a failure stays on the panel (error) until the
    // next try. Nothing happens without a chosen reel or while a generation runs.
    QFuture<void> generate();
    // Title (the chosen option, none without options), caption and hashtags into the chosen reel's
    // row; a notice either way (the failure as an error notice). True when stored.
    QFuture<bool> saveToReel();
    // The hook text as a text clip of the chosen reel, then a notice (the failure as an error notice).
    QFuture<bool> addHookTextToReel();

Q_SIGNALS:
    void changed();

private:
    // The screen still exists and is on screen.
    bool shown() const;

    ProviderContainer& container_;
    QString projectId_;
    QPointer<QWidget> screen_;
    std::optional<QString> reelId_;
    PostPlatform platform_ = PostPlatform::tiktok;
    std::optional<PostMetadata> result_;
    int titleIndex_ = 0;
    bool busy_ = false;
    std::optional<QString> error_;
};

class AiMetadataPanel : public QWidget {
    Q_OBJECT
public:
    AiMetadataPanel(ProviderContainer& container, Project project, QWidget* parent = nullptr);

    AiMetadataPanelState* state() const { return state_; }
    QComboBox* reelBox() const { return reelBox_; }
    QComboBox* platformBox() const { return platformBox_; }
    QPushButton* generateButton() const { return generate_; }
    QProgressBar* progressBar() const { return progress_; }
    // The last generation's failure, shown under the choices until the next try.
    QLabel* errorLabel() const { return error_; }
    // Null while there is no result.
    SectionHeader* titlesHeader() const { return titlesHeader_; }
    const QList<QRadioButton*>& titleRadios() const { return titleRadios_; }
    // Caption, hashtags, hook text, voice-over script; empty while there is no result.
    const QList<CopyableTextTile*>& tiles() const { return tiles_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* hookButton() const { return hook_; }
    QLabel* noteLabel() const { return note_; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refreshReels();
    void rebuildResult();
    void refresh();

    ProviderContainer& container_;
    Project project_;
    AiMetadataPanelState* state_;
    std::shared_ptr<WatchedQuery<QList<ReelSummary>>> reels_;
    QLabel* reelLabel_;
    QComboBox* reelBox_;
    QLabel* platformLabel_;
    QComboBox* platformBox_;
    QPushButton* generate_;
    QProgressBar* progress_;
    QLabel* error_;
    // Generate had the keyboard when its run began: it gets it back when the run ends.
    bool generateHadFocus_ = false;
    QWidget* resultBox_;
    QVBoxLayout* resultColumn_;
    SectionHeader* titlesHeader_ = nullptr;
    QList<QRadioButton*> titleRadios_;
    QList<CopyableTextTile*> tiles_;
    QPushButton* save_ = nullptr;
    QPushButton* hook_ = nullptr;
    QLabel* note_ = nullptr;
    std::optional<PostMetadata> shownResult_;
};

}  // namespace cutloom
