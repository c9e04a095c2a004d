/*
 * Checks the argument vectors, the replies of the system backend and the real command runner. Most
 * cases put the backend on top of the in-memory tool, which lets them store values of a given type
 * and schedule failures. The last test runs real processes to show how arguments are passed and
 * what happens when the executable is absent.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "DebloatKit/DefaultsBackend.hpp"
#include "DebloatKit/FakeDefaultsTool.hpp"
#include "TestSupport.hpp"

using namespace DebloatKit;
using Args = std::vector<std::string>;

TEST(DefaultsArguments, VectorsAreFixedAndUnquoted) {
    // This key contains blanks and stays a single element below, with no quotes added around it.
    const std::string key = "Siri Data Sharing Opt-In Status";
    const std::string domain = "com.apple.assistant.support";
    EXPECT_EQ(DefaultsArguments::read(domain, key), (Args{"read", domain, key}));
    EXPECT_EQ(DefaultsArguments::readType(domain, key), (Args{"read-type", domain, key}));
    EXPECT_EQ(DefaultsArguments::write(domain, key, "2"), (Args{"write", domain, key, "2"}));
    EXPECT_EQ(DefaultsArguments::remove(domain, key), (Args{"delete", domain, key}));

    // The boolean rows change text, from "1" to "true" and from "0" to "false". The others must
    // pass through unchanged, including a minus sign that could look like an option and both kinds
    // of quotes.
    const std::vector<std::tuple<DefaultsValueType, std::string, Args>> typed{
        {DefaultsValueType::boolean, "1", {"write", "d", "k", "-bool", "true"}},
        {DefaultsValueType::boolean, "0", {"write", "d", "k", "-bool", "false"}},
        {DefaultsValueType::integer, "-42", {"write", "d", "k", "-int", "-42"}},
        {DefaultsValueType::real, "0.25", {"write", "d", "k", "-float", "0.25"}},
        {DefaultsValueType::string, "it's \"x\"", {"write", "d", "k", "-string", "it's \"x\""}},
    };
    for (const auto& [type, value, expected] : typed) {
        EXPECT_EQ(DefaultsArguments::writeTyped("d", "k", type, value), expected) << value;
    }
    EXPECT_STREQ(CommandDefaultsTool::systemExecutable, "/usr/bin/defaults");
    EXPECT_EQ(CommandDefaultsTool::timeout, 10.0);
    EXPECT_EQ(CommandDefaultsTool::outputLimit, 1'048'576);
}

TEST(SystemDefaultsBackend, ReadsTypedValuesAndTellsMissingFromFailed) {
    auto tool = std::make_shared<FakeDefaultsTool>();
    tool->set("d", "flag", {"boolean", "1"});
    tool->set("d", "count", {"integer", "12"});
    tool->set("d", "ratio", {"float", "0.5"});
    // Blanks at both ends and an inner line feed show that only the line feed added by the tool is
    // removed from a string.
    tool->set("d", "name", {"string", "  two lines\nwith blanks  "});
    // An array has no matching value type, so the read stops after read-type and reports
    // unsupported.
    tool->set("d", "list", {"array", "(\n    a\n)"});
    // Here the type is accepted but the text is not a number, so the refusal comes from the second
    // step of the read.
    tool->set("d", "badInt", {"integer", "twelve"});
    SystemDefaultsBackend backend(tool);

    using S = DefaultsReply::Status;
    EXPECT_EQ(backend.read("d", "flag").value, (DefaultsValue{DefaultsValueType::boolean, "1"}));
    EXPECT_EQ(backend.read("d", "count").value, (DefaultsValue{DefaultsValueType::integer, "12"}));
    EXPECT_EQ(backend.read("d", "ratio").value, (DefaultsValue{DefaultsValueType::real, "0.5"}));
    EXPECT_EQ(backend.read("d", "name").value, (DefaultsValue{DefaultsValueType::string, "  two lines\nwith blanks  "}));
    EXPECT_EQ(backend.read("d", "list").status, S::unsupported);
    EXPECT_EQ(backend.read("d", "badInt").status, S::unsupported);
    EXPECT_EQ(backend.read("d", "absent").status, S::missing);

    // The key is present with a good value, so the failed status can come only from the scheduled
    // result. Each one is used up by the next read and does not leak into the one after it.
    tool->scheduleFailure("read-type", FakeDefaultsTool::timedOutResult());
    EXPECT_EQ(backend.read("d", "flag").status, S::failed);
    // The read-type run succeeds first, so this failure strikes the second run and covers the
    // other failure branch of the backend.
    tool->scheduleFailure("read", FakeDefaultsTool::refusedResult("Could not read"));
    EXPECT_EQ(backend.read("d", "flag").status, S::failed);
    // Exit status 1 alone is not "missing": the tool must say so.
    tool->scheduleFailure("read-type", FakeDefaultsTool::refusedResult("Something else went wrong"));
    EXPECT_EQ(backend.read("d", "flag").status, S::failed);
}

TEST(SystemDefaultsBackend, ChangesGoThroughTheTool) {
    auto tool = std::make_shared<FakeDefaultsTool>();
    SystemDefaultsBackend backend(tool);
    EXPECT_TRUE(backend.write("d", "k", "1").ok());
    // An untyped write is stored as a string even though its text looks like a number. The typed
    // write below replaces both type and text.
    EXPECT_EQ(tool->value("d", "k"), (FakeDefaultsTool::Stored{"string", "1"}));
    EXPECT_TRUE(backend.writeTyped("d", "k", {DefaultsValueType::integer, "7"}).ok());
    EXPECT_EQ(tool->value("d", "k"), (FakeDefaultsTool::Stored{"integer", "7"}));
    EXPECT_TRUE(backend.deleteKey("d", "k").ok());
    EXPECT_FALSE(tool->value("d", "k"));
    // The first delete emptied the domain, so the tool now answers that the domain is not found.
    // The backend has to report that as a missing key as well.
    EXPECT_EQ(backend.deleteKey("d", "k").status, DefaultsReply::Status::missing);
    tool->scheduleFailure("write", FakeDefaultsTool::refusedResult("Could not write domain d"));
    EXPECT_EQ(backend.write("d", "k", "1").status, DefaultsReply::Status::failed);
}

TEST(SystemDefaultsBackend, UnavailableToolRunsNothingAndSaysWhy) {
    SystemDefaultsBackend backend(std::make_shared<UnavailableDefaultsTool>());
    // Covers the four operations in one loop, since reads and changes check availability in
    // separate places.
    for (const auto& reply : {backend.read("d", "k"), backend.write("d", "k", "1"),
                              backend.writeTyped("d", "k", {DefaultsValueType::string, "x"}),
                              backend.deleteKey("d", "k")}) {
        EXPECT_EQ(reply.status, DefaultsReply::Status::unavailable);
        EXPECT_EQ(reply.message, "not available on this system");
    }
#if !defined(__APPLE__)
    // On platforms other than Apple's the factory must return the unavailable tool with the same
    // reason.
    EXPECT_EQ(systemDefaultsTool()->unavailableReason(), std::optional<std::string>("not available on this system"));
#endif
}

// The real runner path: a stand-in executable that prints each argument on its own
// line shows that a key with spaces arrives as one argument, without a shell.
TEST(CommandDefaultsTool, PassesEachArgumentWhole) {
    DebloatKitTest::TempDir dir;
    const auto script = dir.path() / "defaults";
    {
        // The inner scope closes the stream before the script is run. That flushes its text, and
        // Linux refuses to execute a file that is still open for writing.
        std::ofstream out(script);
        out << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n";
    }
    ::chmod(script.c_str(), 0700);
    CommandDefaultsTool tool(script.string());
    const auto result = tool.run(DefaultsArguments::read("com.apple.assistant.support", "Siri Data Sharing Opt-In Status"));
    ASSERT_TRUE(result.succeeded()) << result.failureDescription().value_or("");
    // The brackets show where each argument begins and ends: had the key been split at its blanks,
    // it would fill several lines instead of one.
    EXPECT_EQ(result.stdoutText, "[read]\n[com.apple.assistant.support]\n[Siri Data Sharing Opt-In Status]\n");

    // No file exists at this path, so the run cannot succeed. The reply must be failed, not
    // unavailable, because the tool object itself reports no reason against running.
    SystemDefaultsBackend backend(std::make_shared<CommandDefaultsTool>((dir.path() / "missing").string()));
    EXPECT_EQ(backend.read("d", "k").status, DefaultsReply::Status::failed);
}
