#pragma once
// The apply-template dialog: the built-in templates, then the saved ones (each with a delete button,
// rows that could not be read listed by name with theirs), and, for a chosen template with
// placeholders, one row per slot (a text field, or the picked image's file name with a button that
// picks one). Tab moves through the tiles, Space chooses one, Enter applies. Apply is enabled once a
// template is chosen and closes the dialog with it and the values. UI thread only.

#include "app/editor/panels/image_pick.h"
#include "app/editor/panels/templates/apply_template_dialog_state.h"

#include <QDialog>
#include <QFrame>
#include <QFuture>
#include <QHash>
#include <QPointer>

#include <optional>
#include <utility>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace cutloom {

// One template: radio mark, name, description, and a delete button for saved ones.
class TemplateTile : public QFrame {
    Q_OBJECT
public:
    TemplateTile(const QString& id, const QString& name, const QString& description, bool deletable,
                 QWidget* parent = nullptr);
    const QString& templateId() const { return id_; }
    void setChosen(bool chosen);
    bool isChosen() const { return chosen_; }
    QToolButton* deleteButton() const { return delete_; }
    void setDeleteToolTip(const QString& text);

Q_SIGNALS:
    void chooseRequested();
    void deleteRequested();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QString id_;
    bool chosen_ = false;
    QWidget* mark_;  // the radio mark, filled when chosen
    QToolButton* delete_ = nullptr;
};

class ApplyTemplateDialog : public QDialog {
    Q_OBJECT
public:
    ApplyTemplateDialog(ApplyTemplateDialogState* state, QWidget* parent = nullptr);

    ApplyTemplateDialogState* state() const { return state_; }
    QList<TemplateTile*> tiles() const;
    TemplateTile* tileOf(const QString& id) const;
    // The text field of a shown text slot (object name "slot-" + name), or null.
    QLineEdit* slotField(const QString& name) const;
    QPushButton* applyButton() const { return apply_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* errorLabel() const { return error_; }
    // The chosen template and a copy of the values, once Apply was pressed.
    std::optional<std::pair<EditTemplate, QHash<QString, QString>>> choice() const { return result_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuildSaved();
    void rebuildSlots();
    void refresh();
    void retranslate();
    void updateMediaLabels();
    void fixTabOrder();
    TemplateTile* addTile(QVBoxLayout* column, const QString& id, const QString& name, const QString& description,
                          bool deletable);
    QLabel* heading(QVBoxLayout* column);

    ApplyTemplateDialogState* state_;
    QLabel* title_;
    QLabel* builtInHeading_ = nullptr;
    QVBoxLayout* builtInColumn_ = nullptr;
    QWidget* savedBox_ = nullptr;
    QWidget* slotsBox_ = nullptr;
    QWidget* fieldStore_;  // keeps the text fields of slots not shown now
    QHash<QString, QLineEdit*> fields_;
    QList<QPointer<TemplateTile>> builtInTiles_;
    QList<QPointer<TemplateTile>> savedTiles_;
    std::vector<TemplatePlaceholder> shownSlots_;
    std::optional<QString> shownChosenId_;
    size_t shownSaved_ = 0, shownUnreadable_ = 0;
    QHash<QString, QLabel*> mediaLabels_;
    QList<QPointer<QWidget>> savedFocus_;
    QList<QPointer<QWidget>> slotFocus_;
    QLabel* error_;
    QPushButton* cancel_;
    QPushButton* apply_;
    std::optional<std::pair<EditTemplate, QHash<QString, QString>>> result_;
};

// Shows the dialog modally over the page of `context` with the built-ins and the saved templates;
// gives the chosen template with its values, or none when cancelled. A picked image becomes a slot's
// value only once `checkImage` took it.
using TemplateChoice = std::pair<EditTemplate, QHash<QString, QString>>;
QFuture<std::optional<TemplateChoice>> showApplyTemplateDialog(QWidget* context,
                                                               ApplyTemplateDialogState::DeleteAction deleteAction,
                                                               const QString& reelTitle, SavedTemplates saved,
                                                               PickFileFunction pickFile,
                                                               ApplyTemplateDialogState::ImageCheck checkImage);

}  // namespace cutloom
