// The registry a Wayland compositor announces, read from its events' bytes: each event
// built here with explicit lengths, as the compositor writes them.
#include "Platform/WaylandCompositor.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Platform::WaylandCompositor;

namespace {

// Appends the value's four bytes in the machine's own byte order, which is the order Wayland uses
// on its socket.
void put(std::string& out, std::uint32_t value) {
    char raw[sizeof value];
    std::memcpy(raw, &value, sizeof value);
    out.append(raw, sizeof raw);
}

// Builds one message: the object id, then a word with the total size in the upper 16 bits and the
// opcode in the lower 16. The size counts the 8-byte header, so a 4-byte body gives 12.
std::string event(std::uint32_t object, std::uint32_t opcode, const std::string& body) {
    std::string out;
    put(out, object);
    put(out, static_cast<std::uint32_t>((8 + body.size()) << 16) | opcode);
    return out + body;
}

// wl_registry.global: name, interface (length with its NUL, padded to 4), version.
std::string global(std::uint32_t name, const std::string& interface, std::uint32_t version = 1) {
    std::string body;
    put(body, name);
    // The length counts the NUL but not the padding: "wl_seat" is sent as 8 and needs no padding,
    // "wl_compositor" as 14 and fills 16 bytes.
    put(body, static_cast<std::uint32_t>(interface.size() + 1));
    body += interface;
    body.push_back('\0');
    while (body.size() % 4 != 0) body.push_back('\0');
    put(body, version);
    // Object 2 stands for the registry here and object 3, in done(), for the sync callback; the
    // tests pass the same ids to readRegistryEvents.
    return event(2, 0, body);
}

std::string done() {
    std::string body;
    put(body, 7);
    return event(3, 0, body);
}

}  // namespace

TEST(WaylandCompositor, ReadsTheAnnouncedInterfacesUntilTheSyncCallback) {
    // For a case that is not readable, interfaces and complete are never compared.
    struct Case {
        const char* what;
        std::string bytes;
        bool readable;
        std::vector<std::string> interfaces;
        bool complete;
    };
    const std::string seatless = global(1, "wl_compositor", 5) + global(2, "xdg_wm_base") + global(3, "wl_shm");
    std::string lyingLength = global(4, "wl_seat");
    // Byte 12 follows the 8-byte header and the 4-byte name, so on a little-endian machine it is
    // the low byte of the string's length: 8 becomes 40 in an event of 28 bytes.
    lyingLength[12] = 40;  // the string's length runs past its event
    std::string shortSize = global(4, "wl_seat");
    // Bytes 6 and 7 hold the size on a little-endian machine.
    shortSize[6] = 4;  // a size below the header
    shortSize[7] = 0;
    std::string error;
    put(error, 1);
    put(error, 5);
    put(error, 0);  // an empty message
    const Case cases[] = {
        {"no seat", seatless + done(), true, {"wl_compositor", "xdg_wm_base", "wl_shm"}, true},
        {"a seat", global(1, "wl_compositor") + global(9, "wl_seat", 7) + done(), true, {"wl_compositor", "wl_seat"}, true},
        {"an interface name of exactly four bytes", global(1, "abc") + done(), true, {"abc"}, true},
        {"events of other objects passed over", event(1, 1, std::string(4, '\0')) + global(1, "wl_seat") + done(), true,
         {"wl_seat"}, true},
        {"not complete before the callback", seatless, true, {"wl_compositor", "xdg_wm_base", "wl_shm"}, false},
        {"a string past its event", lyingLength + done(), false, {}, false},
        {"a size below the header", shortSize, false, {}, false},
        {"the display's error", event(1, 0, error), false, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RegistryReplies replies;
        const auto read = readRegistryEvents(c.bytes, 2, 3, replies);
        // Asserted, not expected, because *read below needs a value.
        ASSERT_EQ(read.has_value(), c.readable);
        if (!c.readable) continue;
        // Skipped events count as consumed too.
        EXPECT_EQ(*read, c.bytes.size());
        EXPECT_EQ(replies.interfaces, c.interfaces);
        EXPECT_EQ(replies.complete, c.complete);
    }
}

TEST(WaylandCompositor, AnEventCutShortWaitsForItsRest) {
    const std::string bytes = global(1, "wl_compositor") + global(2, "wl_seat") + done();
    // Five bytes of the second event are less than its header, so not even its size can be read
    // yet.
    const std::size_t cut = global(1, "wl_compositor").size() + 5;
    RegistryReplies replies;
    const auto first = readRegistryEvents(std::string_view(bytes).substr(0, cut), 2, 3, replies);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, global(1, "wl_compositor").size());
    EXPECT_EQ(replies.interfaces, (std::vector<std::string>{"wl_compositor"}));
    // Resumes at the first unconsumed byte with the same replies, so the new interface joins the
    // one already collected.
    const auto rest = readRegistryEvents(std::string_view(bytes).substr(*first), 2, 3, replies);
    ASSERT_TRUE(rest);
    EXPECT_EQ(replies.interfaces, (std::vector<std::string>{"wl_compositor", "wl_seat"}));
    EXPECT_TRUE(replies.complete);
}

TEST(WaylandCompositor, SocketPathFollowsTheSessionsVariables) {
    EXPECT_EQ(socketPath("wayland-1", "/run/user/1000"), std::filesystem::path("/run/user/1000/wayland-1"));
    EXPECT_EQ(socketPath(nullptr, "/run/user/1000"), std::filesystem::path("/run/user/1000/wayland-0"));
    EXPECT_EQ(socketPath("", "/run/user/1000"), std::filesystem::path("/run/user/1000/wayland-0"));
    // An absolute display name is used as it is and needs no runtime directory; a relative one
    // without that directory gives no path.
    EXPECT_EQ(socketPath("/tmp/w/compositor", nullptr), std::filesystem::path("/tmp/w/compositor"));
    EXPECT_FALSE(socketPath("wayland-0", nullptr));
    EXPECT_FALSE(socketPath("wayland-0", ""));
}

TEST(WaylandCompositor, NothingListeningIsNoAnswer) {
    EXPECT_FALSE(announcedInterfaces("/nonexistent/wayland-socket", std::chrono::milliseconds(200)));
}
