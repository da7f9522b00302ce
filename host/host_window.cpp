#include "host/host_window.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

HostWindow::HostWindow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("HostWindow"));
    setWindowTitle(QStringLiteral("Clipvane"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Logical pixels: Qt applies the screen's scale factor itself.
    setGeometry(10, 10, 1280, 720);
}
