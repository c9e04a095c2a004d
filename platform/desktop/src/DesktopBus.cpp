#include "Platform/DesktopBus.hpp"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "BusThread.hpp"

namespace Platform {

namespace {

constexpr const char* kNotificationsService = "org.freedesktop.Notifications";
constexpr const char* kNotificationsPath = "/org/freedesktop/Notifications";
constexpr const char* kFileManagerService = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";
constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kFileChooserInterface = "org.freedesktop.portal.FileChooser";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";

using SaveAnswer = DesktopBus::SaveFileAnswer;

// Whether the server's capabilities include "body-markup".
bool rendersMarkup(sd_bus_message* reply) {
    if (sd_bus_message_enter_container(reply, 'a', "s") < 0) return false;
    const char* capability = nullptr;
    bool markup = false;
    while (sd_bus_message_read(reply, "s", &capability) > 0)
        if (capability && std::string_view(capability) == "body-markup") markup = true;
    sd_bus_message_exit_container(reply);
    return markup;
}

bool sendNotify(sd_bus* bus, const DesktopBus::Notification& n, bool markup, const std::function<void(bool)>& done) {
    sd_bus_message* message = nullptr;
    int rc = sd_bus_message_new_method_call(bus, &message, kNotificationsService, kNotificationsPath,
                                            kNotificationsService, "Notify");
    // A server that renders markup says so; one that does not shows the body's characters
    // as they are, entities included, so only the first gets them escaped.
    const std::string body = markup ? DesktopBus::escapeBody(n.body) : n.body;
    if (rc >= 0)
        rc = sd_bus_message_append(message, "susss", n.appName.c_str(), 0u, "zelkor-pro", n.title.c_str(), body.c_str());
    if (rc >= 0) rc = sd_bus_message_append(message, "as", 0);
    if (rc >= 0) {
        rc = n.sound ? sd_bus_message_append(message, "a{sv}", 3, "desktop-entry", "s", "zelkor-pro",
                                             "x-zelkor-identifier", "s", n.identifier.c_str(), "sound-name", "s",
                                             "message-new-instant")
                     : sd_bus_message_append(message, "a{sv}", 3, "desktop-entry", "s", "zelkor-pro",
                                             "x-zelkor-identifier", "s", n.identifier.c_str(), "suppress-sound", "b", 1);
    }
    if (rc >= 0) rc = sd_bus_message_append(message, "i", -1);
    const bool sent = rc >= 0 && BusThread::call(bus, message, [done](sd_bus_message* reply) {
                          if (done) done(BusThread::errorOf(reply) == nullptr);
                      });
    sd_bus_message_unref(message);
    return sent;
}

// One open SaveFile request. The bus thread's table of requests holds it, and the
// request's signal matches point at it; answering it takes it out of the table, which
// drops its matches.
struct SaveRequestState {
    std::function<void(SaveAnswer)> done;
    std::function<void()> finish;  // takes the request out of the table
    std::vector<sd_bus_slot*> matches;
    std::string handle;  // the request path the portal named, once it took the call

    ~SaveRequestState() {
        for (sd_bus_slot* slot : matches) sd_bus_slot_unref(slot);
    }
    void answer(SaveAnswer result) {
        if (!done) return;
        const auto once = std::move(done);
        done = nullptr;
        once(std::move(result));
        if (finish) std::exchange(finish, nullptr)();
    }
};

// The request object the portal opens for `token`: its path is derived from the
// caller's unique name, so the Response match is in place before the call goes out and
// no answer can slip by in between.
std::string requestPath(sd_bus* bus, const std::string& token) {
    const char* unique = nullptr;
    if (sd_bus_get_unique_name(bus, &unique) < 0 || !unique) return {};
    std::string sender(unique[0] == ':' ? unique + 1 : unique);
    for (char& c : sender)
        if (c == '.') c = '_';
    return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

// The first entry of "uris" in a Response's results; empty when there is none.
std::string firstUri(sd_bus_message* m) {
    std::string uri;
    if (sd_bus_message_enter_container(m, 'a', "{sv}") <= 0) return uri;
    while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
        const char* key = nullptr;
        if (sd_bus_message_read(m, "s", &key) < 0) break;
        if (key && std::string_view(key) == "uris" && sd_bus_message_enter_container(m, 'v', "as") > 0) {
            char** uris = nullptr;
            if (sd_bus_message_read_strv(m, &uris) >= 0 && uris) {
                if (uris[0]) uri = uris[0];
                for (char** u = uris; *u; ++u) std::free(*u);
                std::free(uris);
            }
            sd_bus_message_exit_container(m);
        } else if (sd_bus_message_skip(m, "v") < 0) {
            break;
        }
        sd_bus_message_exit_container(m);
    }
    sd_bus_message_exit_container(m);
    return uri;
}

int onSaveResponse(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto* state = static_cast<SaveRequestState*>(userdata);
    // A portal that named a path of its own answers there only.
    const char* path = sd_bus_message_get_path(m);
    if (!state->handle.empty() && (!path || state->handle != path)) return 0;
    std::uint32_t code = 2;
    if (sd_bus_message_read(m, "u", &code) < 0) code = 2;
    SaveAnswer answer;
    if (code == 0) {
        answer.uri = firstUri(m);
        answer.outcome = answer.uri.empty() ? SaveAnswer::Outcome::unavailable : SaveAnswer::Outcome::chosen;
        if (answer.uri.empty()) answer.why = "the file chooser named no file";
    } else if (code == 1) {
        answer.outcome = SaveAnswer::Outcome::cancelled;
    } else {
        answer.why = "the file chooser ended without an answer";
    }
    // Frees the state and drops this match, which sd-bus holds until the handler returns.
    state->answer(std::move(answer));
    return 0;
}

bool matchResponse(sd_bus* bus, SaveRequestState& state, const std::string& path) {
    sd_bus_slot* slot = nullptr;
    // No sender in the match: the signal comes from the portal's unique name, and the
    // path holds our own name and token already.
    if (sd_bus_match_signal_async(bus, &slot, nullptr, path.c_str(), kRequestInterface, "Response",
                                  onSaveResponse, nullptr, &state) < 0)
        return false;
    state.matches.push_back(slot);
    return true;
}

// SaveFile's options: the token, the proposed name and folder, the one filter and the
// chooser's modality.
int appendSaveOptions(sd_bus_message* m, const DesktopBus::SaveFileRequest& r, const std::string& token) {
    int rc = sd_bus_message_open_container(m, 'a', "{sv}");
    if (rc >= 0) rc = sd_bus_message_append(m, "{sv}", "handle_token", "s", token.c_str());
    if (rc >= 0) rc = sd_bus_message_append(m, "{sv}", "modal", "b", 1);
    if (rc >= 0 && !r.acceptLabel.empty())
        rc = sd_bus_message_append(m, "{sv}", "accept_label", "s", r.acceptLabel.c_str());
    if (rc >= 0 && !r.currentName.empty())
        rc = sd_bus_message_append(m, "{sv}", "current_name", "s", r.currentName.c_str());
    if (rc >= 0 && !r.currentFolder.empty()) {
        // A path of bytes, with its terminating NUL, as the portal takes it.
        rc = sd_bus_message_open_container(m, 'e', "sv");
        if (rc >= 0) rc = sd_bus_message_append(m, "s", "current_folder");
        if (rc >= 0) rc = sd_bus_message_open_container(m, 'v', "ay");
        if (rc >= 0)
            rc = sd_bus_message_append_array(m, 'y', r.currentFolder.c_str(), r.currentFolder.size() + 1);
        if (rc >= 0) rc = sd_bus_message_close_container(m);
        if (rc >= 0) rc = sd_bus_message_close_container(m);
    }
    if (rc >= 0 && !r.filterName.empty()) {
        rc = sd_bus_message_append(m, "{sv}", "filters", "a(sa(us))", 1, r.filterName.c_str(), 2, 0u,
                                   r.filterGlob.c_str(), 1u, r.filterMime.c_str());
        if (rc >= 0)
            rc = sd_bus_message_append(m, "{sv}", "current_filter", "(sa(us))", r.filterName.c_str(), 2, 0u,
                                       r.filterGlob.c_str(), 1u, r.filterMime.c_str());
    }
    if (rc >= 0) rc = sd_bus_message_close_container(m);
    return rc;
}

}  // namespace

struct DesktopBus::Worker {
    explicit Worker(std::string address) : thread(BusThread::Bus::session, std::move(address)) {}
    // The open save requests, touched on the bus thread only. Declared before the thread,
    // so they go after it has joined: their matches are dropped from a closed bus.
    std::unordered_map<unsigned, std::unique_ptr<SaveRequestState>> saves;
    unsigned lastSave = 0;
    BusThread thread;
};

std::string DesktopBus::escapeBody(const std::string& body) {
    std::string escaped;
    escaped.reserve(body.size());
    for (const char c : body) {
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
    m_worker->thread.post([notification = std::move(notification), done = std::move(done)](sd_bus* bus) {
        sd_bus_message* ask = nullptr;
        if (bus) {
            sd_bus_message_new_method_call(bus, &ask, kNotificationsService, kNotificationsPath, kNotificationsService,
                                           "GetCapabilities");
        }
        // No server, or one that does not answer: not authorised.
        const bool asked = BusThread::call(bus, ask, [bus, notification, done](sd_bus_message* reply) {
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
        const bool sent = call && sd_bus_message_append(call, "ass", 1, uri.c_str(), "") >= 0 &&
                          BusThread::call(bus, call, [done](sd_bus_message* reply) { done(!BusThread::errorOf(reply)); });
        sd_bus_message_unref(call);
        if (!sent) done(false);
    });
}

void DesktopBus::saveFile(SaveFileRequest request, std::function<void(SaveFileAnswer)> done) {
    Worker* worker = m_worker.get();
    worker->thread.post([worker, request = std::move(request), done = std::move(done)](sd_bus* bus) {
        if (!bus) {
            if (done) done({SaveAnswer::Outcome::unavailable, {}, "no session bus"});
            return;
        }
        const unsigned id = ++worker->lastSave;
        auto& state = worker->saves[id];
        state = std::make_unique<SaveRequestState>();
        state->done = done;
        state->finish = [worker, id] { worker->saves.erase(id); };
        const std::string token = "zelkor_save_" + std::to_string(id);
        const std::string expected = requestPath(bus, token);
        sd_bus_message* call = nullptr;
        bool sent =
            !expected.empty() && matchResponse(bus, *state, expected) &&
            sd_bus_message_new_method_call(bus, &call, kPortalService, kPortalPath, kFileChooserInterface,
                                           "SaveFile") >= 0 &&
            sd_bus_message_append(call, "ss", request.parentWindow.c_str(), request.title.c_str()) >= 0 &&
            appendSaveOptions(call, request, token) >= 0;
        sent =
            sent && BusThread::call(bus, call, [worker, bus, id, expected](sd_bus_message* reply) {
                const auto found = worker->saves.find(id);
                if (found == worker->saves.end()) return;
                SaveRequestState& open = *found->second;
                if (const sd_bus_error* error = BusThread::errorOf(reply)) {
                    open.answer({SaveAnswer::Outcome::unavailable,
                                 {},
                                 std::string(error->name ? error->name : "error") + ": " +
                                     (error->message ? error->message : "")});
                    return;
                }
                const char* handle = nullptr;
                if (sd_bus_message_read(reply, "o", &handle) < 0 || !handle) {
                    open.answer({SaveAnswer::Outcome::unavailable, {}, "the file chooser gave no request"});
                    return;
                }
                open.handle = handle;
                // An older portal opens the request on a path of its own choosing.
                if (open.handle != expected && !matchResponse(bus, open, open.handle))
                    open.answer(
                        {SaveAnswer::Outcome::unavailable, {}, "the file chooser's answer cannot be heard"});
            });
        sd_bus_message_unref(call);
        if (!sent)
            worker->saves[id]->answer(
                {SaveAnswer::Outcome::unavailable, {}, "the file chooser cannot be asked"});
    });
}

}  // namespace Platform
