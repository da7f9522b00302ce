// Time from starting cutloom to its window being shown on the X display, warm (one uncounted start
// first, so fonts and stickers are already extracted and the files are in the page cache), median of
// several starts. The reference, measured in the same run, is a bare Qt Widgets program showing a
// window of the same size. Prints every start, both medians and their ratio. Goal: cutloom under
// 150 ms (libmpv and libavfilter are opened by the first player, the fonts and stickers come after
// the first frame).
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" bench/bench_start_to_window [starts]   (default 7)
//
// Needs an X display without a window manager: a window that is mapped there is a shown window.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <poll.h>
#include <xcb/xcb.h>

namespace {
// The reference program: this executable started with --reference-window.
int referenceWindow(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1360, 860);
    window.setWindowTitle(QStringLiteral("reference"));
    window.show();
    QTimer::singleShot(10000, &app, &QApplication::quit);
    return app.exec();
}

QByteArray wmClass(xcb_connection_t* c, xcb_window_t w) {
    const auto cookie = xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
    QByteArray out;
    if (reply != nullptr) {
        out = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
        free(reply);
    }
    return out;
}

int windowWidth(xcb_connection_t* c, xcb_window_t w) {
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
    const int width = g != nullptr ? g->width : 0;
    free(g);
    return width;
}

// Starts the program and returns the milliseconds until a window of at least 1000 pixels width of
// the given class instance is mapped; -1 when none appears within 15 s.
double timeToWindow(xcb_connection_t* c, const QString& program, const QStringList& args,
                    const QProcessEnvironment& env, const QByteArray& instance) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, args);
    double result = -1;
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    while (result < 0 && timer.elapsed() < 15000) {
        xcb_generic_event_t* event = xcb_poll_for_event(c);
        if (event == nullptr) {
            poll(&fd, 1, 20);
            continue;
        }
        if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
            const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
            const double at = double(timer.nsecsElapsed()) / 1e6;
            if (wmClass(c, map->window).startsWith(instance + '\0') && windowWidth(c, map->window) >= 1000) {
                result = at;
            }
        }
        free(event);
    }
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(2000);
    }
    return result;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}
}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && QByteArray(argv[1]) == "--reference-window") {
        return referenceWindow(argc, argv);
    }
    QCoreApplication application(argc, argv);
    const int starts = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 7;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (c == nullptr || xcb_connection_has_error(c)) {
        std::fprintf(stderr, "no X display: run under xvfb-run -a\n");
        return 2;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);

    const QString host = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../cutloom"));
    if (!QFileInfo(host).isExecutable()) {
        std::fprintf(stderr, "cutloom not found at %s\n", qPrintable(host));
        return 2;
    }
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));

    const QString self = QCoreApplication::applicationFilePath();
    const QByteArray selfInstance = QFileInfo(self).fileName().toUtf8();
    // Warm-up: the first start extracts the fonts and stickers and fills the caches.
    timeToWindow(c, host, {}, env, "cutloom");
    timeToWindow(c, self, {QStringLiteral("--reference-window")}, env, selfInstance);
    std::vector<double> app;
    std::vector<double> reference;
    for (int i = 0; i < starts; ++i) {
        const double a = timeToWindow(c, host, {}, env, "cutloom");
        const double r = timeToWindow(c, self, {QStringLiteral("--reference-window")}, env, selfInstance);
        std::printf("start %d: cutloom %.1f ms, bare Qt window %.1f ms\n", i + 1, a, r);
        std::fflush(stdout);
        if (a < 0 || r < 0) {
            std::fprintf(stderr, "a window did not appear within 15 s\n");
            return 1;
        }
        app.push_back(a);
        reference.push_back(r);
    }
    const double am = median(app);
    const double rm = median(reference);
    std::printf("median of %d warm starts: cutloom %.1f ms, bare Qt window %.1f ms, ratio %.2f (goal: cutloom under 150 ms)\n",
                starts, am, rm, am / rm);
    xcb_disconnect(c);
    return 0;
}
