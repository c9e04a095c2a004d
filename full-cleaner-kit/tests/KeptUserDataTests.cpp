// Writes fixture files in temporary folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "FullCleanerKit/KeptUserData.hpp"
#include "ZelkorTest/TempDir.hpp"

namespace {

namespace fs = std::filesystem;
using FullCleanerKit::SweepVerdict;

void write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string big(std::string head) {
    head.resize(static_cast<std::size_t>(FullCleanerKit::weightsHeaderMinimum) + 10, 'x');
    return head;
}

std::string safetensorsHead() {
    const std::string json = R"({"a":{"dtype":"F16","shape":[1],"data_offsets":[0,2]}})";
    std::string out(8, '\0');
    out[0] = static_cast<char>(json.size());
    return out + json;
}

// A zip whose first entry is `entry`, as torch.save writes a checkpoint (entry "<archive>/data.pkl").
std::string zipHead(const std::string& entry) {
    std::string out = "PK\x03\x04" + std::string(22, '\0');
    out += static_cast<char>(entry.size());
    out += std::string(3, '\0');
    return out + entry;
}

TEST(KeptUserDataTest, WeightsAreKnownByTheirFormatWherever) {
    ZelkorTest::TempDir dir;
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
    for (const auto& [name, bytes] : weights)
        EXPECT_TRUE(FullCleanerKit::isModelWeightsFile(dir / name)) << name;
    for (const auto& [name, bytes] : others)
        EXPECT_FALSE(FullCleanerKit::isModelWeightsFile(dir / name)) << name;
    fs::create_symlink(dir / "anywhere/model.gguf", dir / "link.bin");
    EXPECT_FALSE(FullCleanerKit::isModelWeightsFile(dir / "link.bin"));
}

// Sign-in files are known by exact names and formats, never by a word inside a name:
// package trees are full of "token.py", "tokens.py", "auth.ts" and "login.html".
TEST(KeptUserDataTest, SignInNamesAreExactAndCacheNames) {
    for (const char* name : {"oauth-keys.env", ".env", ".env.local", "token", "stored_tokens",
                             "credentials.json", "auth.json", "id_ed25519", "server.key", "login.keychain",
                             ".netrc", "hosts.yml", "application_default_credentials.json", "Cookies"})
        EXPECT_TRUE(FullCleanerKit::isSignInFileName(name)) << name;
    for (const char* name : {"conversations", "server.log", "models", "cache", "blob", "token.py",
                             "tokens.py", "auth.ts", "login.html", "passwords.rst", "tokenizer.json",
                             "oauth2client", "api_key_test.go", "environment.yml", "cacert.pem"})
        EXPECT_FALSE(FullCleanerKit::isSignInFileName(name)) << name;
    for (const char* name : {"Cache", "server-logs", "GPUCache", "log", "token-cache"})
        EXPECT_TRUE(FullCleanerKit::isCacheOrLogName(name)) << name;
    for (const char* name : {"conversations", "config-presets", "login"})
        EXPECT_FALSE(FullCleanerKit::isCacheOrLogName(name)) << name;
    for (const char* name : {"logs", "Xorg.0.log", "LSP.LOG", "catalog", "login.log"})
        EXPECT_TRUE(FullCleanerKit::isLogName(name)) << name;
    for (const char* name : {"login", "cache", "blob"}) EXPECT_FALSE(FullCleanerKit::isLogName(name)) << name;
}

std::string padded(std::string head, std::size_t size = 4096) {
    head.resize(std::max(size, head.size()), '\0');
    return head;
}

std::string zipWith(const std::string& entry, const std::string& data) {
    std::string out = "PK\x03\x04" + std::string(22, '\0');
    out += static_cast<char>(entry.size());
    out += std::string(3, '\0');
    return padded(out + entry + data);
}

std::string le(std::uint64_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
    return out;
}

// A real zip of stored entries in the given order, with its central directory.
std::string zipOf(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string body, directory;
    for (const auto& [name, data] : entries) {
        const auto offset = static_cast<std::uint32_t>(body.size());
        const std::string sizes = le(0, 4) + le(data.size(), 4) + le(data.size(), 4);
        body += "PK\x03\x04" + le(20, 2) + le(0, 2) + le(0, 2) + le(0, 4) + sizes + le(name.size(), 2) +
                le(0, 2) + name + data;
        directory += "PK\x01\x02" + le(20, 2) + le(20, 2) + le(0, 2) + le(0, 2) + le(0, 4) + sizes +
                     le(name.size(), 2) + le(0, 2) + le(0, 2) + le(0, 2) + le(0, 2) + le(0, 4) + le(offset, 4) +
                     name;
    }
    return body + directory + "PK\x05\x06" + le(0, 4) + le(entries.size(), 2) + le(entries.size(), 2) +
           le(directory.size(), 4) + le(body.size(), 4) + le(0, 2);
}

const std::string kSqliteHead("SQLite format 3\0", 16);

// Each kind by its header whatever the file is called, and what only looks like one.
TEST(KeptUserDataTest, FilesAreKnownByWhatTheyHold) {
    using K = FullCleanerKit::UserDataKind;
    ZelkorTest::TempDir dir;
    const std::vector<std::tuple<std::string, std::string, std::optional<K>>> cases = {
        {"data/webui.db", padded(std::string("SQLite format 3\0", 16)), K::database},
        {"data/no-extension", padded(std::string("SQLite format 3\0", 16)), K::database},
        {"data/webui.db-wal", padded("\x37\x7f\x06\x82"), K::database},
        {"data/analytics.duckdb", padded(std::string(8, '\0') + "DUCK"), K::database},
        {"store/leveldb/CURRENT", "MANIFEST-000012\n", K::database},
        {"uploads/notes.pdf", padded("%PDF-1.7\n"), K::document},
        {"uploads/report", padded("%PDF-1.4\n"), K::document},
        {"uploads/plan.docx", zipOf({{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", "x"}}),
         K::document},
        {"uploads/sheet.ods", zipOf({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}}),
         K::document},
        // Office files whatever the order of their entries, under any name.
        {"yarn/p88/contract.docx",
         zipOf({{"_rels/.rels", "<Relationships/>"}, {"word/document.xml", "x"}, {"[Content_Types].xml", "<T/>"}}),
         K::document},
        {"yarn/p99/budget.xlsx",
         zipOf({{"docProps/app.xml", "<Properties/>"}, {"xl/workbook.xml", "x"}, {"[Content_Types].xml", "<T/>"}}),
         K::document},
        {"yarn/p77/thesis", zipOf({{"content.xml", "x"}, {"mimetype", "application/vnd.oasis.opendocument.text"}}),
         K::document},
        // Small files and names a cache would have are read all the same.
        {"pip/selfcheck/history.cache", padded(kSqliteHead, 512), K::database},
        {"mytool/sessions.log", padded(kSqliteHead, 512), K::database},
        {"npm/index-v5/state.tmp", padded(kSqliteHead, 512), K::database},
        {"hf/extracted/train.idx", padded(kSqliteHead, 512), K::database},
        {"tool/state.lock", padded(kSqliteHead, 512), K::database},
        {"tool/index.json", padded(kSqliteHead, 512), K::database},
        {"yarn/docs/invoice.pdf", padded("%PDF-1.4\n", 329), K::document},
        {"pip/keys/deploy.pem",
         "-----BEGIN OPENSSH PRIVATE KEY-----\n" + std::string(300, 'b') + "\n-----END OPENSSH PRIVATE KEY-----\n",
         K::signIn},
        {"pip/keys/ec-signing.pem",
         "-----BEGIN EC PRIVATE KEY-----\n" + std::string(160, 'M') + "\n-----END EC PRIVATE KEY-----\n",
         K::signIn},
        {"mytool/auth-state.json",
         R"({"recent": [")" + std::string(4800, 'x') + R"("], "oauth": {"refresh_token": "1//0g"}})", K::signIn},
        {"mytool/session.dat", R"({"access_token": "ya29.abc", "expires": 1})", K::signIn},
        // Weights and data sets by header, outside any folder named for models.
        {"fastembed/fast-bge-small/model_optimized.onnx", big(std::string("\x08\x07\x12\x07pytorch\x1a\x05" "2.1.0")),
         K::weights},
        {"fastembed/fast-bge-small/blob", big(std::string("\x08\x08\x3a\x80\x01", 5)), K::weights},
        {"deepface/net/facenet.h5", big("\x89HDF\r\n\x1a\n"), K::weights},
        {"deepface/net/small.h5", padded("\x89HDF\r\n\x1a\n", 2048), K::database},
        {"vim/undodir/%home%u%notes%plan.txt", padded("Vim\x9fUnDo\xe5\x00\x00\x00\x03", 600),
         K::editorHistory},
        {"uploads/old.doc", padded("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"), K::document},
        {"uploads/IMG_0001.jpg",
         padded(std::string("\xFF\xD8\xFF\xE1\x00\x10"
                            "Exif\0\0",
                            12)),
         K::document},
        {"vim/.notes.txt.swp", padded("b0VIM 9.0"), K::editorHistory},
        {"keys/deploy", padded("-----BEGIN OPENSSH PRIVATE KEY-----\nabc\n", 600), K::signIn},
        {"keys/bundle.pem",
         padded("-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n"
                "-----BEGIN PRIVATE KEY-----\nMIIE\n",
                600),
         K::signIn},
        {"certs/cacert.pem", padded("-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n", 600),
         std::nullopt},
        {"tool/state.json", R"({"refresh_token": "x", "expiry": 1})", K::signIn},
        {"tool/jpserver-42.json", R"({"port": 8888, "token" : "abc"})", K::signIn},
        {"tool/mail", "machine example.org login me password hunter2\n", K::signIn},
        {"tool/gh-oauth-token", "gho_16C7e42F292c6912E7710c838347Ae178B4a\n", K::signIn},
        // Lookalikes: a cached web picture, a zip of a package, JSON that only names a
        // token count, a SQLite header in a source file, a "-wal" with no database.
        {"cache/pic.jpg", padded("\xFF\xD8\xFF\xE0\x00\x10JFIF"), std::nullopt},
        {"cache/pkg.zip", zipWith("[Content_Types].xml", ""), std::nullopt},
        {"cache/real.zip", zipOf({{"readme.txt", "x"}, {"[Content_Types].xml", "<T/>"}}), std::nullopt},
        {"cache/nuget/newtonsoft.json.13.0.1.nupkg", zipOf({{"_rels/.rels", "x"}, {"[Content_Types].xml", "<T/>"}}),
         std::nullopt},
        {"cache/pip/http/wheel-body", zipOf({{"pkg/__init__.py", "x"}, {"pkg-1.0.dist-info/RECORD", "x"}}),
         std::nullopt},
        {"cache/blobs/varint", big(std::string("\x08\x07\x00\x01", 4)), std::nullopt},
        {"cache/mimetype-zip", zipOf({{"mimetype", "text/plain"}}), std::nullopt},
        {"cache/pem/cacert.pem", "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n", std::nullopt},
        {"cache/usage.json", R"({"input_tokens": 3, "output_tokens": 4})", std::nullopt},
        {"cache/sqlite_tests.py", "HEADER = b\"SQLite format 3\\0\"\n", std::nullopt},
        {"cache/orphan-wal", "x", std::nullopt},
        {"cache/pygments/token.py", "Token = 1\n", std::nullopt},
        {"cache/notes.json", R"({"text": "my password is long"})", std::nullopt},
        {"cache/refs/heads/main", "8a477f597d28d172789f06886806bc55a1b2c3d4\n", std::nullopt},
        {"cache/versions/list", "v1.0.0\nv1.1.0\nv1.2.0\n", std::nullopt},
    };
    for (const auto& [name, bytes, kind] : cases) write(dir / name, bytes);
    write(dir / "data/webui.db-shm", "x");
    for (const auto& [name, bytes, kind] : cases)
        EXPECT_EQ(FullCleanerKit::classifyFile(dir / name), kind) << name;
    EXPECT_EQ(FullCleanerKit::classifyFile(dir / "data/webui.db-shm"), K::database);
    for (const char* folder :
         {"/h/.cache/JetBrains/IntelliJIdea2024.1/LocalHistory", "/h/.config/Code/User/History",
          "/h/.config/VSCodium/Backups", "/h/.local/state/nvim/undo", "/h/.emacs.d/auto-save-list",
          "/h/.cache/Google/AndroidStudio2024.1/LocalHistory", "/h/.config/Google/AndroidStudio2023.3/LocalHistory"})
        EXPECT_TRUE(FullCleanerKit::isEditorHistoryFolder(folder)) << folder;
    for (const char* folder : {"/h/.cache/JetBrains/IntelliJIdea2024.1/caches", "/h/.cache/pip/History",
                               "/h/proj/undo", "/h/.cache/LocalHistory",
                               "/h/.cache/Google/AndroidStudio2024.1/caches", "/h/.cache/pkg/v2/LocalHistory"})
        EXPECT_FALSE(FullCleanerKit::isEditorHistoryFolder(folder)) << folder;
}

// A folder is offered whole only while nothing in it is the user's; otherwise its parts
// that hold nothing of the user's are offered, and in a tool's folder under the cache
// home only those named as caches or logs.
TEST(KeptUserDataTest, FoldersHoldingWeightsOrSignInAreSplitAndToolHomesKeepTheirData) {
    ZelkorTest::TempDir dir;
    const fs::path home = dir / "home";
    write(home / ".cache/fontconfig/a.cache-9", "x");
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
    // A cache tagged as one is split like any folder, not by names.
    write(home / ".cache/uv/CACHEDIR.TAG", "Signature: 8a477f597d28d172789f06886806bc55\n");
    write(home / ".cache/uv/archive-v0/a1/open_webui/data/webui.db",
          padded(std::string("SQLite format 3\0", 16)));
    write(home / ".cache/uv/archive-v0/a1/open_webui/main.py", "x");
    write(home / ".cache/uv/archive-v0/b2/pygments/token.py", "x");
    write(home / ".cache/uv/wheels-v5/w.whl", "x");
    // A tool's folder split for a document, not for weights, is split like any folder.
    write(home / ".cache/doc/pkg/manual.pdf", padded("%PDF-1.5\n"));
    write(home / ".cache/doc/pkg/copyright", "x");
    write(home / ".cache/doc/other/README", "x");
    // A repository holding the user's data is not split.
    write(home / "work/target/checkout/.git/HEAD", "ref: refs/heads/main\n");
    write(home / "work/target/checkout/app.db", padded(std::string("SQLite format 3\0", 16)));
    write(home / "work/target/obj/a.o", "x");
    const FullCleanerKit::KeptUserData kept{Platform::HomeLayout(home)};

    const auto offered = [&](const fs::path& entry) {
        std::vector<std::string> out;
        for (const auto& part : kept.offerable(entry))
            out.push_back(part.path.lexically_relative(home).string());
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(offered(home / ".cache/fontconfig"), std::vector<std::string>{".cache/fontconfig"});
    EXPECT_EQ(offered(home / ".cache/runner"), std::vector<std::string>{".cache/runner/logs"});
    EXPECT_EQ(offered(home / ".cache/lm-studio"), std::vector<std::string>{".cache/lm-studio/server-logs"});
    EXPECT_EQ(offered(home / ".cache/huggingface"), std::vector<std::string>{});
    EXPECT_EQ(offered(home / "work/build"),
              (std::vector<std::string>{"work/build/out/app.o", "work/build/readme"}));
    // A sign-in file deep in a folder keeps the folder from going whole, as weights do.
    EXPECT_EQ(offered(home / "work/dist"), std::vector<std::string>{"work/dist/bundle.js"});
    EXPECT_EQ(
        offered(home / ".cache/uv"),
        (std::vector<std::string>{".cache/uv/CACHEDIR.TAG", ".cache/uv/archive-v0/a1/open_webui/main.py",
                                  ".cache/uv/archive-v0/b2", ".cache/uv/wheels-v5"}));
    EXPECT_EQ(offered(home / "work/target"), std::vector<std::string>{"work/target/obj"});
    EXPECT_EQ(offered(home / ".cache/doc"),
              (std::vector<std::string>{".cache/doc/other", ".cache/doc/pkg/copyright"}));
    EXPECT_EQ(kept.judge(home / "work/dist"), SweepVerdict::split);
    EXPECT_EQ(kept.judge(home / ".cache/runner"), SweepVerdict::split);
    EXPECT_EQ(kept.judge(home / ".cache/huggingface/hub/models--x"), SweepVerdict::skip);
    EXPECT_TRUE(kept.isToolHomeInCache(home / ".cache/lm-studio/"));
    EXPECT_FALSE(kept.isToolHomeInCache(home / ".cache/lm-studio/conversations"));
    EXPECT_EQ(kept.judge(home / ".cache/fontconfig"), SweepVerdict::offer);
}

}  // namespace
