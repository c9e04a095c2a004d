# The Wayland tests' environments under the sanitizers, sourced by wayland-seatless.sh and
# wayland-seat-removed.sh: app_unwind for the application, tests_drawing for the test program.
app_unwind=()
if [ -n "${ASAN_OPTIONS:-}" ]; then app_unwind=(ASAN_OPTIONS="$ASAN_OPTIONS:fast_unwind_on_malloc=0"); fi
# The test program keeps the fast unwinder, which cannot name a frame of Mesa's EGL driver
# once the driver is unloaded at exit, so a leak of the driver's would stand unnamed. Under
# the sanitizers it draws with Qt Quick's software renderer into shared memory and loads no
# client buffer integration (no plugin is called "none"): Mesa never enters it, and what is
# left to report, ours included, has frames the fast unwinder names.
tests_drawing=()
if [ -n "${ASAN_OPTIONS:-}" ]; then tests_drawing=(QT_QUICK_BACKEND=software QT_WAYLAND_CLIENT_BUFFER_INTEGRATION=none); fi
