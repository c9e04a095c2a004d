// The daemon's install state from systemd's answers: the mapping over captured answers,
// and the same through a fake systemctl run by the command runner.
#include <gtest/gtest.h>

#include "HelperInstaller.hpp"
#include "HelperServiceStatus.hpp"
#include "HelperTestSupport.hpp"
#include "PrivilegedHelperKit/HelperInstallState.hpp"

using namespace ZelkorPro;
using PrivilegedHelperKit::HelperInstallState;

namespace {

// Builds the result of a command that ran to its end. launchError and timedOut keep their
// defaults, so a test that needs either one sets it afterwards.
CommandKit::CommandResult answer(const char* out, int exitCode, const char* err = "") {
    CommandKit::CommandResult result;
    result.stdoutText = out;
    result.stderrText = err;
    result.exitCode = exitCode;
    return result;
}

// Stands for a program that never started: only launchError is filled in, while the exit code and
// both texts keep their defaults.
CommandKit::CommandResult launchFailure() {
    CommandKit::CommandResult result;
    result.launchError = "No such file or directory";
    return result;
}

// The second flag alone separates member from addedThisSession, and the third separates
// addedThisSession from outsider; the table turns that into no gap, newLogin and notMember.
// outsider and noGroup differ in whether the group exists, yet both are expected to give
// notMember.
const HelperGroupAccess member{true, true, true, "tester"};
const HelperGroupAccess addedThisSession{true, false, true, "tester"};
const HelperGroupAccess outsider{true, false, false, "tester"};
const HelperGroupAccess noGroup{false, false, false, "tester"};

// isActive is empty in the rows where is-enabled did not report an enabled unit, as no second
// question is asked there. rawValue is what mapHelperServiceStatus must return and state is what
// HelperInstallMapper makes of that number, so raw 0 and raw 3 can share notRegistered.
struct MappingCase {
    const char* name;
    CommandKit::CommandResult isEnabled;
    std::optional<CommandKit::CommandResult> isActive;
    HelperGroupAccess access;
    int rawValue;
    HelperInstallState state;
    HelperApprovalGap gap = HelperApprovalGap::none;
};

// systemctl prints this on stderr where systemd is not running, as in many containers. The row
// using it expects enabled: having no answer about activity does not count as a failed socket.
const char* const offline =
    "System has not been booted with systemd as init system (PID 1). Can't operate.\n";

// The exit code alone cannot decide a row: disabled, linked, masked and bad all exit with 1 but
// split into raw 0 and raw 4, and static exits with 0 without counting as registered. With nothing
// on stdout, stderr decides: a missing unit file gives 3, while "Access denied" gives 4. For an
// enabled unit, inactive and failed both exit with 3, and only failed gives 4.
const MappingCase mappingCases[] = {
    {"MissingUnitOldSystemd",
     answer("", 1, "Failed to get unit file state for zelkor-pro-helper.socket: No such file or directory\n"),
     std::nullopt, member, 3, HelperInstallState::notRegistered},
    {"MissingUnitNewSystemd", answer("not-found\n", 4), std::nullopt, member, 3,
     HelperInstallState::notRegistered},
    {"Disabled", answer("disabled\n", 1), std::nullopt, member, 0, HelperInstallState::notRegistered},
    {"OnlyLinked", answer("linked\n", 1), std::nullopt, member, 0, HelperInstallState::notRegistered},
    {"Static", answer("static\n", 0), std::nullopt, member, 0, HelperInstallState::notRegistered},
    {"Enabled", answer("enabled\n", 0), answer("active\n", 0), member, 1, HelperInstallState::enabled},
    {"EnabledForThisBootOnly", answer("enabled-runtime\n", 0), answer("inactive\n", 3), member, 1,
     HelperInstallState::enabled},
    {"EnabledNoServiceManager", answer("enabled\n", 0), answer("", 1, offline), member, 1,
     HelperInstallState::enabled},
    {"EnabledButSocketFailed", answer("enabled\n", 0), answer("failed\n", 3), member, 4,
     HelperInstallState::failed},
    {"EnabledNeedsNewLogin", answer("enabled\n", 0), answer("active\n", 0), addedThisSession, 2,
     HelperInstallState::requiresApproval, HelperApprovalGap::newLogin},
    {"EnabledNotAMember", answer("enabled\n", 0), answer("active\n", 0), outsider, 2,
     HelperInstallState::requiresApproval, HelperApprovalGap::notMember},
    {"EnabledGroupMissing", answer("enabled\n", 0), answer("active\n", 0), noGroup, 2,
     HelperInstallState::requiresApproval, HelperApprovalGap::notMember},
    {"Masked", answer("masked\n", 1), std::nullopt, member, 4, HelperInstallState::failed},
    {"MaskedForThisBoot", answer("masked-runtime\n", 1), std::nullopt, member, 4, HelperInstallState::failed},
    {"BadUnitFile", answer("bad\n", 1), std::nullopt, member, 4, HelperInstallState::failed},
    {"NoSystemctl", launchFailure(), std::nullopt, member, 4, HelperInstallState::failed},
    {"UnreadableAnswer", answer("", 1, "Access denied\n"), std::nullopt, member, 4,
     HelperInstallState::failed},
};

class HelperStatusMappingTest : public ::testing::TestWithParam<MappingCase> {};

TEST_P(HelperStatusMappingTest, MapsSystemdAnswersToTheInstallState) {
    const MappingCase& c = GetParam();
    const HelperServiceStatus status = mapHelperServiceStatus({c.isEnabled, c.isActive}, c.access);
    EXPECT_EQ(status.rawValue, c.rawValue);
    EXPECT_EQ(status.approvalGap, c.gap);
    // Feeding the raw number through the second mapper ties both steps together, so renumbering on
    // one side alone breaks a row.
    EXPECT_EQ(PrivilegedHelperKit::HelperInstallMapper::map(status.rawValue, std::nullopt, "7"), c.state);
}

INSTANTIATE_TEST_SUITE_P(Answers, HelperStatusMappingTest, ::testing::ValuesIn(mappingCases),
                         [](const ::testing::TestParamInfo<MappingCase>& info) {
                             // The row name becomes the last part of the test name, so it must be
                             // unique and hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

TEST(HelperStatusReaderTest, AsksSystemctlAndOnlyChecksActivityOfAnEnabledUnit) {
    Testing::HelperSandbox sandbox("status-reader");
    // The probe runs the sandbox's fake systemctl, which reads its answer files on each run.
    // Rewriting them is enough to change what the same probe sees next.
    HelperServiceProbe probe = sandbox.config().probe;

    // is-enabled gives the same answer for this read and the next, so the change from failed to
    // enabled can come only from is-active.
    sandbox.setSystemctl("is-enabled", "enabled\n", 0);
    sandbox.setSystemctl("is-active", "failed\n", 3);
    EXPECT_EQ(readHelperServiceStatus(probe).rawValue, HelperServiceStatus::failed);

    sandbox.setSystemctl("is-active", "active\n", 0);
    EXPECT_EQ(readHelperServiceStatus(probe).rawValue, HelperServiceStatus::enabled);

    // A disabled unit whose socket is reported failed is still just not registered.
    sandbox.setSystemctl("is-enabled", "disabled\n", 1);
    sandbox.setSystemctl("is-active", "failed\n", 3);
    EXPECT_EQ(readHelperServiceStatus(probe).rawValue, HelperServiceStatus::notRegistered);

    // With no program at this path the launch itself fails, which must read as failed and not as a
    // missing unit.
    probe.systemctlPath = (sandbox.dir() / "absent-systemctl").string();
    EXPECT_EQ(readHelperServiceStatus(probe).rawValue, HelperServiceStatus::failed);
}

// The root group is present on an ordinary Linux system whoever runs the test. Whether the session
// holds it depends on the user, so that flag is left unchecked for root.
TEST(HelperStatusReaderTest, ReadsThisProcessGroupAccess) {
    const HelperGroupAccess root = readHelperGroupAccess("root");
    EXPECT_TRUE(root.groupExists);
    EXPECT_FALSE(root.userName.empty());
    const HelperGroupAccess none = readHelperGroupAccess("zelkor-no-such-group");
    EXPECT_FALSE(none.groupExists);
    EXPECT_EQ(none.sessionHasGroup, ::geteuid() == 0);  // root may open the socket anyway
}

TEST(HelperInstallerTest, DescribesEachKindOfFailure) {
    EXPECT_EQ(HelperInstaller::describeFailure(answer("", 0), "/usr/bin/pkexec"), std::nullopt);
    EXPECT_EQ(HelperInstaller::describeFailure(launchFailure(), "/usr/bin/pkexec"),
              "无法启动 /usr/bin/pkexec：No such file or directory");
    // pkexec itself exits with 126 when the user dismisses the dialog, so this case gets its own
    // message instead of being reported as an installer error.
    EXPECT_EQ(HelperInstaller::describeFailure(answer("", 126), "/p"),
              "管理员授权被取消或未通过，没有做任何更改。");
    EXPECT_EQ(HelperInstaller::describeFailure(answer("", 127), "/p"),
              "无法请求管理员授权：没有可用的 polkit 身份验证代理。");
    // The message is the last non-empty line of stderr: "first" is passed over, the trailing blank
    // line is skipped, and stdout plays no part.
    EXPECT_EQ(
        HelperInstaller::describeFailure(
            answer("Created symlink\n", 1, "first\nzelkor-pro-helper-install: must run as root\n\n"), "/p"),
        "zelkor-pro-helper-install: must run as root");
    CommandKit::CommandResult slow = answer("", -1);
    slow.timedOut = true;
    EXPECT_EQ(HelperInstaller::describeFailure(slow, "/p"), "特权助手安装程序长时间没有完成，已被终止。");
    // An exit code without any stderr text must still give some message, because nullopt means
    // success. The wording is left open here.
    EXPECT_TRUE(HelperInstaller::describeFailure(answer("", 3), "/p").has_value());
}

}  // namespace
