/*
 * Sends desktop notifications and asks the file manager to show an item, both over the session
 * bus. Each request is posted to a BusThread as a closure that receives the bus, builds a message
 * and hands it to BusThread::call with a reply handler. A notification takes two calls in a row:
 * GetCapabilities, then Notify from within the first reply, because the body's form depends on
 * what the server can render. The outcome reaches the caller through the done callback, not a
 * return value.
 */
#include "Platform/DesktopBus.hpp"

#include <string_view>
#include <utility>

#include "BusThread.hpp"

namespace Platform {

namespace {

constexpr const char* kNotificationsService = "org.freedesktop.Notifications";
constexpr const char* kNotificationsPath = "/org/freedesktop/Notifications";
constexpr const char* kFileManagerService = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";

// Whether the server's capabilities include "body-markup".
bool rendersMarkup(sd_bus_message* reply) {
    if (sd_bus_message_enter_container(reply, 'a', "s") < 0) return false;
    const char* capability = nullptr;
    bool markup = false;
    // Goes on after a match, since sd_bus_message_exit_container fails while elements are left
    // unread.
    while (sd_bus_message_read(reply, "s", &capability) > 0)
        if (capability && std::string_view(capability) == "body-markup") markup = true;
    sd_bus_message_exit_container(reply);
    return markup;
}

// Each step runs only while rc is not negative, so the first failure skips the rest. On false the
// caller has to report the failure itself; on true the reply handler calls done.
bool sendNotify(sd_bus* bus, const DesktopBus::Notification& n, bool markup, const std::function<void(bool)>& done) {
    sd_bus_message* message = nullptr;
    int rc = sd_bus_message_new_method_call(bus, &message, kNotificationsService, kNotificationsPath,
                                            kNotificationsService, "Notify");
    // A server that renders markup says so; one that does not shows the body's characters
    // as they are, entities included, so only the first gets them escaped.
    const std::string body = markup ? DesktopBus::escapeBody(n.body) : n.body;
    // The 0 is the id of a notification to replace: none, so a new one is shown.
    if (rc >= 0)
        rc = sd_bus_message_append(message, "susss", n.appName.c_str(), 0u, "zelkor-pro", n.title.c_str(), body.c_str());
    if (rc >= 0) rc = sd_bus_message_append(message, "as", 0);
    if (rc >= 0) {
        // Three hints either way; the last names a sound or asks the server to stay silent.
        rc = n.sound ? sd_bus_message_append(message, "a{sv}", 3, "desktop-entry", "s", "zelkor-pro",
                                             "x-zelkor-identifier", "s", n.identifier.c_str(), "sound-name", "s",
                                             "message-new-instant")
                     : sd_bus_message_append(message, "a{sv}", 3, "desktop-entry", "s", "zelkor-pro",
                                             "x-zelkor-identifier", "s", n.identifier.c_str(), "suppress-sound", "b", 1);
    }
    // -1 leaves the time on screen to the server.
    if (rc >= 0) rc = sd_bus_message_append(message, "i", -1);
    const bool sent = rc >= 0 && BusThread::call(bus, message, [done](sd_bus_message* reply) {
                          if (done) done(BusThread::errorOf(reply) == nullptr);
                      });
    sd_bus_message_unref(message);
    return sent;
}

}  // namespace

struct DesktopBus::Worker {
    explicit Worker(std::string address) : thread(BusThread::Bus::session, std::move(address)) {}
    BusThread thread;
};

std::string DesktopBus::escapeBody(const std::string& body) {
    std::string escaped;
    escaped.reserve(body.size());
    for (const char c : body) {
        // One pass over the input, so the ampersand of an entity added here is not escaped again.
        if (c == '&')
            escaped += "&amp;";
        else if (c == '<')
            escaped += "&lt;";
        else if (c == '>')
            escaped += "&gt;";
        else
            escaped += c;
    }
    return escaped;
}

DesktopBus::DesktopBus(std::string address) : m_worker(std::make_unique<Worker>(std::move(address))) {}

DesktopBus::~DesktopBus() = default;

DesktopBus& DesktopBus::session() {
    static DesktopBus bus;
    return bus;
}

void DesktopBus::notify(Notification notification, std::function<void(bool sent)> done) {
    // The notification and the callback move into the closure, and are copied into the reply
    // handler, because both can run after notify has returned.
    m_worker->thread.post([notification = std::move(notification), done = std::move(done)](sd_bus* bus) {
        sd_bus_message* ask = nullptr;
        if (bus) {
            sd_bus_message_new_method_call(bus, &ask, kNotificationsService, kNotificationsPath, kNotificationsService,
                                           "GetCapabilities");
        }
        // No server, or one that does not answer: not authorised.
        const bool asked = BusThread::call(bus, ask, [bus, notification, done](sd_bus_message* reply) {
            // An error reply, or a Notify that could not be sent, is reported here; otherwise the
            // handler inside sendNotify reports.
            if (BusThread::errorOf(reply) || !sendNotify(bus, notification, rendersMarkup(reply), done)) {
                if (done) done(false);
            }
        });
        sd_bus_message_unref(ask);
        if (!asked && done) done(false);
    });
}

void DesktopBus::showItem(std::string uri, std::function<void(bool shown)> done) {
    m_worker->thread.post([uri = std::move(uri), done = std::move(done)](sd_bus* bus) {
        sd_bus_message* call = nullptr;
        if (bus) {
            sd_bus_message_new_method_call(bus, &call, kFileManagerService, kFileManagerPath, kFileManagerService,
                                           "ShowItems");
        }
        // Without a bus the message stays null and the request counts as not sent. ShowItems takes
        // an array of URIs, here with one element, followed by a startup id.
        const bool sent = call && sd_bus_message_append(call, "ass", 1, uri.c_str(), "") >= 0 &&
                          BusThread::call(bus, call, [done](sd_bus_message* reply) { done(!BusThread::errorOf(reply)); });
        sd_bus_message_unref(call);
        if (!sent) done(false);
    });
}

}  // namespace Platform
