#pragma once

#include <string_view>

namespace Platform {

/// The target of a process's exe link without the " (deleted)" mark the kernel
/// appends once the running file has been removed or replaced (an upgrade). Only a
/// trailing mark is the kernel's: the same text inside a path ("/opt/my (deleted)
/// apps/x") is part of a folder's name and stays, as does a target that is nothing
/// but the mark.
std::string_view withoutDeletedMark(std::string_view exeTarget);

}  // namespace Platform
