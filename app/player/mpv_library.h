#pragma once
// libmpv, opened when the first player is made rather than linked into the app library: libmpv
// pulls in some two hundred shared libraries, and a start that shows no player should not pay for
// loading them. The library is opened by its file name ("libmpv.so.2", the ABI the headers
// describe) and the functions the players call are resolved once; each is a pointer of the exact
// type of mpv's declaration. A library that is missing, of another client-API major version or
// without one of the functions is refused with a text that names the file. Any thread; the first
// call loads, under a lock.

#include <QString>
#include <memory>
#include <mpv/client.h>
#include <mpv/render_gl.h>

namespace cutloom {

struct MpvLibrary {
    QString fileName;  // the file that was opened
    decltype(&::mpv_client_api_version) mpv_client_api_version = nullptr;
    decltype(&::mpv_create) mpv_create = nullptr;
    decltype(&::mpv_initialize) mpv_initialize = nullptr;
    decltype(&::mpv_terminate_destroy) mpv_terminate_destroy = nullptr;
    decltype(&::mpv_set_option_string) mpv_set_option_string = nullptr;
    decltype(&::mpv_request_log_messages) mpv_request_log_messages = nullptr;
    decltype(&::mpv_observe_property) mpv_observe_property = nullptr;
    decltype(&::mpv_set_wakeup_callback) mpv_set_wakeup_callback = nullptr;
    decltype(&::mpv_wait_event) mpv_wait_event = nullptr;
    decltype(&::mpv_error_string) mpv_error_string = nullptr;
    decltype(&::mpv_command_async) mpv_command_async = nullptr;
    decltype(&::mpv_set_property_async) mpv_set_property_async = nullptr;
    decltype(&::mpv_get_property_string) mpv_get_property_string = nullptr;
    decltype(&::mpv_free) mpv_free = nullptr;
    decltype(&::mpv_render_context_create) mpv_render_context_create = nullptr;
    decltype(&::mpv_render_context_set_update_callback) mpv_render_context_set_update_callback = nullptr;
    decltype(&::mpv_render_context_update) mpv_render_context_update = nullptr;
    decltype(&::mpv_render_context_render) mpv_render_context_render = nullptr;
    decltype(&::mpv_render_context_free) mpv_render_context_free = nullptr;
};

// The file opened by default: libmpv of the client-API major version the headers are of.
QString defaultMpvLibraryFile();

// Opens `fileName` (a bare name is looked up as the dynamic linker looks up libraries) and
// resolves every function. None when it cannot; `error` then says why, naming the file. The
// library stays loaded for the rest of the process.
std::unique_ptr<MpvLibrary> openMpvLibrary(const QString& fileName, QString* error = nullptr);

// The process's libmpv, opened on the first call (and logged once when it cannot be); none when
// it cannot be opened, `error` then holding the reason. Later calls give the same answer. Once it
// is open, blocks of a megabyte and more are mapped on their own, so that the decoders' pictures
// are given back to the system when freed, and the threads made afterwards share a few heaps
// (glibc's allocator; unless MALLOC_MMAP_THRESHOLD_ or MALLOC_ARENA_MAX say otherwise).
const MpvLibrary* mpvLibrary(QString* error = nullptr);

// Gives the pages of freed blocks in every heap of the process back to the system (glibc's
// malloc_trim; nothing elsewhere). A player's end calls it once its engine is gone: what its
// threads freed would otherwise stay resident in their heaps. Any thread.
void releaseFreedHeap();

// Makes the process's libmpv the file of that name instead of the default. Only before the first
// mpvLibrary() call (false afterwards): tests that play without libmpv.
bool useMpvLibraryFile(const QString& fileName);

}  // namespace cutloom
