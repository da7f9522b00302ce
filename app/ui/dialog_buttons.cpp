#include "app/ui/dialog_buttons.h"

#include <QBoxLayout>
#include <QDialog>
#include <QPushButton>

namespace cutloom {

DialogButtons addDialogButtons(QDialog* dialog, QBoxLayout* column, const char* confirmName) {
    auto* actions = new QHBoxLayout();
    actions->addStretch(1);
    auto* cancel = new QPushButton(dialog);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setProperty("flat", true);
    // Enter in a field belongs to the confirm button (or to the form), never to Cancel; Enter on the
    // focused Cancel presses Cancel (button_keys).
    cancel->setAutoDefault(false);
    auto* confirm = new QPushButton(dialog);
    confirm->setObjectName(QString::fromLatin1(confirmName));
    confirm->setProperty("role", QStringLiteral("filled"));
    actions->addWidget(cancel);
    actions->addWidget(confirm);
    column->addLayout(actions);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return {cancel, confirm};
}

}  // namespace cutloom
