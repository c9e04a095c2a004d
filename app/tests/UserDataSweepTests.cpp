// Both cleaning libraries and the AI cleaner over one home laid out as today's AI tools
// leave it on Linux, everything aged 120 days: weights (by name and by header only),
// conversations, presets and sign-in files are offered by no rule, and cleaning all
// that is preselected leaves each of them byte for byte. Plain caches beside them are
// still offered, so the rule keeps them out without switching the cleaners off.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <AICleanKit/AICleanScanner.hpp>
#include <AICleanKit/AICleaner.hpp>
#include <BaseKit/PathContainment.hpp>
#include <DiskCleanerKit/CleanScanner.hpp>
#include <DiskCleanerKit/DiskCleaner.hpp>
#include <FullCleanerKit/FullCleanScanner.hpp>
#include <FullCleanerKit/FullCleaner.hpp>
#include <FullCleanerKit/KeptUserData.hpp>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "CleanerEngineRuns.hpp"
#include "ZelkorTest/QueueExecutor.hpp"
#include "ZelkorTest/TempDir.hpp"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kWeightSize = (1 << 20) + 4096;

std::string filler(std::size_t bytes, char seed) {
    std::string out(bytes, '\0');
    for (std::size_t i = 0; i < bytes; ++i) out[i] = static_cast<char>(seed + i * 131 % 251);
    return out;
}

std::string ggufBytes() { return "GGUF" + filler(kWeightSize - 4, 'g'); }

// A PyTorch checkpoint as torch.save writes it: a zip whose first entry is the pickle
// "<archive>/data.pkl" (".pt", ".pth", ".ckpt" and ".bin" files all look like this).
std::string torchArchiveBytes(const std::string& archive) {
    const std::string name = archive + "/data.pkl";
    std::string out = "PK\x03\x04";
    out += std::string(22, '\0');
    out += static_cast<char>(name.size() & 0xff);
    out += static_cast<char>(name.size() >> 8);
    out += std::string(2, '\0');
    return out + name + filler(kWeightSize, 't');
}

std::string safetensorsBytes() {
    const std::string header = R"({"w":{"dtype":"F32","shape":[4],"data_offsets":[0,16]}})";
    std::string out(8, '\0');
    for (int i = 0; i < 8; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>((header.size() >> (8 * i)) & 0xff);
    return out + header + filler(kWeightSize, 's');
}

struct Home {
    ZelkorTest::TempDir dir{"userdata-sweep"};
    fs::path home = dir / "home";
    // Every file that is the user's, with its bytes.
    std::map<fs::path, std::string> kept;
    // Files that are plain caches or logs and may go.
    std::vector<fs::path> offerable;

    void put(const fs::path& relative, const std::string& bytes, bool users) {
        const fs::path path = home / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        if (users)
            kept[path] = bytes;
        else
            offerable.push_back(path);
    }

    Home() {
        const std::string blob = "sha256-" + std::string(64, 'a');
        const std::string config = "sha256-" + std::string(64, 'b');
        // llama.cpp "-hf" downloads and their records.
        put(".cache/llama.cpp/ggml-org_gemma-3-1b-it-GGUF_gemma-3-1b-it-Q4_K_M.gguf", ggufBytes(), true);
        put(".cache/llama.cpp/ggml-org_gemma-3-1b-it-GGUF_gemma-3-1b-it-Q4_K_M.gguf.json", R"({"etag":"x"})", true);
        // sentence-transformers below torch's cache home, beside torch hub checkpoints.
        put(".cache/torch/sentence_transformers/sentence-transformers_all-MiniLM-L6-v2/model.safetensors",
            safetensorsBytes(), true);
        put(".cache/torch/sentence_transformers/sentence-transformers_all-MiniLM-L6-v2/config.json", "{}", true);
        put(".cache/torch/hub/checkpoints/resnet50-0676ba61.pth", filler(9000, 'r'), true);
        // LM Studio keeps its whole home in the cache folder.
        put(".cache/lm-studio/conversations/1700000000000.conversation.json", R"({"messages":[]})", true);
        put(".cache/lm-studio/config-presets/coder.preset.json", R"({"name":"coder"})", true);
        put(".cache/lm-studio/models/lmstudio-community/Qwen-GGUF/qwen-q4.gguf", ggufBytes(), true);
        put(".cache/lm-studio/server-logs/2026-01/server.log", filler(3000, 'l'), false);
        // aider's sign-in beside its data.
        put(".aider/oauth-keys.env", "OPENROUTER_API_KEY=sk-or-secret\n", true);
        put(".aider/caches/tags.cache", filler(6000, 'a'), false);
        // Ollama: a model, its key pair, its logs.
        put(".ollama/models/manifests/registry.ollama.ai/library/llama3/latest",
            R"({"config":{"digest":"sha256:)" + std::string(64, 'b') + R"("},"layers":[{"digest":"sha256:)" +
                std::string(64, 'a') + R"("}]})",
            true);
        put(".ollama/models/blobs/" + blob, ggufBytes(), true);
        put(".ollama/models/blobs/" + config, "{}", true);
        put(".ollama/id_ed25519", "-----BEGIN OPENSSH PRIVATE KEY-----\n", true);
        put(".ollama/logs/server.log", filler(4000, 'o'), false);
        // Hugging Face: sign-in and hub.
        put(".cache/huggingface/token", "hf_secret", true);
        put(".cache/huggingface/stored_tokens", "[default]\nhf_token = hf_secret\n", true);
        put(".cache/huggingface/hub/models--bert-base/blobs/0123", safetensorsBytes(), true);
        put(".cache/huggingface/hub/models--bert-base/snapshots/main/config.json", "{}", true);
        // whisper checkpoints.
        put(".cache/whisper/base.pt", filler(7000, 'w'), true);
        // A tool nobody listed that keeps weights under a name that says nothing.
        put(".cache/some-runner/blobs/3f9a", ggufBytes(), true);
        put(".cache/some-runner/logs/run.log", filler(2000, 'u'), false);
        // Tools nobody listed: OpenAI CLIP's downloads, a Stable Diffusion checkpoint and a
        // raw ".bin" in a tool's cache folder, all PyTorch archives under names that say
        // nothing of a model folder; a GGUF kept in Downloads.
        put(".cache/clip/ViT-B-32.pt", torchArchiveBytes("ViT-B-32"), true);
        put(".cache/sd-runner/v1-5-pruned.ckpt", torchArchiveBytes("archive"), true);
        put(".cache/sd-runner/cache/latents", filler(3000, 'd'), false);
        put(".cache/rwkv-runner/rwkv-4-world.bin", torchArchiveBytes("rwkv-4-world"), true);
        put("Downloads/mistral-7b-instruct.Q4_K_M.gguf", ggufBytes(), true);
        // Sign-in files of tools nobody listed, in folders holding nothing else of the
        // user's: the folder may not go whole.
        put(".cache/some-cli/token", "tok_secret", true);
        put(".cache/some-cli/cache/index", filler(2500, 'c'), false);
        put(".cache/other-cli/auth/credentials.json", R"({"refresh_token":"x"})", true);
        put(".cache/other-cli/http-cache/entry", filler(2500, 'h'), false);
        put(".local/state/agent-x/session_key", "k", true);
        put(".local/state/agent-x/logs/agent.log", filler(2500, 'x'), false);
        // A plain cache beside them all.
        put(".cache/fontconfig/abc-le64.cache-9", filler(8000, 'f'), false);
        put(".cache/pip/http/d/e/0f1e2d3c", filler(8000, 'p'), false);
        ageAll(120);
    }

    void ageAll(int days) {
        const auto when = std::chrono::system_clock::now() - std::chrono::hours(24 * days);
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
        const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
        for (auto it = fs::recursive_directory_iterator(home); it != fs::recursive_directory_iterator(); ++it)
            ::utimensat(AT_FDCWD, it->path().c_str(), times, AT_SYMLINK_NOFOLLOW);
    }

    // The user's file an offered path would take along, if any.
    std::optional<fs::path> takes(const fs::path& offered) const {
        const std::string place = BaseKit::standardizedPath(offered);
        for (const auto& [path, bytes] : kept)
            if (BaseKit::isSameOrInside(path.native(), place)) return path;
        return std::nullopt;
    }

    void expectKeptByteForByte() const {
        for (const auto& [path, bytes] : kept) {
            std::ifstream in(path, std::ios::binary);
            ASSERT_TRUE(in) << path << " was removed";
            const std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_TRUE(now == bytes) << path << " changed";
        }
    }
};

using CleanerEngineRuns::fixtureEnvironment;
using CleanerEngineRuns::runToEnd;

}  // namespace

TEST(UserDataSweep, NoRuleOfEitherLibraryOrTheAICleanerOffersTheUsersData) {
    Home h;
    const Platform::HomeLayout layout(h.home);
    std::vector<std::pair<std::string, fs::path>> offered;
    // A row may hold the user's data only when it is unticked and says why.
    std::vector<std::pair<std::string, fs::path>> ticked;
    const auto add = [&](const std::string& label, const fs::path& url, bool recommended,
                         const BaseKit::Sentence& note) {
        offered.emplace_back(label, url);
        if (recommended || note.empty()) ticked.emplace_back(label, url);
    };
    const FullCleanerKit::FullCleanScanner full(layout, 7, fixtureEnvironment(h.dir.path()));
    for (FullCleanerKit::FullCleanCategory category : FullCleanerKit::allFullCleanCategories())
        for (const auto& item : full.scan(category))
            add("full: " + item.displayName, item.url, item.isRecommended, item.keptNote);
    const DiskCleanerKit::CleanScanner disk(layout);
    for (DiskCleanerKit::CleanCategory category : DiskCleanerKit::allCleanCategories()) {
        if (category == DiskCleanerKit::CleanCategory::trash) continue;
        for (const auto& item : disk.scan(category))
            add("disk: " + item.displayName, item.url, item.isRecommended, item.keptNote);
    }
    for (const auto& item : AICleanKit::AICleanScanner(layout).scan())
        add("ai: " + item.displayName, item.url, item.isRecommended, item.keptNote);

    for (const auto& [label, url] : ticked)
        if (const auto taken = h.takes(url)) ADD_FAILURE() << label << " (" << url << ") takes " << *taken;
    // The caches and logs among them are still offered, each by someone.
    for (const fs::path& path : h.offerable) {
        const bool someone = std::any_of(offered.begin(), offered.end(), [&](const auto& entry) {
            return BaseKit::isSameOrInside(path.native(), BaseKit::standardizedPath(entry.second));
        });
        EXPECT_TRUE(someone) << path << " is offered by no cleaner";
    }
}

TEST(UserDataSweep, CleaningEverythingPreselectedLeavesTheUsersDataByteForByte) {
    Home h;
    ZelkorTest::QueueExecutor owner, workers;

    FullCleanerKit::FullCleaner full(owner, workers, fixtureEnvironment(h.dir.path()));
    full.setHomeURL(h.home);
    ASSERT_TRUE(runToEnd(owner, workers, [&](auto done) { full.scan(FullCleanerKit::allFullCleanCategories(), done); }));
    ASSERT_GT(full.selectedItems().size(), 0u);
    ASSERT_TRUE(runToEnd(owner, workers, [&](auto done) { full.clean(done); }));

    AICleanKit::AICleaner ai(owner, workers);
    ai.setHomeURL(h.home);
    ai.setSessionBackup(AICleanKit::SessionBackup(h.dir / "backups"));
    ASSERT_TRUE(runToEnd(owner, workers, [&](auto done) { ai.scan(done); }));
    ASSERT_GT(ai.selectedItems().size(), 0u);
    ASSERT_TRUE(runToEnd(owner, workers, [&](auto done) { ai.clean(done); }));

    DiskCleanerKit::DiskCleaner disk(owner, workers);
    disk.setHomeURL(h.home);
    ASSERT_TRUE(runToEnd(owner, workers, [&](auto done) { disk.scan(done); }));
    runToEnd(owner, workers, [&](auto done) { disk.clean(done); });

    h.expectKeptByteForByte();
    // Something did go: the plain caches.
    EXPECT_FALSE(fs::exists(h.home / ".cache/fontconfig/abc-le64.cache-9"));
    EXPECT_FALSE(fs::exists(h.home / ".ollama/logs/server.log"));
}
