#pragma once
// The bulk reels dialog: the user types the clip lists of several reels at once, one row per reel
// (an optional title and a clip list), and creates them in one go. The create button names how many
// reels the rows would make now; pressing it checks every row and closes with the plan only when
// every non-empty row is a valid reel, otherwise each row shows its errors and the dialog stays.
// The dialog creates nothing itself: whoever opened it creates the planned reels.
//
// BulkReelsDialogState holds what the dialog shows (the default source, the rows as typed, the
// errors of the last create) and plans; it has no widgets. UI thread only.

#include "app/data/rows.h"
#include "app/projects/bulk_reels.h"

#include <QDialog>
#include <QList>
#include <QMetaType>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace cutloom {

class BulkReelRow;

// The title a source goes by in the dialog's numbered list: its title, but a title holding a web
// address ("http://", "https://") gives way to the title of its local file name (when that is not
// empty).
QString bulkSourceTitle(const MediaAsset& source);

class BulkReelsDialogState {
public:
    // `sources`: the project's usable sources, oldest first (numbered from 1 in this order);
    // `startNumber`: the number of reels the project has. Starts with two empty rows.
    BulkReelsDialogState(QList<MediaAsset> sources, int startNumber);

    const QList<MediaAsset>& sources() const { return sources_; }
    int startNumber() const { return startNumber_; }
    bool multipleSources() const { return sources_.size() > 1; }

    // The source of lines without "@n"; none or an unknown id falls back to the first source.
    const QString& defaultSource() const { return defaultSource_; }
    void setDefaultSource(const std::optional<QString>& id);

    const std::vector<BulkReelInput>& rows() const { return rows_; }
    void setRow(int index, BulkReelInput input);
    void addRow();
    // Drops the row and clears every error (the indices they were shown under have moved).
    void removeRow(int index);

    // The errors of the last create, by row index.
    const std::map<int, QStringList>& errors() const { return errors_; }
    QStringList errorsOf(int index) const;

    // The title an untitled row at `index` gets: the reel label of startNumber + index + 1.
    QString defaultTitle(const AppLocalizations& texts, int index) const;
    // The plan of the rows as typed now; its errors are in `texts`.
    BulkReelPlan plan(const AppLocalizations& texts) const;
    // Plans, keeps the plan's errors as the errors shown, and gives the plan when it is acceptable.
    std::optional<BulkReelPlan> create(const AppLocalizations& texts);

private:
    QList<MediaAsset> sources_;
    int startNumber_;
    QString defaultSource_;
    std::vector<BulkReelInput> rows_;
    std::map<int, QStringList> errors_;
};

class BulkReelsDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kContentWidth = 620;

    BulkReelsDialog(QList<MediaAsset> sources, int startNumber, QWidget* parent = nullptr);

    // Opens the dialog window-modally over `parent`; `onPlan` gets the plan when the user creates
    // (never on cancel). The dialog deletes itself when closed.
    static BulkReelsDialog* open(QWidget* parent, QList<MediaAsset> sources, int startNumber,
                                 std::function<void(BulkReelPlan)> onPlan);

    const BulkReelsDialogState& state() const { return state_; }
    // Null with a single source.
    QComboBox* sourceBox() const { return sourceBox_; }
    QLabel* numberingHint() const { return numberingHint_; }
    const QList<BulkReelRow*>& rows() const { return rows_; }
    QPushButton* addRowButton() const { return add_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* createButton() const { return create_; }
    QScrollArea* scrollArea() const { return scroll_; }
    QWidget* content() const { return content_; }

    void addRow();
    void removeRow(int index);
    // The create button's action.
    void createReels();

Q_SIGNALS:
    // The user created: the plan holds at least one reel and no errors. The dialog then closes.
    void planned(const cutloom::BulkReelPlan& plan);

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuildRows();
    void rowChanged(int index);
    void refreshCreateLabel();
    void retranslate();
    void fitHeight();

    BulkReelsDialogState state_;
    QWidget* content_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* description_ = nullptr;
    QLabel* sourceLabel_ = nullptr;
    QComboBox* sourceBox_ = nullptr;
    QLabel* numberingHint_ = nullptr;
    QVBoxLayout* rowBox_ = nullptr;
    QList<BulkReelRow*> rows_;
    QPushButton* add_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* create_ = nullptr;
};

}  // namespace cutloom

Q_DECLARE_METATYPE(cutloom::BulkReelPlan)
