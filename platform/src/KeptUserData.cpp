// Opens the user's large files to read their first bytes: telling weights by their header is this rule's job.
#include "Platform/KeptUserData.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "Platform/PathContainment.hpp"

namespace Platform {

namespace fs = std::filesystem;

namespace {

// Changes single bytes. The lambda takes unsigned char because tolower is undefined for negative
// values other than EOF.
std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Formats that are weights wherever they lie.
constexpr std::string_view kWeightExtensions[] = {".gguf", ".safetensors", ".ggml"};
// Formats that are weights when they lie in a folder kept for models; elsewhere a
// ".bin" or ".pt" is as likely a cache entry.
constexpr std::string_view kModelFolderExtensions[] = {".pt",     ".pth",    ".bin", ".onnx",
                                                       ".mlmodel", ".tflite", ".ckpt", ".h5"};
// Compared with a lowercased path, so new words must be written in lower case.
constexpr std::string_view kModelFolderWords[] = {"model", "checkpoint", "weight", "transformers"};

// Looks at the folders only, not the file's own name: "/tmp/model.bin" is not in a model folder,
// "/data/my-models/x.bin" is. A word may match anywhere within the folder part.
bool inModelFolder(const std::string& lowerPath) {
    const auto slash = lowerPath.rfind('/');
    if (slash == std::string::npos) return false;
    const std::string_view folders(lowerPath.data(), slash);
    return std::any_of(std::begin(kModelFolderWords), std::end(kModelFolderWords),
                       [&](std::string_view word) { return folders.find(word) != std::string_view::npos; });
}

// Judges by extension without touching the disk. "/tmp/a.gguf" is true wherever it lies,
// "/tmp/a.bin" is false, "/srv/Checkpoints/a.bin" is true. False means only that the name does not
// settle it; weightsAt then goes on to the header.
bool weightsByName(const std::string& path) {
    const std::string lower = lowered(path);
    const auto slash = lower.rfind('/');
    const std::string_view name = std::string_view(lower).substr(slash == std::string::npos ? 0 : slash + 1);
    for (std::string_view ext : kWeightExtensions)
        if (endsWith(name, ext)) return true;
    for (std::string_view ext : kModelFolderExtensions)
        if (endsWith(name, ext)) return inModelFolder(lower);
    return false;
}

// GGUF files start with the ASCII magic; safetensors with a little-endian 64-bit
// length of the JSON header that follows it. PyTorch checkpoints (".pt", ".pth",
// ".ckpt", often ".bin") are a zip whose first entry is the pickle "<archive>/data.pkl",
// or in the older format a pickle that opens with torch's magic number.
bool weightsByHeader(int fd, long long size) {
    if (size < weightsHeaderMinimum) return false;
    // 30 bytes are the fixed part of a zip local file header; the other 256 leave room for the
    // entry name after it.
    std::array<unsigned char, 30 + 256> head{};
    const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
    // The safetensors test reads head[8], so nine bytes must have arrived.
    if (got < 9) return false;
    if (std::memcmp(head.data(), "GGUF", 4) == 0) return true;
    std::uint64_t length = 0;
    // Builds the little-endian number from its highest byte down: 40 00 00 00 00 00 00 00 gives
    // 64.
    for (int i = 7; i >= 0; --i) length = (length << 8) | head[static_cast<std::size_t>(i)];
    // The shortest JSON object, "{}", takes two bytes. The header must also fit behind its eight
    // length bytes and stay within 100 MiB, which keeps other files with a '{' at offset 8 from
    // passing easily.
    if (head[8] == '{' && length >= 2 && length <= static_cast<std::uint64_t>(size) - 8 &&
        length <= (std::uint64_t{100} << 20))
        return true;
    if (got >= 30 && std::memcmp(head.data(), "PK\x03\x04", 4) == 0) {
        // The entry name's length lies at offset 26 of the zip header, low byte first, and the
        // name itself starts at offset 30.
        const std::size_t nameLength = head[26] | (std::size_t{head[27]} << 8);
        // 8 is the length of "data.pkl". A name running past the bytes read cannot be checked to
        // its end, so it does not count.
        if (nameLength < 8 || 30 + nameLength > static_cast<std::size_t>(got)) return false;
        const std::string_view name(reinterpret_cast<const char*>(head.data()) + 30, nameLength);
        return name == "data.pkl" || endsWith(name, "/data.pkl");
    }
    // Protocol 2 pickle of the long 0x1950a86a20f9469cfc6c, as torch.save wrote before zips.
    static constexpr unsigned char legacy[] = {0x80, 0x02, 0x8a, 0x0a, 0x6c, 0xfc, 0x9c,
                                               0x46, 0xf9, 0x20, 0x6a, 0xa8, 0x50, 0x19};
    return got >= static_cast<ssize_t>(sizeof legacy) && std::memcmp(head.data(), legacy, sizeof legacy) == 0;
}

// Tries the cheap tests first: the name, then the size the caller already has, and only then opens
// the file. `name` is opened relative to dirFd, while `path` serves the name test alone.
bool weightsAt(int dirFd, const char* name, const std::string& path, long long size) {
    if (weightsByName(path)) return true;
    if (size < weightsHeaderMinimum) return false;
    // O_NOFOLLOW refuses a link put in the file's place since it was listed, and O_NONBLOCK keeps
    // the open from waiting on a FIFO.
    const int fd = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat info {};
    // Type and size are taken again from the open descriptor, since the entry may have changed
    // after the caller's stat.
    const bool weights = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && weightsByHeader(fd, info.st_size);
    ::close(fd);
    return weights;
}

// Leaves out hidden entries, and "." and ".." with them, so hidden children of a split folder are
// not offered. A folder that cannot be opened gives an empty list.
std::vector<fs::path> visibleChildren(const fs::path& folder) {
    std::vector<fs::path> out;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return out;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        out.push_back(folder / entry->d_name);
    }
    ::closedir(dir);
    return out;
}

}  // namespace

// The files below one folder that are the user's (weights, and sign-in files by name),
// found in one walk, so judging the folder and then each of its parts reads the disk
// once. A folder holding one may not go whole, whatever else it holds.
struct KeptUserData::Walk {
    // Full paths below the root, sorted at the end of the constructor; the binary search in
    // holdsKept depends on that order.
    std::vector<std::string> kept;
    // False once the walk was cut short. `kept` is then only a partial list, and finding nothing
    // in it proves nothing, so judgeWith and offerable check this first.
    bool complete = true;

    // A root that is not a folder leaves the list empty and complete; judgeWith settles plain
    // files itself, without the walk.
    explicit Walk(const std::string& root) {
        struct stat info {};
        if (::lstat(root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
        const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return;
        std::size_t seen = 0;
        visit(fd, root, info.st_dev, seen, 0);
        std::sort(kept.begin(), kept.end());
    }

    // Takes ownership of `fd`.
    void visit(int fd, const std::string& path, dev_t device, std::size_t& seen, int depth) {
        // On success the stream owns `fd` and closedir closes it; on failure it is still ours to
        // close.
        DIR* dir = ::fdopendir(fd);
        if (dir == nullptr) {
            ::close(fd);
            return;
        }
        while (const dirent* entry = ::readdir(dir)) {
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
            // Each level keeps its folder open; deeper than this is no cache anyone made.
            if (++seen > walkLimit || depth > 200) {
                complete = false;
                break;
            }
            struct stat info {};
            // Links are seen as links, so the walk does not follow them out of the tree or round
            // in a loop.
            if (::fstatat(::dirfd(dir), name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
            const std::string child = path + "/" + name;
            if (S_ISDIR(info.st_mode)) {
                if (info.st_dev != device) continue;
                const int sub = ::openat(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (sub >= 0) visit(sub, child, device, seen, depth + 1);
                // Leaves by break rather than return, so that closedir still runs at each level on
                // the way up.
                if (!complete) break;
            } else if (S_ISREG(info.st_mode) &&
                       (isSignInFileName(name) || weightsAt(::dirfd(dir), name, child, info.st_size))) {
                kept.push_back(child);
            }
        }
        ::closedir(dir);
    }

    // The trailing slash stops "/c/ab" from counting as inside "/c/a". With kept {"/c/a.gguf",
    // "/c/a/x.gguf"} and folder "/c/a", lower_bound for "/c/a/" passes the first ('.' sorts before
    // '/') and lands on the second. Paths sharing a prefix lie together, so looking at that one
    // entry is enough.
    bool holdsKept(const std::string& folder) const {
        const std::string prefix = folder + "/";
        const auto it = std::lower_bound(kept.begin(), kept.end(), prefix);
        return it != kept.end() && it->compare(0, prefix.size(), prefix) == 0;
    }
};

// Built on the first call and shared afterwards. The paths are relative; modelFolderPlaces
// resolves them through the layout, and one row may give several places.
const std::vector<ModelFolder>& modelFolders() {
    static const std::vector<ModelFolder> table = {
        {"Ollama", ".ollama/models/manifests", true, "redownloadable"},
        {"Ollama", ".ollama/models/blobs", false, "redownloadable"},
        {"LM Studio", ".cache/lm-studio/models", true, "redownloadable"},
        {"LM Studio", ".lmstudio/models", true, "redownloadable"},
        {"GPT4All", "Library/Application Support/nomic.ai/GPT4All", true, "redownloadable"},
        {"Jan", ".jan/models", true, "redownloadable"},
        {"Jan", "Library/Application Support/jan/models", true, "redownloadable"},
        {"Hugging Face", ".cache/huggingface/hub", true, "redownloadable"},
        {"llama.cpp", "Library/Caches/llama.cpp/models", true, "derived"},
        // Where "-hf" downloads land: "<repo>_<file>.gguf" beside their ".json" records.
        {"llama.cpp", ".cache/llama.cpp", true, "redownloadable"},
        {"MLX", ".cache/mlx", true, "redownloadable"},
        {"MLX", "mlx_models", true, "derived"},
        {"Core ML", "Library/Caches/com.apple.coreml/models", true, "derived"},
        {"DiffusionBee", "Library/Application Support/DiffusionBee/models", true, "redownloadable"},
        {"Whisper", ".cache/whisper", true, "redownloadable"},
        {"PyTorch Hub", ".cache/torch/hub/checkpoints", true, "redownloadable"},
        // sentence-transformers keeps the Hugging Face models it fetched below torch's cache.
        {"Hugging Face", ".cache/torch/sentence_transformers", true, "redownloadable"},
        {"Local Fine-tunes", "models", true, "userProvided"},
    };
    return table;
}

std::vector<fs::path> modelFolderPlaces(const HomeLayout& layout) {
    std::vector<fs::path> out;
    for (const ModelFolder& folder : modelFolders())
        for (const fs::path& place : layout.candidates(folder.relativePath)) {
            fs::path normal(standardizedPath(place));
            // Candidates that normalise to the same path are kept once, in table order.
            if (std::find(out.begin(), out.end(), normal) == out.end()) out.push_back(std::move(normal));
        }
    return out;
}

// Matches broadly, and a match makes judgeWith skip the entry, so doubt falls on the side of
// keeping. "tokenizer.json" counts through "token" and "author.txt" through "auth". judgeWith
// applies it to folder names too.
bool isSignInFileName(std::string_view name) {
    const std::string lower = lowered(name);
    static constexpr std::string_view exact[] = {"hosts.json", "apps.json", "auth.json", "credentials",
                                                 "credentials.json", "config.json", "settings.json", ".netrc",
                                                 ".env", "keys.json", "cookies", "cookies.sqlite"};
    for (std::string_view e : exact)
        if (lower == e) return true;
    static constexpr std::string_view parts[] = {"token",   "credential", "oauth",   "secret",   "apikey",
                                                 "api_key", "api-key",    "login",   "keychain", "keyring",
                                                 "passw",   "auth",       "id_rsa",  "id_ed25519", "id_ecdsa",
                                                 "id_dsa",  ".pem",       "session_key"};
    for (std::string_view p : parts)
        if (lower.find(p) != std::string::npos) return true;
    return endsWith(lower, ".env") || endsWith(lower, ".key");
}

// A substring test, so "catalog" counts as a log name. A sign-in name wins over it: "login.log"
// holds "login" and is no log here.
bool isLogName(std::string_view name) {
    return lowered(name).find("log") != std::string::npos && !isSignInFileName(name);
}

bool isCacheOrLogName(std::string_view name) {
    return isLogName(name) || (lowered(name).find("cache") != std::string::npos && !isSignInFileName(name));
}

// Judges the entry itself: a link to a weights file is not one.
bool isModelWeightsFile(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    const std::string normal = standardizedPath(path);
    const fs::path folder = fs::path(normal).parent_path();
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Without a descriptor for the parent folder the header cannot be reached through it, so the
    // name alone decides.
    if (dirFd < 0) return weightsByName(normal);
    const bool weights = weightsAt(dirFd, fs::path(normal).filename().c_str(), normal, info.st_size);
    ::close(dirFd);
    return weights;
}

// Places and cache home are normalised here once, in the same way as the paths later compared with
// them.
KeptUserData::KeptUserData(const HomeLayout& layout)
    : m_places(modelFolderPlaces(layout)), m_cacheHome(standardizedPath(layout.bases().cacheHome)) {}

// `normal` is the standardised path used for comparisons, `entry` the path looked at on disk. The
// verdicts are skip (leave alone), offer (may go whole) and split (judge the children instead).
// Name and place tests come first because they need no disk access.
SweepVerdict KeptUserData::judgeWith(const std::string& normal, const fs::path& entry, const Walk* walk) const {
    const fs::path normalPath(normal);
    if (isSignInFileName(normalPath.filename().native())) return SweepVerdict::skip;
    bool holdsPlace = false;
    for (const fs::path& place : m_places) {
        if (isSameOrInside(normal, place.native())) return SweepVerdict::skip;
        // Noted but not returned yet: a later place may be this folder or contain it, and skip
        // outweighs split.
        if (isInside(place.native(), normal)) holdsPlace = true;
    }
    struct stat info {};
    if (::lstat(entry.c_str(), &info) != 0) return SweepVerdict::offer;
    if (S_ISREG(info.st_mode)) return isModelWeightsFile(entry) ? SweepVerdict::skip : SweepVerdict::offer;
    if (!S_ISDIR(info.st_mode)) return SweepVerdict::offer;
    // Decided before any walk: a folder above a model place may not go whole, whatever the walk
    // would find.
    if (holdsPlace) return SweepVerdict::split;
    if (walk == nullptr) {
        const Walk own(normal);
        // Files the walk did not reach could be weights or sign-in files, so the folder is left
        // alone.
        if (!own.complete) return SweepVerdict::skip;
        return own.holdsKept(normal) ? SweepVerdict::split : SweepVerdict::offer;
    }
    // offerable has already turned away an incomplete walk before passing it in.
    return walk->holdsKept(normal) ? SweepVerdict::split : SweepVerdict::offer;
}

// True for direct children of the cache home only: with "/home/u/.cache", "/home/u/.cache/foo"
// matches and "/home/u/.cache/foo/bar" does not.
bool KeptUserData::isToolHomeInCache(const fs::path& folder) const {
    return !m_cacheHome.empty() && fs::path(standardizedPath(folder)).parent_path().native() == m_cacheHome;
}

SweepVerdict KeptUserData::judge(const fs::path& entry) const {
    return judgeWith(standardizedPath(entry), entry, nullptr);
}

// Breaks an entry into the largest parts that may go whole. A folder holding "x.gguf" and "tmp/"
// is split: the weights are skipped and "tmp" is offered, provided it holds nothing kept. One walk
// from the root serves the judging of each folder below it.
std::vector<fs::path> KeptUserData::offerable(const fs::path& entry) const {
    std::vector<fs::path> out;
    const std::string root = standardizedPath(entry);
    const Walk walk(root);
    if (!walk.complete) return out;
    std::function<void(const fs::path&)> visit = [&](const fs::path& path) {
        switch (judgeWith(standardizedPath(path), path, &walk)) {
            case SweepVerdict::skip: return;
            case SweepVerdict::split: {
                // A split tool folder directly in the cache home may hold settings and state as
                // well, so only children named like a cache or log are looked at further.
                const bool toolHome = isToolHomeInCache(path);
                for (const fs::path& child : visibleChildren(path))
                    if (!toolHome || isCacheOrLogName(child.filename().native())) visit(child);
                return;
            }
            case SweepVerdict::offer: out.push_back(path); return;
        }
    };
    visit(entry);
    return out;
}

}  // namespace Platform
