#pragma once
// A QObject held by shared pointers: the last owner's release deletes it on its thread's event loop
// (deleteLater), as a signal handler may still be running in it. Once the application is closing
// down it is deleted at once instead: no loop will run again, and posting an event then can
// deadlock, because the application destroys its pending events (whose captured owners release
// the object) while it holds the lock that posting takes.

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <memory>

namespace cutloom {

inline void deleteQObjectSoon(QObject* object) {
    if (object == nullptr) return;
    const bool closing = QCoreApplication::instance() == nullptr || QCoreApplication::closingDown();
    if (closing && object->thread() == QThread::currentThread()) {
        delete object;
    } else {
        object->deleteLater();
    }
}

template <class T>
std::shared_ptr<T> sharedQObject(T* object) {
    return std::shared_ptr<T>(object, [](T* o) { deleteQObjectSoon(o); });
}

}  // namespace cutloom
