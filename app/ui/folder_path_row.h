#pragma once
// The row of a folder setting: a folder icon; the title over the folder (or a placeholder while none
// is set) on at most two lines, and the free space of the folder's drive, looked up off the UI thread
// and left out while unknown; then an optional reset button and the change button. Both buttons take
// the keyboard focus and press with Enter, Return or Space. UI thread.

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace cutloom {

class LineClampLabel;

class FolderPathRow : public QWidget {
    Q_OBJECT
public:
    // The free bytes of the drive holding a path, none when unknown; it runs on a worker thread, and
    // a lookup that throws counts as unknown.
    using FreeSpaceLookup = std::function<std::optional<qint64>(const QString& path)>;

    // Without a lookup the row shows no free space. Without a reset callback it has no reset button.
    FolderPathRow(const QString& title, const std::optional<QString>& path, const QString& placeholder,
                  std::function<void()> onChange, std::function<void()> onReset = {}, FreeSpaceLookup freeSpace = {},
                  QWidget* parent = nullptr);

    void setTitle(const QString& title);
    // An empty path counts as none. A new path starts a new free-space lookup.
    void setPath(const std::optional<QString>& path);
    void setPlaceholder(const QString& placeholder);
    // None removes the reset button.
    void setOnReset(std::function<void()> onReset);

    const std::optional<QString>& path() const { return path_; }
    // What the second line says: the folder (with the system's separators) or the placeholder.
    QString shownText() const;
    // The free bytes last found for the current path; none while unknown.
    const std::optional<qint64>& freeBytes() const { return freeBytes_; }
    QLabel* titleLabel() const { return title_; }
    LineClampLabel* pathLabel() const { return path_label_; }
    QLabel* freeSpaceLabel() const { return free_; }
    QPushButton* resetButton() const { return reset_; }
    QPushButton* changeButton() const { return change_; }

Q_SIGNALS:
    // A free-space lookup answered (with a number or with none).
    void freeSpaceLookedUp();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void retranslate();
    void lookUpFreeSpace();
    void showFreeSpace();

    std::optional<QString> path_;
    QString placeholder_;
    std::function<void()> onChange_;
    std::function<void()> onReset_;
    FreeSpaceLookup freeSpace_;
    std::optional<qint64> freeBytes_;
    int lookup_ = 0;  // the answer of an older lookup is dropped

    QLabel* icon_;
    QLabel* title_;
    LineClampLabel* path_label_;
    QLabel* free_;
    QPushButton* reset_;
    QPushButton* change_;
};

}  // namespace cutloom
