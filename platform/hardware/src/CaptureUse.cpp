/*
 * Tells whether another process is using a camera or a microphone, from what procfs shows. For
 * cameras, readCameraUse looks through the descriptor tables of the other processes for links to
 * video nodes. For microphones, readMicrophoneUse reads the status of each ALSA capture substream
 * and compares its owner with `self`. Both stop at the first use found, and both answer
 * notObservable when they could not see enough to rule one out.
 */
#include "Platform/CaptureUse.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "Platform/FolderListing.hpp"

namespace Platform {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using Dir = std::unique_ptr<DIR, DirCloser>;

// The whole text must be a positive number, so in /proc this also filters out entries such as
// "self" and "meminfo".
std::optional<pid_t> parsePid(std::string_view text) {
    pid_t pid = 0;
    const auto* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, pid);
    if (ec != std::errc() || ptr != end || pid <= 0) return std::nullopt;
    return pid;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// "card0", "card12": the numbered card folders (not the "cards" file or id links).
bool isCardName(std::string_view name) {
    return startsWith(name, "card") && name.size() > 4 &&
           name.find_first_not_of("0123456789", 4) == std::string_view::npos;
}

// A folder that cannot be listed counts as having no video node.
bool hasVideoNode(const std::filesystem::path& dev) {
    const auto names = listFolderNames(dev, HiddenEntries::include);
    return names && std::any_of(names->begin(), names->end(),
                                [](const std::string& name) { return startsWith(name, "video"); });
}

// `unreadable` is kept apart from `none` because a table that could not be opened proves nothing
// about its process.
enum class FdScan { holds, none, unreadable };

// Looks through one process's descriptor table for a link into `<dev>/video`.
FdScan scanDescriptors(int procFd, const char* pidName, const std::string& videoPrefix) {
    // The path is relative to the open /proc folder, for example "1234/fd", and is resolved by
    // openat.
    const std::string fdPath = std::string(pidName) + "/fd";
    const int folder = ::openat(procFd, fdPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        // A process that ended meanwhile was not using anything; a table we may not
        // read might be.
        return errno == ENOENT || errno == ESRCH ? FdScan::none : FdScan::unreadable;
    }
    // On success the stream owns the descriptor and closedir closes it; only when fdopendir fails
    // must it be closed by hand.
    Dir dir(::fdopendir(folder));
    if (!dir) {
        ::close(folder);
        return FdScan::unreadable;
    }
    char target[512];
    while (const dirent* entry = ::readdir(dir.get())) {
        if (entry->d_name[0] == '.') continue;
        // readlinkat adds no terminating null, so the view is built from the returned length. A
        // target cut at 512 bytes does no harm, as only its start is compared.
        const ssize_t n = ::readlinkat(::dirfd(dir.get()), entry->d_name, target, sizeof target);
        // A descriptor may be closed between the listing and this call; its link then fails to
        // read and is passed over.
        if (n <= 0) continue;
        if (startsWith(std::string_view(target, static_cast<std::size_t>(n)), videoPrefix)) return FdScan::holds;
    }
    return FdScan::none;
}

// Procfs files report a size of 0, so the text is read into a fixed buffer and cut to what
// arrived. A file that cannot be opened gives an empty string, and anything beyond 4096 bytes is
// dropped.
std::string readSmallFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::string text;
    text.resize(4096);
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(file.gcount()));
    return text;
}

}  // namespace

CaptureUse readCameraUse(pid_t self, const SystemRoots& roots, const std::filesystem::path& dev) {
    // Without a video node there is nothing to hold, so the answer is notInUse even where /proc
    // could not be read.
    if (!hasVideoNode(dev)) return CaptureUse::notInUse;
    const int procFd = ::open(roots.proc.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (procFd < 0) return CaptureUse::notObservable;
    Dir proc(::fdopendir(procFd));
    if (!proc) {
        ::close(procFd);
        return CaptureUse::notObservable;
    }
    // With /dev as the folder this is "/dev/video", which matches "/dev/video0" and every other
    // numbered node.
    const std::string videoPrefix = (dev / "video").string();
    // Set when some process could not be inspected. The scan still goes on, since a holder found
    // later gives a definite inUse.
    bool blind = false;
    while (const dirent* entry = ::readdir(proc.get())) {
        const auto pid = parsePid(entry->d_name);
        if (!pid || *pid == self) continue;
        switch (scanDescriptors(::dirfd(proc.get()), entry->d_name, videoPrefix)) {
            case FdScan::holds: return CaptureUse::inUse;
            case FdScan::unreadable: blind = true; break;
            case FdScan::none: break;
        }
    }
    return blind ? CaptureUse::notObservable : CaptureUse::notInUse;
}

// Reads "key : value" lines, trimming both sides, so "owner_pid   : 1234" gives the owner 1234. A
// line without a colon, such as the lone "closed" of an idle substream, is ignored and leaves the
// defaults in place.
CaptureSubstreamStatus parseCaptureSubstreamStatus(std::string_view text) {
    CaptureSubstreamStatus status;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        auto trim = [](std::string_view part) {
            while (!part.empty() && (part.front() == ' ' || part.front() == '\t')) part.remove_prefix(1);
            while (!part.empty() && (part.back() == ' ' || part.back() == '\t' || part.back() == '\r'))
                part.remove_suffix(1);
            return part;
        };
        const std::string_view key = trim(std::string_view(line).substr(0, colon));
        const std::string_view value = trim(std::string_view(line).substr(colon + 1));
        if (key == "state") status.running = value == "RUNNING";
        // An owner that does not parse becomes 0, which matches no real `self`, so a running
        // substream still counts as someone else's.
        if (key == "owner_pid") status.owner = parsePid(value).value_or(0);
    }
    return status;
}

CaptureUse readMicrophoneUse(pid_t self, const SystemRoots& roots) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path asound = roots.proc / "asound";
    // Separates "cards seen, none recording" from "no card visible", which gives notObservable.
    bool anyCard = false;
    for (fs::directory_iterator cards(asound, ec), end; !ec && cards != end; cards.increment(ec)) {
        const std::string card = cards->path().filename().string();
        if (!isCardName(card)) continue;
        anyCard = true;
        // Each level has its own error code, so a card or device that fails to list ends only its
        // own loop and not the scan of the others.
        std::error_code inner;
        for (fs::directory_iterator pcms(cards->path(), inner), pend; !inner && pcms != pend; pcms.increment(inner)) {
            const std::string pcm = pcms->path().filename().string();
            // Capture devices end in "c" ("pcm0c"); playback ones in "p".
            if (!startsWith(pcm, "pcm") || pcm.back() != 'c') continue;
            std::error_code subError;
            for (fs::directory_iterator subs(pcms->path(), subError), send; !subError && subs != send;
                 subs.increment(subError)) {
                if (!startsWith(subs->path().filename().string(), "sub")) continue;
                const auto status = parseCaptureSubstreamStatus(readSmallFile(subs->path() / "status"));
                if (status.running && status.owner != self) return CaptureUse::inUse;
            }
        }
    }
    return anyCard ? CaptureUse::notInUse : CaptureUse::notObservable;
}

}  // namespace Platform
