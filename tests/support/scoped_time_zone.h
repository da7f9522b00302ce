#pragma once
// Puts the process in another time zone for one test (TZ and tzset), and back afterwards. Local
// times made by Qt (Qt::LocalTime) and by libc follow it at once.

#include <QByteArray>
#include <QtGlobal>
#include <ctime>

namespace cutloom::test {

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const QByteArray& zone) : previous_(qgetenv("TZ")), hadPrevious_(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone() {
        if (hadPrevious_) {
            qputenv("TZ", previous_);
        } else {
            qunsetenv("TZ");
        }
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    QByteArray previous_;
    bool hadPrevious_;
};

}  // namespace cutloom::test
