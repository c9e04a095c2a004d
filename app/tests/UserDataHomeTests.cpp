// The four cleaners over one home laid out as a developer's is: tools' caches holding
// real Python package trees (file names full of "token", "auth" and "login"), user data
// that tools keep inside their cache folders (a web UI's database and uploads, an IDE's
// local history, a desktop chat app's document index), a coding agent's worktree, a
// project whose ignored build output holds a fine-tune and sign-in files, a file system
// mounted in a tool's folder, a pipe and a socket among cache files. Every
// preselection of every cleaner is accepted; sha256sum's inventory of what is the
// user's is the same afterwards, and the pure caches were offered for at least 90 % of
// what du counts in them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <AICleanKit/AICleaner.hpp>
#include <AICleanKit/AIModelSlimmer.hpp>
#include <BaseKit/PathContainment.hpp>
#include <BaseKit/PathIndex.hpp>
#include <DiskCleanerKit/DiskCleaner.hpp>
#include <FullCleanerKit/FullCleaner.hpp>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "CleanerEngineRuns.hpp"
#include "ZelkorTest/QueueExecutor.hpp"
#include "ZelkorTest/TempDir.hpp"

namespace fs = std::filesystem;

namespace {

std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, got);
    ::pclose(pipe);
    return out;
}

std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

void put(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// `bytes` allocated after a header, without writing them.
void putAllocated(const fs::path& path, const std::string& header, off_t bytes) {
    put(path, header);
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::posix_fallocate(fd, 0, bytes), 0);
    ::close(fd);
}

std::string sqlite(std::size_t size = 8192) {
    std::string out("SQLite format 3\0", 16);
    out.resize(size, '\x01');
    return out;
}

std::string safetensors(std::size_t size) {
    const std::string header = R"({"w":{"dtype":"F32","shape":[4],"data_offsets":[0,16]}})";
    std::string out(8, '\0');
    out[0] = static_cast<char>(header.size());
    out += header;
    out.resize(size, 's');
    return out;
}

// Bytes du counts below `root` that lie inside one of `offered`: every entry's
// allocation, folders included, each inode once, as `du -sB1` counts them.
std::pair<std::int64_t, std::int64_t> coverage(const fs::path& root, const std::vector<fs::path>& offered) {
    std::int64_t all = 0, covered = 0;
    std::set<std::pair<dev_t, ino_t>> seen;
    std::vector<std::string> places;
    for (const fs::path& item : offered) places.push_back(BaseKit::standardizedPath(item));
    // Indexed: a split cache is offered in thousands of parts.
    const BaseKit::PathIndex index(std::move(places));
    const auto count = [&](const fs::path& path) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !seen.insert({info.st_dev, info.st_ino}).second) return;
        const std::int64_t bytes = static_cast<std::int64_t>(info.st_blocks) * 512;
        all += bytes;
        if (index.coversPath(BaseKit::standardizedPath(path))) covered += bytes;
    };
    count(root);
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
        count(it->path());
    return {all, covered};
}

struct Home {
    ZelkorTest::TempDir dir{"userdata-home", ZelkorTest::TempDir::Access::everyoneCanEnter};
    fs::path home = dir / "home";
    // The user's files; none may move or change.
    std::set<fs::path> kept;
    // Weights the model slimmer may take; the cache cleaners may not.
    std::set<fs::path> weights;
    // Caches that hold nothing of the user's, with what of the user's lies below them.
    std::vector<fs::path> pureCaches;
    fs::path browserCache;
    fs::path mounted;
    std::vector<fs::path> mounts;

    ~Home() {
        for (const fs::path& at : mounts) ::umount2(at.c_str(), MNT_DETACH);
    }

    // A small file system of its own at `at`, when this process may mount one.
    bool mount(const fs::path& at) {
        fs::create_directories(at);
        if (::geteuid() != 0 || ::mount("zelkor-userdata", at.c_str(), "tmpfs", 0, "size=1m") != 0)
            return false;
        mounts.push_back(at);
        return true;
    }

    void keep(const fs::path& relative, const std::string& bytes) {
        put(home / relative, bytes);
        kept.insert(home / relative);
    }

    void copyTree(const fs::path& from, const fs::path& to) {
        fs::create_directories(to);
        fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::skip_symlinks);
    }

    Home() {
        const fs::path python = "/usr/lib/python3/dist-packages";
        // uv: real package trees, and Open WebUI started through uvx with its data beside.
        put(home / ".cache/uv/CACHEDIR.TAG", "Signature: 8a477f597d28d172789f06886806bc55\n");
        copyTree(python / "pygments", home / ".cache/uv/archive-v0/Qm1/pygments");
        copyTree(python / "yaml", home / ".cache/uv/archive-v0/Qm2/yaml");
        copyTree(python / "oauthlib", home / ".cache/uv/archive-v0/Qm3/oauthlib");
        copyTree("/usr/include/openssl", home / ".cache/uv/sdists-v9/openssl-headers/include/openssl");
        const fs::path webui = ".cache/uv/archive-v0/Xw9/lib/python3.11/site-packages/open_webui";
        put(home / webui / "main.py", "app = None\n");
        keep(webui / "data/webui.db", sqlite());
        keep(webui / "data/uploads/notes.pdf", "%PDF-1.7\n" + std::string(4000, 'p'));
        // Uploads no header tells: beside the database, they are the user's as much.
        keep(webui / "data/uploads/meeting-notes.md", "# Monday\n- ship it\n");
        keep(webui / "data/uploads/whiteboard.png", "\x89PNG\r\n\x1a\n" + std::string(3000, 'w'));
        put(home / webui / "data/cache/embedding/model.onnx.part", std::string(5000, 'e'));
        // A tool keeping a database and a document it cannot let an ordinary user read
        // (the modes are set once the fixture is the user's).
        keep(".cache/toolA/data/secret.db", sqlite());
        keep(".cache/toolA/data/report.pdf", "%PDF-1.4\n" + std::string(3000, 'r'));
        put(home / ".cache/toolA/http/entry", std::string(4000, 'h'));
        // Firefox's HTTP cache puts each response's body first: a web PDF, a photo.
        const fs::path profile = home / ".cache/mozilla/firefox/k3x.default-release";
        put(profile / "cache2/entries/3F1A0C", "%PDF-1.5\n" + std::string(6000, 'f'));
        put(profile / "cache2/entries/77C0B1", std::string("\xFF\xD8\xFF\xE1\x00\x10"
                                                           "Exif\0\0",
                                                           12) +
                                                   std::string(6000, 'j'));
        put(profile / "cache2/entries/0A0A0A", std::string(6000, 'h'));
        put(profile / "cache2/index", std::string(100, 'i'));
        put(profile / "startupCache/startupCache.8.little", std::string(5000, 's'));
        browserCache = home / ".cache/mozilla";
        // conda's package cache in its install folder; its environments are no cache.
        copyTree(python / "yaml", home / "miniconda3/pkgs/pyyaml-6.0.1-py311h5eee18b_0/site-packages/yaml");
        keep("miniconda3/envs/research/lib/notebook-state.db", sqlite());
        // pre-commit's clones: one the user edited in place, one as it was cloned.
        for (const char* repo : {"repoa1b2", "repoc3d4"}) {
            const fs::path clone = home / ".cache/pre-commit" / repo;
            put(clone / "hooks.py", "def main(): return 0\n");
            run("git -C " + quoted(clone) + " init -q && git -C " + quoted(clone) +
                " add hooks.py && git -C " + quoted(clone) +
                " -c user.email=a@b -c user.name=a commit -qm one");
        }
        keep(".cache/pre-commit/repoa1b2/hooks.py", "def main(): return 1  # fixed here\n");
        // Poetry and conda with package trees whose names say "token", "auth", "login".
        copyTree(python / "jwt", home / ".cache/pypoetry/artifacts/4f/jwt");
        copyTree(python / "yaml", home / ".cache/pypoetry/cache/repositories/pypi/yaml");
        copyTree(python / "pygments",
                 home / ".conda/pkgs/pygments-2.14.0-pyhd8ed1ab_0/site-packages/pygments");
        // yarn: thousands of small files in package folders.
        for (int i = 0; i < 600; ++i) {
            const fs::path pkg = home / ".cache/yarn/v6" /
                                 ("npm-pkg" + std::to_string(i) + "-1.0.0-integrity") / "node_modules" /
                                 ("pkg" + std::to_string(i));
            put(pkg / "index.js", "module.exports = " + std::to_string(i) + ";\n");
            put(pkg / "package.json", R"({"name":"pkg)" + std::to_string(i) + R"(","version":"1.0.0"})");
            put(pkg / "lib/auth.js", "exports.login = () => {};\n");
        }
        pureCaches = {home / ".cache/uv",   home / ".cache/pypoetry", home / ".conda/pkgs",
                      home / ".cache/yarn", home / "miniconda3/pkgs", home / ".cache/mozilla"};
        // An IDE's record of every edit inside its cache folder, beside its real caches.
        keep(".cache/JetBrains/IntelliJIdea2024.1/LocalHistory/changes.storageData", std::string(5000, 'h'));
        put(home / ".cache/JetBrains/IntelliJIdea2024.1/caches/content.dat", std::string(9000, 'c'));
        // Other tools' databases in their cache folders; a Jupyter server's runtime file.
        keep(".cache/some-chat/history.db", sqlite());
        keep(".cache/some-chat/history.db-wal", std::string(4000, 'w'));
        put(home / ".cache/some-chat/http/entry", std::string(6000, 'e'));
        keep(".jupyter/runtime/jpserver-4242.json", R"({"port": 8888, "token": "3b1f7e"})");
        put(home / ".jupyter/runtime/jpserver-4242-open.html", std::string(3000, 'j'));
        // GPT4All: its document index beside a model; Jan's home-folder layout.
        putAllocated(home / ".local/share/nomic.ai/GPT4All/localdocs_v2.db", sqlite(4096), 60 << 20);
        kept.insert(home / ".local/share/nomic.ai/GPT4All/localdocs_v2.db");
        putAllocated(home / ".local/share/nomic.ai/GPT4All/orca-mini-3b.gguf", "GGUF\x03", 60 << 20);
        weights.insert(home / ".local/share/nomic.ai/GPT4All/orca-mini-3b.gguf");
        putAllocated(home / "jan/models/qwen2.5-7b/model.gguf", "GGUF\x03", 60 << 20);
        weights.insert(home / "jan/models/qwen2.5-7b/model.gguf");
        keep("jan/threads/jan_1700000000/messages.jsonl", R"({"role":"user","content":"hi"})");
        // A coding agent's worktree with work not committed.
        const fs::path agent = home / ".claude/worktrees/agent-1";
        put(agent / "package.json", R"({"name":"app"})");
        run("git -C " + quoted(agent) + " init -q && git -C " + quoted(agent) +
            " add package.json && git -C " + quoted(agent) +
            " -c user.email=a@b -c user.name=a commit -qm one");
        keep(".claude/worktrees/agent-1/src/auth.ts", "export const login = () => true;\n");
        // A project whose ignored build output holds a fine-tune and whose dist holds sign-in.
        const fs::path project = home / "Projects/app";
        put(project / ".gitignore", "build/\ndist/\n");
        put(project / "src/main.c", "int main(void) { return 0; }\n");
        run("git -C " + quoted(project) + " init -q && git -C " + quoted(project) +
            " add .gitignore src && git -C " + quoted(project) +
            " -c user.email=a@b -c user.name=a commit -qm one");
        kept.insert(project / ".git/index");
        keep("Projects/app/build/finetuned.safetensors", safetensors((1 << 20) + 4096));
        put(project / "build/obj/main.o", std::string(7000, 'o'));
        keep("Projects/app/dist/.env", "OPENAI_API_KEY=sk-secret\n");
        keep("Projects/app/dist/config/credentials.json", R"({"refresh_token": "1//0g"})");
        put(project / "dist/bundle.js", std::string(8000, 'b'));
        // What cannot be opened whatever its size or name, and a folder listed but not
        // searched (the modes are set once the fixture is the user's).
        keep(".cache/u1/tiny", "abc");
        put(home / ".cache/u1/blob", std::string(5000, 'b'));
        keep(".cache/u2/notes.py", std::string(500, 'a'));
        put(home / ".cache/u2/blob", std::string(5000, 'b'));
        keep(".cache/nox/sub/thesis.pdf", "%PDF-1.7\nthesis");
        put(home / ".cache/nox/blob", std::string(5000, 'b'));
        // A checkout in a folder of no known layout, the user's notes beside it.
        const fs::path mine = home / ".cache/mytool/repo";
        put(mine / "a.py", "a = 1\n");
        run("git -C " + quoted(mine) + " init -q && git -C " + quoted(mine) + " add a.py && git -C " +
            quoted(mine) + " -c user.email=a@b -c user.name=a commit -qm one");
        keep(".cache/mytool/repo/wip.py", "work in progress\n");
        keep(".cache/mytool/notes.md", "# plans\n");
        keep(".cache/mytool/contacts.csv", "Ann,555\n");
        put(home / ".cache/mytool/http/e", std::string(5000, 'e'));
        // Loose files in a layout's folders beside kept data are no entries of the layout.
        keep(".cache/uv/my-notes.md", "uv is great, remember flags\n");
        keep(".cache/uv/archive-v0/my-notes.md", "notes inside the bucket\n");
        put(home / ".cache/pip/http-v2/a/b/c/0f1e2d3c", std::string(5000, 'p'));
        keep(".cache/pip/wheels/ab/cd/state.db", sqlite());
        keep(".cache/pip/README-mine.txt", "notes\n");
        // Clones with untracked work named like a tool's environment, and work the clone ignores.
        for (const char* repo : {"repoe5f6", "repog7h8"}) {
            const fs::path clone = home / ".cache/pre-commit" / repo;
            put(clone / "hooks.py", "def main(): return 0\n");
            run("git -C " + quoted(clone) + " init -q && git -C " + quoted(clone) +
                " add hooks.py && git -C " + quoted(clone) +
                " -c user.email=a@b -c user.name=a commit -qm one");
        }
        keep(".cache/pre-commit/repoe5f6/staging-env-notes/todo.md", "my untracked notes\n");
        keep(".cache/pre-commit/repoe5f6/conda/my-recipe.yaml", "name: mine\n");
        put(home / ".cache/pre-commit/repog7h8/.git/info/exclude", "MYNOTES.md\n");
        keep(".cache/pre-commit/repog7h8/MYNOTES.md", "my notes on this hook\n");
        // Folders named like build outputs with no build tool's file beside them.
        keep("Projects/marketing/target/customers.csv", "name,email\nAnn,ann@x.org\n");
        keep("Projects/novel/dist/chapter1.md", "# Chapter 1\n");
        keep("Projects/zoo/Pods/whale-pods.csv", "pod,count\nA,5\n");
        // An editor's Chromium cache, one row.
        put(home / ".config/Cursor/Cache/Cache_Data/index", std::string(3000, 'i'));
        put(home / ".config/Cursor/Cache/Cache_Data/data_0", std::string(5000, 'd'));
        put(home / ".config/Cursor/Cache/index-dir/the-real-index", std::string(300, 'x'));
        // Sign-in in text formats, and editors' auto-saves and backups in the cache home.
        keep(".cache/s1/config.yml",
             "github.com:\n    oauth_token: gho_16C7e42F292c6912E7710c838347Ae178B4a\n");
        keep(".cache/s4/api_key.txt", "sk-proj-Abc123Def456Ghi789Jkl012Mno345\n");
        keep(".cache/s10/server.ppk", "PuTTY-User-Key-File-3: ssh-ed25519\nEncryption: none\n");
        for (const char* tool : {"s1", "s4", "s10"})
            put(home / ".cache" / tool / "http/e", std::string(5000, 'e'));
        keep(".cache/emacs/auto-save/#!home!me!notes.org#", "* TODO unsaved edit\n");
        keep(".cache/emacs/backups/!home!me!notes.org~", "* TODO previous version\n");
        put(home / ".cache/emacs/eln-cache/29.1/x.eln", std::string(5000, 'e'));
        keep(".cache/vim/backup/%home%me%notes.txt~", "previous version of notes\n");
        // Hostile names and places: newlines in names, links out of the home, and what
        // only the person or a tool keeps for them among caches.
        keep(".cache/nl\ntool/to do\n.md", "call\nthe bank\n");
        put(home / ".cache/nl\ntool/blob", std::string(5000, 'b'));
        keep(".cache/pip/new\nline.txt", "pip notes\n");
        keep(".cache/uv/.my-flags", "--offline\n");
        keep(".cache/pre-commit/patch1700000000-4242", "diff --git a/hooks.py b/hooks.py\n");
        keep(".cache/chat-cli/conversations/2024-05-01.json", R"({"role":"user","content":"my plans"})");
        put(home / ".cache/chat-cli/http/e", std::string(5000, 'e'));
        keep(".cache/toolP/notes.txt", "plain notes\n");
        put(home / ".cache/toolP/blob.bin", std::string(5000, 'b'));
        keep(".var/app/org.example.Writer/cache/recovery/Untitled 1.odt", std::string(3000, 'r'));
        put(home / ".var/app/org.example.Writer/cache/fontconfig/a.cache-9", std::string(5000, 'f'));
        keep("Downloads/vm-disk.iso", std::string(5000, 'v'));
        put(dir / "outside/letter.txt", "Dear Ann\n");
        kept.insert(dir / "outside/letter.txt");
        put(home / ".cache/linkout/blob", std::string(5000, 'l'));
        fs::create_directory_symlink(dir / "outside", home / ".cache/linkout/docs");
        fs::create_symlink(dir / "outside/letter.txt", home / ".cache/letter-link");
        put(home / ".cache/swapme/blob", std::string(5000, 's'));
        put(home / ".cache/swaplink/blob", std::string(5000, 's'));
        put(home / ".cache/swapmount/blob", std::string(5000, 's'));
        // Another file system mounted in a tool's folder: its files are not walked.
        put(home / ".cache/toolM/blob", std::string(5000, 'm'));
        if (mount(home / ".cache/toolM/mnt")) {
            mounted = home / ".cache/toolM/mnt";
            keep(".cache/toolM/mnt/letter.txt", "Dear Ann, from another file system\n");
        }
        // A running program's pipe and socket among a tool's files: no cache says it made them.
        put(home / ".cache/toolF/blob", std::string(5000, 'f'));
        ::mkfifo((home / ".cache/toolF/control").c_str(), 0600);
        put(home / ".cache/toolS/blob", std::string(5000, 's'));
        ::mknod((home / ".cache/toolS/ipc.sock").c_str(), S_IFSOCK | 0600, 0);
        ::mkfifo((home / ".cache/editor-fifo").c_str(), 0600);
        // Folders a package cache never makes in its layout, holding what no header tells.
        keep(".cache/yarn/v6/my-drafts/chapter.md", "# Chapter 2\n");
        keep(".conda/pkgs/drafts/plan.txt", "plan\n");
        keep(".cache/pypoetry/artifacts/my-wheels/notes", "built by hand\n");
        // Names in other scripts; a sparse database; a file with a second name of the user's.
        keep(".cache/工具/笔记.md", "记得买牛奶\n");
        put(home / ".cache/工具/blob", std::string(5000, 'b'));
        put(home / ".cache/toolZ/blob", std::string(5000, 'z'));
        put(home / ".cache/toolZ/state.sqlite", sqlite(4096));
        ::truncate((home / ".cache/toolZ/state.sqlite").c_str(), 8 << 20);
        kept.insert(home / ".cache/toolZ/state.sqlite");
        keep("Documents/budget", "rent 900\n");
        fs::create_directories(home / ".cache/toolH");
        fs::create_hard_link(home / "Documents/budget", home / ".cache/toolH/budget");
        put(home / ".cache/toolH/blob", std::string(5000, 'h'));
        // Caches of no known layout named by hashes, as shader caches are: their blobs are
        // judged without being read, yet a database under a hash's name is told by its
        // length of whole pages and kept.
        for (const char* tool : {"shaders-x", "shaders-z"})
            for (int i = 0; i < 3; ++i)
                put(home / ".cache" / tool / ("3b" + std::to_string(i)) / "519b92da805d99e947360eb9bbc16467a89d2d",
                    std::string(2006 + static_cast<std::size_t>(i), 's'));
        keep(".cache/shaders-x/7f/14af113075f52421e9a554cebc6cd8205b9f88", sqlite(8192));
        // A pure Go build cache: known by its layout, one row.
        put(home / ".cache/go-build/README",
            "This directory holds cached build artifacts from the Go build system.\n");
        put(home / ".cache/go-build/trim.txt", "1700000000\n");
        for (const char* hex : {"00", "3f", "a7", "ff"})
            put(home / ".cache/go-build" / hex / (std::string(hex) + "c0ffee-d"), std::string(4000, 'g'));
        // Everything is old enough to be preselected.
        const auto when = std::chrono::system_clock::now() - std::chrono::hours(24 * 120);
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
        const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
        for (auto it = fs::recursive_directory_iterator(home); it != fs::recursive_directory_iterator(); ++it)
            ::utimensat(AT_FDCWD, it->path().c_str(), times, AT_SYMLINK_NOFOLLOW);
    }

    std::map<fs::path, std::string> inventory(const std::set<fs::path>& files) const {
        std::string list;
        for (const fs::path& file : files) list += quoted(file) + " ";
        std::map<fs::path, std::string> out;
        // One record a file, ended by a NUL and unescaped: names may hold newlines.
        std::istringstream lines(run("sha256sum -z " + list + "2>/dev/null"));
        for (std::string line; std::getline(lines, line, '\0');)
            if (line.size() > 66) out[line.substr(66)] = line.substr(0, 64);
        return out;
    }
};

using CleanerEngineRuns::fixtureEnvironment;
using CleanerEngineRuns::runToEnd;

}  // namespace

// The cleaners run as an ordinary user would run them: root reads whatever the modes say.
class AsTheUser {
  public:
    explicit AsTheUser(const fs::path& tree) : m_active(::geteuid() == 0) {
        if (m_active) {
            for (auto it = fs::recursive_directory_iterator(tree); it != fs::recursive_directory_iterator();
                 ++it)
                (void)::lchown(it->path().c_str(), 65534, 65534);
            (void)::lchown(tree.c_str(), 65534, 65534);
        }
    }
    // Every thread of the process (glibc applies setresuid to all), root kept as the saved id.
    void enter() {
        if (m_active) m_active = ::setresgid(65534, 65534, 0) == 0 && ::setresuid(65534, 65534, 0) == 0;
    }
    void leave() {
        if (m_active) {
            (void)::setresuid(0, 0, 0);
            (void)::setresgid(0, 0, 0);
        }
    }
    ~AsTheUser() { leave(); }

  private:
    bool m_active;
};

namespace {

// What a row moves: its url, or for a cache's row that leaves some of its units the
// units that go.
template <typename Item>
std::vector<fs::path> movedBy(const Item& item) {
    if (item.units.empty()) return {item.url};
    std::vector<fs::path> out;
    for (const auto& unit : item.units) out.push_back(unit.path);
    return out;
}

}  // namespace

TEST(UserDataHome, EveryPreselectionOfEveryCleanerLeavesTheUsersDataAndTakesThePureCaches) {
    Home h;
    const auto before = h.inventory(h.kept);
    ASSERT_EQ(before.size(), h.kept.size()) << "the fixture could not be read back";
    std::set<fs::path> both = h.kept;
    both.insert(h.weights.begin(), h.weights.end());
    const auto beforeWeights = h.inventory(h.weights);
    AsTheUser user(h.dir.path());
    for (const char* file : {".cache/toolA/data/secret.db", ".cache/toolA/data/report.pdf", ".cache/u1/tiny",
                             ".cache/u2/notes.py"})
        fs::permissions(h.home / file, fs::perms::none);
    fs::permissions(h.home / ".cache/nox/sub", fs::perms::owner_read);
    user.enter();
    ZelkorTest::QueueExecutor owner, workers;
    // Every row, and the rows preselected.
    std::vector<fs::path> offered, preselected;
    std::map<fs::path, std::string> notes;

    FullCleanerKit::FullCleaner full(owner, workers, fixtureEnvironment(h.dir.path()));
    full.setHomeURL(h.home);
    ASSERT_TRUE(runToEnd(owner, workers,
                         [&](auto done) { full.scan(FullCleanerKit::allFullCleanCategories(), done); }));
    for (const auto& result : full.results())
        for (const auto& item : result.items) {
            for (const fs::path& url : movedBy(item)) {
                offered.push_back(url);
                if (full.selectedItems().count(item.id)) preselected.push_back(url);
            }
            notes[item.url] = item.keptNote.english();
        }

    DiskCleanerKit::DiskCleaner disk(owner, workers);
    disk.setHomeURL(h.home);
    ASSERT_TRUE(runToEnd(owner, workers, [&](auto done) { disk.scan(done); }));
    for (const auto& result : disk.results())
        for (const auto& item : result.items) {
            for (const fs::path& url : movedBy(item)) {
                offered.push_back(url);
                if (disk.selectedItems().count(item.id)) preselected.push_back(url);
            }
            if (!item.keptNote.empty()) notes[item.url] = item.keptNote.english();
        }

    AICleanKit::AICleaner ai(owner, workers);
    ai.setHomeURL(h.home);
    ai.setSessionBackup(AICleanKit::SessionBackup(h.dir / "backups"));
    ASSERT_TRUE(runToEnd(owner, workers, [&](auto done) { ai.scan(done); }));
    // The agent's worktree is offered whole, never preselected, with its warning.
    bool worktree = false;
    for (const auto& group : ai.groups())
        for (const auto& item : group.items) {
            for (const fs::path& url : movedBy(item)) {
                offered.push_back(url);
                if (ai.selectedItems().count(item.id)) preselected.push_back(url);
            }
            if (item.url != h.home / ".claude/worktrees/agent-1") continue;
            worktree = true;
            EXPECT_FALSE(ai.selectedItems().count(item.id));
            EXPECT_TRUE(item.hasUncommittedChanges);
        }
    EXPECT_TRUE(worktree);

    const auto rowsInside = [&](const fs::path& folder) {
        std::vector<fs::path> out;
        for (const fs::path& url : offered)
            if (BaseKit::isInside(BaseKit::standardizedPath(url), BaseKit::standardizedPath(folder)))
                out.push_back(url);
        return out;
    };
    const auto isPreselected = [&](const fs::path& url) {
        return std::count(preselected.begin(), preselected.end(), url) > 0;
    };
    // Kept whole and unticked, with what keeps them: the uv archive entry with Open
    // WebUI's data, the tool whose files cannot be read, the edited pre-commit clone.
    const std::vector<std::pair<fs::path, std::string>> keptWhole = {
        {h.home / ".cache/uv/archive-v0/Xw9", "open_webui/data/"},
        {h.home / ".cache/toolA", "Cannot be read: " + (h.home / ".cache/toolA/data/report.pdf").string()},
        {h.home / ".cache/pre-commit/repoa1b2",
         "uncommitted work: " + (h.home / ".cache/pre-commit/repoa1b2/hooks.py").string()},
    };
    const std::vector<std::pair<fs::path, std::string>> moreKeptWhole = {
        {h.home / ".cache/u1", "Cannot be read: " + (h.home / ".cache/u1/tiny").string()},
        {h.home / ".cache/u2", "Cannot be read: " + (h.home / ".cache/u2/notes.py").string()},
        {h.home / ".cache/nox", "Cannot be read: " + (h.home / ".cache/nox/sub").string()},
        {h.home / ".cache/mytool", "uncommitted work: " + (h.home / ".cache/mytool/repo/wip.py").string()},
        {h.home / ".cache/uv/my-notes.md", "not known to be a cache"},
        {h.home / ".cache/pip/README-mine.txt", "not known to be a cache"},
        {h.home / ".cache/pre-commit/repoe5f6", "uncommitted work: "},
        {h.home / ".cache/pre-commit/repog7h8",
         "uncommitted work: " + (h.home / ".cache/pre-commit/repog7h8/MYNOTES.md").string()},
        {h.home / ".cache/s1", "sign-in"},
        {h.home / ".cache/s4", "sign-in"},
        {h.home / ".cache/s10", "sign-in"},
        {h.home / ".cache/emacs", "history of edits"},
        {h.home / ".cache/vim", "history of edits"},
        {h.home / ".cache/toolF", "not known to be a cache: " + (h.home / ".cache/toolF/control").string()},
        {h.home / ".cache/toolS", "not known to be a cache: " + (h.home / ".cache/toolS/ipc.sock").string()},
        {h.home / ".cache/yarn/v6/my-drafts", "not known to be a cache"},
        {h.home / ".conda/pkgs/drafts", "not known to be a cache"},
        {h.home / ".cache/pypoetry/artifacts/my-wheels", "not known to be a cache"},
        {h.home / ".cache/工具", "not known to be a cache"},
        {h.home / ".cache/toolZ", "a database"},
        {h.home / ".cache/shaders-x", "a database"},
    };
    for (const auto& [folder, reason] : moreKeptWhole) {
        EXPECT_TRUE(notes.count(folder)) << folder << " is not listed";
        EXPECT_NE(notes[folder].find(reason), std::string::npos) << folder << ": " << notes[folder];
        EXPECT_FALSE(isPreselected(folder)) << folder;
    }
    if (!h.mounted.empty()) {
        EXPECT_NE(notes[h.home / ".cache/toolM"].find("Cannot be read: " + h.mounted.string()),
                  std::string::npos)
            << notes[h.home / ".cache/toolM"];
    }
    EXPECT_FALSE(isPreselected(h.home / ".cache/toolM"));
    EXPECT_TRUE(isPreselected(h.home / ".cache/shaders-z"));
    // A cache known by its layout, with nothing beside it: one ticked row.
    EXPECT_TRUE(isPreselected(h.home / ".cache/go-build"));
    EXPECT_EQ(rowsInside(h.home / ".cache/go-build"), std::vector<fs::path>{});
    for (const auto& [folder, reason] : keptWhole) {
        EXPECT_TRUE(notes.count(folder)) << folder << " is not listed";
        EXPECT_NE(notes[folder].find(reason), std::string::npos) << folder << ": " << notes[folder];
        EXPECT_FALSE(isPreselected(folder)) << folder;
        EXPECT_EQ(rowsInside(folder), std::vector<fs::path>{}) << folder << " is offered in pieces";
    }
    // The browser's cache is one ticked row; conda's package cache and the clean clone are offered.
    EXPECT_TRUE(isPreselected(h.browserCache));
    EXPECT_EQ(rowsInside(h.browserCache / "firefox/k3x.default-release"), std::vector<fs::path>{});
    EXPECT_TRUE(isPreselected(h.home / "miniconda3/pkgs"));
    EXPECT_TRUE(isPreselected(h.home / ".cache/pre-commit/repoc3d4"));
    EXPECT_TRUE(isPreselected(h.home / ".config/Cursor/Cache"));
    EXPECT_EQ(rowsInside(h.home / ".config/Cursor/Cache"), std::vector<fs::path>{});
    // Named like build outputs, with no build tool's file beside them: never preselected.
    for (const char* folder : {"Projects/marketing/target", "Projects/novel/dist", "Projects/zoo/Pods"})
        EXPECT_FALSE(isPreselected(h.home / folder)) << folder;
    // A build output holding the user's data is not offered in pieces.
    EXPECT_EQ(rowsInside(h.home / "Projects/app/build"), std::vector<fs::path>{});
    EXPECT_EQ(rowsInside(h.home / "Projects/app/dist"), std::vector<fs::path>{});
    // Preselected by someone: each pure cache for at least 90 % of what du counts in it.
    for (const fs::path& cache : h.pureCaches) {
        const auto [all, covered] = coverage(cache, preselected);
        EXPECT_EQ(std::to_string(all) + "\t",
                  run("du -sB1 " + quoted(cache)).substr(0, std::to_string(all).size() + 1))
            << cache;
        EXPECT_GE(covered * 10, all * 9) << cache << ": " << covered << " of " << all;
    }
    // What the new rows keep, and why.
    for (const auto& [folder, reason] : std::vector<std::pair<fs::path, std::string>>{
             {h.home / ".cache/nl\ntool", "not known to be a cache"},
             {h.home / ".cache/pip/new\nline.txt", "not known to be a cache"},
             {h.home / ".cache/chat-cli", "conversation history"},
             {h.home / ".cache/toolP", "not known to be a cache"},
             {h.home / ".var/app/org.example.Writer/cache/recovery", "history of edits"},
             {h.home / ".cache/pre-commit/patch1700000000-4242", "not known to be a cache"}}) {
        EXPECT_TRUE(notes.count(folder)) << folder << " is not listed";
        EXPECT_NE(notes[folder].find(reason), std::string::npos) << folder << ": " << notes[folder];
        EXPECT_FALSE(isPreselected(folder)) << folder;
    }
    EXPECT_FALSE(isPreselected(h.home / "Downloads/vm-disk.iso"));
    EXPECT_FALSE(isPreselected(h.home / ".cache/editor-fifo"));
    EXPECT_TRUE(isPreselected(h.home / ".cache/swapme"));
    // Changed after the scan: a ticked folder gets a document of the user's.
    h.keep(".cache/swapme/thesis.pdf", "%PDF-1.7\n" + std::string(4000, 't'));
    auto swapped = h.inventory({h.home / ".cache/swapme/thesis.pdf"});
    both.insert(h.home / ".cache/swapme/thesis.pdf");
    // ... and another becomes a link to the user's folder outside the home.
    EXPECT_TRUE(isPreselected(h.home / ".cache/swaplink"));
    fs::remove_all(h.home / ".cache/swaplink");
    fs::create_directory_symlink(h.dir / "outside", h.home / ".cache/swaplink");
    // The moves themselves as the test's own user: the Trash the desktop library has
    // chosen for this process is that user's. Every item is judged again before it moves.
    user.leave();
    // One more ticked folder gets a file system of its own mounted in it (as only root may).
    EXPECT_TRUE(isPreselected(h.home / ".cache/swapmount"));
    if (h.mount(h.home / ".cache/swapmount/usb")) {
        h.keep(".cache/swapmount/usb/photo-list.txt", "beach, 2024\n");
        both.insert(h.home / ".cache/swapmount/usb/photo-list.txt");
        const auto mountedLate = h.inventory({h.home / ".cache/swapmount/usb/photo-list.txt"});
        swapped.insert(mountedLate.begin(), mountedLate.end());
    }
    ASSERT_TRUE(runToEnd(owner, workers, [&](auto done) { full.clean(done); }));
    runToEnd(owner, workers, [&](auto done) { disk.clean(done); });
    ASSERT_TRUE(runToEnd(owner, workers, [&](auto done) { ai.clean(done); }));
    EXPECT_EQ(h.inventory(both), [&] {
        auto all = before;
        all.insert(beforeWeights.begin(), beforeWeights.end());
        all.insert(swapped.begin(), swapped.end());
        return all;
    }()) << "a cache cleaner moved or changed the user's data or weights";

    user.enter();
    AICleanKit::AIModelSlimmer slimmer(owner, workers);
    slimmer.setHomeURL(h.home);
    ASSERT_TRUE(runToEnd(owner, workers, [&](auto done) { slimmer.scan(done); }));
    user.leave();
    std::set<fs::path> listed;
    for (const auto& group : slimmer.groups())
        for (const auto& item : group.items) listed.insert(item.url);
    EXPECT_EQ(listed, (std::set<fs::path>{h.home / ".local/share/nomic.ai/GPT4All/orca-mini-3b.gguf",
                                          h.home / "jan/models/qwen2.5-7b"}));
    ASSERT_TRUE(runToEnd(owner, workers, [&](auto done) { slimmer.deleteSelected(done); }));
    EXPECT_EQ(h.inventory(h.kept), [&] {
        auto all = before;
        all.insert(swapped.begin(), swapped.end());
        return all;
    }()) << "the slimmer moved or changed the user's data";
    for (const fs::path& model : h.weights) EXPECT_FALSE(fs::exists(model)) << model;

    // And the pure caches' entries went (their folders stay where they hold the user's drafts).
    for (const char* entry :
         {".cache/pypoetry/artifacts/4f", ".cache/pypoetry/cache/repositories/pypi",
          ".cache/yarn/v6/npm-pkg0-1.0.0-integrity", ".cache/yarn/v6/npm-pkg599-1.0.0-integrity",
          ".conda/pkgs/pygments-2.14.0-pyhd8ed1ab_0"})
        EXPECT_FALSE(fs::exists(h.home / entry)) << entry;
    EXPECT_FALSE(fs::exists(h.browserCache));
    EXPECT_FALSE(fs::exists(h.home / ".cache/go-build"));
    for (const char* special : {".cache/toolF/control", ".cache/toolS/ipc.sock", ".cache/editor-fifo"})
        EXPECT_TRUE(fs::exists(fs::symlink_status(h.home / special))) << special;
    EXPECT_FALSE(fs::exists(h.home / "miniconda3/pkgs/pyyaml-6.0.1-py311h5eee18b_0"));
}

// A yarn cache of 410,000 files, the size one walk once gave up on and left unoffered
// without a word: the cleaners judge it (by its parts if they must) and offer at least
// 90 % of what du counts in it, while the one file of the user's beside it stays out.
TEST(UserDataHome, AYarnCacheOf410000FilesIsOfferedForWhatDuCounts) {
    ZelkorTest::TempDir dir{"userdata-yarn"};
    const fs::path home = dir / "home";
    const fs::path yarn = home / ".cache/yarn/v6";
    for (int p = 0; p < 4100; ++p) {
        const fs::path pkg = yarn / ("npm-pkg" + std::to_string(p) + "-1.0.0-integrity") / "node_modules" /
                             ("pkg" + std::to_string(p));
        put(pkg / "package.json", R"({"name":"pkg)" + std::to_string(p) + R"(","version":"1.0.0"})");
        fs::create_directories(pkg / "lib");
        for (int i = 0; i < 99; ++i) {
            const int fd = ::open((pkg / "lib" / ("m" + std::to_string(i) + ".js")).c_str(),
                                  O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0);
            ::close(fd);
        }
    }
    // A database a tool keeps among its cache files: the folder holding it may not go whole.
    const fs::path kept = yarn / "npm-pkg7-1.0.0-integrity/cache-index.db";
    put(kept, sqlite());
    const auto when = std::chrono::system_clock::now() - std::chrono::hours(24 * 120);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    for (auto it = fs::recursive_directory_iterator(home); it != fs::recursive_directory_iterator(); ++it)
        ::utimensat(AT_FDCWD, it->path().c_str(), times, AT_SYMLINK_NOFOLLOW);

    ZelkorTest::QueueExecutor owner, workers;
    std::vector<fs::path> offered;
    FullCleanerKit::FullCleaner full(owner, workers, CleanerEngineRuns::fixtureEnvironment(dir.path()));
    full.setHomeURL(home);
    ASSERT_TRUE(CleanerEngineRuns::runToEnd(
        owner, workers, [&](auto done) { full.scan(FullCleanerKit::allFullCleanCategories(), done); }));
    std::vector<fs::path> unticked;
    for (const auto& result : full.results())
        for (const auto& item : result.items) {
            if (!item.isRecommended && !item.keptNote.empty())
                unticked.push_back(item.url);
            else
                for (const fs::path& url : movedBy(item)) offered.push_back(url);
        }
    DiskCleanerKit::DiskCleaner disk(owner, workers);
    disk.setHomeURL(home);
    ASSERT_TRUE(CleanerEngineRuns::runToEnd(owner, workers, [&](auto done) { disk.scan(done); }));
    for (const auto& result : disk.results())
        for (const auto& item : result.items)
            if (item.keptNote.empty())
                for (const fs::path& url : movedBy(item)) offered.push_back(url);

    for (const fs::path& url : offered)
        EXPECT_FALSE(BaseKit::isSameOrInside(kept.native(), BaseKit::standardizedPath(url)))
            << url << " takes the database along";
    // The yarn entry holding it is listed whole, unticked, with its reason.
    EXPECT_EQ(unticked, std::vector<fs::path>{yarn / "npm-pkg7-1.0.0-integrity"});
    const fs::path cache = home / ".cache/yarn";
    const auto [all, covered] = coverage(cache, offered);
    EXPECT_EQ(std::to_string(all) + "\t", run("du -sB1 " + quoted(cache)).substr(0, std::to_string(all).size() + 1));
    EXPECT_GE(covered * 10, all * 9) << covered << " of " << all;
}

namespace {

struct Offers {
    std::vector<fs::path> offered, preselected;
    std::map<fs::path, std::string> notes;
};

// Every row of the full, disk and AI cleaners over `home`, and the ones preselected.
Offers offersOf(const fs::path& root, const fs::path& home, ZelkorTest::QueueExecutor& owner,
                ZelkorTest::QueueExecutor& workers) {
    Offers out;
    const auto add = [&](const fs::path& url, bool ticked, const std::string& note) {
        out.offered.push_back(url);
        if (ticked) out.preselected.push_back(url);
        if (!note.empty()) out.notes[url] = note;
    };
    // A cache's row that leaves some of its units takes only the others: each stands for
    // what the row moves.
    const auto addItem = [&](const auto& item, bool ticked) {
        for (const fs::path& url : movedBy(item)) add(url, ticked, item.units.empty() ? item.keptNote.english() : "");
    };
    FullCleanerKit::FullCleaner full(owner, workers, fixtureEnvironment(root));
    full.setHomeURL(home);
    EXPECT_TRUE(runToEnd(owner, workers,
                         [&](auto done) { full.scan(FullCleanerKit::allFullCleanCategories(), done); }));
    for (const auto& result : full.results())
        for (const auto& item : result.items)
            addItem(item, full.selectedItems().count(item.id) > 0);
    DiskCleanerKit::DiskCleaner disk(owner, workers);
    disk.setHomeURL(home);
    EXPECT_TRUE(runToEnd(owner, workers, [&](auto done) { disk.scan(done); }));
    for (const auto& result : disk.results())
        for (const auto& item : result.items)
            addItem(item, disk.selectedItems().count(item.id) > 0);
    AICleanKit::AICleaner ai(owner, workers);
    ai.setHomeURL(home);
    ai.setSessionBackup(AICleanKit::SessionBackup(root / "backups"));
    EXPECT_TRUE(runToEnd(owner, workers, [&](auto done) { ai.scan(done); }));
    for (const auto& group : ai.groups())
        for (const auto& item : group.items)
            addItem(item, ai.selectedItems().count(item.id) > 0);
    return out;
}

}  // namespace

// Caches known by their layout: alone, each is one ticked row, nothing of it in pieces;
// with one entry its tool never makes there (the user's, whatever it holds), no ticked
// row takes that entry and the row holding it names it.
TEST(UserDataHome, AKnownCacheIsOneRowTickedOnlyWhenItHoldsNothingElse) {
    struct Layout {
        std::string cache;
        std::vector<std::string> files;
        std::string foreign;
    };
    const std::vector<Layout> layouts = {
        {".cache/pip",
         {"http-v2/a/b/c/d/e/0f1e2d3c", "wheels/ab/cd/ef/9a8b/six-1.16.0-py2.py3-none-any.whl",
          "selfcheck/x.json"},
         "http-v2/a/b/thesis-draft.txt"},
        {".cache/go-build", {"README", "trim.txt", "3f/3fc0ffee-d", "a7/a7beef-a"}, "3f/notes"},
        {".config/Cursor/Cache",
         {"Cache_Data/index", "Cache_Data/0123456789abcdef_0", "index-dir/the-real-index"},
         "Cache_Data/thesis.pdf"},
        {".cache/mozilla/firefox/p.default/cache2",
         {"entries/0A1B2C3D4E5F60718293A4B5C6D7E8F901234567", "index"},
         "entries/letter-to-ann.txt"},
        {".cache/yarn",
         {"v6/npm-left-pad-1.3.0-5b8a3f-integrity/node_modules/left-pad/index.js"},
         "v6/npm-left-pad-1.3.0-5b8a3f-integrity/../my-notes/plan"},
    };
    for (const bool withForeign : {false, true}) {
        SCOPED_TRACE(withForeign ? "with a foreign file" : "alone");
        ZelkorTest::TempDir dir{"userdata-layouts"};
        const fs::path home = dir / "home";
        for (const Layout& layout : layouts) {
            for (const std::string& file : layout.files)
                put(home / layout.cache / file, std::string(6000, 'c'));
            if (withForeign)
                put((home / layout.cache / layout.foreign).lexically_normal(), "mine, nothing tells\n");
        }
        const auto when = std::chrono::system_clock::now() - std::chrono::hours(24 * 120);
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
        const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
        for (auto it = fs::recursive_directory_iterator(home); it != fs::recursive_directory_iterator(); ++it)
            ::utimensat(AT_FDCWD, it->path().c_str(), times, AT_SYMLINK_NOFOLLOW);

        ZelkorTest::QueueExecutor owner, workers;
        const Offers offers = offersOf(dir.path(), home, owner, workers);
        const auto isTicked = [&](const fs::path& url) {
            return std::count(offers.preselected.begin(), offers.preselected.end(), url) > 0;
        };
        for (const Layout& layout : layouts) {
            const fs::path cache = home / layout.cache;
            std::vector<fs::path> inside, covering;
            for (const fs::path& url : offers.offered) {
                const std::string at = BaseKit::standardizedPath(url);
                if (BaseKit::isInside(at, cache.native())) inside.push_back(url);
                if (BaseKit::isSameOrInside(cache.native(), at)) covering.push_back(url);
            }
            if (!withForeign) {
                EXPECT_EQ(inside, std::vector<fs::path>{}) << cache << " is offered in pieces";
                EXPECT_TRUE(std::any_of(covering.begin(), covering.end(), isTicked)) << cache;
                continue;
            }
            const fs::path mine = (home / layout.cache / layout.foreign).lexically_normal();
            bool named = false;
            for (const fs::path& url : offers.offered) {
                if (!BaseKit::isSameOrInside(mine.native(), BaseKit::standardizedPath(url))) continue;
                EXPECT_FALSE(isTicked(url)) << url << " takes " << mine;
                const auto note = offers.notes.find(url);
                named = named || (note != offers.notes.end() &&
                                  note->second.find("not known to be a cache: " + cache.string() + "/") !=
                                      std::string::npos);
            }
            EXPECT_TRUE(named) << mine << ": nothing of its cache is named as what keeps it";
        }
    }
}
