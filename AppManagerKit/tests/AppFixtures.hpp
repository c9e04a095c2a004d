/*
 * Builds what application tests need on disk: a temporary folder, ".app" bundles with a property
 * list, and Flatpak deployments with their links. makeBundle and makeFlatpak both write through
 * writeFile, which creates parent folders as needed. QueueExecutor and drain replace background
 * threads, so posted work runs on the test's own thread in a repeatable order.
 */
#pragma once

#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <variant>

#include "Platform/Executor.hpp"

namespace AppTest {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
        // The name must end in six X characters, which mkdtemp overwrites in this buffer with the
        // unique part.
        std::string pattern = (fs::temp_directory_path() / "appmgr-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempDir() {
        // Removal errors go into `ec`, because an exception leaving a destructor would end the
        // program.
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    // One object owns the folder; a copy would remove it while the other still needed it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return m_path; }
    fs::path operator/(const fs::path& child) const { return m_path / child; }

private:
    fs::path m_path;
};

inline void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

using PlistValue = std::variant<std::string, std::int64_t>;

/// A property list dictionary in XML or binary form, made by libplist.
inline std::string makePlist(const std::map<std::string, PlistValue>& entries, bool binary) {
    // The dictionary takes over each value set in it, so the single plist_free below releases them
    // all.
    plist_t dict = plist_new_dict();
    for (const auto& [key, value] : entries) {
        if (const auto* s = std::get_if<std::string>(&value))
            plist_dict_set_item(dict, key.c_str(), plist_new_string(s->c_str()));
        else
            plist_dict_set_item(dict, key.c_str(), plist_new_uint(static_cast<uint64_t>(std::get<std::int64_t>(value))));
    }
    char* data = nullptr;
    uint32_t length = 0;
    if (binary)
        plist_to_bin(dict, &data, &length);
    else
        plist_to_xml(dict, &data, &length);
    // Copies by length, since the binary form can contain zero bytes. The buffer belongs to the
    // caller and is freed separately from the dictionary.
    std::string out(data, length);
    std::free(data);
    plist_free(dict);
    return out;
}

inline void makeBundle(const fs::path& bundle, const std::map<std::string, PlistValue>& info, bool binary = false) {
    writeFile(bundle / "Contents/Info.plist", makePlist(info, binary));
}

/// A Flatpak deployment: app/<id>/current -> <arch>/stable, stable/active -> <commit>.
inline fs::path makeFlatpak(const fs::path& installation, const std::string& id, const std::string& metadata,
                            const std::string& arch = "x86_64") {
    // Returns the commit folder, the one that "current" followed by "active" leads to.
    const fs::path app = installation / "app" / id;
    const fs::path deploy = app / arch / "stable" / "0123abcd";
    fs::create_directories(deploy / "files");
    // Link targets are relative to the folder holding the link: "active" points to its sibling,
    // and "current" goes from app/<id> to x86_64/stable by default. The tree therefore still
    // resolves if it is moved.
    fs::create_directory_symlink("0123abcd", app / arch / "stable" / "active");
    fs::create_directory_symlink(arch + "/stable", app / "current");
    writeFile(deploy / "metadata", metadata);
    return deploy;
}

class QueueExecutor final : public Platform::Executor {
public:
    void post(Task task) override {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    bool runOne() {
        // The task is moved out under the lock but called after it is released, so it may post
        // more work here. False means that the queue was empty.
        Task task;
        {
            std::lock_guard lock(m_mutex);
            if (m_tasks.empty()) return false;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
        return true;
    }
    // Counts waiting tasks; one that runOne() has already taken out is not included.
    std::size_t pending() {
        std::lock_guard lock(m_mutex);
        return m_tasks.size();
    }

private:
    std::mutex m_mutex;
    std::deque<Task> m_tasks;
};

// Empties the worker queue before each single owner task, and goes on until neither has work,
// including tasks posted along the way. Tasks that keep posting new ones would keep it from
// returning.
inline void drain(QueueExecutor& owner, QueueExecutor& workers) {
    while (workers.runOne() || owner.runOne()) {
    }
}

}  // namespace AppTest

namespace AppTest {
// A file that can't be opened gives an empty string, the same as an empty file.
inline std::string readFileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
}  // namespace AppTest
