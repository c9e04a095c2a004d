/*
 * Runs hand-built tasks through handleTask and checks the four parts of a result: the decision,
 * the success flag, the captured output and the note. Command tasks start small scripts or touch,
 * with a temporary folder as home, so that expansion of arguments, exit status, limits and
 * refusals can be seen from outside. Trash tasks take two steps: previewTrash lists items with
 * their identities, and handleTask moves those that come back as approved in the options.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "OptimizeKit/TaskExecution.hpp"
#include "OptimizeTestSupport.hpp"

namespace {

namespace fs = std::filesystem;
using namespace OptimizeKit;
using OptimizeTest::script;
using OptimizeTest::TempDir;
using OptimizeTest::writeText;

// The first entry of `argv` is the program and the rest are its arguments, which may hold a tilde
// or wildcards for handleTask to expand. With `skipWhen` empty, no risk holds the task back.
OptimizeTask userCommand(std::vector<std::string> argv, std::set<OptimizeRisk> skipWhen = {}) {
    OptimizeTask task;
    task.id = "test-task";
    task.title = "Test task";
    task.privilege = OptimizePrivilege::user;
    task.skipWhen = std::move(skipWhen);
    task.linuxStep = {OptimizeStep::Kind::command, std::move(argv), {}};
    return task;
}

// The id matters here: approvals in ExecutionOptions::approvedTrash are looked up by it, so a test
// must file them under "clear-quicklook".
OptimizeTask trashTask(std::vector<std::string> patterns) {
    OptimizeTask task;
    task.id = "clear-quicklook";
    task.title = "Reset Quick Look cache";
    task.linuxStep = {OptimizeStep::Kind::moveToTrash, std::move(patterns), {}};
    return task;
}

ExecutionOptions optionsWithHome(const fs::path& home) {
    ExecutionOptions options;
    options.home = home;
    return options;
}

TEST(OptimizeExecution, CapturesStreamsAndJudgesTheExit) {
    TempDir home;
    const auto options = optionsWithHome(home.path());

    const auto stderrOnly = handleTask(userCommand({script("stderr-only.sh")}), {}, options);
    EXPECT_TRUE(stderrOnly.succeeded);
    EXPECT_EQ(stderrOnly.decision, OptimizeDecision::run());
    EXPECT_EQ(stderrOnly.output, "only on standard error\n");

    // Standard output comes first, then standard error, with an empty line between them. The case
    // above shows that a lone stream gets no such separator.
    const auto both = handleTask(userCommand({script("both-streams.sh")}), {}, options);
    EXPECT_FALSE(both.succeeded);  // exit status 3
    EXPECT_EQ(both.output, "to standard output\n\nto standard error\n");
}

TEST(OptimizeExecution, OutputOverTheLimitIsNotSuccess) {
    TempDir home;
    // The limit is 1 MiB (1,048,576 bytes). Output beyond it fails the task, yet what was captured
    // up to then is kept rather than dropped.
    const auto result = handleTask(userCommand({script("flood.sh")}), {}, optionsWithHome(home.path()));
    EXPECT_FALSE(result.succeeded);
    ASSERT_TRUE(result.output.has_value());
    EXPECT_LE(result.output->size(), 1'048'576u);
    EXPECT_GT(result.output->size(), 0u);
}

TEST(OptimizeExecution, TimeOutEndsTheCommandAndSaysSo) {
    TempDir home;
    auto options = optionsWithHome(home.path());
    options.timeout = 1.0;
    // The script prints nothing, so the message is the whole output; the limit of 1.0 is written
    // as "1s", without decimals.
    const auto result = handleTask(userCommand({script("silent-sleeper.sh")}), {}, options);
    EXPECT_FALSE(result.succeeded);
    EXPECT_EQ(result.output, "Timed out after 1s");
}

TEST(OptimizeExecution, LaunchFailureAndEmptyVectorGiveNoOutput) {
    TempDir home;
    const auto options = optionsWithHome(home.path());
    // A program that cannot be started leaves the output absent, not empty, and the reason goes
    // into the note.
    const auto missing = handleTask(userCommand({(home / "no-such-program").string()}), {}, options);
    EXPECT_FALSE(missing.succeeded);
    EXPECT_EQ(missing.output, std::nullopt);
    EXPECT_TRUE(missing.note.has_value());

    const auto empty = handleTask(userCommand({}), {}, options);
    EXPECT_FALSE(empty.succeeded);
    EXPECT_EQ(empty.output, std::nullopt);
}

TEST(OptimizeExecution, ExpandsTildeOnlyAsTheHomeFolder) {
    TempDir home;
    // A tilde stands for the home folder when it is the whole argument or is followed by a slash.
    // "a~b" and "~other" stay as they are, although a shell would read the latter as a user's
    // home. The path with a space remains one argument.
    const auto result = handleTask(
        userCommand({script("print-args.sh"), "~", "~/Library/Caches", "a~b", "~other", "~/with space"}), {},
        optionsWithHome(home.path()));
    EXPECT_TRUE(result.succeeded);
    const std::string h = home.path().string();
    EXPECT_EQ(result.output, h + "\n" + h + "/Library/Caches\na~b\n~other\n" + h + "/with space\n");
}

TEST(OptimizeExecution, WildcardsAreExpandedAndAnEmptyMatchIsReported) {
    TempDir home;
    writeText(home / "Mail/V9/MailData/Envelope Index", "x");
    writeText(home / "Mail/V10/MailData/Envelope Index", "x");
    const auto options = optionsWithHome(home.path());

    const auto matched =
        handleTask(userCommand({script("print-args.sh"), "~/Mail/V*/MailData/Envelope Index"}), {}, options);
    const std::string h = home.path().string();
    // Matches come in text order, not numeric order: V10 precedes V9 because "1" sorts before "9".
    EXPECT_EQ(matched.output,
              h + "/Mail/V10/MailData/Envelope Index\n" + h + "/Mail/V9/MailData/Envelope Index\n");

    // A shell would by default pass an unmatched pattern on as text. Here the task fails instead,
    // with no output and the pattern named in the note.
    const auto none = handleTask(userCommand({script("print-args.sh"), "~/Nope/*"}), {}, options);
    EXPECT_FALSE(none.succeeded);
    EXPECT_EQ(none.output, std::nullopt);
    EXPECT_EQ(none.note->english(), "Nothing matched ~/Nope/*");
}

TEST(OptimizeExecution, WildcardCharactersInTheHomeFolderAreTakenLiterally) {
    TempDir base;
    // Read as a pattern, "ann[1]" would match the neighbour "ann1" and not itself. Listing
    // cache/a, and not cache/b, therefore proves that only the task's own part of the path is
    // expanded.
    const fs::path home = base / "ann[1]";
    writeText(home / "cache/a", "x");
    writeText(base / "ann1/cache/b", "x");
    const auto result =
        handleTask(userCommand({script("print-args.sh"), "~/cache/*"}), {}, optionsWithHome(home));
    EXPECT_EQ(result.output, (home / "cache/a").string() + "\n");
}

TEST(OptimizeExecution, RefusesToBuildPathsFromAnUnusableHome) {
    // "/home/.." is absolute but resolves to "/", so checking the text for a lone slash would let
    // it through.
    for (const std::optional<fs::path>& home :
         {std::optional<fs::path>{"/"}, std::optional<fs::path>{"relative"},
          std::optional<fs::path>{"/home/.."}, std::optional<fs::path>{}}) {
        SCOPED_TRACE(home ? home->string() : "absent");
        ExecutionOptions options;
        options.home = home;
        const auto result = handleTask(userCommand({script("print-args.sh"), "~/Library"}), {}, options);
        EXPECT_FALSE(result.succeeded);
        EXPECT_EQ(result.output, std::nullopt);
        EXPECT_TRUE(result.note.has_value());
    }
    // A task that needs no home folder still runs.
    ExecutionOptions options;
    options.home = fs::path("/");
    EXPECT_TRUE(handleTask(userCommand({script("print-args.sh"), "plain"}), {}, options).succeeded);
}

TEST(OptimizeExecution, SkippedAndRootTasksStartNothing) {
    TempDir home;
    const fs::path marker = home / "ran";
    auto task = userCommand({"/usr/bin/touch", marker.string()}, {OptimizeRisk::onBattery});
    const auto skipped =
        handleTask(task, RiskEnvironment({OptimizeRisk::onBattery}), optionsWithHome(home.path()));
    EXPECT_EQ(skipped.decision, OptimizeDecision::skipped(OptimizeRisk::onBattery));
    EXPECT_FALSE(skipped.succeeded);
    EXPECT_EQ(skipped.output, std::nullopt);
    EXPECT_FALSE(fs::exists(marker));

    // The step is still an ordinary command that this user could run, so the refusal must come
    // from the privilege alone.
    task.privilege = OptimizePrivilege::root;
    task.skipWhen.clear();
    const auto root = handleTask(task, {}, optionsWithHome(home.path()));
    EXPECT_EQ(root.decision, OptimizeDecision::needsHelper());
    EXPECT_FALSE(root.succeeded);
    EXPECT_EQ(root.output, std::nullopt);
    EXPECT_FALSE(fs::exists(marker));

    // This control run shows that the same command does create the marker, which gives the two
    // earlier absence checks their meaning.
    EXPECT_TRUE(handleTask(userCommand({"/usr/bin/touch", marker.string()}), {}, optionsWithHome(home.path()))
                    .succeeded);
    EXPECT_TRUE(fs::exists(marker));
}

TEST(OptimizeExecution, RootTasksAreReportedNeverRunUnlessSkipped) {
    OptimizeTask root;
    root.privilege = OptimizePrivilege::root;
    root.linuxStep.kind = OptimizeStep::Kind::helperTask;
    root.skipWhen = {OptimizeRisk::vpnActive};
    root.id = "renew-dhcp";
    const auto needs = handleTask(root, {}, ExecutionOptions{});
    EXPECT_EQ(needs.decision, OptimizeDecision::needsHelper());
    EXPECT_FALSE(needs.succeeded);
    EXPECT_EQ(needs.note, std::nullopt);
    // Both outcomes apply to this task, and the skip wins over the need for the helper.
    const auto skipped = handleTask(root, RiskEnvironment({OptimizeRisk::vpnActive}), ExecutionOptions{});
    EXPECT_EQ(skipped.decision, OptimizeDecision::skipped(OptimizeRisk::vpnActive));
}

TEST(OptimizeExecution, TrashTaskMovesOnlyWhatWasConfirmed) {
    const fs::path home = OptimizeTest::trashHome();
    const fs::path thumbs = home / ".cache/thumbnails";
    writeText(thumbs / "normal/a.png", "a");
    writeText(thumbs / "large/b.png", "b");
    const auto task = trashTask({"~/.cache/thumbnails/*"});

    const auto preview = previewTrash({task}, {}, home);
    ASSERT_EQ(preview.size(), 1u);
    EXPECT_EQ(preview[0].taskId, "clear-quicklook");
    EXPECT_EQ(preview[0].paths, (std::vector<fs::path>{thumbs / "large", thumbs / "normal"}));

    // Nothing confirmed: nothing moves.
    auto options = optionsWithHome(home);
    const auto unconfirmed = handleTask(task, {}, options);
    EXPECT_FALSE(unconfirmed.succeeded);
    EXPECT_TRUE(fs::exists(thumbs / "normal/a.png"));

    // Both confirmed as shown; "fail" appears after the confirmation and stays, and so
    // does a folder put in place of the confirmed "large": the approval is of the item,
    // not of its name.
    writeText(thumbs / "fail/c.png", "c");
    // Paths and identities are parallel lists, so the sizes must agree before they are paired by
    // index.
    ASSERT_EQ(preview[0].identities.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i)
        options.approvedTrash["clear-quicklook"].emplace(preview[0].paths[i], preview[0].identities[i]);
    // The original is moved aside, not deleted: while it exists, the file system cannot give its
    // inode number to the new "large", so the two stay distinguishable.
    fs::rename(thumbs / "large", home / "large-aside");
    writeText(thumbs / "large/intruder.png", "i");
    // Of the three matches, "normal" is moved, "large" is refused as replaced and "fail" was not
    // confirmed. One move is enough for success; the leftovers are reported in the output and the
    // note.
    const auto moved = handleTask(task, {}, options);
    EXPECT_TRUE(moved.succeeded);
    EXPECT_TRUE(fs::exists(thumbs / "large/intruder.png"));
    EXPECT_NE(moved.output.value_or("").find("replaced since it was confirmed"), std::string::npos);
    EXPECT_FALSE(fs::exists(thumbs / "normal"));
    EXPECT_TRUE(fs::exists(thumbs / "fail/c.png"));
    fs::remove_all(thumbs / "large");
    EXPECT_TRUE(fs::exists(home / ".local/share/Trash/files/normal/a.png"));
    EXPECT_TRUE(fs::exists(home / ".local/share/Trash/info/normal.trashinfo"));
    EXPECT_NE(moved.note->english().find("left in place"), std::string::npos);

    fs::remove_all(thumbs / "fail");
    // The old approvals are still in `options`, but with all three folders gone the pattern
    // matches nothing, and that is a failure. The preview then omits the task instead of listing
    // it with no paths.
    const auto empty = handleTask(task, {}, options);
    EXPECT_FALSE(empty.succeeded);
    EXPECT_EQ(empty.note->english(), "Nothing matched ~/.cache/thumbnails/*");
    EXPECT_TRUE(previewTrash({task}, {}, home).empty());
}

TEST(OptimizeExecution, ReadFilesReportsKernelSettings) {
    TempDir dir;
    writeText(dir / "platform_profile", "balanced\n");
    writeText(dir / "platform_profile_choices", "low-power balanced performance\n");
    OptimizeTask task;
    task.linuxStep = {OptimizeStep::Kind::readFiles,
                      {(dir / "platform_profile").string(), (dir / "platform_profile_choices").string()},
                      {}};
    // Each file gives one line, its bare name and then its content without the final newline. The
    // paths are absolute, so default options without a home are enough.
    const auto result = handleTask(task, {}, {});
    EXPECT_TRUE(result.succeeded);
    EXPECT_EQ(result.output,
              "platform_profile: balanced\nplatform_profile_choices: low-power balanced performance");
}

}  // namespace
