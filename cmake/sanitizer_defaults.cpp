// Linked into every executable of a sanitized build, so that each harness
// (ctest, the end-to-end sessions, a program copied for another user) reads
// the same list. What the system's libraries never free, and only that, is
// not reported; a leak in the program's own code still fails its test.
//
// A library that is unloaded before the report (Mesa's EGL driver) leaves
// frames no name can match: the Qt frame that called into it does, where the
// stack was unwound slowly enough to reach it (fast_unwind_on_malloc=0).

extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return
        // Qt keeps the meta-objects it builds from D-Bus introspection for the
        // life of the process; the tray icon asks for one when it speaks
        // StatusNotifierItem.
        "leak:libQt6DBus.so\n"
        // Qt's Wayland client leaves the proxies of the compositor's globals
        // (wl_shm and the like) to the process's end.
        "leak:libwayland-client.so\n"
        // Mesa's EGL, set up when the first Wayland window makes its frame.
        "leak:QtWaylandClient::QWaylandEglClientBufferIntegration::initialize\n"
        "leak:libEGL_mesa.so\n";
}
