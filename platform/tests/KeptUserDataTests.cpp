// Writes fixture files in temporary folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/KeptUserData.hpp"
#include "TempDir.hpp"

namespace {

namespace fs = std::filesystem;
using Platform::SweepVerdict;

void write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Pads a header with 'x' to 10 bytes above the minimum size, so a file is judged by its opening
// bytes and not turned down for being small. A head longer than that would be cut.
std::string big(std::string head) {
    head.resize(static_cast<std::size_t>(Platform::weightsHeaderMinimum) + 10, 'x');
    return head;
}

// The safetensors layout: an 8-byte little-endian length, then that many bytes of JSON. The JSON
// here has 54 characters, so the first byte is 54 and the other seven stay zero; a text above 255
// would need more than the one byte written.
std::string safetensorsHead() {
    const std::string json = R"({"a":{"dtype":"F16","shape":[1],"data_offsets":[0,2]}})";
    std::string out(8, '\0');
    out[0] = static_cast<char>(json.size());
    return out + json;
}

// A zip whose first entry is `entry`, as torch.save writes a checkpoint (entry "<archive>/data.pkl").
std::string zipHead(const std::string& entry) {
    // Builds a zip local file header. The signature and 22 zero bytes put the name length at
    // offset 26, and three more zeros fill its high byte and the extra-field length, so the name
    // starts at offset 30. "ViT-B-32/data.pkl" writes a length of 17.
    std::string out = "PK\x03\x04" + std::string(22, '\0');
    out += static_cast<char>(entry.size());
    out += std::string(3, '\0');
    return out + entry;
}

TEST(KeptUserDataTest, WeightsAreKnownByTheirFormatWherever) {
    PlatformTest::TempDir dir;
    // A body of "x" holds no format, so those rows can be recognised by their path alone, whatever
    // the case of the extension. The names under blobs have no extension and depend on their
    // content.
    const std::vector<std::pair<std::string, std::string>> weights = {
        {"anywhere/model.gguf", "x"},
        {"anywhere/Weights.SafeTensors", "x"},
        {"anywhere/old.ggml", "x"},
        {"cache/models/resnet.pth", "x"},
        {"cache/checkpoints/step-10.pt", "x"},
        {"cache/sentence_transformers/enc/onnx/model.onnx", "x"},
        {"cache/blobs/3f9a", big("GGUF")},
        {"cache/blobs/e0c1", big(safetensorsHead())},
        {"cache/clip/ViT-B-32.pt", big(zipHead("ViT-B-32/data.pkl"))},
        {"cache/runner/v1-5.ckpt", big(zipHead("archive/data.pkl"))},
        // torch.save's older format: a pickle that opens with torch's magic number.
        {"cache/runner/old.bin",
         big(std::string("\x80\x02\x8a\x0a\x6c\xfc\x9c\x46\xf9\x20\x6a\xa8\x50\x19", 14))},
    };
    // Near misses. "small" has the right magic but is below the minimum size. "bad-length"
    // announces 9223372036854775807 bytes of JSON, far beyond the file, and adding the 8 length
    // bytes to that would overflow. "data.pk" is shorter than "/data.pkl", so an ending check must
    // look at the length first. "pickle.bin" shares just the first four bytes with the accepted
    // pickle.
    const std::vector<std::pair<std::string, std::string>> others = {
        {"cache/http/entry.bin", "x"},
        {"cache/blobs/small", "GGUF"},
        {"cache/blobs/json", big("{\"not\":\"weights\"}")},
        {"cache/blobs/bad-length", big(std::string("\xff\xff\xff\xff\xff\xff\xff\x7f{", 9))},
        {"cache/notes.txt", "x"},
        {"cache/http/bundle.zip", big(zipHead("bundle/readme.txt"))},
        {"cache/http/short.zip", big(zipHead("data.pk"))},
        {"cache/http/pickle.bin", big(std::string("\x80\x02\x8a\x0a\x00\x00", 6))},
    };
    for (const auto& [name, bytes] : weights) write(dir / name, bytes);
    for (const auto& [name, bytes] : others) write(dir / name, bytes);
    for (const auto& [name, bytes] : weights) EXPECT_TRUE(Platform::isModelWeightsFile(dir / name)) << name;
    for (const auto& [name, bytes] : others) EXPECT_FALSE(Platform::isModelWeightsFile(dir / name)) << name;
    fs::create_symlink(dir / "anywhere/model.gguf", dir / "link.bin");
    // The target was accepted above, but the link is judged for itself and is not a weights file.
    EXPECT_FALSE(Platform::isModelWeightsFile(dir / "link.bin"));
}

TEST(KeptUserDataTest, SignInNamesAndCacheNames) {
    for (const char* name : {"oauth-keys.env", ".env", "token", "stored_tokens", "credentials.json", "auth.json",
                             "id_ed25519", "API_KEY.txt", "server.pem", "login.keychain", "passwords.db"})
        EXPECT_TRUE(Platform::isSignInFileName(name)) << name;
    // "server.log" and "server.pem" differ only in their extension, and just the second counts as
    // sign-in data.
    for (const char* name : {"conversations", "server.log", "models", "cache", "blob"})
        EXPECT_FALSE(Platform::isSignInFileName(name)) << name;
    for (const char* name : {"Cache", "server-logs", "GPUCache", "log"})
        EXPECT_TRUE(Platform::isCacheOrLogName(name)) << name;
    // Neither a beginning nor an ending is enough: "login" starts with "log", and "token-cache"
    // ends like the accepted "GPUCache".
    for (const char* name : {"conversations", "config-presets", "login", "token-cache"})
        EXPECT_FALSE(Platform::isCacheOrLogName(name)) << name;
    // Letter case does not matter, and "catalog" passes although "log" is merely its ending.
    for (const char* name : {"logs", "Xorg.0.log", "LSP.LOG", "catalog"})
        EXPECT_TRUE(Platform::isLogName(name)) << name;
    // Narrower than the cache-or-log check: "cache" is refused here, and "auth.log" is refused
    // despite its ending.
    for (const char* name : {"login", "cache", "auth.log", "blob"})
        EXPECT_FALSE(Platform::isLogName(name)) << name;
}

// A folder is offered whole only while nothing in it is the user's; otherwise its parts
// that hold nothing of the user's are offered, and in a tool's folder under the cache
// home only those named as caches or logs.
TEST(KeptUserDataTest, FoldersHoldingWeightsOrSignInAreSplitAndToolHomesKeepTheirData) {
    PlatformTest::TempDir dir;
    const fs::path home = dir / "home";
    write(home / ".cache/fontconfig/a.cache-9", "x");
    // The name says nothing, so this blob is known as weights by its GGUF opening and size.
    write(home / ".cache/runner/blobs/3f9a", big("GGUF"));
    write(home / ".cache/runner/blobs/tmp-part", "x");
    write(home / ".cache/runner/logs/run.log", "x");
    write(home / ".cache/runner/history.json", "x");
    write(home / ".cache/lm-studio/conversations/c.json", "x");
    write(home / ".cache/lm-studio/server-logs/s.log", "x");
    write(home / ".cache/huggingface/token", "x");
    write(home / ".cache/huggingface/hub/models--x/blobs/1", "x");
    write(home / "work/build/out/app.o", "x");
    write(home / "work/build/out/model.gguf", "x");
    write(home / "work/build/readme", "x");
    write(home / "work/dist/auth/credentials.json", "x");
    write(home / "work/dist/bundle.js", "x");
    const Platform::KeptUserData kept{Platform::HomeLayout(home)};

    // Gives the offered parts relative to the home folder. They are sorted because folder
    // iteration has no fixed order.
    const auto offered = [&](const fs::path& entry) {
        std::vector<std::string> out;
        for (const fs::path& part : kept.offerable(entry)) out.push_back(part.lexically_relative(home).string());
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(offered(home / ".cache/fontconfig"), std::vector<std::string>{".cache/fontconfig"});
    // blobs/tmp-part and history.json are neither weights nor sign-in files, yet they stay: in a
    // tool's folder only the parts named as caches or logs are offered.
    EXPECT_EQ(offered(home / ".cache/runner"), std::vector<std::string>{".cache/runner/logs"});
    // There are no weights here at all; the conversations are kept purely because this is a tool's
    // folder.
    EXPECT_EQ(offered(home / ".cache/lm-studio"), std::vector<std::string>{".cache/lm-studio/server-logs"});
    EXPECT_EQ(offered(home / ".cache/huggingface"), std::vector<std::string>{});
    // Outside the cache home the names do not matter. The folder "out" is split because of
    // model.gguf, and its neighbour app.o is still offered, as is the readme one level up.
    EXPECT_EQ(offered(home / "work/build"), (std::vector<std::string>{"work/build/out/app.o", "work/build/readme"}));
    // A sign-in file deep in a folder keeps the folder from going whole, as weights do.
    EXPECT_EQ(offered(home / "work/dist"), std::vector<std::string>{"work/dist/bundle.js"});
    // The verdict agrees with the lists above: split where only parts may go, offer where the
    // folder goes whole, skip where nothing is offered.
    EXPECT_EQ(kept.judge(home / "work/dist"), SweepVerdict::split);
    EXPECT_EQ(kept.judge(home / ".cache/runner"), SweepVerdict::split);
    EXPECT_EQ(kept.judge(home / ".cache/huggingface/hub/models--x"), SweepVerdict::skip);
    EXPECT_TRUE(kept.isToolHomeInCache(home / ".cache/lm-studio/"));
    // Only the folder directly below the cache home is a tool's home, not the folders inside it; a
    // trailing slash on the former makes no difference.
    EXPECT_FALSE(kept.isToolHomeInCache(home / ".cache/lm-studio/conversations"));
    EXPECT_EQ(kept.judge(home / ".cache/fontconfig"), SweepVerdict::offer);
}

}  // namespace
