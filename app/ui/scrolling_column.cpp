/*
 * Everything built here ends up owned by the owner through Qt parenting; the owner must not have a
 * layout yet, since Qt refuses a second one.
 */
#include "app/ui/scrolling_column.h"

#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

namespace cutloom {

QVBoxLayout* makeScrollingColumn(QWidget* owner) {
    auto* outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(owner);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* body = new QWidget(scroll);
    scroll->setWidget(body);
    return new QVBoxLayout(body);
}

}  // namespace cutloom
