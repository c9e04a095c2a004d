#pragma once

#include <functional>

namespace ZelkorPro {

/// Ends the run in order when the program is ended with exit() from inside its event loop.
/// Qt's X11 platform does that when the display is gone (the X server died or the
/// connection broke): no quit, no return from the loop, and exit() would destroy the
/// statics while the pools' work still runs on them. exit() destroys the calling thread's
/// thread-local objects before any static, so a guard of the GUI thread armed while the
/// loop runs gets there first and runs the program's own end of a run: what a quit runs
/// after the loop (the screens and engines gone, their work cancelled and waited for).
/// The program then leaves with the status exit() was given. (Qt's Wayland platform
/// leaves a lost compositor with _exit() from its event thread instead: that tears
/// nothing down, so no work meets a destroyed static, and nothing of ours can run.)
/// GUI thread only.
namespace LoopExitGuard {

/// Arms the guard of the calling thread with `end`, replacing an earlier one; `end`
/// runs once, on this thread, if exit() is called here while armed. Arm right before
/// the loop runs, after what `end` uses exists: thread-local objects this thread makes
/// later are destroyed before the guard runs.
void arm(std::function<void()> end);

/// Disarms the guard of the calling thread: the loop returned and the caller ends the
/// run itself.
void disarm();

}  // namespace LoopExitGuard

}  // namespace ZelkorPro
