#include <gtest/gtest.h>

#include <thread>

#include "OptimizeKit/HelperDaemonPerformer.hpp"

#include <unistd.h>
#include "OptimizeKit/OptimizeTasks.hpp"
#include "OptimizeTestSupport.hpp"
#include "Platform/HelperSocketServer.hpp"
#include "PrivilegedHelperKit/PrivilegedTaskCatalog.hpp"

namespace {

using namespace OptimizeKit;
namespace Catalog = PrivilegedHelperKit::PrivilegedTaskCatalog;

TEST(OptimizeRootTasks, EqualTheDaemonCatalogueEntryForEntry) {
    const auto root = OptimizeTasks::rootTasks();
    const auto& daemon = Catalog::macOSTable();
    ASSERT_EQ(root.size(), daemon.size());
    for (std::size_t i = 0; i < root.size(); ++i) {
        SCOPED_TRACE(daemon[i].id);
        EXPECT_EQ(root[i].id, daemon[i].id);
        EXPECT_EQ(root[i].command, daemon[i].argv);
        // What the daemon can do here is handed to it; the rest is unavailable, with its reason.
        if (Catalog::task(root[i].id)) {
            EXPECT_EQ(root[i].linuxStep.kind, OptimizeStep::Kind::helperTask);
        } else {
            EXPECT_EQ(root[i].linuxStep.kind, OptimizeStep::Kind::unavailable);
            EXPECT_EQ(root[i].linuxStep.unavailableReason, Catalog::unavailableReason(root[i].id));
        }
    }
}

TEST(OptimizeRootTasks, PerformerSendsRunRootTaskToTheDaemonSocket) {
    OptimizeTest::TempDir dir;
    const auto socket = dir / "helper.sock";
    std::string error;
    const int fd = Platform::listenOnUnixPath(socket, 0600, &error);
    ASSERT_GE(fd, 0) << error;
    std::vector<nlohmann::json> seen;
    Platform::HelperSocketServer::Options options;
    options.admit = [](int) { return true; };
    options.handle = [&seen](const nlohmann::json& request) -> std::optional<nlohmann::json> {
        seen.push_back(request);
        const std::string id = request["command"]["runRootTask"]["id"];
        if (id == "flush-dns") return nlohmann::json{{"success", true}, {"message", "Run flush-dns"}};
        return nlohmann::json{{"success", false}, {"message", "Run " + id + ": unknown task"}};
    };
    Platform::HelperSocketServer server(fd, options);
    std::thread serving([&server] { server.run(); });

    HelperDaemonPerformer performer(socket, ::getuid());
    const auto ok = performer.perform("flush-dns");
    const auto refused = performer.perform("no-such-task");
    // A server owned by anyone but the expected user is never sent a task.
    HelperDaemonPerformer wrongOwner(socket, ::getuid() + 1);
    EXPECT_FALSE(wrongOwner.perform("flush-dns").succeeded);
    server.stop();
    serving.join();

    EXPECT_TRUE(ok.succeeded);
    EXPECT_EQ(ok.message, "Run flush-dns");
    EXPECT_FALSE(refused.succeeded);
    EXPECT_EQ(refused.message, "Run no-such-task: unknown task");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0],
              (nlohmann::json{{"method", "perform"}, {"command", {{"runRootTask", {{"id", "flush-dns"}}}}}}));

    HelperDaemonPerformer absent(dir / "missing.sock");
    const auto unreachable = absent.perform("flush-dns");
    EXPECT_FALSE(unreachable.succeeded);
    EXPECT_EQ(unreachable.message.rfind("Privileged helper not reachable", 0), 0u) << unreachable.message;
}

}  // namespace
