#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "Platform/HomeLayout.hpp"

namespace FullCleanerKit {

/// One place where a local AI tool keeps model weights. The model slimmer lists these
/// places; every cache cleaner leaves them alone, so weights are only ever removed on
/// purpose, from the slimmer's screen.
struct ModelFolder {
    std::string_view tool;
    /// macOS home-relative; resolved through Platform::HomeLayout.
    std::string_view relativePath;
    /// The slimmer lists each child as its own model (else the folder is one item).
    bool perChild = true;
    /// "redownloadable", "derived" or "userProvided".
    std::string_view provenance;
};

/// The fixed table of model folders, in the slimmer's visiting order.
const std::vector<ModelFolder>& modelFolders();

/// Every place the model folders can mean below the layout's home (present or not),
/// lexically normal.
std::vector<std::filesystem::path> modelFolderPlaces(const Platform::HomeLayout& layout);

/// Whether a file name looks like where a tool keeps its sign-in (tokens, OAuth hosts,
/// credentials); removing such a file logs the user out, so no cleaner offers it.
bool isSignInFileName(std::string_view name);

/// What a cache sweep does with one entry it is about to offer.
enum class SweepVerdict {
    offer,
    /// A sign-in file, or a model folder or something inside one.
    skip,
    /// A folder that holds a model folder: its children are judged one by one instead.
    split,
};

/// The one rule every cache sweep applies to an entry: `places` come from
/// modelFolderPlaces. Sign-in names are judged only when `judgeSignIn` (a rule that
/// names a tool's sign-in folder on purpose may turn it off).
SweepVerdict judgeSweepEntry(const std::filesystem::path& entry, const std::vector<std::filesystem::path>& places,
                             bool judgeSignIn = true);

}  // namespace FullCleanerKit
