/*
 * Tells how many seconds the user has been idle by asking D-Bus services in turn: two desktop
 * interfaces on the user bus, then logind on the system bus. The first source that answers
 * decides, and an empty result means that none did. Each attempt opens its own connection and
 * drops it again, so no state lasts between calls.
 */
#include "Platform/IdleTime.hpp"

#include <systemd/sd-bus.h>
#include <time.h>

#include <algorithm>
#include <cstdint>

namespace Platform {
namespace {

struct Bus {
    sd_bus* bus = nullptr;
    ~Bus() { sd_bus_flush_close_unref(bus); }
};

struct Reply {
    sd_bus_message* message = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    ~Reply() {
        sd_bus_message_unref(message);
        sd_bus_error_free(&error);
    }
};

// A desktop that hangs must not hold the caller for the bus's default 25 s.
constexpr std::uint64_t kTimeoutUs = 2'000'000;

bool call(sd_bus* bus, const char* service, const char* path, const char* interface, const char* method,
          Reply& reply) {
    sd_bus_message* request = nullptr;
    if (sd_bus_message_new_method_call(bus, &request, service, path, interface, method) < 0) return false;
    const int rc = sd_bus_call(bus, request, kTimeoutUs, &reply.error, &reply.message);
    sd_bus_message_unref(request);
    return rc >= 0;
}

std::optional<double> fromDesktop() {
    Bus session;
    if (sd_bus_open_user(&session.bus) < 0) return std::nullopt;
    {
        // The inner scope frees this reply and its error before the second service is asked, so
        // that call starts with an empty pair.
        Reply reply;
        std::uint64_t ms = 0;
        if (call(session.bus, "org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
                 "org.gnome.Mutter.IdleMonitor", "GetIdletime", reply) &&
            sd_bus_message_read(reply.message, "t", &ms) >= 0)
            return static_cast<double>(ms) / 1000.0;
    }
    Reply reply;
    std::uint32_t seconds = 0;
    if (call(session.bus, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
             "org.freedesktop.ScreenSaver", "GetSessionIdleTime", reply) &&
        sd_bus_message_read(reply.message, "u", &seconds) >= 0)
        return static_cast<double>(seconds);
    return std::nullopt;
}

std::optional<double> fromLogind() {
    Bus system;
    if (sd_bus_open_system(&system.bus) < 0) return std::nullopt;
    // The property getter takes no timeout argument, so the limit is set on the connection
    // instead.
    sd_bus_set_method_call_timeout(system.bus, kTimeoutUs);
    Reply reply;
    // sd-bus writes a 'b' value as an int, so a bool would be too small here.
    int hint = 0;
    std::uint64_t since = 0;
    if (sd_bus_get_property_trivial(system.bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                                    "org.freedesktop.login1.Manager", "IdleHint", &reply.error, 'b', &hint) < 0 ||
        sd_bus_get_property_trivial(system.bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                                    "org.freedesktop.login1.Manager", "IdleSinceHintMonotonic", &reply.error, 't',
                                    &since) < 0)
        return std::nullopt;
    // A clear hint means not idle, so the start time is not looked at.
    if (!hint) return 0.0;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const double nowUs = static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
    // Both times are microseconds on the monotonic clock: now 100,000,000 and since 40,000,000
    // give 60.0 s. A start later than now gives 0, not a negative time.
    return std::max(0.0, (nowUs - static_cast<double>(since)) / 1e6);
}

}  // namespace

std::optional<double> readIdleSeconds() {
    if (auto desktop = fromDesktop()) return desktop;
    return fromLogind();
}

}  // namespace Platform
