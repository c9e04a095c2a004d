/*
 * Holds the fixed tables behind the two cleaners, one of cache rules and one of model-weight
 * rules, with the functions that look things up in them and build scan results. Enum values are
 * turned into stored text, labels and flags through small row tables, so these facts about a value
 * sit in one place. The rule lists are built on first use and shared by reference from then on.
 * The model list is derived from the folder table in FullCleanerKit, while the cache list is
 * written out here. The make functions stamp each item with a fresh id and the file identity found
 * on disk at that moment.
 */
#include "AICleanKit/AICleanModel.hpp"
#include "AICleanKit/AIModelModel.hpp"
#include "FullCleanerKit/UserData.hpp"

#include <numeric>
#include <set>

namespace AICleanKit {

namespace {

struct KindRow {
    AICleanDataKind kind;
    std::string_view raw;
    std::string_view display;
    bool keepsCopy;
};

// The raw text goes into rule ids and is matched when parsing, so changing it changes both; the
// display text can change freely. Row order is also the order allAICleanDataKinds returns.
constexpr KindRow kindRows[] = {
    {AICleanDataKind::cache, "cache", "Cache", false},
    {AICleanDataKind::oldVersions, "oldVersions", "Old Versions", false},
    {AICleanDataKind::sessions, "sessions", "Chat Sessions", true},
    {AICleanDataKind::worktrees, "worktrees", "Agent Worktrees", false},
    {AICleanDataKind::logs, "logs", "Logs", false},
};

// Falls back to the first row for a value the table lacks. A new kind therefore needs its own row,
// or it would read as "Cache" with no restore copy, even if it holds chats.
const KindRow& row(AICleanDataKind kind) {
    for (const KindRow& r : kindRows)
        if (r.kind == kind) return r;
    return kindRows[0];
}

struct ProvenanceRow {
    AIModelProvenance provenance;
    std::string_view raw;
    std::string_view display;
    // Only weights that can be fetched again are true here; converted or user-supplied ones wait
    // for the user to select them.
    bool preselect;
};

constexpr ProvenanceRow provenanceRows[] = {
    {AIModelProvenance::redownloadable, "redownloadable", "Re-downloadable", true},
    {AIModelProvenance::derived, "derived", "Derived / converted", false},
    {AIModelProvenance::userProvided, "userProvided", "User-provided", false},
};

// Same lookup as for kinds, but the fallback row is redownloadable, which is preselected. Give
// each new provenance a row before using it.
const ProvenanceRow& row(AIModelProvenance provenance) {
    for (const ProvenanceRow& r : provenanceRows)
        if (r.provenance == provenance) return r;
    return provenanceRows[0];
}

// Works for both rule types because each has a `tool` member. The set counts a name once: the four
// "Claude Code" cache rules add one to the result.
template <typename Rules>
std::size_t distinctTools(const Rules& rules) {
    std::set<std::string> tools;
    for (const auto& rule : rules) tools.insert(rule.tool);
    return tools.size();
}

}  // namespace

const std::vector<AICleanDataKind>& allAICleanDataKinds() {
    // Built by the first call, with initialization that is thread-safe in C++; later calls return
    // the same vector, so the reference stays valid until the program exits.
    static const std::vector<AICleanDataKind> kinds = [] {
        std::vector<AICleanDataKind> out;
        for (const KindRow& r : kindRows) out.push_back(r.kind);
        return out;
    }();
    return kinds;
}

std::string_view rawValue(AICleanDataKind kind) { return row(kind).raw; }
std::string_view displayName(AICleanDataKind kind) { return row(kind).display; }
bool keepsRestoreCopy(AICleanDataKind kind) { return row(kind).keepsCopy; }

// The match is exact and case-sensitive: "cache" gives the cache kind, while the label "Cache"
// gives nothing.
std::optional<AICleanDataKind> aiCleanDataKindFromRawValue(std::string_view raw) {
    for (const KindRow& r : kindRows)
        if (r.raw == raw) return r.kind;
    return std::nullopt;
}

// For the first rule this gives "Claude Code/cache/.claude/cache". The path keeps ids apart where
// a tool has two rules of one kind, as Cursor does for its caches.
std::string AICleanRule::id() const { return tool + "/" + std::string(rawValue(kind)) + "/" + relativePath; }

namespace AICleanRules {

const std::vector<AICleanRule>& all() {
    static const std::vector<AICleanRule> table = [] {
        using K = AICleanDataKind;
        // Each sessions row carries this retention and rows of other kinds carry `none`; keep that
        // pairing when adding a rule, since only chats have an age limit here.
        const std::optional<int> keep = defaultSessionRetentionDays;
        const std::optional<int> none;
        return std::vector<AICleanRule>{
            {"Claude Code", K::cache, ".claude/cache", true, none},
            {"Claude Code", K::sessions, ".claude/projects", true, keep},
            {"Claude Code", K::worktrees, ".claude/worktrees", true, none},
            {"Claude Code", K::logs, ".claude/logs", true, none},
            {"Codex", K::cache, ".codex/cache", true, none},
            {"Codex", K::sessions, ".codex/sessions", true, keep},
            {"Codex", K::worktrees, ".codex/worktrees", true, none},
            {"Cursor", K::cache, "Library/Application Support/Cursor/Cache", true, none},
            {"Cursor", K::cache, "Library/Application Support/Cursor/CachedData", true, none},
            {"Cursor", K::logs, "Library/Application Support/Cursor/logs", true, none},
            {"Windsurf", K::cache, "Library/Application Support/Windsurf/Cache", true, none},
            {"Windsurf", K::logs, "Library/Application Support/Windsurf/logs", true, none},
            {"Copilot", K::cache, ".config/github-copilot", true, none, true},
            // Aider keeps its chats in each project; its home folder holds analytics, its
            // install record and sign-in beside the tag caches.
            {"Aider", K::cache, ".aider/caches", true, none},
            {"Aider", K::cache, ".aider.tags.cache.v3", true, none},
            {"Continue", K::cache, ".continue/index", true, none},
            {"Continue", K::sessions, ".continue/sessions", true, keep},
            {"Ollama", K::logs, ".ollama/logs", true, none},
            {"LM Studio", K::cache, ".cache/lm-studio", true, none, true},
            {"LM Studio", K::logs, "Library/Application Support/LM Studio/logs", true, none},
            {"Jan", K::cache, "Library/Application Support/jan/cache", true, none},
            {"Zed", K::cache, "Library/Caches/dev.zed.Zed", true, none},
            {"Zed", K::logs, "Library/Logs/Zed", true, none},
            {"Cody", K::cache, ".cody", true, none, true},
            {"Tabnine", K::cache, ".config/TabNine", true, none, true},
            {"Cline", K::worktrees, ".cline/worktrees", true, none},
            {"Gemini CLI", K::cache, ".gemini/cache", true, none},
            {"Gemini CLI", K::sessions, ".gemini/sessions", true, keep},
            {"Amazon Q", K::cache, ".aws/amazonq/cache", true, none},
            {"Kiro", K::logs, ".kiro/logs", true, none},
            {"Goose", K::sessions, ".config/goose/sessions", true, keep},
            {"OpenHands", K::worktrees, ".openhands/workspace", true, none},
            {"Perplexity", K::cache, "Library/Application Support/Perplexity/Cache", true, none},
            {"ChatGPT", K::cache, "Library/Application Support/com.openai.chat/Cache", true, none},
            {"Hugging Face", K::cache, ".cache/huggingface/hub", true, none},
            {"PyTorch", K::cache, ".cache/torch", true, none},
            {"llama.cpp", K::cache, "Library/Caches/llama.cpp", true, none},
            {"JetBrains AI", K::cache, "Library/Caches/JetBrains/AIAssistant", true, none},
            {"Warp", K::cache, "Library/Application Support/dev.warp.Warp-Stable/Cache", true, none},
            {"Replit", K::cache, ".config/replit/cache", true, none},
            {"Pieces", K::cache, "Library/com.pieces.os/cache", true, none},
            {"Fabric", K::sessions, ".config/fabric/sessions", true, keep},
            {"Open Interpreter", K::sessions, ".config/open-interpreter/conversations", true, keep},
        };
    }();
    return table;
}

std::size_t toolCount() { return distinctTools(all()); }

}  // namespace AICleanRules

// The qualification matters: an unqualified toolCount() here would call this function itself
// without end.
std::size_t toolCount() { return AICleanRules::toolCount(); }
std::size_t modelToolCount() { return AIModelRules::toolCount(); }

// The id is random, so scanning the same path twice yields two different ids, and a selection held
// by id does not carry over to the new items.
AICleanItem AICleanItem::make(std::filesystem::path url, std::string tool, AICleanDataKind kind,
                              std::string displayName, std::int64_t sizeBytes,
                              std::optional<FileDate> modificationDate, bool isRecommended) {
    AICleanItem item{Uuid::random(), std::move(url),   std::move(tool), kind,  std::move(displayName),
                     sizeBytes,      modificationDate, isRecommended,   false, {}};
    // Reads item.url because the parameter `url` was moved from above.
    item.identity = Platform::identityOf(item.url);
    return item;
}

AICleanToolGroup AICleanToolGroup::make(std::string tool, std::vector<AICleanItem> items) {
    return AICleanToolGroup{Uuid::random(), std::move(tool), std::move(items)};
}

std::int64_t AICleanToolGroup::totalSize() const {
    std::int64_t total = 0;
    for (const AICleanItem& item : items) total += item.sizeBytes;
    return total;
}

const std::vector<AIModelProvenance>& allAIModelProvenances() {
    // Written out by hand, not derived from provenanceRows, so a new provenance has to be added in
    // both places.
    static const std::vector<AIModelProvenance> all = {AIModelProvenance::redownloadable, AIModelProvenance::derived,
                                                       AIModelProvenance::userProvided};
    return all;
}

std::string_view rawValue(AIModelProvenance provenance) { return row(provenance).raw; }
std::string_view displayName(AIModelProvenance provenance) { return row(provenance).display; }
bool isSafeToPreselect(AIModelProvenance provenance) { return row(provenance).preselect; }

std::optional<AIModelProvenance> aiModelProvenanceFromRawValue(std::string_view raw) {
    for (const ProvenanceRow& r : provenanceRows)
        if (r.raw == raw) return r.provenance;
    return std::nullopt;
}

std::string AIModelRule::id() const { return tool + "/" + relativePath; }

namespace AIModelRules {

const std::vector<AIModelRule>& all() {
    // The folders are shared with every cache cleaner, which must leave them alone.
    static const std::vector<AIModelRule> table = [] {
        std::vector<AIModelRule> rules;
        // An unrecognised provenance text becomes `derived`, which is not preselected, so an
        // unknown folder is never offered as freely downloadable. Each rule gets the same floor of
        // 50 * 1,048,576 = 52,428,800 bytes.
        for (const FullCleanerKit::ModelFolder& folder : FullCleanerKit::modelFolders())
            rules.push_back({std::string(folder.tool), std::string(folder.relativePath), folder.perChild,
                             aiModelProvenanceFromRawValue(folder.provenance).value_or(AIModelProvenance::derived),
                             sizeFloor});
        return rules;
    }();
    return table;
}

std::size_t toolCount() { return distinctTools(all()); }

}  // namespace AIModelRules

AIModelItem AIModelItem::make(std::filesystem::path url, std::string tool, std::string displayName,
                              AIModelProvenance provenance, std::int64_t sizeBytes,
                              std::optional<FileDate> modificationDate, bool isRecommended) {
    // The values follow the member order of AIModelItem. The three empty ones are companions,
    // ollamaModels and heldBack, which a caller fills in for Ollama models.
    AIModelItem item{Uuid::random(),
                     std::move(url),
                     std::move(tool),
                     std::move(displayName),
                     provenance,
                     sizeBytes,
                     modificationDate,
                     isRecommended,
                     {},
                     {},
                     {}};
    item.identity = Platform::identityOf(item.url);
    return item;
}

AIModelToolGroup AIModelToolGroup::make(std::string tool, std::vector<AIModelItem> items) {
    return AIModelToolGroup{Uuid::random(), std::move(tool), std::move(items)};
}

// Sums the sizes recorded in the items without touching the disk; an empty group gives 0.
std::int64_t AIModelToolGroup::totalSize() const {
    std::int64_t total = 0;
    for (const AIModelItem& item : items) total += item.sizeBytes;
    return total;
}

}  // namespace AICleanKit
