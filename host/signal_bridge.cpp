/*
 * Carries a signal from its handler to the event loop as one byte through a socket pair: SIGTERM,
 * 15, goes in as byte 15 and comes out as terminationRequested(15). The descriptors are global
 * because a signal handler is given no object, so only one bridge may exist at a time.
 */
#include "host/signal_bridge.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_fds[2] = {-1, -1};

void onSignal(int number) {
    const unsigned char byte = static_cast<unsigned char>(number);
    // write() is async-signal-safe; a full pipe only drops a repeated request.
    [[maybe_unused]] auto written = ::write(g_fds[0], &byte, 1);
}
}  // namespace

SignalBridge::SignalBridge(QObject* parent) : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_fds) != 0) {
        // No handlers are installed yet, so both signals keep their former action and isValid() is
        // false.
        return;
    }
    notifier_ = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SignalBridge::readPipe);

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

SignalBridge::~SignalBridge() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    if (g_fds[0] >= 0) {
        ::close(g_fds[0]);
        ::close(g_fds[1]);
        g_fds[0] = g_fds[1] = -1;
    }
}

void SignalBridge::readPipe() {
    unsigned char byte = 0;
    // Reads until empty; without SOCK_NONBLOCK the last read would block the event loop.
    while (::read(g_fds[1], &byte, 1) == 1) {
        Q_EMIT terminationRequested(byte);
    }
}
