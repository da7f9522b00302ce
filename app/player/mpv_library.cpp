#include "app/player/mpv_library.h"

#include "app/core/logging.h"

#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>
#include <type_traits>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace cutloom {

namespace {

const Logger& logger() {
    static const Logger log(QStringLiteral("MpvPlayer"));
    return log;
}

constexpr unsigned long kApiMajor = MPV_CLIENT_API_VERSION >> 16;
constexpr int kMappedBlockBytes = 1024 * 1024;
constexpr int kHeapArenas = 4;

struct ProcessLibrary {
    QMutex mutex;
    bool tried = false;
    QString fileName = defaultMpvLibraryFile();
    std::unique_ptr<MpvLibrary> library;
    QString error;
};

ProcessLibrary& processLibrary() {
    static ProcessLibrary state;
    return state;
}

// libmpv's decoders allocate pictures of megabytes, on threads of their own. glibc raises its
// threshold for mapping a block on its own to the size of the largest mapped block freed so far,
// so once the first picture is freed the next ones come from the threads' heaps, and what is freed
// there stays resident: an editor that had ten players open kept most of their memory after
// closing them, and its peak grew with every player that came and went. A fixed threshold keeps
// blocks of a megabyte and more mapped, each given back when freed. Every thread that allocates
// also gets a heap (an arena) of its own, up to eight per core, and each player runs five or more
// threads: the freed blocks left in the heaps of players that came and went add up. The threads
// made from here on share a few heaps. A setting made through glibc's own environment variables
// is left as it is.
void keepLargeBlocksMapped() {
#if defined(__GLIBC__)
    if (!qEnvironmentVariableIsSet("MALLOC_MMAP_THRESHOLD_")) mallopt(M_MMAP_THRESHOLD, kMappedBlockBytes);
    if (!qEnvironmentVariableIsSet("MALLOC_ARENA_MAX")) mallopt(M_ARENA_MAX, kHeapArenas);
#endif
}

}  // namespace

QString defaultMpvLibraryFile() { return QStringLiteral("libmpv.so.%1").arg(kApiMajor); }

std::unique_ptr<MpvLibrary> openMpvLibrary(const QString& fileName, QString* error) {
    const auto fail = [&](const QString& why) {
        if (error) *error = QStringLiteral("libmpv (%1) %2").arg(fileName, why);
        return std::unique_ptr<MpvLibrary>();
    };
    // Never unloaded: players, their threads and Qt's clean-up may use it until the process ends.
    QLibrary file(fileName);
    if (!file.load()) return fail(QStringLiteral("cannot be loaded: ") + file.errorString());
    auto library = std::make_unique<MpvLibrary>();
    library->fileName = fileName;
    QString missing;
    const auto resolve = [&](auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(file.resolve(name));
        if (function == nullptr && missing.isEmpty()) missing = QString::fromLatin1(name);
    };
    resolve(library->mpv_client_api_version, "mpv_client_api_version");
    resolve(library->mpv_create, "mpv_create");
    resolve(library->mpv_initialize, "mpv_initialize");
    resolve(library->mpv_terminate_destroy, "mpv_terminate_destroy");
    resolve(library->mpv_set_option_string, "mpv_set_option_string");
    resolve(library->mpv_request_log_messages, "mpv_request_log_messages");
    resolve(library->mpv_observe_property, "mpv_observe_property");
    resolve(library->mpv_set_wakeup_callback, "mpv_set_wakeup_callback");
    resolve(library->mpv_wait_event, "mpv_wait_event");
    resolve(library->mpv_error_string, "mpv_error_string");
    resolve(library->mpv_command_async, "mpv_command_async");
    resolve(library->mpv_set_property_async, "mpv_set_property_async");
    resolve(library->mpv_get_property_string, "mpv_get_property_string");
    resolve(library->mpv_free, "mpv_free");
    resolve(library->mpv_render_context_create, "mpv_render_context_create");
    resolve(library->mpv_render_context_set_update_callback, "mpv_render_context_set_update_callback");
    resolve(library->mpv_render_context_update, "mpv_render_context_update");
    resolve(library->mpv_render_context_render, "mpv_render_context_render");
    resolve(library->mpv_render_context_free, "mpv_render_context_free");
    if (!missing.isEmpty()) return fail(QStringLiteral("has no function ") + missing);
    // The structures the headers describe change only with the major version.
    const unsigned long version = library->mpv_client_api_version();
    if ((version >> 16) != kApiMajor) {
        return fail(QStringLiteral("has client API %1.%2; this program needs %3.x")
                        .arg(version >> 16)
                        .arg(version & 0xffff)
                        .arg(kApiMajor));
    }
    return library;
}

const MpvLibrary* mpvLibrary(QString* error) {
    ProcessLibrary& state = processLibrary();
    QMutexLocker lock(&state.mutex);
    if (!state.tried) {
        state.tried = true;
        state.library = openMpvLibrary(state.fileName, &state.error);
        if (state.library) keepLargeBlocksMapped();
        if (!state.library) logger().warning(QStringLiteral("no media playback"), state.error);
    }
    if (error) *error = state.error;
    return state.library.get();
}

void releaseFreedHeap() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

bool useMpvLibraryFile(const QString& fileName) {
    ProcessLibrary& state = processLibrary();
    QMutexLocker lock(&state.mutex);
    if (state.tried) return false;
    state.fileName = fileName;
    return true;
}

}  // namespace cutloom
