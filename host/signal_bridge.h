#pragma once
// Turns SIGTERM and SIGINT into a Qt signal on the UI thread (self-pipe), so that a desktop logout or
// a kill runs the application's normal quit path instead of ending the process mid-write.

#include <QObject>

class QSocketNotifier;

class SignalBridge : public QObject {
    Q_OBJECT
public:
    explicit SignalBridge(QObject* parent = nullptr);
    ~SignalBridge() override;
    bool isValid() const { return notifier_ != nullptr; }

Q_SIGNALS:
    void terminationRequested(int signalNumber);

private:
    void readPipe();
    QSocketNotifier* notifier_ = nullptr;
};
