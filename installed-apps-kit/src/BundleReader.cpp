// Reads files inside application bundles (Info.plist, the executable's header): its very job.
#include "InstalledAppsKit/BundleReader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "BaseKit/ByteFormat.hpp"
#include "NameCollation.hpp"
#include "Platform/FolderListing.hpp"

namespace InstalledAppsKit {

namespace fs = std::filesystem;

// The placeholder shows only while no bytes are known. Once sizeBytes is above zero the figure is
// shown, even if isSizeCalculating is still set.
std::string InstalledApp::formattedSize() const {
    if (isSizeCalculating && sizeBytes == 0) return "计算中...";
    return BaseKit::ByteFormat::size(sizeBytes, BaseKit::ByteUnits::decimal);
}

namespace {

// The caller must make sure that four bytes exist from "at" on, since the index is not checked.
// Each byte passes through unsigned char first: where char is signed, 0xFE would otherwise widen
// to 0xFFFFFFFE and its set bits would swamp the other three bytes.
std::uint32_t readU32(std::string_view bytes, std::size_t at, bool bigEndian) {
    const auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
    return bigEndian ? (b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3)) : (b(3) << 24 | b(2) << 16 | b(1) << 8 | b(0));
}

}  // namespace

// Gives one CPU type for a thin file, one per slice for a fat file, and an empty list for anything
// else. The first 8 bytes hold the magic and the field after it, which is the CPU type in a thin
// file and the slice count in a fat one.
std::vector<std::uint32_t> machOArchitectures(std::string_view header) {
    if (header.size() < 8) return {};
    // Read as big-endian whatever the file is, so a little-endian file shows its magic reversed:
    // the bytes CF FA ED FE give 0xCFFAEDFE, and its CPU type is then read as little-endian.
    const std::uint32_t magicBE = readU32(header, 0, true);
    // Thin files are written in the producing machine's byte order: the magic tells which.
    switch (magicBE) {
        case 0xCFFAEDFE:
        case 0xCEFAEDFE:
            return {readU32(header, 4, false)};
        case 0xFEEDFACF:
        case 0xFEEDFACE:
            return {readU32(header, 4, true)};
        default:
            break;
    }
    bool fat64 = false;
    bool bigEndian = true;
    if (magicBE == 0xCAFEBABE) {
    } else if (magicBE == 0xCAFEBABF) {
        fat64 = true;
    } else if (magicBE == 0xBEBAFECA) {
        bigEndian = false;
    } else if (magicBE == 0xBFBAFECA) {
        fat64 = true;
        bigEndian = false;
    } else {
        return {};
    }
    const std::uint32_t count = readU32(header, 4, bigEndian);
    // Size of one slice record, which starts with its CPU type. Dividing the bytes left by it
    // avoids multiplying an unchecked count: 48 bytes read with a stride of 20 leave room for (48
    // - 8) / 20 = 2 records, so a count of 3 gives an empty list.
    const std::size_t stride = fat64 ? 32 : 20;
    // The count comes from the file: it is checked against the bytes actually read.
    if (count == 0 || count > (header.size() - 8) / stride) return {};
    std::vector<std::uint32_t> types;
    for (std::uint32_t i = 0; i < count; ++i) types.push_back(readU32(header, 8 + i * stride, bigEndian));
    return types;
}

// "Universal" stands for both types found, and also for neither: an empty list from an unreadable
// header ends up here too, matching the fallback in architectureLabel.
std::string architectureLabelFor(const std::vector<std::uint32_t>& cpuTypes) {
    bool arm = false;
    bool intel = false;
    for (std::uint32_t t : cpuTypes) {
        arm = arm || t == cpuTypeArm64;
        intel = intel || t == cpuTypeX86_64;
    }
    if (arm && !intel) return "Apple Silicon";
    if (intel && !arm) return "Intel";
    return "Universal";
}

std::string architectureLabel(const fs::path& bundle) {
    const auto data = readBoundedFile(bundle / "Contents/Info.plist", infoFileSizeLimit, Platform::LastLink::follow);
    if (!data) return "Universal";
    const auto info = parseInfoPlist(*data);
    if (!info) return "Universal";
    const auto exe = info->find("CFBundleExecutable");
    // The name comes from the bundle: it must stay a plain name inside Contents/MacOS.
    if (exe == info->end() || exe->second.empty() || exe->second == "." || exe->second == ".." ||
        exe->second.find('/') != std::string::npos || exe->second.find('\0') != std::string::npos)
        return "Universal";
    const fs::path executable = bundle / "Contents/MacOS" / exe->second;
    // O_NONBLOCK keeps the open from waiting for a writer when the name is a FIFO. The type is
    // then checked on the open descriptor, so the file tested is the one that is read.
    const int fd = ::open(executable.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return "Universal";
    struct stat info2 {};
    std::string header;
    if (::fstat(fd, &info2) == 0 && S_ISREG(info2.st_mode)) {
        header.resize(executableHeaderLimit);
        // A file shorter than the limit is normal: the buffer shrinks to what was read. A failed
        // read leaves it empty, which machOArchitectures answers with no types.
        const ssize_t n = ::pread(fd, header.data(), header.size(), 0);
        header.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    }
    ::close(fd);
    return architectureLabelFor(machOArchitectures(header));
}

// Both paths are tested because a link listed elsewhere can lead into /System. substr stops at the
// end of a shorter ID, so no length check is needed.
bool isProtectedBundle(const fs::path& listed, const fs::path& resolved, std::string_view bundleID) {
    return listed.string().rfind("/System", 0) == 0 || resolved.string().rfind("/System", 0) == 0 ||
           bundleID.substr(0, 10) == "com.apple.";
}

std::optional<InstalledApp> readAppBundle(const fs::path& path) {
    const std::string name = path.filename().string();
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".app") != 0) return std::nullopt;
    const auto data = readBoundedFile(path / "Contents/Info.plist", infoFileSizeLimit, Platform::LastLink::follow);
    if (!data) return std::nullopt;
    const auto info = parseInfoPlist(*data);
    if (!info) return std::nullopt;
    const auto id = info->find("CFBundleIdentifier");
    if (id == info->end()) return std::nullopt;
    InstalledApp app;
    app.bundleID = id->second;
    app.bundleURL = path;
    app.listedIdentity = Platform::identityOf(path);
    // Keys are tried in the order given, and the fallback serves only when none of them is
    // present.
    auto pick = [&](std::initializer_list<const char*> keys, std::string fallback) {
        for (const char* key : keys)
            if (auto it = info->find(key); it != info->end()) return it->second;
        return fallback;
    };
    app.name = pick({"CFBundleDisplayName", "CFBundleName"}, name.substr(0, name.size() - 4));
    app.version = pick({"CFBundleShortVersionString", "CFBundleVersion"}, "--");
    std::error_code ec;
    // The resolved path serves the architecture, the protection test and the size, while bundleURL
    // and the lstat below stay with the path as listed. If it can't be resolved, the listed path
    // stands in.
    fs::path resolved = fs::canonical(path, ec);
    if (ec) resolved = path;
    app.architecture = architectureLabel(resolved);
    struct stat st {};
    // lstat describes a link itself, not its target, so the date and linkSizeBytes are the link's
    // own. Blocks count 512 bytes each: 8 blocks are 4096 bytes.
    if (::lstat(path.c_str(), &st) == 0) {
        app.lastModified =
            FileDate(std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec));
        app.isSymlink = S_ISLNK(st.st_mode);
        if (app.isSymlink) app.linkSizeBytes = static_cast<std::int64_t>(st.st_blocks) * 512;
    }
    app.isProtected = isProtectedBundle(path, resolved, app.bundleID);
    app.sizePath = resolved;
    return app;
}

// Apps come out in folder order. The same app found through two folders is listed twice, as
// nothing here compares entries.
std::vector<InstalledApp> readAppBundles(const std::vector<fs::path>& folders) {
    std::vector<InstalledApp> out;
    for (const fs::path& folder : folders) {
        for (const fs::path& entry : Platform::listFolderEntries(folder, Platform::HiddenEntries::include))
            if (auto app = readAppBundle(entry)) out.push_back(std::move(*app));
    }
    return out;
}

// The stable sort keeps apps whose names compare equal in the order they were read.
void sortByName(std::vector<InstalledApp>& apps) {
    const NameCollation collation;
    std::stable_sort(apps.begin(), apps.end(),
                     [&](const InstalledApp& a, const InstalledApp& b) { return collation.less(a.name, b.name); });
}

}  // namespace InstalledAppsKit
