/*
 * Asks BlueZ over the system bus whether a Bluetooth device is connected.
 * readBluetoothDeviceConnected opens a private connection, calls GetManagedObjects once, and walks
 * the nested reply through readManagedObjects and readDeviceProperties. The answer is absent when
 * the bus or the reply fails, and false when nobody owns the BlueZ name. The handle structs
 * release the sd-bus objects on each return path.
 */
#include "Platform/BluetoothDevices.hpp"

#include <systemd/sd-bus.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace Platform {
namespace {

// Owns the connection; destruction sends what is still queued, then closes it. It is declared
// first in the caller, so the messages are released before it.
struct BusHandle {
    sd_bus* bus = nullptr;
    ~BusHandle() {
        if (bus != nullptr) {
            sd_bus_flush_close_unref(bus);
        }
    }
};

struct MessageHandle {
    sd_bus_message* message = nullptr;
    ~MessageHandle() { sd_bus_message_unref(message); }
};

struct ErrorHandle {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    ~ErrorHandle() { sd_bus_error_free(&error); }
};

// Picks the given address, then the environment's, then the standard socket. Returns a negative
// errno on failure and leaves `out` untouched, so the caller owns a bus only after a result of 0.
int openBus(const std::optional<std::string>& address, std::chrono::milliseconds timeout, sd_bus** out) {
    std::string where;
    if (address) {
        where = *address;
    } else if (const char* fromEnvironment = std::getenv("DBUS_SYSTEM_BUS_ADDRESS")) {
        where = fromEnvironment;
    } else {
        where = "unix:path=/run/dbus/system_bus_socket";
    }
    sd_bus* bus = nullptr;
    int r = sd_bus_new(&bus);
    if (r < 0) {
        return r;
    }
    // The time-out bounds the bus handshake (Hello) as well as the call.
    if ((r = sd_bus_set_address(bus, where.c_str())) < 0 || (r = sd_bus_set_bus_client(bus, 1)) < 0 ||
        (r = sd_bus_set_method_call_timeout(bus, static_cast<uint64_t>(timeout.count()) * 1000u)) < 0 ||
        (r = sd_bus_start(bus)) < 0) {
        // The bus has not been handed out yet, so it must be released here.
        sd_bus_unref(bus);
        return r;
    }
    *out = bus;
    return 0;
}

// Reads the a{sv} of org.bluez.Device1; sets `connected` when "Connected" is true.
int readDeviceProperties(sd_bus_message* m, bool& connected) {
    // The return codes drive the walk: entering a container gives a positive value for an entry, 0
    // at the end of the array, and a negative errno on a malformed reply.
    int r = sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "{sv}");
    if (r < 0) {
        return r;
    }
    while ((r = sd_bus_message_enter_container(m, SD_BUS_TYPE_DICT_ENTRY, "sv")) > 0) {
        const char* name = nullptr;
        if ((r = sd_bus_message_read(m, "s", &name)) < 0) {
            return r;
        }
        if (std::strcmp(name, "Connected") == 0) {
            // sd-bus writes a "b" value into an int, so a C++ bool here would be overrun.
            int value = 0;
            if ((r = sd_bus_message_read(m, "v", "b", &value)) < 0) {
                return r;
            }
            // The flag is only ever raised, so a disconnected device later in the reply does not
            // hide a connected one before it.
            connected = connected || value != 0;
        } else if ((r = sd_bus_message_skip(m, "v")) < 0) {
            return r;
        }
        // An entry can be left only once its contents are used up, which is why values of no
        // interest are skipped rather than left unread.
        if ((r = sd_bus_message_exit_container(m)) < 0) {
            return r;
        }
    }
    if (r < 0) {
        return r;
    }
    return sd_bus_message_exit_container(m);
}

// GetManagedObjects reply: a{oa{sa{sv}}}.
int readManagedObjects(sd_bus_message* m, bool& connected) {
    int r = sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "{oa{sa{sv}}}");
    if (r < 0) {
        return r;
    }
    while ((r = sd_bus_message_enter_container(m, SD_BUS_TYPE_DICT_ENTRY, "oa{sa{sv}}")) > 0) {
        const char* path = nullptr;
        if ((r = sd_bus_message_read(m, "o", &path)) < 0) {
            return r;
        }
        if ((r = sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "{sa{sv}}")) < 0) {
            return r;
        }
        while ((r = sd_bus_message_enter_container(m, SD_BUS_TYPE_DICT_ENTRY, "sa{sv}")) > 0) {
            const char* interface = nullptr;
            if ((r = sd_bus_message_read(m, "s", &interface)) < 0) {
                return r;
            }
            // Both branches consume the whole property map of the interface, so the dict entry can
            // be closed afterwards whichever one ran.
            r = std::strcmp(interface, "org.bluez.Device1") == 0 ? readDeviceProperties(m, connected)
                                                                 : sd_bus_message_skip(m, "a{sv}");
            if (r < 0 || (r = sd_bus_message_exit_container(m)) < 0) {
                return r;
            }
        }
        // Two levels close here: first the array of interfaces, then the dict entry of the object.
        // The outer loop can then enter the next object.
        if (r < 0 || (r = sd_bus_message_exit_container(m)) < 0 ||
            (r = sd_bus_message_exit_container(m)) < 0) {
            return r;
        }
    }
    if (r < 0) {
        return r;
    }
    return sd_bus_message_exit_container(m);
}

}  // namespace

std::optional<bool> readBluetoothDeviceConnected(const std::optional<std::string>& busAddress,
                                                 std::chrono::milliseconds timeout) {
    BusHandle bus;
    if (openBus(busAddress, timeout, &bus.bus) < 0) {
        return std::nullopt;
    }
    MessageHandle call;
    if (sd_bus_message_new_method_call(bus.bus, &call.message, "org.bluez", "/",
                                       "org.freedesktop.DBus.ObjectManager", "GetManagedObjects") < 0) {
        return std::nullopt;
    }
    // Asking must not start bluetoothd through bus activation.
    sd_bus_message_set_auto_start(call.message, 0);
    ErrorHandle error;
    MessageHandle reply;
    // sd-bus takes microseconds, so 250 ms becomes 250000.
    const int r = sd_bus_call(bus.bus, call.message, static_cast<uint64_t>(timeout.count()) * 1000u,
                              &error.error, &reply.message);
    if (r < 0) {
        // No owner for the name: no Bluetooth stack runs, so no device can be in use.
        if (sd_bus_error_has_name(&error.error, SD_BUS_ERROR_SERVICE_UNKNOWN) ||
            sd_bus_error_has_name(&error.error, SD_BUS_ERROR_NAME_HAS_NO_OWNER)) {
            return false;
        }
        return std::nullopt;
    }
    // With BlueZ running but no device in the reply this stays false, which is a real answer and
    // not an absent one.
    bool connected = false;
    if (readManagedObjects(reply.message, connected) < 0) {
        return std::nullopt;
    }
    return connected;
}

}  // namespace Platform
