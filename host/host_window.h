#pragma once
// The host's top-level window: a plain widget that holds the application's root view as its only
// child. The application steers it afterwards through the window-management plug-in; the window only
// reports what happens to it (close requests, focus, state changes) to that plug-in.

#include <QWidget>
#include <functional>

class HostWindow : public QWidget {
    Q_OBJECT
public:
    explicit HostWindow(QWidget* parent = nullptr);

    // While set, the close button does not close the window; it only reports the request.
    void setPreventClose(bool prevent) { preventClose_ = prevent; }
    bool preventClose() const { return preventClose_; }
    void setCloseRequestHandler(std::function<void()> handler) { onCloseRequest_ = std::move(handler); }

Q_SIGNALS:
    void windowStateChangedTo(Qt::WindowStates oldState, Qt::WindowStates newState);
    void activated(bool active);
    void resized();
    void moved();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    bool preventClose_ = false;
    std::function<void()> onCloseRequest_;
};
