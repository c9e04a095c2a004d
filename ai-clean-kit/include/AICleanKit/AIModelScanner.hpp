#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AICleanKit/AIModelModel.hpp"
#include "FullCleanerKit/KeptUserData.hpp"
#include "Platform/HomeLayout.hpp"

namespace AICleanKit {

/// One Ollama model as its manifest names it.
struct OllamaManifest {
    std::filesystem::path path;
    /// "llama3:8b" for the default registry's library, else "host/namespace/model:tag".
    std::string name;
    /// Blob files it refers to (config and layers), inside the blobs folder.
    std::vector<std::filesystem::path> blobs;
};

/// Largest manifest read; real ones are a few KiB.
inline constexpr std::size_t ollamaManifestSizeLimit = 1 << 20;

/// The blob digests of a manifest's JSON ("config" and "layers" entries), as blob file
/// names ("sha256-<64 hex>"); absent when it is not such a manifest. Digests of another
/// shape are refused, so a manifest cannot point outside the blobs folder.
std::optional<std::vector<std::string>> parseOllamaManifest(std::string_view json);

/// The model name for a manifest path relative to the manifests folder.
std::string ollamaModelName(const std::filesystem::path& relative);

/// Every manifest below `manifests`, with blob paths resolved in `blobs`. `allRead`,
/// when given, is set to whether every file and folder there was read and understood
/// (a missing folder holds no manifests and counts as read; an unreadable folder, an
/// oversized or half-written manifest or a link in place of one does not); `unreadable`,
/// when given, receives each such file or folder.
std::vector<OllamaManifest> readOllamaManifests(const std::filesystem::path& manifests,
                                                const std::filesystem::path& blobs, bool* allRead = nullptr,
                                                std::vector<std::filesystem::path>* unreadable = nullptr);

/// The blobs among `blobs` that may move now: the manifests below `ollamaModels` are
/// read again, and a blob stays when any manifest names it or when any manifest
/// cannot be read. For each blob, whether it may move.
std::vector<bool> ollamaBlobsFreeToMove(const std::filesystem::path& ollamaModels,
                                        const std::vector<std::filesystem::path>& blobs);

/// What of `path` cannot be read right now (a file that cannot be opened, a folder that
/// cannot be listed or searched, or something in it of that kind); absent when all of it
/// can. A model that cannot be read is never moved: nothing tells what it is. Blocking.
std::optional<std::string> unreadablePart(const FullCleanerKit::KeptUserData& kept,
                                          const std::filesystem::path& path);

/// Turns the model rules into sized items below one home folder. Read-only and
/// blocking; never fails.
struct AIModelScanner {
    Platform::HomeLayout layout;
    std::vector<AIModelRule> rules = AIModelRules::all();

    explicit AIModelScanner(Platform::HomeLayout homeLayout) : layout(std::move(homeLayout)) {}

    std::vector<AIModelItem> scan() const;
};

}  // namespace AICleanKit
