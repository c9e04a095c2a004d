#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>

#include "Platform/SystemRoots.hpp"

namespace Platform {

/// Whether a capture device is being used, as far as this process can see.
enum class CaptureUse {
    notInUse,       ///< every place it could show was looked at and none shows it
    inUse,          ///< another process is using it
    notObservable,  ///< it may be in use where this process cannot look
};

/// The camera: another process than `self` holds a `<dev>/video*` node open, found by
/// reading the links of `<proc>/<pid>/fd`. Without any video node the answer is
/// `notInUse` (there is no camera). Without privileges only the user's own processes
/// can be read; when no readable process holds a node but another process's table was
/// unreadable, the answer is `notObservable`, never `notInUse`. Blocking (one pass over
/// /proc); safe from any thread.
CaptureUse readCameraUse(pid_t self, const SystemRoots& roots = {}, const std::filesystem::path& dev = "/dev");

/// The microphone: a capture substream `<proc>/asound/card*/pcm*c/sub*/status` whose
/// state is RUNNING and whose owner is not `self`. Without `<proc>/asound` or without
/// any card the answer is `notObservable` (no sound card the kernel shows). Blocking;
/// safe from any thread.
CaptureUse readMicrophoneUse(pid_t self, const SystemRoots& roots = {});

/// The state and owner of one substream status file's text: "closed" gives no state.
struct CaptureSubstreamStatus {
    bool running = false;
    pid_t owner = 0;  ///< 0 when the file names none
};
CaptureSubstreamStatus parseCaptureSubstreamStatus(std::string_view text);

}  // namespace Platform
