#pragma once
// LeakSanitizer's suppressions for a target that draws text or talks to D-Bus: the allocations that
// fontconfig (the configuration and the pattern caches behind every font lookup of Qt's font
// database) and the D-Bus library (the shared connection's state) keep until the end on purpose,
// as scripts/lsan.supp lists them for `make sanitize`. Include it in one source file of the target.

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }
