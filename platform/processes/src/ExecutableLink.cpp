#include "Platform/ExecutableLink.hpp"

namespace Platform {

std::string_view withoutDeletedMark(std::string_view exeTarget) {
    static constexpr std::string_view kDeleted = " (deleted)";
    if (exeTarget.size() > kDeleted.size() && exeTarget.ends_with(kDeleted))
        exeTarget.remove_suffix(kDeleted.size());
    return exeTarget;
}

}  // namespace Platform
