#pragma once
// The host's top-level window: a plain widget that holds the application's root view as its only
// child. The application steers it afterwards through the window-management plug-in.

#include <QWidget>

class HostWindow : public QWidget {
    Q_OBJECT
public:
    explicit HostWindow(QWidget* parent = nullptr);
};
