// Writes fixture files in temporary folders.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "FullCleanerKit/KeptUserData.hpp"
#include "BaseKit/PathContainment.hpp"
#include "ZelkorTest/FileOpenWatch.hpp"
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
         zipOf({{"_rels/.rels", "<Relationships/>"},
                {"word/document.xml", "x"},
                {"[Content_Types].xml", "<T/>"}}),
         K::document},
        {"yarn/p99/budget.xlsx",
         zipOf({{"docProps/app.xml", "<Properties/>"},
                {"xl/workbook.xml", "x"},
                {"[Content_Types].xml", "<T/>"}}),
         K::document},
        {"yarn/p77/thesis",
         zipOf({{"content.xml", "x"}, {"mimetype", "application/vnd.oasis.opendocument.text"}}), K::document},
        // Small files and names a cache would have are read all the same.
        {"pip/selfcheck/history.cache", padded(kSqliteHead, 512), K::database},
        {"mytool/sessions.log", padded(kSqliteHead, 512), K::database},
        {"npm/index-v5/state.tmp", padded(kSqliteHead, 512), K::database},
        {"hf/extracted/train.idx", padded(kSqliteHead, 512), K::database},
        {"tool/state.lock", padded(kSqliteHead, 512), K::database},
        {"tool/index.json", padded(kSqliteHead, 512), K::database},
        {"yarn/docs/invoice.pdf", padded("%PDF-1.4\n", 329), K::document},
        {"pip/keys/deploy.pem",
         "-----BEGIN OPENSSH PRIVATE KEY-----\n" + std::string(300, 'b') +
             "\n-----END OPENSSH PRIVATE KEY-----\n",
         K::signIn},
        {"pip/keys/ec-signing.pem",
         "-----BEGIN EC PRIVATE KEY-----\n" + std::string(160, 'M') + "\n-----END EC PRIVATE KEY-----\n",
         K::signIn},
        {"mytool/auth-state.json",
         R"({"recent": [")" + std::string(4800, 'x') + R"("], "oauth": {"refresh_token": "1//0g"}})",
         K::signIn},
        {"mytool/session.dat", R"({"access_token": "ya29.abc", "expires": 1})", K::signIn},
        // A password manager's settings name the user's vaults and their key files.
        {"keepassxc/keepassxc.ini", "[General]\nLastDatabases=/home/u/Passwords.kdbx\n", K::signIn},
        {"Bitwarden/data.json", R"({"global":{"theme":"dark"}})", K::signIn},
        // A chain of certificates, then the key, past the first pages.
        {"keys/chain-and-key.pem",
         "-----BEGIN CERTIFICATE-----\n" + std::string(6000, 'C') +
             "\n-----END CERTIFICATE-----\n"
             "-----BEGIN PRIVATE KEY-----\nMIIE\n-----END PRIVATE KEY-----\n",
         K::signIn},
        // Weights and data sets by header, outside any folder named for models.
        {"fastembed/fast-bge-small/model_optimized.onnx",
         big(std::string("\x08\x07\x12\x07pytorch\x1a\x05"
                         "2.1.0")),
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
        // Sign-in in text of any format: YAML, TOML, a key pasted in a note, camelCase
        // JSON, Kaggle's file, PuTTY's key.
        {"s1/config.yml",
         "github.com:\n    oauth_token: gho_16C7e42F292c6912E7710c838347Ae178B4a\n    user: me\n", K::signIn},
        {"s2/credentials.toml", "[registry]\ntoken = \"cio1234567890abcdefABCDEF\"\n", K::signIn},
        {"s3/session.yaml", "user: me\naccess_token: abc123\n", K::signIn},
        {"s4/api_key.txt", "sk-proj-Abc123Def456Ghi789Jkl012Mno345\n", K::signIn},
        {"s4/setup.md", "# setup\nexport OPENAI=sk-proj-Abc123Def456Ghi789Jkl012Mno345 then run\n",
         K::signIn},
        {"s6/kaggle.json", R"({"username":"me","key":"0123456789abcdef0123456789abcdef"})", K::signIn},
        {"s7/session.json", R"({"accessToken":"eyJhbGciOiJIUzI1NiJ9.eyJ9.abc","refreshToken":"r1"})",
         K::signIn},
        {"s10/server.ppk", "PuTTY-User-Key-File-3: ssh-ed25519\nEncryption: none\n", K::signIn},
        {"s11/app.ini", "DB_PASSWORD=x\n\"api_key\" = 'v'\n", K::signIn},
        // Lookalikes: a cached web picture, a zip of a package, JSON that only names a
        // token count, a SQLite header in a source file, a "-wal" with no database.
        {"cache/pic.jpg", padded("\xFF\xD8\xFF\xE0\x00\x10JFIF"), std::nullopt},
        {"cache/pkg.zip", zipWith("[Content_Types].xml", ""), std::nullopt},
        {"cache/real.zip", zipOf({{"readme.txt", "x"}, {"[Content_Types].xml", "<T/>"}}), std::nullopt},
        {"cache/nuget/newtonsoft.json.13.0.1.nupkg",
         zipOf({{"_rels/.rels", "x"}, {"[Content_Types].xml", "<T/>"}}), std::nullopt},
        {"cache/pip/http/wheel-body", zipOf({{"pkg/__init__.py", "x"}, {"pkg-1.0.dist-info/RECORD", "x"}}),
         std::nullopt},
        {"cache/blobs/varint", big(std::string("\x08\x07\x00\x01", 4)), std::nullopt},
        {"cache/mimetype-zip", zipOf({{"mimetype", "text/plain"}}), std::nullopt},
        {"cache/pem/cacert.pem", "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n",
         std::nullopt},
        {"cache/usage.json", R"({"input_tokens": 3, "output_tokens": 4})", std::nullopt},
        {"cache/sqlite_tests.py", "HEADER = b\"SQLite format 3\\0\"\n", std::nullopt},
        {"cache/orphan-wal", "x", std::nullopt},
        {"cache/pygments/token.py", "Token = 1\n", std::nullopt},
        {"cache/notes.json", R"({"text": "my password is long"})", std::nullopt},
        {"cache/refs/heads/main", "8a477f597d28d172789f06886806bc55a1b2c3d4\n", std::nullopt},
        {"cache/versions/list", "v1.0.0\nv1.1.0\nv1.2.0\n", std::nullopt},
        {"cache/gen.yaml", "max_tokens: 4096\ntoken_limit: 5\ntask-list: sk-short\ntoken:\n", std::nullopt},
        {"cache/desk.txt", "ask-for-review-before-merging-anything-at-all\n", std::nullopt},
    };
    for (const auto& [name, bytes, kind] : cases) write(dir / name, bytes);
    write(dir / "data/webui.db-shm", "x");
    for (const auto& [name, bytes, kind] : cases)
        EXPECT_EQ(FullCleanerKit::classifyFile(dir / name), kind) << name;
    EXPECT_EQ(FullCleanerKit::classifyFile(dir / "data/webui.db-shm"), K::database);
    // Judged as a cache of no known layout judges them, the head read only where the
    // name, the length and the place leave it open, every one of them is told the same.
    for (const auto& [name, bytes, kind] : cases)
        EXPECT_EQ(FullCleanerKit::classifyFileByMetadata(dir / name), kind) << name;
    EXPECT_EQ(FullCleanerKit::classifyFileByMetadata(dir / "data/webui.db-shm"), K::database);
    for (const char* folder :
         {"/h/.cache/JetBrains/IntelliJIdea2024.1/LocalHistory", "/h/.config/Code/User/History",
          "/h/.config/VSCodium/Backups", "/h/.local/state/nvim/undo", "/h/.emacs.d/auto-save-list",
          "/h/.cache/Google/AndroidStudio2024.1/LocalHistory",
          "/h/.config/Google/AndroidStudio2023.3/LocalHistory", "/h/.cache/emacs/auto-save",
          "/h/.cache/emacs/backups", "/h/.emacs.d/backups", "/h/.cache/vim/backup", "/h/.cache/vim/swap",
          "/h/.vim/backup", "/h/.local/state/nvim/backup"})
        EXPECT_TRUE(FullCleanerKit::isEditorHistoryFolder(folder)) << folder;
    for (const char* folder : {"/h/.cache/JetBrains/IntelliJIdea2024.1/caches", "/h/.cache/pip/History",
                               "/h/proj/undo", "/h/.cache/LocalHistory",
                               "/h/.cache/Google/AndroidStudio2024.1/caches", "/h/.cache/pkg/v2/LocalHistory",
                               "/h/.cache/emacs/eln-cache", "/h/.cache/tool/backups", "/h/proj/backup"})
        EXPECT_FALSE(FullCleanerKit::isEditorHistoryFolder(folder)) << folder;
}

void git(const fs::path& repo, const std::string& arguments) {
    const std::string command =
        "git -C '" + repo.string() + "' -c user.email=a@b -c user.name=a " + arguments + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Each listed part: its path below the home, and the kind of what keeps it unticked
// ("" when it is known to be a cache and may be ticked) with that thing's path.
using Listing = std::map<std::string, std::string>;

// A known cache of which some units stay is one ticked part, the cache with the units
// that go: "all but <kept rows>: <units>".
Listing listed(const FullCleanerKit::KeptUserData& kept, const fs::path& home, const fs::path& entry) {
    Listing out;
    for (const auto& part : kept.offerable(entry)) {
        std::string value;
        if (part.kept) {
            value = std::to_string(static_cast<int>(part.kept->kind)) + " " +
                    fs::path(part.kept->path).lexically_relative(home).string();
        } else if (!part.units.empty()) {
            std::vector<std::string> units;
            for (const auto& unit : part.units) units.push_back(unit.path.lexically_relative(home).string());
            std::sort(units.begin(), units.end());
            value = "all but " + std::to_string(part.unitsKept) + ":";
            for (const std::string& unit : units) value += " " + unit;
        }
        out[part.path.lexically_relative(home).string()] = value;
    }
    return out;
}

std::string why(FullCleanerKit::UserDataKind kind, const std::string& path) {
    return std::to_string(static_cast<int>(kind)) + " " + path;
}

// An item is ticked only when it is known to be a cache. A folder holding the user's
// data is one unticked row with what keeps it, never split file by file; only a layout
// a tool is known by splits a folder, into units that go whole or stay whole.
TEST(KeptUserDataTest, AFolderIsOneRowUnlessALayoutNamesItsUnits) {
    using K = FullCleanerKit::UserDataKind;
    ZelkorTest::TempDir dir;
    const fs::path home = dir / "home";
    write(home / ".cache/fontconfig/a.cache-9", "x");
    // Open WebUI's data: uploads no header tells lie beside its database and a PDF.
    const fs::path webui = home / ".cache/open-webui";
    write(webui / "data/webui.db", padded(kSqliteHead));
    write(webui / "data/uploads/notes.pdf", padded("%PDF-1.7\n"));
    write(webui / "data/uploads/meeting-notes.md", "# Monday\n");
    write(webui / "data/uploads/whiteboard.png", "\x89PNG\r\n\x1a\n");
    write(webui / "cache/embedding/x.bin", "x");
    // uv: the archive entry holding a tool's data stays whole; the others go, each whole.
    write(home / ".cache/uv/CACHEDIR.TAG", "Signature: 8a477f597d28d172789f06886806bc55\n");
    const fs::path entry = home / ".cache/uv/archive-v0/a1/lib/python3.11/site-packages/open_webui";
    write(entry / "main.py", "x");
    write(entry / "data/webui.db", padded(kSqliteHead));
    write(entry / "data/cache/image/generations/1.png", "x");
    write(home / ".cache/uv/archive-v0/b2/pygments/token.py", "x");
    write(home / ".cache/uv/wheels-v5/w.whl", "x");
    // Firefox keeps the response first in each cache2 entry: a web PDF, a photo.
    const fs::path profile = home / ".cache/mozilla/firefox/p1.default-release";
    write(profile / "cache2/entries/3F1A", padded("%PDF-1.5\n"));
    write(profile / "cache2/entries/77C0", padded(std::string("\xFF\xD8\xFF\xE1\x00\x10"
                                                              "Exif\0\0",
                                                              12)));
    write(profile / "cache2/entries/0000", "<html>");
    write(profile / "startupCache/startupCache.8.little", "x");
    const fs::path chrome = home / ".cache/google-chrome/Default";
    write(chrome / "Cache/Cache_Data/f_000001", padded(kSqliteHead));
    write(chrome / "Code Cache/js/index", "x");
    // A folder merely named like a browser's cache is judged by what it holds.
    write(home / ".cache/tool/Cache/ledger.db", padded(kSqliteHead));
    // conda: packages are units; one holding a database stays whole.
    write(home / "miniconda3/pkgs/numpy-1.26.4-py311h/lib/numpy/core.py", "x");
    write(home / "miniconda3/pkgs/app-1.0-0/share/app/state.db", padded(kSqliteHead));
    write(home / "miniconda3/pkgs/urls.txt", "https://repo/numpy\n");
    // pre-commit's clones: one edited, one as cloned, one with the hook's environment in it.
    const fs::path precommit = home / ".cache/pre-commit";
    for (const char* repo : {"repo1", "repo2", "repo3", "repo4", "repo5", "repo6"}) {
        write(precommit / repo / "hook.py", "print(1)\n");
        git(precommit / repo, "init -q");
        git(precommit / repo, "add hook.py");
        git(precommit / repo, "commit -qm one");
    }
    write(precommit / "repo1/hook.py", "print(2)\n");
    write(precommit / "repo3/py_env-python3.12/lib/site.py", "x");
    write(precommit / "db.db", padded(kSqliteHead));
    // Untracked work named like an environment, or ignored through the clone's own exclude.
    write(precommit / "repo4/staging-env-notes/todo.md", "my notes\n");
    write(precommit / "repo5/conda/my-recipe.yaml", "name: mine\n");
    write(precommit / "repo6/.git/info/exclude", "MYNOTES.md\n");
    write(precommit / "repo6/MYNOTES.md", "notes\n");
    // Loose files beside a layout's units are no units; a layout holding kept data offers none.
    write(home / ".cache/uv/my-notes.md", "uv flags\n");
    write(home / ".cache/pip/http-v2/a/b/0f1e2d3c", "x");
    write(home / ".cache/pip/wheels/ab/cd/state.db", padded(kSqliteHead));
    write(home / ".cache/pip/README-mine.txt", "notes\n");
    // A checkout in a folder no layout names checkouts in: the folder is judged whole.
    write(home / ".cache/mytool/repo/a.py", "a=1\n");
    git(home / ".cache/mytool/repo", "init -q");
    git(home / ".cache/mytool/repo", "add a.py");
    git(home / ".cache/mytool/repo", "commit -qm one");
    write(home / ".cache/mytool/repo/wip.py", "work\n");
    write(home / ".cache/mytool/notes.md", "# plans\n");
    write(home / ".cache/mytool/http/e", "x");
    const FullCleanerKit::KeptUserData kept{Platform::HomeLayout(home)};

    const std::vector<std::pair<fs::path, Listing>> cases = {
        {home / ".cache/fontconfig", {{".cache/fontconfig", ""}}},
        {webui, {{".cache/open-webui", why(K::document, ".cache/open-webui/data/uploads/notes.pdf")}}},
        {home / ".cache/uv",
         {{".cache/uv", "all but 3: .cache/uv/archive-v0/b2"},
          {".cache/uv/archive-v0/a1",
           why(K::database, ".cache/uv/archive-v0/a1/lib/python3.11/site-packages/open_webui/data/webui.db")},
          // A file loose in a bucket is no entry uv makes: beside kept data it stays.
          {".cache/uv/wheels-v5/w.whl", why(K::notKnownCache, ".cache/uv/wheels-v5/w.whl")},
          {".cache/uv/my-notes.md", why(K::notKnownCache, ".cache/uv/my-notes.md")}}},
        {home / ".cache/pip",
         {{".cache/pip", "all but 2: .cache/pip/http-v2"},
          {".cache/pip/wheels/ab", why(K::database, ".cache/pip/wheels/ab/cd/state.db")},
          {".cache/pip/README-mine.txt", why(K::notKnownCache, ".cache/pip/README-mine.txt")}}},
        {home / ".cache/mytool", {{".cache/mytool", why(K::uncommittedWork, ".cache/mytool/repo/wip.py")}}},
        {home / ".cache/mozilla", {{".cache/mozilla", ""}}},
        {home / ".cache/google-chrome", {{".cache/google-chrome", ""}}},
        {home / ".cache/tool", {{".cache/tool", why(K::database, ".cache/tool/Cache/ledger.db")}}},
        {home / "miniconda3/pkgs",
         {{"miniconda3/pkgs", "all but 1: miniconda3/pkgs/numpy-1.26.4-py311h miniconda3/pkgs/urls.txt"},
          {"miniconda3/pkgs/app-1.0-0", why(K::database, "miniconda3/pkgs/app-1.0-0/share/app/state.db")}}},
        {precommit,
         {{".cache/pre-commit", "all but 5: .cache/pre-commit/repo2 .cache/pre-commit/repo3"},
          {".cache/pre-commit/repo1", why(K::uncommittedWork, ".cache/pre-commit/repo1/hook.py")},
          {".cache/pre-commit/repo4", why(K::uncommittedWork, ".cache/pre-commit/repo4/staging-env-notes")},
          {".cache/pre-commit/repo5", why(K::uncommittedWork, ".cache/pre-commit/repo5/conda")},
          {".cache/pre-commit/repo6", why(K::uncommittedWork, ".cache/pre-commit/repo6/MYNOTES.md")},
          {".cache/pre-commit/db.db", why(K::database, ".cache/pre-commit/db.db")}}},
    };
    for (const auto& [entryPath, expected] : cases)
        EXPECT_EQ(listed(kept, home, entryPath), expected) << entryPath;
    EXPECT_EQ(kept.judge(webui), SweepVerdict::split);
    EXPECT_EQ(kept.judge(home / ".cache/fontconfig"), SweepVerdict::offer);
}

// A browser's caches are units of their own beside its profile's data: each is offered
// whole, whatever response bodies it holds, and the profile's data keeps only the rest.
TEST(KeptUserDataTest, ABrowsersCachesAreOfferedBesideItsProfilesData) {
    using K = FullCleanerKit::UserDataKind;
    ZelkorTest::TempDir dir;
    const fs::path home = dir / "home";
    const fs::path firefox = home / ".cache/mozilla/firefox/p1.default-release";
    write(firefox / "places.sqlite", padded(kSqliteHead));
    write(firefox / "cache2/entries/3F1A", padded("%PDF-1.5\n"));
    write(firefox / "cache2/index", "x");
    write(firefox / "startupCache/startupCache.8.little", "x");
    const fs::path chromium = home / ".config/chromium/Default";
    write(chromium / "History", padded(kSqliteHead));
    write(chromium / "Cache/Cache_Data/index", "x");
    write(chromium / "Cache/Cache_Data/0123456789abcdef_0", padded("%PDF-1.7\n"));
    write(chromium / "Code Cache/js/index", "x");
    write(chromium / "GPUCache/index", "x");
    write(chromium / "GPUCache/data_0", "x");
    // A site's worker keeps whole responses: a PDF it cached is no document of the user's.
    write(chromium / "Service Worker/CacheStorage/4f2a/6b1c-uuid/0123456789abcdef_0", padded("%PDF-1.7\n"));
    write(chromium / "Service Worker/CacheStorage/4f2a/index.txt", "x");
    write(chromium / "Service Worker/ScriptCache/index", "x");
    write(chromium / "Service Worker/ScriptCache/fedcba9876543210_0", "x");
    // Named like a worker's cache, but in no worker's folder: judged by what it holds.
    write(home / ".cache/tool/CacheStorage/report.pdf", padded("%PDF-1.7\n"));
    const FullCleanerKit::KeptUserData kept{Platform::HomeLayout(home)};

    const std::vector<std::pair<fs::path, Listing>> cases = {
        {home / ".cache/mozilla",
         {{".cache/mozilla/firefox/p1.default-release/cache2", ""},
          {".cache/mozilla/firefox/p1.default-release/startupCache", ""},
          {".cache/mozilla", why(K::database, ".cache/mozilla/firefox/p1.default-release/places.sqlite")}}},
        {home / ".config/chromium",
         {{".config/chromium/Default/Cache", ""},
          {".config/chromium/Default/Code Cache", ""},
          {".config/chromium/Default/GPUCache", ""},
          {".config/chromium/Default/Service Worker/CacheStorage", ""},
          {".config/chromium/Default/Service Worker/ScriptCache", ""},
          {".config/chromium", why(K::database, ".config/chromium/Default/History")}}},
        // Judged on its own, as right before it moves, a worker's cache is still one.
        {chromium / "Service Worker/CacheStorage", {{".config/chromium/Default/Service Worker/CacheStorage", ""}}},
        {home / ".cache/tool", {{".cache/tool", why(K::document, ".cache/tool/CacheStorage/report.pdf")}}},
    };
    for (const auto& [entryPath, expected] : cases)
        EXPECT_EQ(listed(kept, home, entryPath), expected) << entryPath;
    EXPECT_TRUE(FullCleanerKit::isBrowserCacheFolder(chromium / "Service Worker/CacheStorage"));
    EXPECT_FALSE(FullCleanerKit::isBrowserCacheFolder(home / ".cache/tool/CacheStorage"));
}

// A local-model tool's home in the cache home offers only what is named as a cache or a
// log beside its models; a model folder is never offered.
TEST(KeptUserDataTest, AModelToolsHomeOffersOnlyItsCachesAndLogs) {
    ZelkorTest::TempDir dir;
    const fs::path home = dir / "home";
    write(home / ".cache/lm-studio/models/q/model.gguf", "x");
    write(home / ".cache/lm-studio/conversations/c.json", "x");
    write(home / ".cache/lm-studio/server-logs/s.log", "x");
    write(home / ".cache/huggingface/hub/models--x/blobs/1", "x");
    const FullCleanerKit::KeptUserData kept{Platform::HomeLayout(home)};
    EXPECT_EQ(listed(kept, home, home / ".cache/lm-studio"), (Listing{{".cache/lm-studio/server-logs", ""}}));
    EXPECT_EQ(kept.judge(home / ".cache/huggingface/hub/models--x"), SweepVerdict::skip);
    EXPECT_TRUE(kept.isToolHomeInCache(home / ".cache/lm-studio/"));
    EXPECT_FALSE(kept.isToolHomeInCache(home / ".cache/lm-studio/conversations"));
}

// Root reads whatever the modes say; an ordinary user does not, and what cannot be read
// cannot be told from a cache.
TEST(KeptUserDataTest, WhatCannotBeReadStaysWithItsFolder) {
    using K = FullCleanerKit::UserDataKind;
    ZelkorTest::TempDir dir("kept-unreadable", ZelkorTest::TempDir::Access::everyoneCanEnter);
    const fs::path home = dir / "home";
    write(home / ".cache/toolA/data/secret.db", padded(kSqliteHead));
    write(home / ".cache/toolA/data/report.pdf", padded("%PDF-1.7\n"));
    write(home / ".cache/toolA/http/entry", "x");
    write(home / ".cache/toolB/locked/inside", "x");
    write(home / ".cache/toolB/plain", "x");
    write(home / ".cache/uv/archive-v0/z9/secret.bin", "a wallet seed");
    write(home / ".cache/uv/archive-v0/y8/ok.py", "x");
    write(home / ".cache/uv/archive-v0/x7/locked/a.py", "x");
    write(home / ".cache/uv/archive-v0/w6/locked/b.py", "x");
    // uv's own files beside its buckets: a cache keeps as many rows as it has entries.
    for (const char* own : {"CACHEDIR.TAG", ".gitignore", ".lock"}) write(home / ".cache/uv" / own, "x");
    // Whatever its size or name, a file that cannot be opened or looked at stays.
    write(home / ".cache/u1/tiny", "abc");
    write(home / ".cache/u1/blob", "x");
    write(home / ".cache/u2/notes.py", "print(1)\n");
    write(home / ".cache/u2/blob", "x");
    write(home / ".cache/nox/sub/thesis.pdf", padded("%PDF-1.7\n"));
    write(home / ".cache/nox/blob", "x");
    if (::geteuid() == 0) {
        for (auto it = fs::recursive_directory_iterator(dir.path()); it != fs::recursive_directory_iterator();
             ++it)
            ASSERT_EQ(::lchown(it->path().c_str(), 65534, 65534), 0);
    }
    for (const char* file : {".cache/toolA/data/secret.db", ".cache/toolA/data/report.pdf",
                             ".cache/uv/archive-v0/z9/secret.bin", ".cache/u1/tiny", ".cache/u2/notes.py"})
        fs::permissions(home / file, fs::perms::none);
    // Listed, not searched.
    fs::permissions(home / ".cache/nox/sub", fs::perms::owner_read);
    for (const char* folder : {".cache/toolB/locked", ".cache/uv/archive-v0/x7/locked", ".cache/uv/archive-v0/w6/locked"})
        fs::permissions(home / folder, fs::perms::none);
    std::vector<Listing> seen;
    {
        // Every thread of the process as nobody (glibc applies setresuid to all), root kept
        // as the saved id to come back to.
        const bool dropped =
            ::geteuid() == 0 && ::setresgid(65534, 65534, 0) == 0 && ::setresuid(65534, 65534, 0) == 0;
        const FullCleanerKit::KeptUserData kept{Platform::HomeLayout(home)};
        for (const char* entry :
             {".cache/toolA", ".cache/toolB", ".cache/uv", ".cache/u1", ".cache/u2", ".cache/nox"})
            seen.push_back(listed(kept, home, home / entry));
        seen.push_back({{"classified", std::to_string(static_cast<int>(
                                           FullCleanerKit::classifyFile(home / ".cache/toolA/data/secret.db")
                                               .value_or(K::weights)))}});
        if (dropped) {
            ASSERT_EQ(::setresuid(0, 0, 0), 0);
            ASSERT_EQ(::setresgid(0, 0, 0), 0);
        }
    }
    EXPECT_EQ(seen[0], (Listing{{".cache/toolA", why(K::unreadable, ".cache/toolA/data/report.pdf")}}));
    EXPECT_EQ(seen[1], (Listing{{".cache/toolB", why(K::unreadable, ".cache/toolB/locked")}}));
    EXPECT_EQ(
        seen[2],
        (Listing{{".cache/uv", "all but 3: .cache/uv/archive-v0/y8"},
                 {".cache/uv/archive-v0/w6", why(K::unreadable, ".cache/uv/archive-v0/w6/locked")},
                 {".cache/uv/archive-v0/x7", why(K::unreadable, ".cache/uv/archive-v0/x7/locked")},
                 {".cache/uv/archive-v0/z9", why(K::unreadable, ".cache/uv/archive-v0/z9/secret.bin")}}));
    EXPECT_EQ(seen[3], (Listing{{".cache/u1", why(K::unreadable, ".cache/u1/tiny")}}));
    EXPECT_EQ(seen[4], (Listing{{".cache/u2", why(K::unreadable, ".cache/u2/notes.py")}}));
    EXPECT_EQ(seen[5], (Listing{{".cache/nox", why(K::unreadable, ".cache/nox/sub")}}));
    EXPECT_EQ(seen[6], (Listing{{"classified", std::to_string(static_cast<int>(K::unreadable))}}));
}

// A known cache's folders hold what its tool makes there and nothing else: what the
// tool's table names is offered as before, a loose entry (hidden or not) stays on its
// own row, and a cache holding nothing loose is still one ticked row.
TEST(KeptUserDataTest, ALayoutsFoldersHoldOnlyWhatItsToolMakesThere) {
    using K = FullCleanerKit::UserDataKind;
    ZelkorTest::TempDir dir;
    const fs::path home = dir / "home";
    const fs::path c = home / ".cache";
    // As the tools lay out their roots; the packages' own texts are theirs.
    write(c / "uv/CACHEDIR.TAG", "Signature: 8a477f597d28d172789f06886806bc55\n");
    write(c / "uv/.gitignore", "*");
    write(c / "uv/.lock", "");
    write(c / "uv/archive-v0/Xy1/six-1.16.0.dist-info/LICENSE.txt", "MIT");
    write(c / "uv/archive-v0/Xy1/README.md", "# six");
    write(c / "uv/sdists-v9/pypi/six/1.16.0/src/setup.py", "x");
    write(c / "uv/interpreter-v4/8f/3a.msgpack", "x");
    write(c / "pip/http-v2/a/b/c/d/e/0f1e2d3c", "x");
    write(c / "pip/http-v2/a/b/c/d/e/0f1e2d3c.body", "x");
    write(c / "pip/wheels/ab/cd/ef/01/six-1.16.0-py3-none-any.whl", "x");
    write(c / "pip/selfcheck/4f5e.json", "{}");
    write(c / "yarn/v6/npm-left-pad-1.3.0-abc/node_modules/left-pad/README.md", "x");
    write(c / "go-build/README", "This directory holds cached build artifacts from the Go build system.\n");
    write(c / "go-build/trim.txt", "1700000000");
    write(c / "go-build/0a/0a1b-d", "x");
    write(c / "pypoetry/artifacts/ab/cd/six.whl", "x");
    write(c / "pypoetry/cache/repositories/PyPI/_http/a/b", "x");
    write(c / "pypoetry/virtualenvs/proj-AbC-py3.11/pyvenv.cfg", "x");
    write(c / "pypoetry/virtualenvs/envs.toml", "x");
    write(c / "pypoetry/cache/private-index.md", "token lives in my notes\n");
    // UV_CACHE_DIR somewhere else, with the user's files dropped in its folders.
    const fs::path uv = home / "scratch/uv";
    write(uv / "archive-v0/Ab2/pkg/a.py", "x");
    write(uv / "archive-v0/stray.txt", "x");
    write(uv / ".my-flags", "--offline");
    write(uv / "wheels-v5/pypi/six/1.16.0.http", "x");
    write(uv / "archive-v0/evil\nname.txt", "x");
    write(home / "Documents/cv.pdf", padded("%PDF-1.7\n"));
    fs::create_directory_symlink(home / "Documents", uv / "archive-v0/docs");
    write(home / "miniconda3/pkgs/numpy-1.26.4-py311h/info/index.json", "{}");
    write(home / "miniconda3/pkgs/numpy-1.26.4-py311h.conda", "x");
    write(home / "miniconda3/pkgs/urls.txt", "x");
    write(home / "miniconda3/pkgs/env-backup.yml", "name: work\n");
    // pre-commit's stash of the user's unstaged changes while its hooks run.
    write(home / "pc/pre-commit/db.db", padded(kSqliteHead));
    write(home / "pc/pre-commit/repoa1/hook.py", "x");
    write(home / "pc/pre-commit/patch1700000000-4242", "diff --git a/x b/x\n");
    const fs::path profile = home / "ff/mozilla/firefox/p2.default";
    write(profile / "cache2/entries/3F1A", "x");
    write(profile / "cache2/index", "x");
    write(profile / "cache2/thesis-draft.odt", "x");
    write(profile / "startupCache/startupCache.8.little", "x");
    write(home / "gc/Default/GPUCache/index", "x");
    write(home / "gc/Default/GPUCache/data_0", "x");
    write(home / ".claude/worktrees/plan.md", "# next\n");
    write(home / ".claude/worktrees/feature/a.py", "x");
    const FullCleanerKit::KeptUserData kept{Platform::HomeLayout(home)};

    const std::vector<std::pair<fs::path, Listing>> cases = {
        {c / "uv", {{".cache/uv", ""}}},
        {c / "pip", {{".cache/pip", ""}}},
        {c / "yarn", {{".cache/yarn", ""}}},
        {c / "go-build", {{".cache/go-build", ""}}},
        {c / "pypoetry",
         {{".cache/pypoetry",
           "all but 1: .cache/pypoetry/artifacts .cache/pypoetry/cache/repositories .cache/pypoetry/virtualenvs"},
          {".cache/pypoetry/cache/private-index.md",
           why(K::notKnownCache, ".cache/pypoetry/cache/private-index.md")}}},
        // More odd entries than the cache has entries of its own: the bucket holding
        // them stays whole, one row, rather than one row for each.
        {uv,
         {{"scratch/uv", "all but 2: scratch/uv/wheels-v5"},
          {"scratch/uv/archive-v0", why(K::notKnownCache, "scratch/uv/archive-v0/docs")},
          {"scratch/uv/.my-flags", why(K::notKnownCache, "scratch/uv/.my-flags")}}},
        {home / "miniconda3/pkgs",
         {{"miniconda3/pkgs",
           "all but 1: miniconda3/pkgs/numpy-1.26.4-py311h miniconda3/pkgs/numpy-1.26.4-py311h.conda "
           "miniconda3/pkgs/urls.txt"},
          {"miniconda3/pkgs/env-backup.yml", why(K::notKnownCache, "miniconda3/pkgs/env-backup.yml")}}},
        {home / "pc/pre-commit",
         {{"pc/pre-commit/db.db", why(K::database, "pc/pre-commit/db.db")},
          {"pc/pre-commit", "all but 2: pc/pre-commit/repoa1"},
          {"pc/pre-commit/patch1700000000-4242",
           why(K::notKnownCache, "pc/pre-commit/patch1700000000-4242")}}},
        // A browser's cache is one unit: with a file it never makes, it stays whole.
        {home / "ff/mozilla",
         {{"ff/mozilla/firefox/p2.default/cache2",
           why(K::notKnownCache, "ff/mozilla/firefox/p2.default/cache2/thesis-draft.odt")},
          {"ff/mozilla", "all but 1: ff/mozilla/firefox/p2.default/startupCache"}}},
        {home / "gc/Default/GPUCache", {{"gc/Default/GPUCache", ""}}},
        {home / ".claude/worktrees",
         {{".claude/worktrees", "all but 1: .claude/worktrees/feature"},
          {".claude/worktrees/plan.md", why(K::notKnownCache, ".claude/worktrees/plan.md")}}},
    };
    for (const auto& [entryPath, expected] : cases)
        EXPECT_EQ(listed(kept, home, entryPath), expected) << entryPath;
    // Judged again on its own right before it moves, a unit is still one.
    EXPECT_EQ(kept.judge(c / "uv/archive-v0/Xy1"), SweepVerdict::offer);
    EXPECT_EQ(kept.judge(c / "yarn/v6/npm-left-pad-1.3.0-abc"), SweepVerdict::offer);
}

// What only a person writes or a tool keeps for the user stays in a tool's folder in
// the cache home: plain text with no model beside it, a folder of conversations, an
// application's recovery documents (a Flatpak app's cache too).
TEST(KeptUserDataTest, NotesConversationsAndRecoveryDocumentsStay) {
    using K = FullCleanerKit::UserDataKind;
    ZelkorTest::TempDir dir;
    const fs::path home = dir / "home";
    write(home / ".cache/toolP/notes.txt", "call the bank\n");
    write(home / ".cache/toolP/blob.bin", "x");
    write(home / ".cache/toolQ/sub/Plan.MD", "# plan\n");
    write(home / ".cache/chat-cli/conversations/2024-05-01.json", R"({"role":"user","content":"hi"})");
    write(home / ".cache/chat-cli/http/e1", "x");
    const fs::path flatpak = home / ".var/app/org.example.Writer/cache";
    write(flatpak / "recovery/Untitled 1.odt~", "x");
    write(flatpak / "fontconfig/a.cache-9", "x");
    write(home / ".cache/thumbs/normal/a.png", "\x89PNG\r\n\x1a\n");
    const FullCleanerKit::KeptUserData kept{Platform::HomeLayout(home)};
    const std::vector<std::pair<fs::path, Listing>> cases = {
        {home / ".cache/toolP", {{".cache/toolP", why(K::notKnownCache, ".cache/toolP/notes.txt")}}},
        {home / ".cache/toolQ", {{".cache/toolQ", why(K::notKnownCache, ".cache/toolQ/sub/Plan.MD")}}},
        {home / ".cache/chat-cli",
         {{".cache/chat-cli", why(K::conversations, ".cache/chat-cli/conversations")}}},
        {flatpak / "recovery",
         {{".var/app/org.example.Writer/cache/recovery",
           why(K::editorHistory, ".var/app/org.example.Writer/cache/recovery")}}},
        {flatpak / "fontconfig", {{".var/app/org.example.Writer/cache/fontconfig", ""}}},
        {home / ".cache/thumbs", {{".cache/thumbs", ""}}},
    };
    for (const auto& [entryPath, expected] : cases)
        EXPECT_EQ(listed(kept, home, entryPath), expected) << entryPath;
    // A model's card beside its weights leaves with them, from the model list.
    const fs::path model = home / ".cache/huggingface/hub/models--org--m";
    write(model / "snapshots/abc/README.md", "# card\n");
    write(model / "snapshots/abc/model.safetensors", big(safetensorsHead()));
    const auto found = kept.survey(model);
    ASSERT_EQ(found.kept.size(), 1u);
    EXPECT_EQ(found.kept.front().kind, K::weights);
}

}  // namespace

namespace {

// Judging a known cache opens none of its files, as du opens none: its tool made them,
// and only a file named as a database or a document has its head read (a package
// holding the user's chats is still told). Outside any known cache the content rule
// reads what it walks, so a database with a cache's name is still found there.
TEST(KeptUserDataTest, AKnownCachesFilesAreNotReadOnlyThoseNamedByARule) {
    using K = FullCleanerKit::UserDataKind;
    ZelkorTest::TempDir dir;
    const fs::path home = dir / "home", c = home / ".cache";
    const std::string sqlite = padded(kSqliteHead, 8192);
    for (int i = 0; i < 40; ++i) {
        const std::string n = std::to_string(i);
        write(c / "uv/archive-v0" / ("E" + n) / "pkg/mod.py", padded("import os\n"));
        write(c / "uv/archive-v0" / ("E" + n) / "pkg/blob.bin", padded("data"));
        write(c / "uv/interpreter-v4" / ("i" + n + ".msgpack"), padded("msgpack"));
        write(c / "yarn/v6" / ("npm-p" + n + "-1.0.0-abc-integrity") / "node_modules/p/index.json", padded("{}"));
        write(c / "go-build/3f" / ("3f" + std::string(62, 'a') + n + "-d"), padded("go"));
        write(c / "pip/http-v2/a/b/c/d/e" / ("0f1e" + n), padded("HTTP"));
    }
    for (const char* own : {"CACHEDIR.TAG", ".gitignore", ".lock"}) write(c / "uv" / own, "x");
    write(c / "go-build/README", "This directory holds cached build artifacts from the Go build system.\n");
    // ccache: results of a MiB and more (a size weights under any name would have read), its counters.
    for (const char* digit : {"0", "3", "f"}) {
        write(c / "ccache" / digit / "CACHEDIR.TAG", "Signature: 8a477f597d28d172789f06886806bc55\n");
        write(c / "ccache" / digit / "stats", "0 0 0 12 0\n");
        write(c / "ccache" / digit / "a" / "01h4k9cm3n42l1usnrle945059r3dpmR", padded("cCrS", 1100000));
        write(c / "ccache" / digit / "a" / "0bn5m4n2fi8f39nlktf230m5trod9muM", padded("cCmF", 8192));
    }
    write(c / "ccache/tmp/cpp_stdout.tmp.6JZDW0.ii", padded("# 1 \"a.cpp\"\n", 1100000));
    write(c / "ccache/ccache.conf", "max_size = 20G\n");
    // A project's installed packages: their manifests, readmes and licences came with them.
    const fs::path modules = home / "Projects/web/node_modules";
    for (const char* p : {"left-pad", "@scope/util", "chalk"}) {
        write(modules / p / "package.json", padded("{\"name\": \"x\"}"));
        write(modules / p / "README.md", padded("# x\n"));
        write(modules / p / "LICENSE", padded("MIT License\n"));
    }
    write(modules / "chalk/data/cache.sqlite", sqlite);
    const fs::path venv = home / "Projects/py/.venv", sitePackages = venv / "lib/python3.11/site-packages";
    for (const char* file : {"METADATA", "LICENSE", "INSTALLER", "RECORD"})
        write(sitePackages / "requests-2.31.0.dist-info" / file, padded("Name: requests\n"));
    write(sitePackages / "requests/__init__.py", padded("import os\n"));
    write(venv / "pyvenv.cfg", "home = /usr/bin\n");
    // A package's own data folder with the user's chats, and a cache index that is no database.
    write(c / "uv/archive-v0/E7/pkg/data/webui.db", sqlite);
    write(c / "uv/archive-v0/E8/pkg/index.db", padded("not sqlite"));
    // Not a known cache: its files are read, and its database found whatever its name.
    write(c / "toolX/blob", padded("x"));
    write(c / "toolX/history.cache", sqlite);

    const FullCleanerKit::KeptUserData kept{Platform::HomeLayout(home)};
    ZelkorTest::FileOpenWatch opens(c), moduleOpens(modules), venvOpens(sitePackages);
    ASSERT_TRUE(opens.valid() && moduleOpens.valid() && venvOpens.valid());
    const std::vector<std::pair<fs::path, Listing>> cases = {
        {c / "uv",
         {{".cache/uv", "all but 1: .cache/uv/archive-v0/E0 .cache/uv/archive-v0/E1"},
          {".cache/uv/archive-v0/E7", why(K::database, ".cache/uv/archive-v0/E7/pkg/data/webui.db")}}},
        {c / "yarn", {{".cache/yarn", ""}}},
        {c / "go-build", {{".cache/go-build", ""}}},
        {c / "pip", {{".cache/pip", ""}}},
        {c / "ccache",
         {{".cache/ccache", "all but 1: .cache/ccache/0 .cache/ccache/3"},
          {".cache/ccache/ccache.conf", why(K::notKnownCache, ".cache/ccache/ccache.conf")}}},
        {c / "toolX", {{".cache/toolX", why(K::database, ".cache/toolX/history.cache")}}},
        {modules,
         {{"Projects/web/node_modules", why(K::database, "Projects/web/node_modules/chalk/data/cache.sqlite")}}},
        {venv, {{"Projects/py/.venv", ""}}},
    };
    for (const auto& [entry, expected] : cases) {
        Listing got = listed(kept, home, entry);
        // Of a ticked row, its first two units are enough to tell which ones it stands for.
        EXPECT_EQ(got.size(), expected.size()) << entry;
        for (const auto& [path, why] : expected) {
            ASSERT_TRUE(got.count(path)) << path;
            if (why.rfind("all but", 0) != 0) {
                EXPECT_EQ(got[path], why) << path;
            } else {
                EXPECT_EQ(got[path].substr(0, 10), why.substr(0, 10)) << got[path];
            }
        }
    }
    std::set<fs::path> inCaches, outside;
    for (const fs::path& file : opens.opened())
        (BaseKit::isInside(file.native(), (c / "toolX").native()) ? outside : inCaches).insert(file);
    EXPECT_EQ(inCaches, (std::set<fs::path>{c / "uv/archive-v0/E7/pkg/data/webui.db",
                                            c / "uv/archive-v0/E8/pkg/index.db"}));
    EXPECT_EQ(outside, (std::set<fs::path>{c / "toolX/blob", c / "toolX/history.cache"}));
    EXPECT_EQ(moduleOpens.opened(), (std::set<fs::path>{modules / "chalk/data/cache.sqlite"}));
    EXPECT_EQ(venvOpens.opened(), std::set<fs::path>{});
}

// In a cache no layout describes, a file's head is read only where its name, length and
// place cannot clear it: what may hold a key, a database, a document or weights is read,
// a shader's blob, a thumbnail or a build result named by its hash is not.
TEST(KeptUserDataTest, AnUnknownCachesFileIsReadOnlyWhereItsMetadataCannotClearIt) {
    const std::string c = "/h/.cache/";
    const std::string hex38 = "519b92da805d99e947360eb9bbc16467a89d2d";
    struct Case {
        std::string path;
        std::int64_t length;
        bool read;
    };
    const std::vector<Case> cases = {
        // Named as what may hold a key, whatever its length or format.
        {c + "s4/api_key.txt", 40, true},
        {c + "s10/server.ppk", 60, true},
        {c + "tool/gh-oauth-token", 41, true},
        {c + "tool/session.png", 700, true},
        {c + "tool/id_work", 420, true},
        {c + "tool/Secret-" + hex38, 700, true},
        {c + "chromium-kin/History", 700, true},
        {c + "store/leveldb/CURRENT", 16, true},
        {c + "tool/state-wal", 700, true},
        // Formats of text, keys, databases, documents, swap files and weights.
        {c + "tool/config.yml", 90, true},
        {c + "tool/deploy.pem", 700, true},
        {c + "tool/state.sqlite", 700, true},
        {c + "tool/report.pdf", 329, true},
        {c + "tool/IMG_0001.jpg", 3001, true},
        {c + "vim/.notes.txt.swp", 1001, true},
        {c + "clip/ViT-B-32.pt", 9000, true},
        {c + "rwkv-runner/rwkv-4-world.bin", 700, true},
        {c + "tool/" + hex38 + ".ckpt", 700, true},
        // A name of no known format that no program derived from content.
        {c + "tool/deploy", 600, true},
        {c + "tool/blob", 5000, true},
        {c + "tool/session.dat", 45, true},
        {c + "tool/chapter2024final-draft", 5000, true},
        {c + "tool/20240101123456789", 5000, true},
        {c + "tool/facadebeadcafebabe", 5000, true},
        // Weights under any name from the size their header is told at, hashes too.
        {c + "mesa_shader_cache/index", 1310728, true},
        {c + "some-runner/blobs/" + hex38, std::int64_t{1} << 20, true},
        {c + "tool/cover.png", (std::int64_t{1} << 20) + 1, true},
        // Whole pages: a database under any name, a hash or a picture's.
        {c + "mesa_shader_cache/3b/" + hex38, 4096, true},
        {c + "thumbnails/normal/" + hex38 + ".png", 1024, true},
        // A model folder's files, whatever they are called.
        {c + "tool/models/" + hex38, 700, true},
        // Cleared: hashes a program named its entries by, formats none of the kept
        // kinds is saved as, program text, and what is too short for a header.
        {c + "mesa_shader_cache/3b/" + hex38, 2006, false},
        {c + "mesa_shader_cache/9f/732dca309e731cb7119284d27423973566436f", 1787, false},
        {c + "qtshadercache-x86_64-little_endian-lp64/c5c388bf83aae7fa6b0337808e262445f6b77ed7", 10053,
         false},
        {c + "ccache/3/3/e3iifut29j937bm3ske3th1ftrict6eM", 46306, false},
        {c + "tool/4f1c2a9e-5b7d-4e0f-9a3c-2d1e6b8f7a90", 3001, false},
        {c + "thumbnails/normal/" + hex38 + ".png", 7001, false},
        {c + "qmltestrunner/qmlcache/f14a9c0b10d3f6a707b48d9ffff731e9fa33e64d.qmlc", 6236, false},
        {c + "nv/GLCache/" + hex38 + ".toc", 700, false},
        {c + "pocl/kcache/OC/EBEIKAHJ/add_into/3584-1-1-goffs0/add_into.so", 13544, false},
        {c + "pocl/kcache/OC/EBEIKAHJ/program.bc", 49264, false},
        {c + "fontconfig/fonts.woff2", 3001, false},
        {c + "tool/server.log", 9001, false},
        {c + "tool/bundle.js.gz", 9001, false},
        {c + "tool/sqlite_tests.py", 4096, false},
        {c + "pocl/kcache/tempfile_0rpKeh", 0, false},
        {c + "tool/tiny", 3, false},
    };
    for (const Case& k : cases) {
        const fs::path path(k.path);
        EXPECT_EQ(FullCleanerKit::headMayTell(path.filename().native(), k.path, k.length), k.read)
            << k.path << " of " << k.length << " bytes";
    }
}

// A sweep of caches no layout describes, made of what a machine's cache home holds
// (shader caches, thumbnails, compiled QML, a compute runtime's kernels), opens no file
// but the one its length leaves open, as du opens none; beside it a tool's key and weights
// under names of no known layout are read, found and kept.
TEST(KeptUserDataTest, ASweepOfShaderAndThumbnailCachesOpensNoFile) {
    using K = FullCleanerKit::UserDataKind;
    ZelkorTest::TempDir dir;
    const fs::path home = dir / "home", c = home / ".cache";
    const auto hash = [](int i, std::size_t length) {
        static constexpr char digits[] = "0123456789abcdef";
        std::string out;
        for (std::size_t k = 0; out.size() < length; ++k)
            out += digits[(static_cast<std::size_t>(i) * 7919 + k * 104729 + k * k) % 16];
        return out;
    };
    // Lengths off whole pages, as compressed entries are.
    const auto bytes = [](int i) {
        return std::string(1000 + static_cast<std::size_t>(i) * 37 % 3000 + 3, 's');
    };
    for (int i = 0; i < 60; ++i) {
        write(c / "mesa_shader_cache" / hash(i, 2) / hash(i + 1000, 38), bytes(i));
        write(c / "thumbnails/normal" / (hash(i, 32) + ".png"), "\x89PNG\r\n\x1a\n" + bytes(i));
        write(c / "qmltestrunner/qmlcache" / (hash(i, 40) + ".qmlc"), bytes(i));
        write(c / "pocl/kcache/OC/EBEIKAHJGIADJGDCKECFG" / ("k" + std::to_string(i)) / "kernel.so", bytes(i));
    }
    write(c / "pocl/kcache/tempfile_0rpKeh", "");
    write(c / "mesa_shader_cache/index", std::string((1 << 20) + 262144 + 8, 'i'));
    write(c / "s4/api_key.txt", "sk-proj-Abc123Def456Ghi789Jkl012Mno345\n");
    write(c / "s4/http" / hash(1, 40), bytes(1));
    write(c / "sd-runner/v1-5-pruned.ckpt", zipHead("archive/data.pkl") + std::string(1 << 20, 'w'));
    write(c / "sd-runner/cache" / hash(2, 40), bytes(2));

    const FullCleanerKit::KeptUserData kept{Platform::HomeLayout(home)};
    ZelkorTest::FileOpenWatch opens(c);
    ASSERT_TRUE(opens.valid());
    const std::vector<std::pair<fs::path, Listing>> cases = {
        {c / "mesa_shader_cache", {{".cache/mesa_shader_cache", ""}}},
        {c / "thumbnails", {{".cache/thumbnails", ""}}},
        {c / "qmltestrunner", {{".cache/qmltestrunner", ""}}},
        {c / "pocl", {{".cache/pocl", ""}}},
        {c / "s4", {{".cache/s4", why(K::signIn, ".cache/s4/api_key.txt")}}},
        {c / "sd-runner", {{".cache/sd-runner", why(K::weights, ".cache/sd-runner/v1-5-pruned.ckpt")}}},
    };
    for (const auto& [entry, expected] : cases) EXPECT_EQ(listed(kept, home, entry), expected) << entry;
    EXPECT_EQ(opens.opened(), (std::set<fs::path>{c / "mesa_shader_cache/index", c / "s4/api_key.txt",
                                                  c / "sd-runner/v1-5-pruned.ckpt"}));
}

}  // namespace
