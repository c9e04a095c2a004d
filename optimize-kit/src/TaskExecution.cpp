/*
 * Carries out the Linux step of each task the planner allows and reports success, output and a
 * note. handleTask asks OptimizePlanner::decide first, then hands the step to a command run, a
 * move to the Trash or a file report. Commands and Trash patterns both pass through
 * expandArguments, which resolves a leading "~" and wildcards. previewTrash lists matches with
 * their file identities; moveToTrash matches again at run time and moves just the paths that
 * options.approvedTrash holds with the same identity, so approval has to be filled in before the
 * run.
 */
#include "OptimizeKit/TaskExecution.hpp"

#include <glob.h>

#include <algorithm>
#include <cmath>

#include "CommandKit/CommandRunner.hpp"
#include "OptimizeKit/OptimizePlanner.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Mounts.hpp"
#include "Platform/Trash.hpp"
#include "Platform/UserHome.hpp"

namespace OptimizeKit {
namespace {

using Kind = OptimizeStep::Kind;
using BaseKit::Sentence;

// The default is a failure with no output and no note; runCommand returns it for an empty vector,
// and handleTask keeps it for step kinds that have no action.
struct Outcome {
    bool succeeded = false;
    std::optional<std::string> output;
    std::optional<BaseKit::Sentence> note;
};

// Position 0 restricts rfind to the start of the text: "~" and "~/x" qualify, while "~bob/x" and
// "a~" are treated as plain text.
bool isHomeElement(const std::string& element) {
    return element == "~" || element.rfind("~/", 0) == 0;
}

// Makes a literal path match itself in a glob: a home of /home/a[1] becomes /home/a\[1\], which
// would otherwise match /home/a1.
std::string escapedForGlob(const std::string& literal) {
    std::string out;
    for (const char c : literal) {
        if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    return out;
}

// Empty both when no home is given and when the given one is refused, so callers need a single
// test.
std::optional<std::filesystem::path> checkedHome(const std::optional<std::filesystem::path>& home) {
    return home ? Platform::acceptableHomeFolder(home->string()) : std::nullopt;
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) {
        if (!out.empty()) {
            out += '\n';
        }
        out += line;
    }
    return out;
}

Outcome runCommand(const std::vector<std::string>& vector, const ExecutionOptions& options) {
    if (vector.empty()) {
        return {};
    }
    // Expansion comes before the launch, so a "~" without a usable home or a wildcard without a
    // match ends here and no process starts.
    auto expanded = expandArguments(vector, options.home);
    if (expanded.error) {
        return {false, std::nullopt, expanded.error};
    }
    // There is a front element here: the vector was not empty, and each element either adds at
    // least one argument or ends in an error. The program name is copied before erase shifts the
    // rest down.
    auto& argv = expanded.arguments;
    const std::string program = argv.front();
    argv.erase(argv.begin());
    const auto result = CommandKit::CommandRunner::run(program, argv, options.timeout, options.outputLimit,
                                                       std::nullopt, options.drainGrace);
    if (result.launchError) {
        return {
            false, std::nullopt,
            Sentence{BaseKit::RunTimeText::marked("Could not start the command: %1"), {*result.launchError}}};
    }
    std::string output = result.combinedOutput();
    if (result.timedOut) {
        // Casting infinity or NaN to an integer is undefined, so those print as 0, as does a
        // negative timeout. The cast drops fractions: 2.9 prints as "2s".
        const double seconds = std::isfinite(options.timeout) ? std::max(0.0, options.timeout) : 0.0;
        if (!output.empty()) {
            output += '\n';
        }
        output += "Timed out after " + std::to_string(static_cast<long long>(seconds)) + "s";
        return {false, output, std::nullopt};
    }
    // Exit code 0 is not enough: cut-off output or a terminating signal also makes the step a
    // failure.
    const bool ok = !result.outputTruncated && result.exitCode == 0 && !result.terminationSignal;
    std::optional<Sentence> note;
    if (result.outputTruncated) {
        note = Sentence{BaseKit::RunTimeText::marked("Output over %1 bytes; the command was stopped"),
                        {std::to_string(options.outputLimit)}};
    }
    return {ok, output, note};
}

// What the task's patterns match now; `error` when a "~" cannot be resolved.
struct TrashMatches {
    // Parallel to identities: entry i of both describes the same item, so they must be pushed
    // together.
    std::vector<std::filesystem::path> paths;
    std::vector<Platform::FileIdentity> identities;
    std::optional<Sentence> error;
};

TrashMatches matchTrashPatterns(const std::vector<std::string>& patterns,
                                const std::optional<std::filesystem::path>& home) {
    TrashMatches matches;
    for (const auto& pattern : patterns) {
        const auto expanded = expandArguments({pattern}, home);
        if (expanded.error) {
            // An unusable home would defeat every "~" pattern and ends the matching with an error.
            // Other expansion failures concern this pattern alone, and the next one is still
            // tried.
            if (isHomeElement(pattern) && !checkedHome(home)) {
                matches.error = expanded.error;
                return matches;
            }
            continue;  // nothing matched this one
        }
        for (const auto& path : expanded.arguments) {
            std::filesystem::path item(path);
            std::error_code ec;
            // A literal pattern names a path that may not exist; only real items count.
            const auto identity = Platform::identityOf(item);
            if (!identity ||
                std::find(matches.paths.begin(), matches.paths.end(), item) != matches.paths.end()) {
                continue;
            }
            matches.paths.push_back(item);
            matches.identities.push_back(*identity);
        }
    }
    return matches;
}

// Matches the patterns afresh instead of reusing the preview, then checks each item against the
// approval for this task id. Items that appeared since then are listed as left in place, and one
// failed move does not stop the rest.
Outcome moveToTrash(const OptimizeTask& task, const ExecutionOptions& options) {
    const auto matches = matchTrashPatterns(task.linuxStep.arguments, options.home);
    if (matches.error) {
        return {false, std::nullopt, matches.error};
    }
    if (matches.paths.empty()) {
        std::string patterns;
        for (const auto& pattern : task.linuxStep.arguments) {
            patterns += (patterns.empty() ? "" : ", ") + pattern;
        }
        return {false, std::nullopt,
                Sentence{BaseKit::RunTimeText::marked("Nothing matched %1"), {patterns}}};
    }
    const auto approval = options.approvedTrash.find(task.id);
    std::vector<std::string> lines;
    std::size_t moved = 0;
    std::size_t failed = 0;
    std::size_t leftInPlace = 0;
    const auto mounts = Platform::readMounts();
    for (std::size_t i = 0; i < matches.paths.size(); ++i) {
        const auto& path = matches.paths[i];
        // The end() test must come first: a task without an approval entry has no second to look
        // into, and all its items stay.
        const bool approved = approval != options.approvedTrash.end() && approval->second.count(path) != 0;
        if (!approved) {
            lines.push_back("Left in place (not confirmed): " + path.string());
            ++leftInPlace;
            continue;
        }
        const Platform::FileIdentity confirmed = approval->second.at(path);
        // Another item at a confirmed name is not what the user agreed to: it stays.
        if (matches.identities[i] != confirmed) {
            lines.push_back("Left in place (replaced since it was confirmed): " + path.string());
            ++leftInPlace;
            continue;
        }
        // A returned error means the move failed; an empty result means success.
        if (const auto error = Platform::moveToTrash(path, mounts, confirmed, Platform::MoveCondition::readableThroughout)) {
            lines.push_back("Could not move " + path.string() + " to the Trash: " + error->english());
            ++failed;
        } else {
            lines.push_back("Moved to the Trash: " + path.string());
            ++moved;
        }
    }
    // Every match was left in place. That is a failure even though no move went wrong, because the
    // task did nothing.
    if (moved == 0 && failed == 0) {
        return {false, joinLines(lines),
                Sentence(BaseKit::RunTimeText::marked("Not confirmed: nothing was moved to the Trash"))};
    }
    std::optional<Sentence> note;
    // Failures outrank items left in place. With 3 moved, 1 failed and 2 left, the note counts the
    // 1 and the task fails; with 3 moved and 2 left, it succeeds with a note about the 2.
    if (failed > 0) {
        note = Sentence::counted(BaseKit::RunTimeText::marked("%n item(s) could not be moved to the Trash", nullptr, failed),
                                 failed);
    } else if (leftInPlace > 0) {
        note = Sentence::counted(
            BaseKit::RunTimeText::marked("%n new item(s) left in place (not confirmed)", nullptr, leftInPlace),
            leftInPlace);
    }
    return {failed == 0, joinLines(lines), note};
}

// Partial results are kept: if one of two files cannot be read, the other is still shown, but the
// outcome is not a success.
Outcome reportFiles(const std::vector<std::string>& files) {
    std::vector<std::string> lines;
    bool all = !files.empty();
    for (const auto& file : files) {
        auto text = Platform::readFile(file);
        if (!text) {
            all = false;
            continue;
        }
        // Strips the trailing newline, so a platform_profile holding "balanced\n" shows as
        // "platform_profile: balanced".
        while (!text->empty() && (text->back() == '\n' || text->back() == ' ')) {
            text->pop_back();
        }
        lines.push_back(std::filesystem::path(file).filename().string() + ": " + *text);
    }
    if (lines.empty()) {
        if (files.empty())
            return {false, std::nullopt, Sentence(BaseKit::RunTimeText::marked("Nothing to read"))};
        return {false, std::nullopt,
                Sentence{BaseKit::RunTimeText::marked("Could not read %1"), {files.front()}}};
    }
    return {all, joinLines(lines), std::nullopt};
}

}  // namespace

ExecutionOptions ExecutionOptions::standard() {
    ExecutionOptions options;
    options.home = Platform::passwordDatabaseHome();
    return options;
}

// Stops at the first element that fails. Arguments gathered before it stay in the result, so
// callers must look at error before using them.
ArgumentExpansion expandArguments(const std::vector<std::string>& elements,
                                  const std::optional<std::filesystem::path>& home) {
    ArgumentExpansion out;
    const auto safeHome = checkedHome(home);
    for (const auto& element : elements) {
        const bool tilde = isHomeElement(element);
        if (tilde && !safeHome) {
            out.error = Sentence(
                BaseKit::RunTimeText::marked("The home folder is unknown or unusable; nothing was run"));
            return out;
        }
        // Without the "~" the rest is empty or starts with "/", so it joins the home directly:
        // /home/u and "~/a" give /home/u/a.
        const std::string rest = tilde ? element.substr(1) : element;
        // Looks at the element's own text only; special characters in the home folder do not
        // trigger a glob.
        const bool wildcard = rest.find_first_of("*?[") != std::string::npos;
        if (!wildcard) {
            out.arguments.push_back(tilde ? safeHome->string() + rest : element);
            continue;
        }
        const std::string pattern = (tilde ? escapedForGlob(safeHome->string()) : std::string()) + rest;
        glob_t found{};
        const int rc = ::glob(pattern.c_str(), 0, nullptr, &found);
        if (rc == 0) {
            // One element may turn into several arguments. They are copied here because globfree
            // releases the strings.
            for (std::size_t i = 0; i < found.gl_pathc; ++i) {
                out.arguments.emplace_back(found.gl_pathv[i]);
            }
        }
        ::globfree(&found);
        if (rc == GLOB_NOMATCH) {
            out.error = Sentence{BaseKit::RunTimeText::marked("Nothing matched %1"), {element}};
            return out;
        }
        if (rc != 0) {
            out.error = Sentence{BaseKit::RunTimeText::marked("Could not expand %1"), {element}};
            return out;
        }
    }
    return out;
}

// Applies the same planner decision as handleTask, so the user is asked only about tasks that
// would run in this environment. Tasks with no match, or with an unusable home, are left out
// without an error.
std::vector<TrashPreviewItem> previewTrash(const std::vector<OptimizeTask>& tasks, const RiskEnvironment& env,
                                           const std::optional<std::filesystem::path>& home) {
    std::vector<TrashPreviewItem> items;
    for (const auto& task : tasks) {
        if (task.linuxStep.kind != Kind::moveToTrash || !OptimizePlanner::decide(task, env).isRunnable()) {
            continue;
        }
        auto matches = matchTrashPatterns(task.linuxStep.arguments, home);
        if (!matches.paths.empty()) {
            items.push_back({task.id, task.title, std::move(matches.paths), std::move(matches.identities)});
        }
    }
    return items;
}

OptimizeTaskResult handleTask(const OptimizeTask& task, const RiskEnvironment& env,
                              const ExecutionOptions& options) {
    const auto decision = OptimizePlanner::decide(task, env);
    OptimizeTaskResult result{task, decision, std::nullopt, false, std::nullopt};
    Outcome outcome;
    // The decision in the result tells why nothing ran; succeeded stays false.
    if (!decision.isRunnable()) {
        return result;
    }
    switch (task.linuxStep.kind) {
        case Kind::command:
            outcome = runCommand(task.linuxStep.arguments, options);
            break;
        case Kind::moveToTrash:
            outcome = moveToTrash(task, options);
            break;
        case Kind::readFiles:
            outcome = reportFiles(task.linuxStep.arguments);
            break;
        case Kind::helperTask:
        case Kind::unavailable:
            break;
    }
    result.succeeded = outcome.succeeded;
    result.output = std::move(outcome.output);
    result.note = std::move(outcome.note);
    return result;
}

// Gives one result per task in the given order, skipped ones included; a failure does not stop
// later tasks.
std::vector<OptimizeTaskResult> handleTasks(const std::vector<OptimizeTask>& tasks,
                                            const RiskEnvironment& env, const ExecutionOptions& options) {
    std::vector<OptimizeTaskResult> results;
    results.reserve(tasks.size());
    for (const auto& task : tasks) {
        results.push_back(handleTask(task, env, options));
    }
    return results;
}

}  // namespace OptimizeKit
