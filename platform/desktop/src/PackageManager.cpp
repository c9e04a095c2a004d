/*
 * Removes packages, or simulates it, by driving PackageKit over the system bus. A removal is two
 * transactions: the first resolves names to the IDs of installed packages, the second removes
 * those IDs, and both share one time budget. Each transaction subscribes to PackageKit's signals,
 * starts its method and serves the bus until the Finished signal, an error or the deadline.
 * Results and errors travel in an Outcome, whose packages are IDs inside and plain names once a
 * removal has run.
 */
#include "Platform/PackageManager.hpp"

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>

namespace Platform::PackageManager {

namespace {

constexpr const char* kService = "org.freedesktop.PackageKit";
constexpr const char* kPath = "/org/freedesktop/PackageKit";
constexpr const char* kInterface = "org.freedesktop.PackageKit";
constexpr const char* kTransaction = "org.freedesktop.PackageKit.Transaction";

// PackageKit's bit fields and enumerations, as its D-Bus interface defines them.
constexpr std::uint64_t kFilterInstalled = std::uint64_t{1} << 2;
constexpr std::uint64_t kFlagSimulate = std::uint64_t{1} << 2;
constexpr std::uint32_t kExitSuccess = 1;

struct BusDeleter {
    // Messages still queued are sent before the connection closes.
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct SlotDeleter {
    void operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }
};
using Bus = std::unique_ptr<sd_bus, BusDeleter>;
using Slot = std::unique_ptr<sd_bus_slot, SlotDeleter>;

// sd-bus reports failures as negative errno values; either sign is taken, so -2 and 2 give the
// same text.
std::string errnoText(int rc) {
    return std::strerror(rc < 0 ? -rc : rc);
}

// Goes from the most to the least specific text: the service's message, then the D-Bus error name,
// then the errno. The last also covers failures that never reached the bus and left the error
// empty.
std::string busErrorText(const sd_bus_error& error, int rc) {
    if (error.message && *error.message) return error.message;
    if (error.name) return error.name;
    return errnoText(rc);
}

// "name;version;arch;data" is the package "name".
std::string packageNameOf(std::string_view id) {
    return std::string(id.substr(0, id.find(';')));
}

// Gathers what the signals of one transaction report. Its address is the userdata of the three
// handlers, so it must stay in place while their slots exist. The handlers run inside
// sd_bus_process and return 0, which lets other handlers see the message too.
struct Transaction {
    std::vector<std::string> packageIds;
    std::optional<BaseKit::Sentence> error;
    bool finished = false;
    // Starts at a value other than kExitSuccess, so an exit code that was never read does not pass
    // for success.
    std::uint32_t exit = 0;

    static int onPackage(sd_bus_message* message, void* userdata, sd_bus_error*) {
        std::uint32_t info = 0;
        const char* id = nullptr;
        const char* summary = nullptr;
        // The ID points into the message, so it is copied into a string before the handler
        // returns. A malformed signal is skipped.
        if (sd_bus_message_read(message, "uss", &info, &id, &summary) >= 0 && id)
            static_cast<Transaction*>(userdata)->packageIds.emplace_back(id);
        return 0;
    }
    static int onErrorCode(sd_bus_message* message, void* userdata, sd_bus_error*) {
        std::uint32_t code = 0;
        const char* details = nullptr;
        // A later ErrorCode replaces an earlier one. The error does not end the wait; the Finished
        // signal does.
        if (sd_bus_message_read(message, "us", &code, &details) >= 0)
            // PackageKit's own words are outside text.
            static_cast<Transaction*>(userdata)->error =
                details && *details
                    ? BaseKit::Sentence{BaseKit::RunTimeText::marked("PackageKit reports: %1"), {details}}
                    : BaseKit::Sentence(BaseKit::RunTimeText::marked("PackageKit reported an error"));
        return 0;
    }
    static int onFinished(sd_bus_message* message, void* userdata, sd_bus_error*) {
        auto* self = static_cast<Transaction*>(userdata);
        std::uint32_t runtime = 0;
        sd_bus_message_read(message, "uu", &self->exit, &runtime);
        // Set even when the arguments could not be read, as the loop in runTransaction would
        // otherwise wait for its deadline.
        self->finished = true;
        return 0;
    }
};

// Returns the reason for a failure, or nothing on success; the caller's pointer is changed only on
// success.
std::optional<BaseKit::Sentence> openSystemBus(Bus& bus) {
    sd_bus* raw = nullptr;
    if (const int rc = sd_bus_open_system(&raw); rc < 0)
        return BaseKit::Sentence{BaseKit::RunTimeText::marked("There is no system bus: %1"), {errnoText(rc)}};
    bus.reset(raw);
    return std::nullopt;
}

// One transaction: made, told to ask the administrator, then `start` runs its method
// and the bus is served until PackageKit says it finished.
template <typename Start>
Outcome runTransaction(double timeoutSeconds, Start start) {
    // Each early return below carries an error and no packages; the list is filled at the very
    // end.
    Outcome outcome;
    Bus bus;
    if (auto why = openSystemBus(bus)) {
        outcome.error = *why;
        return outcome;
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int rc =
        sd_bus_call_method(bus.get(), kService, kPath, kInterface, "CreateTransaction", &error, &reply, "");
    if (rc < 0) {
        outcome.error = BaseKit::Sentence{BaseKit::RunTimeText::marked("PackageKit could not be reached: %1"),
                                          {busErrorText(error, rc)}};
        sd_bus_error_free(&error);
        return outcome;
    }
    const char* pathText = nullptr;
    rc = sd_bus_message_read(reply, "o", &pathText);
    // Copied before the reply is released, since pathText points into it. An unreadable reply
    // becomes an empty path, which the next check turns into an error.
    const std::string path = rc >= 0 && pathText ? pathText : "";
    sd_bus_message_unref(reply);
    if (path.empty()) {
        outcome.error = BaseKit::Sentence(BaseKit::RunTimeText::marked("PackageKit gave no transaction"));
        return outcome;
    }

    // Declared after the bus and before the slots, so that on return the slots go first and no
    // handler is left with a pointer to a dead object.
    Transaction transaction;
    sd_bus_slot* raw = nullptr;
    Slot package, failure, finished;
    // The signals are subscribed before the method runs, so none of them is missed.
    if (sd_bus_match_signal(bus.get(), &raw, kService, path.c_str(), kTransaction, "Package",
                            &Transaction::onPackage, &transaction) >= 0)
        package.reset(raw);
    if (sd_bus_match_signal(bus.get(), &raw, kService, path.c_str(), kTransaction, "ErrorCode",
                            &Transaction::onErrorCode, &transaction) >= 0)
        failure.reset(raw);
    if (sd_bus_match_signal(bus.get(), &raw, kService, path.c_str(), kTransaction, "Finished",
                            &Transaction::onFinished, &transaction) >= 0)
        finished.reset(raw);
    // All three are required: without Finished the wait could end only by the deadline, and
    // without the others packages or errors would go unreported.
    if (!package || !failure || !finished) {
        outcome.error = BaseKit::Sentence(
            BaseKit::RunTimeText::marked("The system bus refused to pass PackageKit's answers"));
        return outcome;
    }
    // interactive: polkit may ask the administrator; without it the daemon refuses outright.
    sd_bus_message* hints = nullptr;
    // A failure to set the hint is not fatal: rc is overwritten later, and the transaction goes on
    // without it.
    rc = sd_bus_message_new_method_call(bus.get(), &hints, kService, path.c_str(), kTransaction, "SetHints");
    if (rc >= 0) rc = sd_bus_message_append(hints, "as", 1, "interactive=true");
    // A timeout of 0 means the bus's default, so this call is not covered by timeoutSeconds.
    if (rc >= 0) rc = sd_bus_call(bus.get(), hints, 0, &error, nullptr);
    sd_bus_message_unref(hints);
    sd_bus_error_free(&error);

    // Signals that arrive while this call waits for its reply are queued by sd-bus and handled in
    // the loop below.
    if (auto why = start(bus.get(), path)) {
        outcome.error = *why;
        return outcome;
    }
    // The time starts once the method has been accepted, on a clock that changes to the system
    // time do not move.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (!transaction.finished) {
        rc = sd_bus_process(bus.get(), nullptr);
        if (rc < 0) {
            outcome.error = BaseKit::Sentence{BaseKit::RunTimeText::marked("The system bus went away: %1"),
                                              {errnoText(rc)}};
            return outcome;
        }
        // A positive result means something was handled and more may be queued, so the queue is
        // emptied before the deadline is checked or the thread sleeps.
        if (rc > 0) continue;
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) {
            outcome.error =
                BaseKit::Sentence(BaseKit::RunTimeText::marked("PackageKit did not finish in time"));
            return outcome;
        }
        // Sleeps until there is bus traffic or the time is up. The result is not needed, because
        // the next round looks at both again.
        sd_bus_wait(bus.get(), static_cast<std::uint64_t>(
                                   std::chrono::duration_cast<std::chrono::microseconds>(left).count()));
    }
    // This general text is used only when no ErrorCode gave a better one. An ErrorCode counts as a
    // failure even if the exit code says success.
    if (transaction.exit != kExitSuccess && !transaction.error)
        transaction.error =
            BaseKit::Sentence(BaseKit::RunTimeText::marked("PackageKit did not finish the task"));
    outcome.error = transaction.error;
    // Raw package IDs here; the callers turn them into names where that is the answer.
    outcome.packages = std::move(transaction.packageIds);
    return outcome;
}

// A method of the transaction taking the package list `items` after `head` (the
// arguments before it, appended by `appendHead`) and `tail` after it.
template <typename Head, typename Tail>
auto callWithList(const char* method, const std::vector<std::string>& items, Head appendHead,
                  Tail appendTail) {
    // Captures by value, so the function keeps its own copy of the list. It returns nothing once
    // PackageKit accepts the call; the outcome itself arrives later as signals.
    return [=](sd_bus* bus, const std::string& path) -> std::optional<BaseKit::Sentence> {
        sd_bus_message* call = nullptr;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        // After the first failure rc stays negative and the remaining steps are skipped, while the
        // clean-up below still runs. The pieces add up to the method's signature: 't', the array
        // 'as' and 'bb' make "tasbb" for RemovePackages, and Resolve, with an empty tail, gets
        // "tas".
        int rc = sd_bus_message_new_method_call(bus, &call, kService, path.c_str(), kTransaction, method);
        if (rc >= 0) rc = appendHead(call);
        if (rc >= 0) rc = sd_bus_message_open_container(call, 'a', "s");
        for (const std::string& item : items)
            if (rc >= 0) rc = sd_bus_message_append(call, "s", item.c_str());
        if (rc >= 0) rc = sd_bus_message_close_container(call);
        if (rc >= 0) rc = appendTail(call);
        if (rc >= 0) rc = sd_bus_call(bus, call, 0, &error, nullptr);
        sd_bus_message_unref(call);
        std::optional<BaseKit::Sentence> why;
        if (rc < 0)
            why = BaseKit::Sentence{BaseKit::RunTimeText::marked("PackageKit refused the request: %1"),
                                    {busErrorText(error, rc)}};
        sd_bus_error_free(&error);
        return why;
    };
}

// Keeps the first appearance of each name, in order: "a;1;amd64;x", "b;1;amd64;x" and "a;1;i386;x"
// give "a", "b".
std::vector<std::string> namesOf(const std::vector<std::string>& ids) {
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (const std::string& id : ids)
        if (std::string name = packageNameOf(id); seen.insert(name).second) names.push_back(std::move(name));
    return names;
}

// The installed packages' IDs, which the removal asks for; an error names what is not installed.
Outcome resolveInstalled(const std::vector<std::string>& names, double timeoutSeconds) {
    Outcome resolved = runTransaction(
        timeoutSeconds, callWithList(
                            "Resolve", names,
                            [](sd_bus_message* m) { return sd_bus_message_append(m, "t", kFilterInstalled); },
                            [](sd_bus_message*) { return 0; }));
    if (resolved.error) return resolved;
    // Names are compared, but resolved.packages keeps the full IDs, since RemovePackages is called
    // with those. A name with several installed IDs keeps them all.
    const std::vector<std::string> found = namesOf(resolved.packages);
    for (const std::string& name : names)
        if (std::find(found.begin(), found.end(), name) == found.end()) {
            // Only the first missing name is reported, and one is enough to stop the whole removal
            // before anything is removed.
            resolved.error =
                BaseKit::Sentence{BaseKit::RunTimeText::marked("The package %1 is not installed"), {name}};
            break;
        }
    return resolved;
}

// The one path behind simulating, removing and removing exactly; only the two flags differ.
Outcome removal(const std::vector<std::string>& names, double timeoutSeconds, bool simulate,
                bool allowDependents = true) {
    // Refused before the bus is opened.
    if (names.empty()) return {BaseKit::Sentence(BaseKit::RunTimeText::marked("Nothing to remove")), {}};
    const auto started = std::chrono::steady_clock::now();
    Outcome resolved = resolveInstalled(names, timeoutSeconds);
    if (resolved.error) return {resolved.error, {}};
    // The second transaction gets what the first left over: with 60 s given and 5 s spent
    // resolving, 55 s remain.
    const double left =
        timeoutSeconds - std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Dependents go too (allow_deps) unless the removal is to take exactly the names
    // given, as apt's remove takes them; nothing else is removed automatically
    // (autoremove off).
    Outcome outcome =
        runTransaction(left, callWithList(
                                 "RemovePackages", resolved.packages,
                                 [simulate](sd_bus_message* m) {
                                     // 't' reads 64 bits from the variable arguments. The
                                     // conditional takes the type of kFlagSimulate, so the 0 is 64
                                     // bits wide as well.
                                     return sd_bus_message_append(m, "t", simulate ? kFlagSimulate : 0);
                                 },
                                 [allowDependents](sd_bus_message* m) {
                                     // 'b' is read as an int, hence 1 and 0. The first value is
                                     // allow_deps, the second autoremove.
                                     return sd_bus_message_append(m, "bb", allowDependents ? 1 : 0, 0);
                                 }));
    // Done on failure too, so a caller sees names and never IDs, even next to an error.
    outcome.packages = namesOf(outcome.packages);
    return outcome;
}

}  // namespace

// Allows dependents just as remove does, so the names it reports are for that call and not for
// removeExactly.
Outcome simulateRemoval(const std::vector<std::string>& names, double timeoutSeconds) {
    return removal(names, timeoutSeconds, true);
}

Outcome remove(const std::vector<std::string>& names, double timeoutSeconds) {
    return removal(names, timeoutSeconds, false);
}

Outcome removeExactly(const std::vector<std::string>& names, double timeoutSeconds) {
    return removal(names, timeoutSeconds, false, false);
}

// Only builds the text and runs nothing: "a" and "b" give "sudo apt remove a b".
std::string removalCommand(const std::vector<std::string>& names) {
    std::string command = "sudo apt remove";
    for (const std::string& name : names) command += " " + name;
    return command;
}

// An empty result means PackageKit can be used; otherwise the text says why not.
std::optional<std::string> unavailableReason() {
    Bus bus;
    if (auto why = openSystemBus(bus)) return why->english();
    // Running, or startable by the bus on the first call.
    for (const char* method : {"NameHasOwner", "ListActivatableNames"}) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        const bool owner = std::strcmp(method, "NameHasOwner") == 0;
        // NameHasOwner takes the service name and answers with one boolean; ListActivatableNames
        // takes nothing and answers with an array of names to search.
        int rc = owner ? sd_bus_call_method(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                            "org.freedesktop.DBus", method, &error, &reply, "s", kService)
                       : sd_bus_call_method(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                            "org.freedesktop.DBus", method, &error, &reply, "");
        bool found = false;
        if (rc >= 0 && owner) {
            int has = 0;
            found = sd_bus_message_read(reply, "b", &has) >= 0 && has;
        } else if (rc >= 0 && sd_bus_message_enter_container(reply, 'a', "s") >= 0) {
            const char* name = nullptr;
            // The read returns 0 at the end of the array and a negative value on failure; both end
            // the loop.
            while (sd_bus_message_read(reply, "s", &name) > 0)
                if (name && std::strcmp(name, kService) == 0) found = true;
        }
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        if (found) return std::nullopt;
    }
    return "PackageKit is not installed";
}

}  // namespace Platform::PackageManager
