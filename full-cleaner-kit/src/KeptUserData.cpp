#include "FullCleanerKit/KeptUserData.hpp"

#include <algorithm>
#include <cctype>
#include <string>

#include "Platform/PathContainment.hpp"

namespace FullCleanerKit {

namespace fs = std::filesystem;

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
        {"MLX", ".cache/mlx", true, "redownloadable"},
        {"MLX", "mlx_models", true, "derived"},
        {"Core ML", "Library/Caches/com.apple.coreml/models", true, "derived"},
        {"DiffusionBee", "Library/Application Support/DiffusionBee/models", true, "redownloadable"},
        {"Whisper", ".cache/whisper", true, "redownloadable"},
        {"PyTorch Hub", ".cache/torch/hub/checkpoints", true, "redownloadable"},
        {"Local Fine-tunes", "models", true, "userProvided"},
    };
    return table;
}

std::vector<fs::path> modelFolderPlaces(const Platform::HomeLayout& layout) {
    std::vector<fs::path> out;
    for (const ModelFolder& folder : modelFolders())
        for (const fs::path& place : layout.candidates(folder.relativePath)) {
            fs::path normal(Platform::standardizedPath(place));
            if (std::find(out.begin(), out.end(), normal) == out.end()) out.push_back(std::move(normal));
        }
    return out;
}

bool isSignInFileName(std::string_view name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    static constexpr std::string_view exact[] = {"hosts.json", "apps.json", "auth.json", "credentials",
                                                 "credentials.json", "config.json", "settings.json"};
    for (std::string_view e : exact)
        if (lower == e) return true;
    static constexpr std::string_view parts[] = {"token", "credential", "oauth", "secret", "apikey", "api_key",
                                                 "login", "keychain"};
    for (std::string_view p : parts)
        if (lower.find(p) != std::string::npos) return true;
    return false;
}

SweepVerdict judgeSweepEntry(const fs::path& entry, const std::vector<fs::path>& places, bool judgeSignIn) {
    if (judgeSignIn && isSignInFileName(entry.filename().native())) return SweepVerdict::skip;
    const std::string normal = Platform::standardizedPath(entry);
    bool holdsPlace = false;
    for (const fs::path& place : places) {
        if (Platform::isSameOrInside(normal, place.native())) return SweepVerdict::skip;
        if (Platform::isInside(place.native(), normal)) holdsPlace = true;
    }
    return holdsPlace ? SweepVerdict::split : SweepVerdict::offer;
}

}  // namespace FullCleanerKit
