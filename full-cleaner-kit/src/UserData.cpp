// Opens the user's files to read their first bytes: telling what a file is by its header is this rule's job.
#include "FullCleanerKit/UserData.hpp"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <vector>

#include "BaseKit/PathContainment.hpp"
#include "Platform/PathAt.hpp"

namespace FullCleanerKit {

namespace fs = std::filesystem;

namespace {

// ASCII only, without the locale: every file of a walk passes through here.
std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

std::string_view extensionOf(std::string_view lowerName) {
    const auto dot = lowerName.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return lowerName.substr(dot + 1);
}

// Formats that are weights wherever they lie.
constexpr std::string_view kWeightExtensions[] = {"gguf", "safetensors", "ggml"};
// Formats that are weights when they lie in a folder kept for models; elsewhere a
// ".bin" or ".pt" is as likely a cache entry (its header still tells).
constexpr std::string_view kModelFolderExtensions[] = {"pt",      "pth",    "bin",  "onnx",
                                                       "mlmodel", "tflite", "ckpt", "h5"};
constexpr std::string_view kModelFolderWords[] = {"model", "checkpoint", "weight", "transformers"};

bool inModelFolder(const std::string& lowerPath) {
    const auto slash = lowerPath.rfind('/');
    if (slash == std::string::npos) return false;
    const std::string_view folders(lowerPath.data(), slash);
    return std::any_of(std::begin(kModelFolderWords), std::end(kModelFolderWords),
                       [&](std::string_view word) { return folders.find(word) != std::string_view::npos; });
}

// `lowerName` is the file's name lower-cased; the folders above are looked at only for
// the formats that need them.
bool weightsByName(std::string_view lowerName, const std::string& path) {
    const std::string_view ext = extensionOf(lowerName);
    if (ext.empty()) return false;
    for (std::string_view e : kWeightExtensions)
        if (ext == e) return true;
    for (std::string_view e : kModelFolderExtensions)
        if (ext == e) return inModelFolder(lowered(path));
    return false;
}

bool weightsByName(const std::string& path) {
    const auto slash = path.rfind('/');
    return weightsByName(lowered(std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1)),
                         path);
}

// Names tools keep a sign-in under, compared whole and without case.
constexpr std::string_view kSignInNames[] = {"token",
                                             "stored_tokens",
                                             "token.json",
                                             "auth_token",
                                             ".netrc",
                                             "netrc",
                                             "_netrc",
                                             "credentials",
                                             "credentials.json",
                                             ".credentials.json",
                                             "credentials.db",
                                             "access_tokens.db",
                                             "auth.json",
                                             "hosts.json",
                                             "hosts.yml",
                                             "apps.json",
                                             "oauth_creds.json",
                                             "application_default_credentials.json",
                                             "adc.json",
                                             "msal_token_cache.json",
                                             "msal_token_cache.bin",
                                             "keys.json",
                                             "secrets.json",
                                             ".npmrc",
                                             ".pypirc",
                                             ".git-credentials",
                                             ".pgpass",
                                             "id_rsa",
                                             "id_ed25519",
                                             "id_ecdsa",
                                             "id_dsa",
                                             "session_key",
                                             "cookies",
                                             "cookies.sqlite",
                                             "login data",
                                             "key4.db",
                                             "logins.json",
                                             "kaggle.json"};

// Zip archives that packages and extensions ship as, some in the same container format
// as office files (NuGet and VS Code packages carry "[Content_Types].xml"): their
// entries do not make them a document.
constexpr std::string_view kPackageArchiveExtensions[] = {"zip",  "whl", "jar",  "war", "ear", "egg",
                                                          "nupkg", "vsix", "apk", "aar", "xpi", "crx"};

// Program text and compiled code, by the extension every toolchain gives them: no
// format a header tells (database, document, picture, key, credentials) is kept under
// these, so their heads are not read. Package trees are mostly made of them.
constexpr std::string_view kCodeExtensions[] = {"py", "pyc", "pyo", "pyi", "pyx", "pxd", "js",  "mjs", "cjs",
                                                "tsx", "jsx", "h",   "hpp", "c",   "cc",  "cpp", "rs",
                                                "go", "java", "rb", "css", "so",  "o",   "mo"};

bool isCode(std::string_view ext) {
    return std::find(std::begin(kCodeExtensions), std::end(kCodeExtensions), ext) != std::end(kCodeExtensions);
}

bool isPackageArchive(std::string_view ext) {
    return std::find(std::begin(kPackageArchiveExtensions), std::end(kPackageArchiveExtensions), ext) !=
           std::end(kPackageArchiveExtensions);
}

// A key of a JSON object ("key" followed by a colon) that only credentials carry.
bool holdsCredentialKey(std::string_view text) {
    static constexpr std::string_view keys[] = {
        "\"refresh_token\"", "\"access_token\"",  "\"client_secret\"", "\"private_key\"",  "\"api_key\"",
        "\"apiKey\"",        "\"id_token\"",      "\"oauth_token\"",   "\"auths\"",        "\"password\"",
        "\"token\"",         "\"session_token\"", "\"accessToken\"",   "\"refreshToken\"", "\"idToken\"",
        "\"clientSecret\"",  "\"sessionToken\"",  "\"authToken\""};
    for (std::string_view key : keys) {
        for (auto at = text.find(key); at != std::string_view::npos; at = text.find(key, at + 1)) {
            auto next = at + key.size();
            while (next < text.size() &&
                   (text[next] == ' ' || text[next] == '\t' || text[next] == '\n' || text[next] == '\r'))
                ++next;
            if (next < text.size() && text[next] == ':') return true;
        }
    }
    return false;
}

std::string_view trimmedFront(std::string_view text) {
    std::size_t i = 0;
    // A UTF-8 byte order mark, then white space.
    if (startsWith(text, "\xEF\xBB\xBF")) i = 3;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    return text.substr(i);
}

bool isTokenChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || c == '-';
}

// A provider's key or token anywhere in text ("sk-proj-...", "gho_...", "hf_..."): its
// prefix at the start of a word, then at least 20 token characters.
bool holdsProviderToken(std::string_view text) {
    static constexpr std::string_view prefixes[] = {"sk-", "ghp_",  "gho_",        "ghu_",  "ghs_",  "ghr_",
                                                    "hf_", "xoxb-", "github_pat_", "xoxp-", "glpat-"};
    for (std::string_view prefix : prefixes) {
        for (auto at = text.find(prefix); at != std::string_view::npos; at = text.find(prefix, at + 1)) {
            if (at > 0 && isTokenChar(text[at - 1])) continue;
            std::size_t end = at + prefix.size();
            while (end < text.size() && isTokenChar(text[end])) ++end;
            if (end - at - prefix.size() >= 20) return true;
        }
    }
    return false;
}

// A line of YAML, TOML, INI or dotenv text that assigns a credential: its key (quoted
// or not, any case) then ":" or "=" and a value.
bool holdsCredentialLine(std::string_view text) {
    static constexpr std::string_view keys[] = {"oauth_token",
                                                "access_token",
                                                "refresh_token",
                                                "id_token",
                                                "token",
                                                "auth_token",
                                                "api_key",
                                                "apikey",
                                                "api-key",
                                                "client_secret",
                                                "secret_key",
                                                "session_token",
                                                "password",
                                                "private_key",
                                                "accesstoken",
                                                "refreshtoken",
                                                "aws_secret_access_key"};
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t' || line.front() == '-'))
            line.remove_prefix(1);
        if (!line.empty() && (line.front() == '"' || line.front() == '\'')) line.remove_prefix(1);
        std::size_t k = 0;
        while (k < line.size() && (isTokenChar(line[k]) || line[k] == '.')) ++k;
        if (k == 0) continue;
        std::string key = lowered(line.substr(0, k));
        if (const auto dot = key.rfind('.'); dot != std::string::npos) key.erase(0, dot + 1);
        if (std::find(std::begin(keys), std::end(keys), key) == std::end(keys)) continue;
        std::string_view rest = line.substr(k);
        if (!rest.empty() && (rest.front() == '"' || rest.front() == '\'')) rest.remove_prefix(1);
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
        if (rest.empty() || (rest.front() != ':' && rest.front() != '=')) continue;
        rest.remove_prefix(1);
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t' || rest.front() == '"' ||
                                 rest.front() == '\'' || rest.front() == '\r'))
            rest.remove_prefix(1);
        if (!rest.empty()) return true;
    }
    return false;
}

std::optional<UserDataKind> signInByContent(std::string_view head) {
    const std::string_view text = trimmedFront(head);
    // PuTTY's private keys, encrypted or not.
    if (startsWith(text, "PuTTY-User-Key-File-")) return UserDataKind::signIn;
    // A PEM file is a sign-in when it holds a private key; certificates are public.
    if (startsWith(text, "-----BEGIN ") && text.find("PRIVATE KEY-----") != std::string_view::npos)
        return UserDataKind::signIn;
    if (startsWith(text, "{") && holdsCredentialKey(text)) return UserDataKind::signIn;
    // netrc: "machine <host> login <name> password <secret>".
    if ((startsWith(text, "machine ") || startsWith(text, "default ")) &&
        text.find("password") != std::string_view::npos)
        return UserDataKind::signIn;
    // Text (no NUL in its head) in any other format: a credential assigned, or a
    // provider's key written bare.
    if (text.find('\0') == std::string_view::npos && (holdsCredentialLine(text) || holdsProviderToken(text)))
        return UserDataKind::signIn;
    return std::nullopt;
}

// A bare token as CLIs store one ("gho_...", "hf_...", "sk-..."): one line of token
// characters with letters and digits, and no plain hexadecimal object name.
bool isBareToken(std::string_view head) {
    std::string_view line = head;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.size() < 20 || line.size() > 512) return false;
    bool letter = false, digit = false, nonHex = false;
    for (const char c : line) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isdigit(u)) {
            digit = true;
        } else if (std::isalpha(u)) {
            letter = true;
            if (!std::isxdigit(u)) nonHex = true;
        } else if (c == '_' || c == '-' || c == '.' || c == '~' || c == '+' || c == '/' || c == '=' ||
                   c == ':') {
            nonHex = true;
        } else {
            return false;
        }
    }
    return letter && digit && nonHex;
}

std::uint32_t u32le(const unsigned char* p) {
    return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

// HDF5's signature; Keras and many training tools keep weights and data sets in it.
bool hdf5ByHeader(const unsigned char* head, std::size_t got) {
    return got >= 8 && std::memcmp(head, "\x89HDF\r\n\x1a\n", 8) == 0;
}

// ONNX has no magic: a file is a protobuf ModelProto, which writers begin with its
// ir_version (field 1, a small varint) and then its producer's name or version (fields
// 2 and 3, short printable strings) or the graph itself (field 7).
bool onnxByHeader(const unsigned char* head, std::size_t got) {
    if (got < 4 || head[0] != 0x08 || head[1] == 0 || head[1] > 32) return false;
    const unsigned char tag = head[2];
    if (tag == 0x3a) return true;
    if (tag != 0x12 && tag != 0x1a) return false;
    const std::size_t length = head[3];
    if (length == 0 || length > 64 || 4 + length > got) return false;
    for (std::size_t i = 4; i < 4 + length; ++i)
        if (head[i] < 0x20 || head[i] > 0x7e) return false;
    return true;
}

// GGUF files start with the ASCII magic; safetensors with a little-endian 64-bit
// length of the JSON header that follows it. PyTorch checkpoints (".pt", ".pth",
// ".ckpt", often ".bin") are a zip whose first entry is the pickle "<archive>/data.pkl",
// or in the older format a pickle that opens with torch's magic number.
bool weightsByHeader(const unsigned char* head, std::size_t got, std::int64_t size) {
    if (size < weightsHeaderMinimum || got < 9) return false;
    if (std::memcmp(head, "GGUF", 4) == 0) return true;
    std::uint64_t length = 0;
    for (int i = 7; i >= 0; --i) length = (length << 8) | head[static_cast<std::size_t>(i)];
    if (head[8] == '{' && length >= 2 && length <= static_cast<std::uint64_t>(size) - 8 &&
        length <= (std::uint64_t{100} << 20))
        return true;
    if (got >= 30 && std::memcmp(head, "PK\x03\x04", 4) == 0) {
        const std::size_t nameLength = head[26] | (std::size_t{head[27]} << 8);
        if (nameLength < 8 || 30 + nameLength > got) return false;
        const std::string_view name(reinterpret_cast<const char*>(head) + 30, nameLength);
        return name == "data.pkl" || endsWith(name, "/data.pkl");
    }
    if (hdf5ByHeader(head, got)) return true;
    if (onnxByHeader(head, got)) return true;
    // Protocol 2 pickle of the long 0x1950a86a20f9469cfc6c, as torch.save wrote before zips.
    static constexpr unsigned char legacy[] = {0x80, 0x02, 0x8a, 0x0a, 0x6c, 0xfc, 0x9c,
                                               0x46, 0xf9, 0x20, 0x6a, 0xa8, 0x50, 0x19};
    return got >= sizeof legacy && std::memcmp(head, legacy, sizeof legacy) == 0;
}

bool databaseByHeader(const unsigned char* head, std::size_t got) {
    if (got >= 16 && std::memcmp(head, "SQLite format 3", 16) == 0) return true;
    // DuckDB's main header holds its magic after the checksum.
    if (got >= 12 && std::memcmp(head + 8, "DUCK", 4) == 0) return true;
    // Realm's file header, then LMDB's first meta page.
    if (got >= 20 && std::memcmp(head + 16, "T-DB", 4) == 0) return true;
    if (got >= 20 && u32le(head + 16) == 0xBEEFC0DE) return true;
    if (got >= 16) {
        // Berkeley DB hash, btree and queue files in either byte order.
        const std::uint32_t magic = u32le(head + 12);
        for (std::uint32_t m : {0x00061561u, 0x00053162u, 0x00042253u})
            if (magic == m || __builtin_bswap32(magic) == m) return true;
    }
    // An SQLite write-ahead log holds committed transactions not yet in the database.
    if (got >= 4 &&
        (std::memcmp(head, "\x37\x7f\x06\x82", 4) == 0 || std::memcmp(head, "\x37\x7f\x06\x83", 4) == 0))
        return true;
    return false;
}

bool documentByHeader(const unsigned char* head, std::size_t got) {
    const std::string_view text(reinterpret_cast<const char*>(head), got);
    if (startsWith(text, "%PDF-") || startsWith(text, "{\\rtf")) return true;
    if (startsWith(text, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) return true;
    // A camera's picture carries its Exif block first; web images and thumbnails in
    // caches rarely do, and PNG, GIF and WebP are left to them.
    if (got >= 12 && startsWith(text, "\xFF\xD8\xFF\xE1") &&
        text.substr(6, 6) == std::string_view("Exif\0\0", 6))
        return true;
    if (got >= 12 && text.substr(4, 4) == "ftyp") {
        const std::string_view brand = text.substr(8, 4);
        return brand == "heic" || brand == "heix" || brand == "heim" || brand == "heis" || brand == "mif1";
    }
    return false;
}

std::uint16_t u16le(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

bool isOpenDocumentMime(std::string_view mime) {
    return startsWith(mime, "application/vnd.oasis.opendocument") || startsWith(mime, "application/epub+zip");
}

// An office document is a zip told by its entries, in whatever order its writer put
// them: OOXML holds "[Content_Types].xml", ODF and EPUB a "mimetype" entry naming the
// format. The entries are read from the central directory at the end of the file.
bool officeZipByEntries(int fd, std::int64_t size) {
    constexpr std::int64_t kEndRecord = 22;
    if (size < kEndRecord) return false;
    // The end record lies within the last 64 KiB and a bit (its comment may follow it).
    const std::int64_t tailLength = std::min<std::int64_t>(size, kEndRecord + 65'535);
    std::vector<unsigned char> tail(static_cast<std::size_t>(tailLength));
    if (::pread(fd, tail.data(), tail.size(), size - tailLength) != static_cast<ssize_t>(tail.size()))
        return false;
    std::int64_t at = tailLength - kEndRecord;
    while (at >= 0 && std::memcmp(tail.data() + at, "PK\x05\x06", 4) != 0) --at;
    if (at < 0) return false;
    const unsigned char* end = tail.data() + at;
    const std::uint32_t directorySize = u32le(end + 12);
    const std::uint32_t directoryOffset = u32le(end + 16);
    // A document's directory is small; a larger one (or ZIP64) is an archive of files.
    if (directorySize == 0 || directorySize > (1u << 20) ||
        std::int64_t{directoryOffset} + directorySize > size)
        return false;
    std::vector<unsigned char> directory(directorySize);
    if (::pread(fd, directory.data(), directory.size(), directoryOffset) != static_cast<ssize_t>(directorySize))
        return false;
    for (std::size_t i = 0; i + 46 <= directory.size();) {
        const unsigned char* entry = directory.data() + i;
        if (std::memcmp(entry, "PK\x01\x02", 4) != 0) return false;
        const std::size_t nameLength = u16le(entry + 28);
        const std::size_t extraLength = u16le(entry + 30);
        const std::size_t commentLength = u16le(entry + 32);
        if (i + 46 + nameLength > directory.size()) return false;
        const std::string_view name(reinterpret_cast<const char*>(entry) + 46, nameLength);
        if (name == "[Content_Types].xml") return true;
        if (name == "mimetype" && u16le(entry + 10) == 0) {
            // Stored, as both formats require: its bytes follow the entry's local header.
            std::array<unsigned char, 30 + 8 + 80> local{};
            const std::uint32_t offset = u32le(entry + 42);
            const ssize_t got = ::pread(fd, local.data(), local.size(), offset);
            if (got >= 30 && std::memcmp(local.data(), "PK\x03\x04", 4) == 0) {
                const std::size_t skip = 30 + u16le(local.data() + 26) + u16le(local.data() + 28);
                if (skip < static_cast<std::size_t>(got) &&
                    isOpenDocumentMime(std::string_view(reinterpret_cast<const char*>(local.data()) + skip,
                                                        static_cast<std::size_t>(got) - skip)))
                    return true;
            }
        }
        i += 46 + nameLength + extraLength + commentLength;
    }
    return false;
}

// Vim writes "b0VIM <version>" first in the swap file that holds unsaved edits.
// Its undo files begin with "Vim\x9fUnDo\xe5", wherever 'undodir' puts them.
bool editorSwapByHeader(const unsigned char* head, std::size_t got) {
    return (got >= 6 && std::memcmp(head, "b0VIM ", 6) == 0) ||
           (got >= 9 && std::memcmp(head, "Vim\x9fUnDo\xe5", 9) == 0);
}

// The sidecars of an SQLite database go with it: the journal holds what a crash
// must roll back, the shared-memory index belongs to the log.
bool isDatabaseSidecar(int folderFd, std::string_view name) {
    for (std::string_view suffix : {"-wal", "-shm", "-journal"}) {
        if (!endsWith(name, suffix) || name.size() == suffix.size()) continue;
        const std::string base(name.substr(0, name.size() - suffix.size()));
        struct stat info {};
        if (::fstatat(folderFd, base.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
            return true;
    }
    return false;
}

constexpr std::size_t kHeadBytes = 4096;
// JSON files up to this are read whole for credentials.
constexpr std::int64_t kSignInContentLimit = 256 * 1024;

}  // namespace

BaseKit::Sentence keptReason(UserDataKind kind, const std::string& path) {
    switch (kind) {
        // A cleaner meets weights only outside the model folders (it never walks those),
        // where the model list does not show them either: the user removes them by hand.
        case UserDataKind::weights:
            return {BaseKit::RunTimeText::marked("Kept, model weights outside the model list: %1"), {path}};
        case UserDataKind::database:
            return {BaseKit::RunTimeText::marked("Kept, a database: %1"), {path}};
        case UserDataKind::document:
            return {BaseKit::RunTimeText::marked("Kept, a document: %1"), {path}};
        case UserDataKind::editorHistory:
            return {BaseKit::RunTimeText::marked("Kept, an editor's history of edits: %1"), {path}};
        case UserDataKind::signIn:
            return {BaseKit::RunTimeText::marked("Kept, a sign-in file: %1"), {path}};
        case UserDataKind::unreadable:
            return {BaseKit::RunTimeText::marked("Cannot be read: %1"), {path}};
        case UserDataKind::uncommittedWork:
            return {BaseKit::RunTimeText::marked("Kept, a checkout with uncommitted work: %1"), {path}};
        case UserDataKind::notKnownCache:
            return {BaseKit::RunTimeText::marked("Kept, not known to be a cache: %1"), {path}};
        case UserDataKind::conversations:
            return {BaseKit::RunTimeText::marked("Kept, a conversation history: %1"), {path}};
    }
    return {};
}

const std::vector<ModelFolder>& modelFolders() {
    static const std::vector<ModelFolder> table = {
        {"Ollama", ".ollama/models/manifests", true, "redownloadable"},
        {"Ollama", ".ollama/models/blobs", false, "redownloadable"},
        {"LM Studio", ".cache/lm-studio/models", true, "redownloadable"},
        {"LM Studio", ".lmstudio/models", true, "redownloadable"},
        {"GPT4All", "Library/Application Support/nomic.ai/GPT4All", true, "redownloadable"},
        {"Jan", ".jan/models", true, "redownloadable"},
        {"Jan", "Library/Application Support/jan/models", true, "redownloadable"},
        // Jan's data folder right in the home folder, one folder per model.
        {"Jan", "jan/models", true, "redownloadable"},
        {"Hugging Face", ".cache/huggingface/hub", true, "redownloadable"},
        {"llama.cpp", "Library/Caches/llama.cpp/models", true, "derived"},
        // Where "-hf" downloads land: "<repo>_<file>.gguf" beside their ".json" records.
        {"llama.cpp", ".cache/llama.cpp", true, "redownloadable"},
        {"MLX", ".cache/mlx", true, "redownloadable"},
        {"MLX", "mlx_models", true, "derived"},
        {"Core ML", "Library/Caches/com.apple.coreml/models", true, "derived"},
        {"DiffusionBee", "Library/Application Support/DiffusionBee/models", true, "redownloadable"},
        {"Whisper", ".cache/whisper", true, "redownloadable"},
        {"PyTorch Hub", ".cache/torch/hub/checkpoints", true, "redownloadable"},
        // sentence-transformers keeps the Hugging Face models it fetched below torch's cache.
        {"Hugging Face", ".cache/torch/sentence_transformers", true, "redownloadable"},
        {"Local Fine-tunes", "models", true, "userProvided"},
    };
    return table;
}

std::vector<fs::path> modelFolderCandidates(const Platform::HomeLayout& layout, std::string_view relative) {
    std::vector<fs::path> out = layout.candidates(relative);
    constexpr std::string_view cachePrefix = ".cache/";
    if (startsWith(relative, cachePrefix) && !layout.bases().cacheHome.empty()) {
        const fs::path moved = layout.bases().cacheHome / relative.substr(cachePrefix.size());
        if (std::find(out.begin(), out.end(), moved) == out.end()) out.push_back(moved);
    }
    return out;
}

std::vector<fs::path> modelFolderPlaces(const Platform::HomeLayout& layout) {
    std::vector<fs::path> out;
    for (const ModelFolder& folder : modelFolders())
        for (const fs::path& place : modelFolderCandidates(layout, folder.relativePath)) {
            fs::path normal(BaseKit::standardizedPath(place));
            if (std::find(out.begin(), out.end(), normal) == out.end()) out.push_back(std::move(normal));
        }
    return out;
}

bool isLowerSignInName(const std::string& lower) {
    for (std::string_view exact : kSignInNames)
        if (lower == exact) return true;
    // dotenv files (".env", ".env.local", "oauth-keys.env") and private keys.
    if (startsWith(lower, ".env.") || endsWith(lower, ".env")) return true;
    const std::string_view ext = extensionOf(lower);
    return ext == "key" || ext == "p12" || ext == "pfx" || ext == "keychain";
}

bool isSignInFileName(std::string_view name) {
    return isLowerSignInName(lowered(name));
}

bool isLogName(std::string_view name) {
    const std::string lower = lowered(name);
    for (auto at = lower.find("log"); at != std::string::npos; at = lower.find("log", at + 1))
        if (lower.compare(at, 5, "login") != 0) return true;
    return false;
}

bool isCacheOrLogName(std::string_view name) {
    if (isSignInFileName(name)) return false;
    return isLogName(name) || lowered(name).find("cache") != std::string::npos;
}

namespace {

// A password manager keeps beside its caches the list of the user's vaults, their key
// files and its lock settings ("~/.cache/keepassxc/keepassxc.ini"): none of it is a
// cache, whatever its name or header. Told by a folder of the path named after one.
bool isInPasswordManagersFolder(std::string_view path) {
    static constexpr std::string_view names[] = {"keepassxc", "keepassx",   "keepass",   "keepass2",
                                                 "bitwarden", "1password",  "enpass",    "keeweb",
                                                 "proton pass", "protonpass", "buttercup", "nordpass",
                                                 "passwordsafe", "pwsafe",  ".password-store", "gopass"};
    std::size_t start = 0;
    while (start < path.size()) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        const std::string folder = lowered(path.substr(start, slash - start));
        start = slash + 1;
        // The last component is the file itself.
        if (slash >= path.size()) break;
        if (std::find(std::begin(names), std::end(names), folder) != std::end(names)) return true;
    }
    return false;
}

}  // namespace

std::optional<UserDataKind> classifyFileAt(int folderFd, const char* name, const std::string& path,
                                           std::int64_t length) {
    const std::string lowerName = lowered(name);
    const std::string_view ext = extensionOf(lowerName);
    if (isLowerSignInName(lowerName)) return UserDataKind::signIn;
    if (isInPasswordManagersFolder(path)) return UserDataKind::signIn;
    if (weightsByName(lowerName, path)) return UserDataKind::weights;
    if (isDatabaseSidecar(folderFd, name)) return UserDataKind::database;
    // What cannot be opened cannot be told from a cache, whatever its name or size: it
    // stays. Gone meanwhile, or no longer a file, it is nothing to judge.
    const auto notOpened = [] {
        return errno == ENOENT || errno == ELOOP || errno == ENOTDIR
                   ? std::nullopt
                   : std::optional(UserDataKind::unreadable);
    };
    // A file too short to hold a header, or program text, has no head worth reading; it
    // is only asked whether it could be read (one lookup, not an open).
    if (length < 4 || isCode(ext))
        return ::faccessat(folderFd, name, R_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0 ? std::nullopt
                                                                                        : notOpened();
    // Every other file's first bytes are read, whatever it is called: a database named
    // "history.cache" or a key named "deploy.pem" is told only by what it holds.
    const int fd = ::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return notOpened();
    struct stat info {};
    // The head decides; the rest of a small file is read only when the head opens a JSON
    // object, where a tool's state may hold its token past pages of other settings, or a
    // PEM bundle, whose private key may follow a chain of certificates.
    thread_local std::vector<unsigned char> buffer(static_cast<std::size_t>(kSignInContentLimit));
    ssize_t got = -1;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        got = ::pread(fd, buffer.data(), kHeadBytes, 0);
        const std::string_view opening =
            got > 0 ? trimmedFront(std::string_view(reinterpret_cast<const char*>(buffer.data()),
                                                    static_cast<std::size_t>(got)))
                    : std::string_view();
        if (got == static_cast<ssize_t>(kHeadBytes) && info.st_size > got && info.st_size <= kSignInContentLimit &&
            (startsWith(opening, "{") || startsWith(opening, "-----BEGIN "))) {
            const ssize_t rest =
                ::pread(fd, buffer.data() + got, static_cast<std::size_t>(info.st_size - got), got);
            if (rest > 0) got += rest;
        }
    }
    if (got < 0) {
        ::close(fd);
        return UserDataKind::unreadable;
    }
    if (got == 0) {
        ::close(fd);
        return std::nullopt;
    }
    const unsigned char* head = buffer.data();
    const auto size = static_cast<std::size_t>(got);
    const std::string_view text(reinterpret_cast<const char*>(head), size);
    std::optional<UserDataKind> kind;
    // LevelDB keeps its name of the live manifest in "CURRENT": the folder is the database.
    if (lowerName == "current" && size < 256 && startsWith(text, "MANIFEST-"))
        kind = UserDataKind::database;
    else if (weightsByHeader(head, size, info.st_size))
        kind = UserDataKind::weights;
    else if (databaseByHeader(head, size) || hdf5ByHeader(head, size))
        kind = UserDataKind::database;
    else if (documentByHeader(head, size) ||
             (!isPackageArchive(ext) && startsWith(text, "PK\x03\x04") && officeZipByEntries(fd, info.st_size)))
        kind = UserDataKind::document;
    else if (editorSwapByHeader(head, size))
        kind = UserDataKind::editorHistory;
    ::close(fd);
    if (kind) return kind;
    if (auto signIn = signInByContent(text)) return signIn;
    if (ext.empty() && info.st_size <= 512 && isBareToken(text)) return UserDataKind::signIn;
    return std::nullopt;
}

bool mayReadFileAt(int folderFd, const char* name, std::uint32_t owner, std::uint32_t permissions) {
    // The owner is judged by the owner's bits alone, whoever else may read: no lookup.
    if (permissions != 0 && owner == ::geteuid()) return (permissions & S_IRUSR) != 0;
    return ::faccessat(folderFd, name, R_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0 || errno == ENOENT ||
           errno == ELOOP || errno == ENOTDIR;
}

std::optional<UserDataKind> classifyFileByName(int folderFd, const char* name, const std::string& path,
                                               std::uint32_t owner, std::uint32_t permissions,
                                               std::int64_t length) {
    const std::string lowerName = lowered(name);
    if (isLowerSignInName(lowerName)) return UserDataKind::signIn;
    if (isInPasswordManagersFolder(path)) return UserDataKind::signIn;
    if (weightsByName(lowerName, path)) return UserDataKind::weights;
    if (isDatabaseSidecar(folderFd, name)) return UserDataKind::database;
    static constexpr std::string_view databases[] = {"db",    "sqlite", "sqlite3", "db3",     "duckdb", "realm",
                                                     "mdb",   "lmdb",   "ldb",     "leveldb", "h5",     "hdf5"};
    static constexpr std::string_view documents[] = {"pdf",  "doc", "docx", "xls",  "xlsx",  "ppt",  "pptx", "odt",
                                                     "ods",  "odp", "epub", "rtf",  "pages", "numbers",
                                                     "heic", "dng", "cr2",  "cr3",  "nef",  "arw", "jpg", "jpeg"};
    // A PEM file may be a certificate bundle a tool fetched or a private key: its head tells.
    static constexpr std::string_view keys[] = {"pem"};
    // Databases a browser's profile keeps under bare names (Chromium and its Electron kin).
    static constexpr std::string_view databaseNames[] = {
        "history",   "cookies",      "web data",   "login data", "login data for account", "favicons",
        "top sites", "shortcuts",    "visited links", "network action predictor", "extension cookies",
        "current"};
    const std::string_view ext = extensionOf(lowerName);
    // Only a file named as a database or a document is read, its head telling whether it
    // is one (a cache's own index may be called "*.db"); a cache's other files are not.
    const auto named = [&](const auto& table) {
        return !ext.empty() && std::find(std::begin(table), std::end(table), ext) != std::end(table);
    };
    // In a folder kept for models, weights may carry no extension at all (a hub's blobs):
    // there the head tells, as it does nowhere else.
    if (named(databases) || named(documents) || named(keys) || inModelFolder(lowered(path)) ||
        std::find(std::begin(databaseNames), std::end(databaseNames), lowerName) != std::end(databaseNames)) {
        if (length >= 0) return classifyFileAt(folderFd, name, path, length);
        struct stat info {};
        if (::fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
        return classifyFileAt(folderFd, name, path, info.st_size);
    }
    if (!mayReadFileAt(folderFd, name, owner, permissions)) return UserDataKind::unreadable;
    return std::nullopt;
}

namespace {

// Formats whose first bytes tell something a cleaner keeps: text and settings (a key
// assigned or pasted), keys, databases and data sets, documents and camera pictures,
// editors' swap and undo files, and the formats weights are saved in.
constexpr std::string_view kHeadTellsExtensions[] = {
    "txt",      "md",         "markdown", "org",  "rst",   "tex",   "adoc",    "text",   "json",
    "json5",    "jsonl",      "ndjson",   "yml",  "yaml",  "toml",  "ini",     "cfg",    "conf",
    "config",   "properties", "env",      "xml",  "plist", "csv",   "tsv",     "html",   "htm",
    "pem",      "ppk",        "key",      "p12",  "pfx",   "asc",   "gpg",     "pgp",    "kdbx",
    "keychain", "jks",        "keystore", "crt",  "cer",   "der",   "db",      "sqlite", "sqlite3",
    "db3",      "duckdb",     "realm",    "mdb",  "lmdb",  "ldb",   "leveldb", "h5",     "hdf5",
    "keras",    "nc",         "pdf",      "doc",  "docx",  "xls",   "xlsx",    "ppt",    "pptx",
    "odt",      "ods",        "odp",      "epub", "rtf",   "pages", "numbers", "heic",   "heif",
    "dng",      "cr2",        "cr3",      "nef",  "arw",   "jpg",   "jpeg",    "swp",    "swo",
    "swn",      "un~",        "pt",       "pth",  "bin",   "onnx",  "ckpt",    "tflite", "mlmodel",
    "pb",       "pkl",        "pickle",   "npy",  "npz",   "joblib"};

// Formats a program writes and none of the kept kinds is ever saved as: pictures other
// than a camera's, fonts, sound and video, compressed streams, compiled code and
// shaders, and logs (a program's record, which the log cleaners take anyway). A header
// could only confirm what the name says.
constexpr std::string_view kHeadClearedExtensions[] = {
    "png", "gif", "webp", "bmp",  "ico",   "svg", "svgz", "avif", "jxl", "tga",   "ktx", "ktx2", "dds",
    "ttf", "otf", "ttc",  "woff", "woff2", "pcf", "mp3",  "ogg",  "oga", "opus",  "wav", "flac", "m4a",
    "aac", "mp4", "m4v",  "webm", "mkv",   "mov", "gz",   "xz",   "zst", "bz2",   "lz4", "br",   "spv",
    "bc",  "cl",  "qmlc", "jsc",  "class", "dex", "wasm", "a",    "dll", "dylib", "log", "map",  "ts"};

template <std::size_t N>
bool listed(const std::string_view (&table)[N], std::string_view ext) {
    return std::find(std::begin(table), std::end(table), ext) != std::end(table);
}

// Words a file keeping a sign-in or a browser's history is named with ("api_key.txt",
// "gh-oauth-token", "session.dat", "id_work"); a hash spells one only by chance, and is
// then read.
bool nameMayHoldSecret(std::string_view lowerName) {
    static constexpr std::string_view words[] = {"key",   "token",  "secret",  "cred",   "passw",
                                                 "auth",  "cookie", "session", "login",  "wallet",
                                                 "vault", "cert",   "private", "history"};
    for (std::string_view word : words)
        if (lowerName.find(word) != std::string_view::npos) return true;
    return startsWith(lowerName, "id_") || lowerName == "current" || endsWith(lowerName, "-wal") ||
           endsWith(lowerName, "-journal");
}

// A name a program derives from what it stores ("519b92da805d99e947360eb9bbc16467a89d2d",
// ccache's "e3iifut29j937bm3ske3th1ftrict6eM", a UUID): at least 16 letters and digits,
// nothing but them and dashes or underscores, with letters and digits both; all of them
// hexadecimal digits, or else mixed as a hash mixes them (a letter and a digit beside
// each other at least once in four characters). A person's name for a file
// ("chapter2024final-draft") or a time ("20240101123456789") is neither.
bool isDigestName(std::string_view stem) {
    std::size_t alnum = 0, letters = 0, digits = 0, changes = 0;
    bool hex = true;
    int last = 0;  // 1 letter, 2 digit
    for (const char c : stem) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '-' || c == '_') continue;
        if (!std::isalnum(u)) return false;
        ++alnum;
        const int kind = std::isdigit(u) ? 2 : 1;
        (kind == 2 ? digits : letters) += 1;
        hex = hex && std::isxdigit(u);
        if (last != 0 && kind != last) ++changes;
        last = kind;
    }
    return alnum >= 16 && letters > 0 && digits > 0 && (hex || changes * 4 >= alnum);
}

}  // namespace

bool headMayTell(std::string_view name, std::string_view path, std::int64_t length) {
    const std::string lowerName = lowered(name);
    const std::string_view ext = extensionOf(lowerName);
    // Too short for any header, or program text: classifyFileAt reads neither.
    if (length < 4 || isCode(ext)) return false;
    // Weights are told by their header from this size on, whatever the name.
    if (length >= weightsHeaderMinimum) return true;
    // SQLite, Berkeley DB, LMDB, DuckDB and Realm grow by whole pages (512 bytes and
    // their multiples): a file of such a length may be one under any name.
    if (length % 512 == 0) return true;
    if (nameMayHoldSecret(lowerName)) return true;
    // In a folder kept for models, weights need not carry a name that says so.
    if (inModelFolder(lowered(path))) return true;
    if (listed(kHeadTellsExtensions, ext)) return true;
    if (listed(kHeadClearedExtensions, ext)) return false;
    // A name the program derived from the content (a shader's, a thumbnail's, a build
    // result's hash) is a cache entry's; any other name of no known format ("blob",
    // "state.dat", "deploy") may be a key, a document or a database, and its head tells.
    return !isDigestName(ext.empty() ? name : name.substr(0, name.size() - ext.size() - 1));
}

std::optional<UserDataKind> classifyFileByMetadata(int folderFd, const char* name, const std::string& path,
                                                   std::uint32_t owner, std::uint32_t permissions,
                                                   std::int64_t length) {
    if (length < 0) {
        struct stat info {};
        if (::fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT || errno == ENOTDIR || errno == ELOOP
                       ? std::nullopt
                       : std::optional(UserDataKind::unreadable);
        length = info.st_size;
    }
    if (headMayTell(name, path, length)) return classifyFileAt(folderFd, name, path, length);
    // What the name and the place tell is told without the head, as classifyFileAt tells it.
    const std::string lowerName = lowered(name);
    if (isLowerSignInName(lowerName)) return UserDataKind::signIn;
    if (isInPasswordManagersFolder(path)) return UserDataKind::signIn;
    if (weightsByName(lowerName, path)) return UserDataKind::weights;
    if (isDatabaseSidecar(folderFd, name)) return UserDataKind::database;
    if (!mayReadFileAt(folderFd, name, owner, permissions)) return UserDataKind::unreadable;
    return std::nullopt;
}

namespace {

/// A file looked at by its path: its status and its folder opened for lookups. `settled`
/// holds the answer where the look alone gives it (gone, not a regular file, unreadable).
struct FileLook {
    std::optional<std::optional<UserDataKind>> settled;
    struct stat info {};
    std::string normal;
    Platform::UniqueFd dirFd;
};

FileLook lookAtFile(const fs::path& path) {
    FileLook look;
    // A file that cannot even be looked at (its folder may be listed, not searched) is unreadable.
    if (::lstat(path.c_str(), &look.info) != 0) {
        look.settled = errno == ENOENT || errno == ENOTDIR || errno == ELOOP
                           ? std::optional<UserDataKind>{}
                           : std::optional(UserDataKind::unreadable);
        return look;
    }
    if (!S_ISREG(look.info.st_mode)) {
        look.settled = std::optional<UserDataKind>{};
        return look;
    }
    look.normal = BaseKit::standardizedPath(path);
    look.dirFd = Platform::openFolderForLookup(fs::path(look.normal).parent_path());
    return look;
}

}  // namespace

std::optional<UserDataKind> classifyFileByMetadata(const fs::path& path) {
    const FileLook look = lookAtFile(path);
    if (look.settled) return *look.settled;
    if (!look.dirFd.valid()) return classifyFile(path);
    return classifyFileByMetadata(look.dirFd.get(), fs::path(look.normal).filename().c_str(), look.normal,
                                  look.info.st_uid, static_cast<std::uint32_t>(look.info.st_mode & 07777),
                                  look.info.st_size);
}

std::optional<UserDataKind> classifyFile(const fs::path& path) {
    const FileLook look = lookAtFile(path);
    if (look.settled) return *look.settled;
    const fs::path whole(look.normal);
    if (!look.dirFd.valid()) {
        if (isSignInFileName(whole.filename().native())) return UserDataKind::signIn;
        if (weightsByName(look.normal)) return UserDataKind::weights;
        return UserDataKind::unreadable;
    }
    return classifyFileAt(look.dirFd.get(), whole.filename().c_str(), look.normal, look.info.st_size);
}

namespace {

// "IntelliJIdea2024.1", "AndroidStudio2023.3", "PyCharmCE2022.2": letters, then a
// year-like version with a dot.
bool isIdeProductFolder(std::string_view name) {
    std::size_t i = 0;
    while (i < name.size() && std::isalpha(static_cast<unsigned char>(name[i]))) ++i;
    if (i < 2 || i + 6 > name.size()) return false;
    for (std::size_t k = i; k < i + 4; ++k)
        if (!std::isdigit(static_cast<unsigned char>(name[k]))) return false;
    return name[i + 4] == '.' && std::isdigit(static_cast<unsigned char>(name[i + 5]));
}

}  // namespace

bool isEditorHistoryFolder(std::string_view path) {
    static constexpr std::string_view names[] = {"LocalHistory", "History", "Backups",        "undo",
                                                 "swap",         "shada",   "auto-save-list", "auto-save",
                                                 "auto-saves",   "backups", "backup"};
    const auto slash = path.rfind('/');
    const std::string_view last = path.substr(slash == std::string_view::npos ? 0 : slash + 1);
    if (std::find(std::begin(names), std::end(names), last) == std::end(names)) return false;
    const fs::path p{std::string(path)};
    const std::string name = p.filename().native();
    const fs::path parent = p.parent_path();
    const std::string parentName = parent.filename().native();
    const std::string grandName = parent.parent_path().filename().native();
    // JetBrains IDEs: "<cache or config>/JetBrains/<product><version>/LocalHistory".
    if (name == "LocalHistory" && grandName == "JetBrains") return true;
    // The same IDEs under another vendor's folder ("Google/AndroidStudio2024.1"): a
    // product name with its version.
    if (name == "LocalHistory" && isIdeProductFolder(parentName) && !grandName.empty()) return true;
    // VS Code and its forks: local history of every save, and the unsaved buffers hot exit keeps.
    static constexpr std::string_view codeFamilies[] = {"Code",     "Code - OSS", "Code - Insiders",
                                                        "VSCodium", "Cursor",     "Windsurf"};
    const auto isCode = [&](const std::string& folder) {
        return std::find(std::begin(codeFamilies), std::end(codeFamilies), folder) != std::end(codeFamilies);
    };
    if (name == "History" && parentName == "User" && isCode(grandName)) return true;
    if (name == "Backups" && isCode(parentName)) return true;
    // Vim and Neovim undo and swap folders, Neovim's shared data; Emacs' auto-save list.
    if ((name == "undo" || name == "swap" || name == "shada") &&
        (parentName == "nvim" || parentName == "vim"))
        return true;
    if ((name == "undo" || name == "swap" || name == "backup") && parentName == ".vim") return true;
    if (name == "backup" && (parentName == "nvim" || parentName == "vim")) return true;
    // Emacs' auto-saves (unsaved edits) and backups, in its own folder or where the
    // user pointed them in the cache home.
    if ((name == "auto-save-list" || name == "auto-save" || name == "auto-saves" || name == "backups" ||
         name == "backup") &&
        (parentName == ".emacs.d" || parentName == "emacs"))
        return true;
    return false;
}

bool isModelWeightsFile(const fs::path& path) {
    return classifyFile(path) == UserDataKind::weights;
}

}  // namespace FullCleanerKit
