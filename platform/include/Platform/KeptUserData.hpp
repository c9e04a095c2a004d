#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "Platform/HomeLayout.hpp"

namespace Platform {

/// One place where a local AI tool keeps model weights. The model slimmer lists these
/// places; every cache cleaner leaves them alone, so weights are only ever removed on
/// purpose, from the slimmer's screen.
struct ModelFolder {
    std::string_view tool;
    /// macOS home-relative; resolved through HomeLayout.
    std::string_view relativePath;
    /// The slimmer lists each child as its own model (else the folder is one item).
    bool perChild = true;
    /// "redownloadable", "derived" or "userProvided".
    std::string_view provenance;
};

/// The fixed table of model folders, in the slimmer's visiting order.
const std::vector<ModelFolder>& modelFolders();

/// Every place the model folders can mean below the layout's home (present or not),
/// lexically normal.
std::vector<std::filesystem::path> modelFolderPlaces(const HomeLayout& layout);

/// Whether a file name looks like where a tool keeps its sign-in (tokens, OAuth keys,
/// credentials, private keys); removing such a file logs the user out, so no cleaner
/// offers it, whatever its rule calls it.
bool isSignInFileName(std::string_view name);

/// Whether a file or folder is a log by its name: "log" in any case anywhere in it
/// ("logs", "Xorg.0.log", "lsp.log"), unless the name is a sign-in file's ("login").
bool isLogName(std::string_view name);

/// A log's name (above), or "cache" in any case anywhere in a name that is not a sign-in name.
bool isCacheOrLogName(std::string_view name);

/// Whether the file at `path` holds model weights by its format: a GGUF, GGML or
/// safetensors name; a PyTorch, ONNX, Core ML, TFLite or raw ".bin" name below a
/// folder named as models, checkpoints or weights; or a GGUF, safetensors or PyTorch
/// checkpoint header (read only from files of at least `weightsHeaderMinimum` bytes). A path that is not
/// a regular file is not weights.
bool isModelWeightsFile(const std::filesystem::path& path);
inline constexpr long long weightsHeaderMinimum = 1 << 20;

/// What a cleaner does with one entry it is about to offer.
enum class SweepVerdict {
    offer,
    /// Sign-in, weights or inside a model folder.
    skip,
    /// A folder that holds weights or a sign-in file, or a model folder: its children
    /// are judged instead.
    split,
};

/// The one content rule below every cleaner: what is the user's (weights, sign-in,
/// a tool's conversations and presets kept in its folder under the cache home) is
/// recognised by what it is, not by where one tool keeps it. Blocking: judging a
/// folder walks it (bounded; a folder too large to judge is not offered).
class KeptUserData {
public:
    explicit KeptUserData(const HomeLayout& layout);

    SweepVerdict judge(const std::filesystem::path& entry) const;

    /// The parts of `entry` a cleaner may offer: `entry` itself when it may go whole,
    /// else its offerable descendants (folders that hold weights are split down to
    /// what holds none), in listing order; empty when nothing of it may go. A tool's
    /// folder in the cache home that must be split offers only children named as a
    /// cache or a log.
    std::vector<std::filesystem::path> offerable(const std::filesystem::path& entry) const;

    /// Whether `folder` is a tool's folder right in the cache home ("~/.cache/<tool>").
    /// On Linux that is often the tool's whole home: conversations, presets and
    /// settings sit there beside its caches, so a cleaner listing its children offers
    /// only those named as a cache or a log.
    bool isToolHomeInCache(const std::filesystem::path& folder) const;

    const std::vector<std::filesystem::path>& modelPlaces() const { return m_places; }

    /// Entries walked before a folder counts as too large to judge.
    static constexpr std::size_t walkLimit = 400'000;

private:
    struct Walk;
    SweepVerdict judgeWith(const std::string& normal, const std::filesystem::path& entry, const Walk* walk) const;

    std::vector<std::filesystem::path> m_places;
    std::string m_cacheHome;
};

}  // namespace Platform
