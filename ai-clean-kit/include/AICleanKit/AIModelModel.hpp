#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "AICleanKit/AICleanModel.hpp"
#include "BaseKit/Sentence.hpp"
#include "Platform/FolderBelow.hpp"

namespace AICleanKit {

/// The name of the item that gathers an Ollama store's blobs no model names: a fixed
/// text of its own among the models' names, which the interface translates.
inline constexpr const char* unusedBlobsName = BaseKit::RunTimeText::marked("Unused blobs");

/// Where a set of weights comes from; decides whether a scan preselects it.
enum class AIModelProvenance { redownloadable, derived, userProvided };

const std::vector<AIModelProvenance>& allAIModelProvenances();
std::string_view rawValue(AIModelProvenance provenance);
std::optional<AIModelProvenance> aiModelProvenanceFromRawValue(std::string_view raw);
std::string_view displayName(AIModelProvenance provenance);
bool isSafeToPreselect(AIModelProvenance provenance);

/// One place where a local AI tool keeps weights.
struct AIModelRule {
    std::string tool;
    std::string relativePath;
    bool perChild = true;
    AIModelProvenance provenance = AIModelProvenance::redownloadable;
    std::int64_t minSizeBytes = 0;

    /// tool + "/" + relativePath.
    std::string id() const;
    bool operator==(const AIModelRule&) const = default;
};

namespace AIModelRules {
inline constexpr std::int64_t sizeFloor = 50LL * 1'048'576;
const std::vector<AIModelRule>& all();
std::size_t toolCount();
}  // namespace AIModelRules

/// One listed set of weights. An Ollama model is its manifest (`url`) plus the blobs
/// only it uses (`companions`); the item is sized and removed as that whole.
struct AIModelItem {
    Uuid id;
    std::filesystem::path url;
    std::string tool;
    std::string displayName;
    AIModelProvenance provenance = AIModelProvenance::redownloadable;
    std::int64_t sizeBytes = 0;
    std::optional<FileDate> modificationDate;
    bool isRecommended = false;
    std::vector<std::filesystem::path> companions;
    /// For an Ollama item: the models folder ("manifests" and "blobs" below it), whose
    /// manifests are read again right before any blob moves.
    std::filesystem::path ollamaModels;
    /// Why the blobs of this model are held back (a manifest could not be read, so no
    /// blob is known to belong to this model alone); empty when none are.
    BaseKit::Sentence heldBack;
    /// The item itself as the scan listed it: the clean moves it only while its name
    /// still leads to it. Absent where it could not be read.
    std::optional<Platform::FileIdentity> identity = {};

    static AIModelItem make(std::filesystem::path url, std::string tool, std::string displayName,
                            AIModelProvenance provenance, std::int64_t sizeBytes,
                            std::optional<FileDate> modificationDate, bool isRecommended);
    std::string formattedSize() const { return FullCleanerKit::fileByteCount(sizeBytes); }
    bool operator==(const AIModelItem&) const = default;
};

struct AIModelToolGroup {
    Uuid id;
    std::string tool;
    std::vector<AIModelItem> items;

    static AIModelToolGroup make(std::string tool, std::vector<AIModelItem> items);
    std::int64_t totalSize() const;
};

namespace AIModelSlimStates {
struct Idle {
    bool operator==(const Idle&) const = default;
};
struct Scanning {
    bool operator==(const Scanning&) const = default;
};
struct Completed {
    bool operator==(const Completed&) const = default;
};
struct Deleting {
    int current = 0;
    int total = 0;
    bool operator==(const Deleting&) const = default;
};
struct Deleted {
    std::int64_t bytesFreed = 0;
    int itemCount = 0;
    bool operator==(const Deleted&) const = default;
};
struct Failed {
    std::string message;
    bool operator==(const Failed&) const = default;
};
}  // namespace AIModelSlimStates

struct AIModelSlimState {
    std::variant<AIModelSlimStates::Idle, AIModelSlimStates::Scanning, AIModelSlimStates::Completed,
                 AIModelSlimStates::Deleting, AIModelSlimStates::Deleted, AIModelSlimStates::Failed>
        value;

    bool isScanning() const { return std::holds_alternative<AIModelSlimStates::Scanning>(value); }
    bool isDeleting() const { return std::holds_alternative<AIModelSlimStates::Deleting>(value); }
    bool isBusy() const { return isScanning() || isDeleting(); }
    bool operator==(const AIModelSlimState&) const = default;
};

}  // namespace AICleanKit
