// Asks git what of a checkout is not committed: the one command the content rule runs.
#include "CheckoutWork.hpp"

#include <unistd.h>

#include <algorithm>
#include <iterator>

#include "CommandKit/CommandRunner.hpp"

namespace FullCleanerKit::sweep {

namespace {

const std::string& gitExecutable() {
    static const std::string found = [] {
        for (const char* candidate : {"/usr/bin/git", "/usr/local/bin/git", "/bin/git"})
            if (::access(candidate, X_OK) == 0) return std::string(candidate);
        return std::string();
    }();
    return found;
}

// Whether an untracked or ignored path of a clone is what pre-commit builds in it: an
// environment folder at the clone's top, named "<language's folder>-<version>"
// ("py_env-python3.12", "node_env-default", "conda-default"), or Python's byte code.
// Anything else untracked or ignored may be the user's.
bool isToolMade(const std::string& file) {
    static constexpr std::string_view environments[] = {
        "py_env",  "node_env", "rbenv",    "golangenv", "rustenv",   "conda",  "dotnetenv", "coursier",
        "dartenv", "lua_env",  "perl_env", "renv",      "swift_env", "hs_env", "juliaenv"};
    const auto slash = file.find('/');
    const std::string_view first = std::string_view(file).substr(0, slash);
    const auto dash = first.find('-');
    if (slash != std::string::npos && dash != std::string_view::npos && dash + 1 < first.size() &&
        std::find(std::begin(environments), std::end(environments), first.substr(0, dash)) !=
            std::end(environments))
        return true;
    std::string_view path(file);
    if (!path.empty() && path.back() == '/') path.remove_suffix(1);
    const std::string_view last =
        path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
    return last == "__pycache__" || (last.size() > 4 && last.substr(last.size() - 4) == ".pyc");
}

// The first file of `checkout` with changes git has not committed, untracked or
// ignored (the user's notes may be ignored), or the checkout itself when git cannot
// tell; absent when everything is committed or built by the tool.
}  // namespace

std::optional<std::string> uncommittedFile(const std::string& checkout) {
    if (gitExecutable().empty()) return checkout;
    const auto result = CommandKit::CommandRunner::run(
        gitExecutable(),
        {"-c", "core.fsmonitor=false", "-c", "core.untrackedCache=false", "-c", "core.hooksPath=/dev/null",
         "-C", checkout, "status", "--porcelain", "-z", "--untracked-files=normal", "--ignored=matching",
         "--ignore-submodules=none"},
        10.0, 1'048'576,
        CommandKit::Environment{{"LC_ALL", "C"},
                                {"GIT_OPTIONAL_LOCKS", "0"},
                                {"GIT_CONFIG_NOSYSTEM", "1"},
                                {"HOME", "/nonexistent"},
                                {"PATH", "/usr/bin:/bin"}});
    if (result.launchError || result.timedOut || result.outputTruncated || result.exitCode != 0)
        return checkout;
    const std::string& text = result.stdoutText;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\0', at), text.size());
        const std::string record = text.substr(at, end - at);
        at = end + 1;
        if (record.size() < 4) continue;
        if (record[0] == 'R' || record[0] == 'C') at = std::min(text.find('\0', at), text.size()) + 1;
        const std::string file = record.substr(3);
        if ((record.compare(0, 2, "??") == 0 || record.compare(0, 2, "!!") == 0) && isToolMade(file))
            continue;
        return checkout + "/" + (file.empty() || file.back() != '/' ? file : file.substr(0, file.size() - 1));
    }
    return std::nullopt;
}

}  // namespace FullCleanerKit::sweep
