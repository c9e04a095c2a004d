#pragma once

#include "Platform/PathAt.hpp"
#include "Platform/UniqueFd.hpp"

namespace DedupKit::detail {

// The engine names every file through a held parent descriptor; these are the
// platform's descriptor-based openers under the names the engine uses.
using Platform::lastComponent;
using Platform::openAt;
using Platform::openRegularFile;
using Platform::openRegularFileAt;
using Platform::openRegularFileUnnoticed;
using Platform::parentPath;
using Platform::PathAt;
using Platform::UniqueFd;

}  // namespace DedupKit::detail
