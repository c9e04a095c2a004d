// Writes fixture files in temporary folders.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <set>

#include "AICleanKit/AIModelScanner.hpp"
#include "AICleanKit/AIModelSlimmer.hpp"
#include "AICleanTestSupport.hpp"
#include "DiskAnalyzerKit/FastDiskUsage.hpp"
#include "ZelkorTest/OwnerTeardown.hpp"

namespace {

using namespace AICleanKit;
using namespace AICleanKit::AIModelSlimStates;
using namespace AICleanTest;

std::vector<AIModelRule> rulesWithFloor(std::int64_t floor) {
    auto rules = AIModelRules::all();
    for (auto& r : rules) r.minSizeBytes = floor;
    return rules;
}

std::string digest(char c) { return "sha256:" + std::string(64, c); }

std::string manifest(const std::vector<char>& layers) {
    std::string json = R"({"schemaVersion":2,"config":{"digest":")" + digest('c') + R"("},"layers":[)";
    for (std::size_t i = 0; i < layers.size(); ++i)
        json += (i ? "," : "") + std::string(R"({"digest":")") + digest(layers[i]) + R"("})";
    return json + "]}";
}

// A GGUF file of `bytes` allocated bytes at least: its header says weights, the rest is
// allocated without writing.
void writeWeights(const fs::path& path, off_t bytes) {
    fs::create_directories(path.parent_path());
    ZelkorTest::writeFile(path, "GGUF\x03");
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::posix_fallocate(fd, 0, std::max<off_t>(bytes, (1 << 20) + 4096)), 0);
    ::close(fd);
}

// Allocates 60 MiB to each of the blobs of writeTwoOllamaModels named by `digits`: above the size floor.
void growBlobs(const fs::path& models, const std::vector<char>& digits) {
    for (char c : digits) {
        const int fd = ::open((models / "blobs" / ("sha256-" + std::string(64, c))).c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::posix_fallocate(fd, 0, 60 * 1048576), 0);
        ::close(fd);
    }
}

// A Trash stand-in that really takes the items away, as the manifests are read again
// between the moves.
std::vector<bool> movedAside(const fs::path& trash, const std::vector<fs::path>& paths) {
    std::vector<bool> moved;
    static int counter = 0;
    fs::create_directories(trash);
    for (const fs::path& path : paths) {
        std::error_code ec;
        fs::rename(path, trash / std::to_string(++counter), ec);
        moved.push_back(!ec);
    }
    return moved;
}

TEST(AIModelScannerTest, FloorIsInclusiveToTheByte) {
    TempDir home;
    writeWeights(home / ".cache/whisper/small.pt", 3 * 4096);
    const auto measured = DiskAnalyzerKit::FastDiskUsage::measure(home / ".cache/whisper/small.pt", false).bytes;
    ASSERT_GT(measured, 0);
    for (const auto& [floor, listed] : std::vector<std::pair<std::int64_t, bool>>{
             {measured, true}, {measured + 1, false}, {measured - 1, true}}) {
        AIModelScanner scanner{Platform::HomeLayout(home.path())};
        scanner.rules = rulesWithFloor(floor);
        EXPECT_EQ(scanner.scan().size(), listed ? 1u : 0u) << floor;
    }
}

TEST(AIModelScannerTest, ProvenanceClaimsAndBothLayouts) {
    TempDir home;
    for (const char* weights : {"Library/Caches/llama.cpp/models/a.gguf", ".cache/llama.cpp/models/b.gguf",
                                "mlx_models/m", "models/mine", "models/.hidden", ".cache/whisper/base.pt",
                                ".config/jan/models/j/model.gguf", "jan/models/qwen/model.gguf",
                                // Two rules reach one folder through ".." : it is listed once, under the earlier rule.
                                ".cache/mlx/shared"})
        writeWeights(home / weights, 4096);
    // Only weights are listed: not a model's database, not notes beside the models.
    writeText(home / ".config/nomic.ai/GPT4All/localdocs_v2.db", std::string("SQLite format 3\0", 16) + std::string(8192, 'd'));
    writeWeights(home / ".config/nomic.ai/GPT4All/orca-mini.gguf", 4096);
    writeAged(home / "models/notes", 8192);
    writeAged(home / ".cache/whisper/cache-index", 8192);
    AIModelScanner scanner{Platform::HomeLayout(home.path())};
    scanner.rules = rulesWithFloor(1);
    scanner.rules.push_back({"Later", ".cache/whisper/../mlx", true, AIModelProvenance::userProvided, 1});
    std::map<std::string, std::pair<std::string, bool>> found;
    for (const auto& item : scanner.scan())
        found[item.url.lexically_relative(home.path()).lexically_normal().string()] = {item.tool, item.isRecommended};
    const std::map<std::string, std::pair<std::string, bool>> expected = {
        {"Library/Caches/llama.cpp/models/a.gguf", {"llama.cpp", false}},
        {".cache/llama.cpp/models/b.gguf", {"llama.cpp", false}},
        {"mlx_models/m", {"MLX", false}},
        {"models/mine", {"Local Fine-tunes", false}},
        {".cache/whisper/base.pt", {"Whisper", true}},
        {".config/jan/models/j", {"Jan", true}},
        {"jan/models/qwen", {"Jan", true}},
        {".config/nomic.ai/GPT4All/orca-mini.gguf", {"GPT4All", true}},
        {".cache/mlx/shared", {"MLX", true}},
    };
    EXPECT_EQ(found, expected);
}

std::map<std::string, std::vector<std::string>> ollamaItems(const fs::path& home) {
    AIModelScanner scanner{Platform::HomeLayout(home)};
    scanner.rules = rulesWithFloor(1);
    std::map<std::string, std::vector<std::string>> found;
    for (const auto& item : scanner.scan()) {
        EXPECT_EQ(item.tool, "Ollama");
        std::vector<std::string> parts{item.url.filename().string()};
        for (const auto& c : item.companions) parts.push_back(c.filename().string().substr(0, 8));
        found[item.displayName] = parts;
    }
    return found;
}

void writeTwoOllamaModels(const fs::path& home) {
    const fs::path models = home / ".ollama/models";
    writeText(models / "manifests/registry.ollama.ai/library/llama3/8b", manifest({'a', 'e'}));
    writeText(models / "manifests/hf.co/user/tiny/q4", manifest({'b', 'e'}));
    for (char c : {'a', 'b', 'e', 'c', 'f'}) writeAged(models / "blobs" / ("sha256-" + std::string(64, c)), 8192);
}

TEST(AIModelScannerTest, OllamaModelsKeepSharedBlobs) {
    TempDir home;
    writeTwoOllamaModels(home.path());
    // The config blob 'c' and layer 'e' are used by both models: neither model takes them.
    const std::map<std::string, std::vector<std::string>> expected = {
        {"llama3:8b", {"8b", "sha256-a"}},
        {"hf.co/user/tiny:q4", {"q4", "sha256-b"}},
        {"Unused blobs", {"sha256-" + std::string(64, 'f')}},
    };
    EXPECT_EQ(ollamaItems(home.path()), expected);
    EXPECT_FALSE(parseOllamaManifest(R"({"layers":[{"digest":"sha256:../etc"}]})"));
    EXPECT_FALSE(parseOllamaManifest("not json"));
}

// A manifest that cannot be read may be the only one naming a blob ('c' here is shared
// by a third model whose manifest is damaged): no blob is offered, as a companion or as
// unused, until every manifest reads.
TEST(AIModelScannerTest, AnyUnreadableManifestLeavesEveryBlobUnoffered) {
    const std::string half = manifest({'f'}).substr(0, 60);
    const std::vector<std::pair<const char*, std::function<void(const fs::path&)>>> damages = {
        {"half-written", [&](const fs::path& m) { writeText(m, half); }},
        {"digest of another shape", [](const fs::path& m) { writeText(m, R"({"layers":[{"digest":"sha256:../x"}]})"); }},
        {"empty", [](const fs::path& m) { writeText(m, ""); }},
        {"oversized", [](const fs::path& m) { writeAged(m, ollamaManifestSizeLimit + 1); }},
        {"a link in place of it", [](const fs::path& m) {
             fs::create_directories(m.parent_path());
             fs::create_symlink("/nonexistent/manifest", m);
         }},
    };
    for (const auto& [what, damage] : damages) {
        TempDir home;
        writeTwoOllamaModels(home.path());
        const fs::path third = home / ".ollama/models/manifests/registry.ollama.ai/library/phi/latest";
        damage(third);
        bool allRead = true;
        readOllamaManifests(home / ".ollama/models/manifests", home / ".ollama/models/blobs", &allRead);
        EXPECT_FALSE(allRead) << what;
        for (const auto& [name, parts] : ollamaItems(home.path())) {
            EXPECT_NE(name, "Unused blobs") << what;
            EXPECT_EQ(parts.size(), 1u) << what << ": " << name << " carries blobs";
        }
    }
}

TEST(AIModelScannerTest, BlobsWithoutManifestsAreUnused) {
    TempDir home;
    writeAged(home / ".ollama/models/blobs/sha256-1", 8192);
    writeAged(home / ".ollama/models/blobs/sha256-2", 8192);
    AIModelScanner scanner{Platform::HomeLayout(home.path())};
    scanner.rules = rulesWithFloor(1);
    const auto items = scanner.scan();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].displayName, "Unused blobs");
    EXPECT_EQ(items[0].companions.size(), 1u);
    EXPECT_TRUE(items[0].isRecommended);
}

TEST(AIModelSlimmerTest, DestroyedWithAScanInFlightLeavesItsGoneOwnerAlone) {
    // The slimmer and then its owner executor go before a worker took the scan: it never
    // starts, and nothing is posted to the dead owner or reaches the slimmer.
    TempDir root;
    ZelkorTest::DisposableOwner owner;
    QueueExecutor workers;
    auto slimmer = std::make_unique<AIModelSlimmer>(*owner, workers);
    slimmer->setHomeURL(root / "home");
    bool finished = false;
    slimmer->scan([&] { finished = true; });
    ASSERT_EQ(workers.pending(), 1u);
    slimmer.reset();
    owner.destroy();
    while (workers.runOne()) {
    }
    EXPECT_FALSE(finished);
}

TEST(AIModelSlimmerTest, DeletionRunsInBatchesOfEightManifestsFirst) {
    TempDir root;
    const fs::path home = root / "home";
    const fs::path models = home / ".ollama/models";
    writeText(models / "manifests/registry.ollama.ai/library/big/1", manifest({'a'}));
    // Allocated without writing: sizes count allocated blocks.
    auto allocate = [](const fs::path& f, off_t bytes) {
        fs::create_directories(f.parent_path());
        const int fd = ::open(f.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::posix_fallocate(fd, 0, bytes), 0);
        ::close(fd);
    };
    for (char c : {'a', 'c'}) allocate(models / "blobs" / ("sha256-" + std::string(64, c)), 30 * 1048576);
    for (int i = 0; i < 19; ++i) writeWeights(home / ".cache/whisper" / ("w" + std::to_string(i)), 50 * 1048576);
    QueueExecutor owner, workers;
    AIModelSlimmer slimmer(owner, workers);
    std::vector<AIModelSlimState> states;
    std::vector<std::vector<fs::path>> trashed;
    slimmer.setObserver([&](AIModelSlimmer::Property p) {
        if (p == AIModelSlimmer::Property::state) states.push_back(slimmer.state());
    });
    slimmer.setTrash([&](const std::vector<fs::path>& paths) {
        trashed.push_back(paths);
        return movedAside(root / "trash", paths);
    });
    slimmer.setHomeURL(home);
    slimmer.scan();
    drain(owner, workers);
    ASSERT_EQ(slimmer.selectedCount(), 20u);
    ASSERT_EQ(slimmer.groups().size(), 2u);
    EXPECT_EQ(slimmer.groups()[0].tool, "Ollama");
    states.clear();
    std::optional<AICleanOutcome> outcome;
    slimmer.deleteSelected([&](auto o) { outcome = o; });
    drain(owner, workers);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->count, 20);
    const std::vector<AIModelSlimState> expected = {{Deleting{0, 20}}, {Deleting{8, 20}}, {Deleting{16, 20}},
                                                    {Deleting{20, 20}}, {Deleted{outcome->bytesFreed, 20}}};
    EXPECT_EQ(states, expected);
    // The manifest moves in the batch; its own blob follows in a call of its own.
    ASSERT_EQ(trashed.size(), 4u);
    EXPECT_EQ(trashed[0][0].filename(), "1");
    EXPECT_EQ(trashed[1], (std::vector<fs::path>{models / "blobs" / ("sha256-" + std::string(64, 'c')),
                                                 models / "blobs" / ("sha256-" + std::string(64, 'a'))}));
    EXPECT_TRUE(slimmer.groups().empty());
    EXPECT_EQ(slimmer.selectedCount(), 0u);
}

// A model pulled after the scan may share what the scan found unique or unused: the
// manifests are read again right before the blobs move, and what a manifest names stays.
TEST(AIModelSlimmerTest, AModelPulledAfterTheScanKeepsItsBlobs) {
    TempDir root;
    const fs::path home = root / "home";
    const fs::path models = home / ".ollama/models";
    writeTwoOllamaModels(home);
    // Above the slimmer's size floor: llama3's own layer and the unused blob.
    growBlobs(models, {'a', 'f'});
    QueueExecutor owner, workers;
    AIModelSlimmer slimmer(owner, workers);
    slimmer.setTrash([&](const std::vector<fs::path>& paths) { return movedAside(root / "trash", paths); });
    slimmer.setHomeURL(home);
    slimmer.scan();
    drain(owner, workers);
    // Pulled now: it uses llama3's own layer 'a' and the unused blob 'f'.
    writeText(models / "manifests/registry.ollama.ai/library/phi/latest", manifest({'a', 'f'}));
    for (const auto& group : slimmer.groups())
        for (const auto& item : group.items)
            if ((item.displayName == "llama3:8b" || item.displayName == "Unused blobs") !=
                (slimmer.selectedItems().count(item.id) > 0))
                slimmer.toggleSelection(item.id);
    ASSERT_EQ(slimmer.selectedCount(), 2u);
    std::optional<AICleanOutcome> outcome;
    slimmer.deleteSelected([&](auto o) { outcome = o; });
    drain(owner, workers);
    ASSERT_TRUE(outcome);
    // Only the manifest moved: its blob and the once unused one stay, and are not counted.
    EXPECT_EQ(outcome->bytesFreed, DiskAnalyzerKit::FastDiskUsage::measure(root / "trash", false).bytes);
    EXPECT_FALSE(fs::exists(models / "manifests/registry.ollama.ai/library/llama3/8b"));
    for (char c : {'a', 'b', 'c', 'e', 'f'})
        EXPECT_TRUE(fs::exists(models / "blobs" / ("sha256-" + std::string(64, c)))) << c;
    EXPECT_EQ(readOllamaManifests(models / "manifests", models / "blobs").size(), 2u);
}

// What the slimmer reports freed is what is in the Trash afterwards: a companion blob
// another model still uses, a model on the never-clean list and a move that fails
// count nothing.
TEST(AIModelSlimmerTest, ReportedBytesAreTheBytesInTheTrash) {
    TempDir root;
    const fs::path home = root / "home";
    const fs::path models = home / ".ollama/models";
    writeTwoOllamaModels(home);
    growBlobs(models, {'a', 'e'});
    for (const char* name : {"moves.pt", "kept.pt", "fails.pt"}) writeWeights(home / ".cache/whisper" / name, 60 << 20);
    QueueExecutor owner, workers;
    AIModelSlimmer slimmer(owner, workers);
    slimmer.setTrash([&](const std::vector<fs::path>& paths) {
        std::vector<bool> moved;
        for (const fs::path& path : paths)
            moved.push_back(path.filename() != "fails.pt" && movedAside(root / "trash", {path}).front());
        return moved;
    });
    slimmer.setWhitelist({home / ".cache/whisper/kept.pt"});
    slimmer.setHomeURL(home);
    slimmer.scan();
    drain(owner, workers);
    // llama3:8b (its own blob 'a', 'e' shared with tiny), tiny, the unused blob 'f' and the three whisper files.
    for (const auto& group : slimmer.groups())
        for (const auto& item : group.items)
            if ((item.displayName == "hf.co/user/tiny:q4") == (slimmer.selectedItems().count(item.id) > 0))
                slimmer.toggleSelection(item.id);
    std::optional<AICleanOutcome> outcome;
    slimmer.deleteSelected([&](auto o) { outcome = o; });
    drain(owner, workers);
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(fs::exists(models / "blobs" / ("sha256-" + std::string(64, 'e'))));
    EXPECT_TRUE(fs::exists(home / ".cache/whisper/kept.pt"));
    EXPECT_TRUE(fs::exists(home / ".cache/whisper/fails.pt"));
    EXPECT_FALSE(fs::exists(home / ".cache/whisper/moves.pt"));
    EXPECT_EQ(outcome->bytesFreed, DiskAnalyzerKit::FastDiskUsage::measure(root / "trash", false).bytes);
    EXPECT_GT(outcome->bytesFreed, 120 << 20);
}

// The slimmer finds models where $XDG_CACHE_HOME puts them, and Jan's home-folder layout.
TEST(AIModelScannerTest, XdgCacheHomeIsHonoured) {
    TempDir root;
    const fs::path home = root / "home";
    const Platform::XdgBaseDirs bases{root / "xdg-cache", home / ".config", home / ".local/share", home / ".local/state"};
    writeWeights(root / "xdg-cache/huggingface/hub/models--org--tiny/blobs/e0c1", 4096);
    writeText(root / "xdg-cache/huggingface/hub/models--org--tiny/snapshots/main/config.json", "{}");
    writeWeights(root / "xdg-cache/whisper/base.pt", 4096);
    AIModelScanner scanner{Platform::HomeLayout(home, bases)};
    scanner.rules = rulesWithFloor(1);
    std::set<std::string> found;
    for (const auto& item : scanner.scan())
        found.insert(item.tool + ": " + item.url.lexically_relative(root.path()).string());
    EXPECT_EQ(found, (std::set<std::string>{"Hugging Face: xdg-cache/huggingface/hub/models--org--tiny",
                                            "Whisper: xdg-cache/whisper/base.pt"}));
}

// One damaged manifest hides no model: each is listed with why its blobs stay, the
// damaged one too, and none of them can be ticked.
TEST(AIModelSlimmerTest, AnUnreadableManifestShowsEveryModelWithWhyItsBlobsStay) {
    TempDir root;
    const fs::path home = root / "home";
    writeTwoOllamaModels(home);
    writeText(home / ".ollama/models/manifests/registry.ollama.ai/library/phi/latest", "{\"layers\":[");
    QueueExecutor owner, workers;
    AIModelSlimmer slimmer(owner, workers);
    slimmer.setHomeURL(home);
    slimmer.scan();
    drain(owner, workers);
    std::map<std::string, std::string> reasons;
    for (const auto& group : slimmer.groups())
        for (const auto& item : group.items) {
            reasons[item.displayName] = item.heldBack.english();
            slimmer.toggleSelection(item.id);
            EXPECT_EQ(slimmer.selectedItems().count(item.id), 0u) << item.displayName;
        }
    const std::map<std::string, std::string> expected = {
        {"llama3:8b", "Blobs kept: another Ollama manifest cannot be read"},
        {"hf.co/user/tiny:q4", "Blobs kept: another Ollama manifest cannot be read"},
        {"phi:latest", "Manifest cannot be read: its blobs are kept"},
    };
    EXPECT_EQ(reasons, expected);
}

// What cannot be read cannot be told from a model: whatever the rule, it is listed
// unticked with that reason, cannot be ticked, and is not moved; a model that became
// unreadable after the scan stays too. Run as nobody, since root reads whatever the
// modes say.
TEST(AIModelSlimmerTest, AnUnreadableModelIsListedUntickedAndNeverMoved) {
    ZelkorTest::TempDir root("slim-unreadable", ZelkorTest::TempDir::Access::everyoneCanEnter);
    const fs::path home = root / "home";
    // Below the size floor: what cannot be read is listed whatever its size.
    writeWeights(home / ".cache/whisper/locked.pt", 2 * 1048576);
    writeWeights(home / ".cache/whisper/later.pt", 60 * 1048576);
    writeWeights(home / ".cache/whisper/fine.pt", 60 * 1048576);
    writeWeights(home / "models/mine/model.gguf", 2 * 1048576);
    writeWeights(home / ".ollama/models/blobs/sha256-1", 60 * 1048576);
    writeWeights(home / ".ollama/models/blobs/sha256-2", 2 * 1048576);
    if (::geteuid() == 0) {
        for (auto it = fs::recursive_directory_iterator(root.path()); it != fs::recursive_directory_iterator(); ++it) {
            ASSERT_EQ(::lchown(it->path().c_str(), 65534, 65534), 0);
        }
        ASSERT_EQ(::lchown(root.path().c_str(), 65534, 65534), 0);
    }
    fs::permissions(home / ".cache/whisper/locked.pt", fs::perms::none);
    fs::permissions(home / "models/mine", fs::perms::none);
    fs::permissions(home / ".ollama/models/blobs/sha256-2", fs::perms::none);

    std::map<std::string, std::pair<bool, std::string>> listed;
    std::optional<AICleanOutcome> outcome;
    {
        const bool dropped =
            ::geteuid() == 0 && ::setresgid(65534, 65534, 0) == 0 && ::setresuid(65534, 65534, 0) == 0;
        QueueExecutor owner, workers;
        AIModelSlimmer slimmer(owner, workers);
        slimmer.setTrash([&](const std::vector<fs::path>& paths) { return movedAside(root / "trash", paths); });
        slimmer.setHomeURL(home);
        slimmer.scan();
        drain(owner, workers);
        for (const auto& group : slimmer.groups())
            for (const auto& item : group.items) {
                const bool ticked = slimmer.selectedItems().count(item.id) > 0;
                // Ticking by hand is refused as well.
                if (!ticked) slimmer.toggleSelection(item.id);
                listed[item.url.lexically_relative(home).string()] = {
                    slimmer.selectedItems().count(item.id) > 0, item.heldBack.english()};
            }
        fs::permissions(home / ".cache/whisper/later.pt", fs::perms::none);
        slimmer.deleteSelected([&](auto o) { outcome = o; });
        drain(owner, workers);
        if (dropped) {
            ASSERT_EQ(::setresuid(0, 0, 0), 0);
            ASSERT_EQ(::setresgid(0, 0, 0), 0);
        }
    }
    const auto cannotBeRead = [&](const std::string& path) {
        return std::make_pair(false, "Cannot be read: " + (home / path).string());
    };
    EXPECT_EQ(listed[".cache/whisper/locked.pt"], cannotBeRead(".cache/whisper/locked.pt"));
    EXPECT_EQ(listed["models/mine"], cannotBeRead("models/mine"));
    EXPECT_EQ(listed[".ollama/models/blobs/sha256-2"], cannotBeRead(".ollama/models/blobs/sha256-2"));
    EXPECT_EQ(listed[".cache/whisper/fine.pt"], std::make_pair(true, std::string()));
    EXPECT_EQ(listed[".cache/whisper/later.pt"], std::make_pair(true, std::string()));
    for (const char* path : {".cache/whisper/locked.pt", ".cache/whisper/later.pt", "models/mine",
                             ".ollama/models/blobs/sha256-2"})
        EXPECT_TRUE(fs::exists(home / path)) << path;
    EXPECT_FALSE(fs::exists(home / ".cache/whisper/fine.pt"));
    EXPECT_FALSE(fs::exists(home / ".ollama/models/blobs/sha256-1"));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->bytesFreed, DiskAnalyzerKit::FastDiskUsage::measure(root / "trash", false).bytes);
}

}  // namespace
