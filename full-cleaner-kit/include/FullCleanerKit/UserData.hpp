#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "BaseKit/Sentence.hpp"
#include "Platform/HomeLayout.hpp"

namespace FullCleanerKit {

/// What of the user's a file or folder is. No cleaner offers any of it; weights leave
/// only from the model slimmer's screen.
enum class UserDataKind {
    weights,
    /// SQLite, DuckDB, LMDB, Berkeley DB, Realm or LevelDB: chats, indexes, history.
    database,
    /// PDF, office and e-book documents, camera pictures.
    document,
    /// An editor's or IDE's record of edits, unsaved buffers or undo.
    editorHistory,
    /// Tokens, credentials, keys: removing them signs the user out.
    signIn,
    /// A file or folder that could not be read: nothing tells what it is, so it stays.
    unreadable,
    /// A git checkout with changes not committed (or whose state git could not tell).
    uncommittedWork,
    /// Something in a known cache's folder that its layout does not name: nothing tells
    /// it is a cache, so it stays.
    notKnownCache,
    /// A tool's record of the user's conversations with it.
    conversations,
};

/// Why a cleaner leaves an item alone, for the screens: the marked sentence with the
/// item's path (as given) for its part.
BaseKit::Sentence keptReason(UserDataKind kind, const std::string& path);

/// One place where a local AI tool keeps model weights. The model slimmer lists these
/// places; every cache cleaner leaves them alone, so weights are only ever removed on
/// purpose, from the slimmer's screen.
struct ModelFolder {
    std::string_view tool;
    /// macOS home-relative; resolved through modelFolderCandidates.
    std::string_view relativePath;
    /// The slimmer lists each child as its own model (else the folder is one item).
    bool perChild = true;
    /// "redownloadable", "derived" or "userProvided".
    std::string_view provenance;
};

/// The fixed table of model folders, in the slimmer's visiting order.
const std::vector<ModelFolder>& modelFolders();

/// Where a model folder of the table can be: the layout's candidates and, for a place
/// in ".cache", the same place in the layout's cache home (Hugging Face, whisper,
/// torch and llama.cpp follow $XDG_CACHE_HOME).
std::vector<std::filesystem::path> modelFolderCandidates(const Platform::HomeLayout& layout,
                                                         std::string_view relative);

/// Every place the model folders can mean below the layout (present or not), lexically normal.
std::vector<std::filesystem::path> modelFolderPlaces(const Platform::HomeLayout& layout);

/// Whether a file name is one tools keep sign-in under: exact names only ("token",
/// "credentials.json", ".netrc", "id_ed25519"), any ".env" file and key stores by
/// extension (".key", ".p12"); a name that merely contains "token" or "auth" is not
/// one. A PEM file is one by its content (a private key), not by its name.
bool isSignInFileName(std::string_view name);

/// Whether a file or folder is a log by its name: "log" in any case anywhere in it
/// ("logs", "Xorg.0.log", "lsp.log"), unless the word is "login".
bool isLogName(std::string_view name);

/// A log's name (above), or "cache" in any case anywhere in a name that is not a sign-in name.
bool isCacheOrLogName(std::string_view name);

/// What the regular file `name` in the folder open at `folderFd` is, when it is the
/// user's: read from its first bytes where a header decides (GGUF, safetensors,
/// PyTorch, SQLite and other databases, PDF and office documents, camera pictures,
/// private keys, credential JSON, netrc, editor swap files), else from an exact name.
/// At most the first 4 KiB are read, and more only when they open a JSON object (a
/// credential key may lie further in). A file that cannot be opened or read is
/// `unreadable`. `path` is the file's path, `length` its length. Thread-safe; blocks.
std::optional<UserDataKind> classifyFileAt(int folderFd, const char* name, const std::string& path,
                                           std::int64_t length);

/// What the regular file `name` in the folder open at `folderFd` is, told from its name,
/// for a file of a known cache's layout (its tool made every file unless its name says
/// otherwise; a sweep there reads no more than du does): a sign-in name, weights,
/// a database's sidecar; only a file named as a database, a document or a PEM file (or
/// a browser's bare-named database, LevelDB's "CURRENT", any file in a folder kept for
/// models) has its head read by classifyFileAt, every other file is only
/// asked whether it may be read: `unreadable` where this process may not, from its
/// `owner` and `permissions` where they decide (its owner's bits for the owner), else
/// asked of the kernel. `path` is the file's path, `length` its length when the caller
/// has it (else -1: looked up). Thread-safe.
std::optional<UserDataKind> classifyFileByName(int folderFd, const char* name, const std::string& path,
                                               std::uint32_t owner, std::uint32_t permissions,
                                               std::int64_t length = -1);

/// Whether the first bytes of a regular file of `length` bytes, named `name` at `path` in
/// a cache no layout describes, may tell what its name, size and place cannot: true for
/// a length of 1 MiB or more (weights under any name), a length of whole 512-byte pages
/// (a database under any name), a name that may keep a sign-in ("key", "token",
/// "session", "id_"...), a place kept for models, a format of text, keys, databases,
/// documents or weights, and any name of no known format unless a program derived it
/// from the content (a digest: a shader's or a build result's hash). False for files
/// too short for a header, program text, and formats none of the kept kinds is saved as
/// (pictures other than a camera's, fonts, compressed streams, compiled shaders, logs).
/// Reads nothing.
bool headMayTell(std::string_view name, std::string_view path, std::int64_t length);

/// What the regular file `name` in the folder open at `folderFd` is, for a file of a
/// cache no layout describes: classifyFileAt where headMayTell says its head may tell,
/// else only what its name and place tell (sign-in names, password managers' folders,
/// weights by name, a database's sidecars) and whether it may be read, as
/// classifyFileByName asks it, without opening it. `length` as classifyFileByName takes it.
std::optional<UserDataKind> classifyFileByMetadata(int folderFd, const char* name, const std::string& path,
                                                   std::uint32_t owner, std::uint32_t permissions,
                                                   std::int64_t length = -1);

/// classifyFileByMetadata for a path; not the user's when it is no regular file.
std::optional<UserDataKind> classifyFileByMetadata(const std::filesystem::path& path);

/// Whether this process may read the regular file `name` in the folder open at
/// `folderFd`, told as classifyFileByName tells it, without opening it.
bool mayReadFileAt(int folderFd, const char* name, std::uint32_t owner, std::uint32_t permissions);

/// classifyFileAt for a path; not the user's when it is no regular file.
std::optional<UserDataKind> classifyFile(const std::filesystem::path& path);

/// Whether a folder is an editor's or IDE's history by its place in a known layout
/// ("JetBrains/<product>/LocalHistory", "Code/User/History", "nvim/undo"...).
bool isEditorHistoryFolder(std::string_view path);

/// Whether a file holds model weights (classifyFile says weights).
bool isModelWeightsFile(const std::filesystem::path& path);
inline constexpr long long weightsHeaderMinimum = 1 << 20;

}  // namespace FullCleanerKit
