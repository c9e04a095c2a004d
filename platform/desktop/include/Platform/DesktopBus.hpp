#pragma once

#include <functional>
#include <memory>
#include <string>

namespace Platform {

/// The desktop services of the user's session bus that the application asks for: the
/// notification server, the file manager and the desktop portal's file chooser. The bus is reached over a connection of its
/// own, served on a thread of its own, so a caller never waits for it (a service being
/// started by D-Bus activation can take seconds). Every call is asynchronous; `done`
/// callbacks run on that thread, so a caller that needs its own thread posts from there.
/// Destroying it closes the connection and joins the thread without waiting for the bus;
/// answers not yet in are dropped, their `done` never runs. Thread-safe.
class DesktopBus {
  public:
    /// `address` is a D-Bus address ("unix:path=..."); empty means the user's session bus.
    explicit DesktopBus(std::string address = {});
    ~DesktopBus();
    DesktopBus(const DesktopBus&) = delete;
    DesktopBus& operator=(const DesktopBus&) = delete;

    /// The process's one connection to the user's session bus, made on first use.
    static DesktopBus& session();

    /// One notification of org.freedesktop.Notifications, shown at once, without actions.
    struct Notification {
        std::string appName;     ///< the application's display name
        std::string identifier;  ///< the sender's own identifier, kept as the "x-zelkor-identifier" hint
        std::string title;
        std::string body;  ///< plain text; escaped (escapeBody) for a server that announces "body-markup"
        bool sound = false;
    };
    /// Asks the notification server for its capabilities, and only when it answers (the
    /// permission check is asked anew for every notification) sends Notify. No server, or
    /// one that does not answer within 5 s: the notification is dropped. `done` tells
    /// whether it was sent.
    void notify(Notification notification, std::function<void(bool sent)> done = {});

    /// org.freedesktop.FileManager1.ShowItems for one "file://" URI. `done` tells whether
    /// a file manager took it within 5 s.
    void showItem(std::string uri, std::function<void(bool shown)> done);

    /// A save dialog of the desktop's own file chooser (the XDG desktop portal).
    struct SaveFileRequest {
        std::string parentWindow;  ///< "x11:<hex id>" of the asking window, or empty
        std::string title;
        std::string acceptLabel;
        std::string currentName;    ///< the file name proposed
        std::string currentFolder;  ///< absolute path of the folder proposed; empty for the chooser's own
        std::string filterName;     ///< the one file type offered: its name, a glob and a MIME type
        std::string filterGlob;
        std::string filterMime;
    };
    struct SaveFileAnswer {
        enum class Outcome {
            chosen,       ///< `uri` is where to write
            cancelled,    ///< the user closed the chooser
            unavailable,  ///< no chooser answered, or it failed; `why` says how
        };
        Outcome outcome = Outcome::unavailable;
        std::string uri;
        std::string why;
    };
    /// Asks org.freedesktop.portal.FileChooser.SaveFile and waits, without a limit, for
    /// the user's answer on the request the portal opens. The chooser itself asks before
    /// replacing a file. `done` runs once on the bus thread, unless the bus is destroyed
    /// first; a chooser that does not take the call within 5 s is unavailable.
    void saveFile(SaveFileRequest request, std::function<void(SaveFileAnswer)> done);

    /// The body as a server that renders markup shows it literally: "&", "<" and ">"
    /// become entities, so an outside name (a process) never becomes markup.
    static std::string escapeBody(const std::string& body);

  private:
    struct Worker;
    std::unique_ptr<Worker> m_worker;
};

}  // namespace Platform
