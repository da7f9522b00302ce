/*
 * Rounds and formats numbers for display, and shows a path in the desktop's file manager.
 * formatPercent rounds through roundHalfAway and shares its 64-bit limits, while
 * formatRoundedValue keeps the value a double throughout. openInFileExplorer reports through a
 * future: it tries a D-Bus call first and turns to the desktop's folder handler if the bus is not
 * connected or the call fails.
 */
#include "app/core/shared_functions.h"

#include "app/core/app_failure.h"
#include "app/core/bidi_text.h"
#include "app/core/checked_number.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QPromise>
#include <QUrl>
#include <memory>

#include <cmath>

namespace cutloom {

qint64 roundHalfAway(double value) {
    // A value too large for the grid becomes an infinity of its sign there, which saturates alike.
    return saturatingInteger(std::round(value * 1e6) / 1e6, Rounding::nearest);
}

QString formatRoundedValue(double value) {
    // std::round takes halves away from zero; adding zero turns a rounded -0 into 0.
    return QString::number(std::round(value) + 0.0, 'f', 0);
}

QString formatPercent(double value) { return QString::number(roundHalfAway(value * 100)) + QLatin1Char('%'); }

QString formatByteSize(qint64 bytes) {
    static const char* units[] = {"B", "KB", "MB", "GB", "TB"};
    double value = double(bytes);
    int index = 0;
    // The unit is chosen before rounding, so 1048575 bytes stop at 1023.999 and read "1024.0 KB".
    // Stopping at index 4 keeps the lookup inside the array; a negative size never enters the loop
    // and stays in bytes.
    while (value >= 1024 && index < 4) {
        value /= 1024;
        ++index;
    }
    const QString number = index == 0 ? QString::number(bytes) : QString::number(value, 'f', 1);
    return leftToRightIsolate(number + QLatin1Char(' ') + QLatin1String(units[index]));
}

QFuture<void> openInFileExplorer(const QString& path) {
    const QFileInfo info(path);
    const bool folder = info.isDir();
    const QString folderPath = folder ? info.absoluteFilePath() : info.absolutePath();
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    auto future = promise->future();

    // Holds the promise and path by value, since it may run after this function has returned. It
    // finishes the promise after a failure too, or the future would never complete.
    const auto fallback = [promise, folderPath] {
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folderPath))) {
            promise->setException(AppFailure(QStringLiteral("Cannot open the folder %1.").arg(folderPath)));
        }
        promise->finish();
    };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        fallback();
        return future;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), folder ? QStringLiteral("ShowFolders") : QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString()} << QString();
    // The watcher has no parent, so its handler must delete it. A file manager that does not
    // answer within 5000 ms ends as an error, which leads to the fallback.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [promise, fallback](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (w->isError()) {
            fallback();
            return;
        }
        promise->finish();
    });
    return future;
}

}  // namespace cutloom
