/*
 * Checks a typed key-value settings store that keeps its values in one JSON file. Most tests write
 * through one store and open a second on the same path, because only the second proves what
 * reached the disk. Others read the raw file, count observer calls or compare inodes to see
 * whether a save took place. The last tests let several threads or several stores share a file and
 * check that no setting is lost, even when a save has failed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <algorithm>
#include <functional>
#include <mutex>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "Platform/AtomicFile.hpp"
#include "Platform/UserDefaults.hpp"
#include "TempDir.hpp"
#include "ZelkorTest/HangBound.hpp"

namespace {

namespace fs = std::filesystem;
using Platform::UserDefaults;
using namespace std::chrono_literals;

class PlatformUserDefaults : public ::testing::Test {
protected:
    // The ZelkorPro folder does not exist in a fresh temporary folder, so the first save has to
    // create it.
    fs::path file() const { return m_dir / "ZelkorPro/defaults.json"; }
    static ino_t inodeOf(const fs::path& p) {
        struct stat info{};
        // A missing file gives 0, so a file that vanished also counts as a different inode.
        return ::stat(p.c_str(), &info) == 0 ? info.st_ino : 0;
    }
    static mode_t modeOf(const fs::path& p) {
        struct stat info{};
        EXPECT_EQ(::stat(p.c_str(), &info), 0) << p;
        // The mask drops the file type bits and keeps the permissions with setuid, setgid and
        // sticky, so a stray special bit fails the comparison too.
        return info.st_mode & 07777;
    }
    PlatformTest::TempDir m_dir;
};

// Each byte value once, so zero bytes and bytes that are not valid UTF-8 must survive being stored
// in a text file.
const std::vector<std::uint8_t> kAllBytes = [] {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 256; ++i) bytes.push_back(std::uint8_t(i));
    return bytes;
}();
// The fraction of 123456 microseconds shows whether dates are cut to whole seconds or
// milliseconds.
const UserDefaults::Clock::time_point kDate =
    UserDefaults::Clock::time_point(std::chrono::seconds(1'700'000'000) + 123'456us);

TEST_F(PlatformUserDefaults, EveryTypeSurvivesAReopenInAPrivateFile) {
    {
        // The inner block ends this store before the next one opens, so the values read later can
        // only come from the file.
        UserDefaults d(file());
        d.setBool("bool", true);
        d.setInteger("int", -42);
        // The largest 64-bit integer has no exact double. Had it passed through one, it would come
        // back changed.
        d.setInteger("max", std::numeric_limits<std::int64_t>::max());
        d.setDouble("double", 0.1);
        d.setDouble("whole", 3.0);
        d.setString("string", "Grüße \"quoted\"\n");
        // The byte 0xFF never occurs in UTF-8, and JSON text must be valid Unicode, so the store
        // has to replace it.
        d.setString("bad utf8", std::string("a\xff", 2));
        d.setData("data", kAllBytes);
        d.setData("empty data", {});
        d.setDate("date", kDate);
        d.setDate("before 1970", UserDefaults::Clock::time_point(-86400s));
        d.setStringArray("array", {"one", "", "three"});
        d.setStringArray("empty array", {});
        EXPECT_EQ(d.lastSaveError(), std::nullopt);
        // Memory must hold what the file holds, or the value changes on the next start.
        EXPECT_EQ(d.stringValue("bad utf8"), "a\xEF\xBF\xBD");
    }
    EXPECT_EQ(modeOf(file().parent_path()), 0700u);
    EXPECT_EQ(modeOf(file()), 0600u);

    UserDefaults d(file());
    EXPECT_EQ(d.boolValue("bool"), true);
    EXPECT_EQ(d.integerValue("int"), -42);
    EXPECT_EQ(d.integerValue("max"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(d.doubleValue("double"), 0.1);
    EXPECT_EQ(d.doubleValue("whole"), 3.0);
    EXPECT_EQ(d.stringValue("string"), "Grüße \"quoted\"\n");
    EXPECT_EQ(d.stringValue("bad utf8"), "a\xEF\xBF\xBD");  // U+FFFD
    EXPECT_EQ(d.dataValue("data"), kAllBytes);
    EXPECT_EQ(d.dataValue("empty data"), std::vector<std::uint8_t>{});
    ASSERT_TRUE(d.dateValue("date").has_value());
    // Dates are kept as seconds in a double: sub-microsecond precision is not promised.
    EXPECT_LE(std::chrono::abs(*d.dateValue("date") - kDate), 1us);
    EXPECT_EQ(d.dateValue("before 1970"), UserDefaults::Clock::time_point(-86400s));
    EXPECT_EQ(d.stringArrayValue("array"), (std::vector<std::string>{"one", "", "three"}));
    EXPECT_EQ(d.stringArrayValue("empty array"), std::vector<std::string>{});
    EXPECT_FALSE(d.contains("absent"));
    EXPECT_EQ(d.stringOr("absent", "fallback"), "fallback");

    // The store is still open when the file is read again, so a removal must be saved at once and
    // not when the store is destroyed.
    d.remove("bool");
    EXPECT_FALSE(UserDefaults(file()).contains("bool"));
}

TEST_F(PlatformUserDefaults, AValueReadsOnlyAsItsOwnTypeAndNumbersAsEachOther) {
    // ReaderCount is no type but the end of the loop over the readers, so a new reader belongs
    // before it and needs a case in the switch below.
    enum Reader { Bool, Int, Double, String, Data, Date, Array, ReaderCount };
    struct Case {
        const char* key;
        std::function<void(UserDefaults&)> write;
        // The readers that must return a value; each reader not listed must return nothing. A
        // whole double lists Int as well, a fraction does not.
        std::vector<Reader> readable;
    };
    const std::vector<Case> cases = {
        {"bool", [](UserDefaults& d) { d.setBool("bool", false); }, {Bool}},
        {"int", [](UserDefaults& d) { d.setInteger("int", 7); }, {Int, Double}},
        {"whole", [](UserDefaults& d) { d.setDouble("whole", 7.0); }, {Int, Double}},
        {"fraction", [](UserDefaults& d) { d.setDouble("fraction", 7.5); }, {Double}},
        {"nan", [](UserDefaults& d) { d.setDouble("nan", NAN); }, {Double}},
        {"string", [](UserDefaults& d) { d.setString("string", "true"); }, {String}},
        {"data", [](UserDefaults& d) { d.setData("data", {1, 2}); }, {Data}},
        {"date", [](UserDefaults& d) { d.setDate("date", kDate); }, {Date}},
        {"array", [](UserDefaults& d) { d.setStringArray("array", {"a"}); }, {Array}},
    };
    auto readable = [](const UserDefaults& d, const char* key, int reader) {
        switch (reader) {
            case Bool: return d.boolValue(key).has_value();
            case Int: return d.integerValue(key).has_value();
            case Double: return d.doubleValue(key).has_value();
            case String: return d.stringValue(key).has_value();
            case Data: return d.dataValue(key).has_value();
            case Date: return d.dateValue(key).has_value();
            default: return d.stringArrayValue(key).has_value();
        }
    };
    {
        UserDefaults d(file());
        for (const auto& c : cases) c.write(d);
    }
    UserDefaults live(file());
    // Writing equal values over loaded ones must not change their types, so the table holds for a
    // value that came from the file and was then set again.
    for (const auto& c : cases) c.write(live);  // unchanged values, loaded from the file
    for (const auto& c : cases) {
        // Each key is tried with each reader, so a wrong extra conversion fails just like a
        // missing one. The string "true", for example, must not read as a bool.
        for (int reader = 0; reader < ReaderCount; ++reader) {
            bool expected = std::find(c.readable.begin(), c.readable.end(), reader) != c.readable.end();
            EXPECT_EQ(readable(live, c.key, reader), expected) << c.key << " read as type #" << reader;
        }
    }
    EXPECT_FALSE(live.boolValue("absent").has_value());
}

TEST_F(PlatformUserDefaults, IntegerAndDoubleConversionRules) {
    // This is 2^63, one more than the largest 64-bit integer, while -2^63 is exactly the smallest.
    // The range check therefore has to include the lower end and exclude the upper. Comparing with
    // the maximum turned into a double would not do, since that rounds up to 2^63.
    constexpr double two63 = 9223372036854775808.0;
    struct Case {
        double stored;
        std::optional<std::int64_t> asInteger;
    };
    const std::vector<Case> cases = {
        {5.0, 5},
        {-0.0, 0},
        {2.5, std::nullopt},
        {-two63, std::numeric_limits<std::int64_t>::min()},
        {two63, std::nullopt},
        {1e300, std::nullopt},
        {INFINITY, std::nullopt},
        {-INFINITY, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        {
            UserDefaults d(file());
            d.setDouble("k", c.stored);
            // Checked here in memory and below after a reopen, as both must follow the same rules.
            EXPECT_EQ(d.integerValue("k"), c.asInteger);
        }
        UserDefaults reopened(file());
        EXPECT_EQ(reopened.integerValue("k"), c.asInteger);
        EXPECT_EQ(reopened.doubleValue("k"), c.stored);
        // -0.0 and 0.0 compare equal, so the line above cannot notice a lost sign.
        EXPECT_EQ(std::signbit(*reopened.doubleValue("k")), std::signbit(c.stored));
    }

    // An integer beyond 2^53 must not be taken for the double it rounds to.
    UserDefaults d(file());
    // 9007199254740992 is 2^53. The integer one above it rounds back to 2^53 as a double, so a
    // comparison made in doubles would see no change and skip the second write.
    d.setDouble("big", 9007199254740992.0);
    d.setInteger("big", 9007199254740993);
    EXPECT_EQ(UserDefaults(file()).integerValue("big"), 9007199254740993);
    d.setInteger("five", 5);
    d.setDouble("five", 5.0);  // same number, but now stored as a double
    // Looks at the raw file because integerValue would give 5 either way. The JSON library also
    // finds 5 and 5.0 equal, so the store must compare the kind of number as well.
    EXPECT_TRUE(nlohmann::json::parse(*Platform::readFile(file()))["five"].is_number_float());
}

TEST_F(PlatformUserDefaults, NonFiniteDoublesKeepTheFileValid) {
    {
        UserDefaults d(file());
        d.setDouble("nan", std::numeric_limits<double>::quiet_NaN());
        d.setDouble("inf", std::numeric_limits<double>::infinity());
        d.setDouble("-inf", -std::numeric_limits<double>::infinity());
        d.setString("after", "still here");
    }
    // With false as the last argument a parse error gives a discarded value instead of an
    // exception, and the next assertion reports it. JSON has no literal for NaN or infinity, so a
    // bare one would make the file unreadable.
    auto parsed = nlohmann::json::parse(*Platform::readFile(file()), nullptr, false);
    ASSERT_TRUE(parsed.is_object());
    UserDefaults d(file());
    // NaN is unequal to itself, so it needs isnan. The fallback 0 makes a missing value fail.
    EXPECT_TRUE(std::isnan(d.doubleValue("nan").value_or(0)));
    EXPECT_EQ(d.doubleValue("inf"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(d.doubleValue("-inf"), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(d.stringValue("after"), "still here");
}

TEST_F(PlatformUserDefaults, UnreadableOrForeignContentCountsAsEmptyUntilTheNextWrite) {
    // Broken text, valid JSON that is not an object, an empty file, and an object with text after
    // it. That last one holds "a", which must not be picked up from a file that is invalid as a
    // whole.
    const std::vector<std::string> contents = {
        "{\"truncated\": tr", "[1, 2]", "", "null", "42", std::string("\xff\xfe{}", 4), "{\"a\": 1} trailing",
    };
    fs::create_directories(file().parent_path());
    for (const auto& text : contents) {
        SCOPED_TRACE(text);
        // The stream is a temporary, so the text is flushed and the file closed before the store
        // opens it.
        std::ofstream(file(), std::ios::trunc | std::ios::binary) << text;
        UserDefaults d(file());
        EXPECT_FALSE(d.contains("a"));
        EXPECT_EQ(Platform::readFile(file()), text);  // reading alone rewrites nothing
        d.setBool("written", true);
        EXPECT_EQ(UserDefaults(file()).boolValue("written"), true);
    }

    // Well-formed JSON that is not what we write reads as absent but is kept.
    std::ofstream(file(), std::ios::trunc) << R"({"d": {"$data": "A=B="}, "e": {"$data": "AA==", "x": 1},
        "t": {"$date": "noon"}, "far": {"$date": 1e12}, "u": 18446744073709551615, "n": {"$double": "zero"},
        "mixed": ["a", 1]})";
    UserDefaults d(file());
    EXPECT_EQ(d.dataValue("d"), std::nullopt);
    EXPECT_EQ(d.dataValue("e"), std::nullopt);
    EXPECT_EQ(d.dateValue("t"), std::nullopt);
    // 1e12 seconds is more than 31,000 years, and such a date must read as absent.
    EXPECT_EQ(d.dateValue("far"), std::nullopt);
    // The stored number is 2^64 - 1, too large for a signed 64-bit integer. As a double it still
    // reads, rounded to 2^64.
    EXPECT_EQ(d.integerValue("u"), std::nullopt);
    EXPECT_EQ(d.doubleValue("u"), 18446744073709551615.0);
    EXPECT_EQ(d.doubleValue("n"), std::nullopt);
    EXPECT_EQ(d.stringArrayValue("mixed"), std::nullopt);
    // Writing an unrelated key saves the file again, and that save has to carry along entries that
    // no typed reader accepts.
    d.setBool("new", true);
    EXPECT_TRUE(UserDefaults(file()).contains("mixed"));
}

TEST_F(PlatformUserDefaults, OnlyRealChangesAreSavedAndObserved) {
    UserDefaults d(file());
    std::vector<std::string> seen;
    int id = d.addObserver([&](const std::string& key) { seen.push_back(key); });

    // Kept as functions so that the same writes can run twice: the first round changes everything,
    // the second nothing.
    const std::vector<std::function<void()>> writes = {
        [&] { d.setBool("b", true); },
        [&] { d.setInteger("i", 1); },
        [&] { d.setDouble("x", NAN); },
        [&] { d.setString("s", "v"); },
        [&] { d.setData("data", {1, 2, 3}); },
        [&] { d.setDate("date", kDate); },
        [&] { d.setStringArray("a", {"x", "y"}); },
    };
    for (const auto& write : writes) write();
    ASSERT_EQ(seen, (std::vector<std::string>{"b", "i", "x", "s", "data", "date", "a"}));

    const ino_t inode = inodeOf(file());
    // The NaN is the hard case: it never equals itself, so a plain comparison would save and
    // notify again on each write.
    for (const auto& write : writes) write();
    d.remove("never there");
    EXPECT_EQ(seen.size(), 7u);
    EXPECT_EQ(inodeOf(file()), inode) << "an unchanged write rewrote the file";

    // The replacement is created while the old file exists, so a rewrite always shows
    // as a new inode (only an older, freed one may come back later).
    d.setBool("b", false);
    EXPECT_NE(inodeOf(file()), inode);
    d.remove("s");
    // A removal is reported by its key just like a write, which brings the list from seven to
    // nine.
    EXPECT_EQ(seen, (std::vector<std::string>{"b", "i", "x", "s", "data", "date", "a", "b", "s"}));

    d.removeObserver(id);
    d.setBool("b", true);
    EXPECT_EQ(seen.size(), 9u);
}

TEST_F(PlatformUserDefaults, ObserversRunAfterTheChangeAndMayUseTheStore) {
    UserDefaults d(file());
    std::optional<std::int64_t> seenValue;
    d.addObserver([&](const std::string& key) {
        // Writing "mirror" below is a change of its own and calls the observers again; this check
        // lets that inner call return at once.
        if (key != "source") return;
        seenValue = d.integerValue("source");
        d.setInteger("mirror", *seenValue * 2);  // writing from an observer must not deadlock
    });
    d.setInteger("source", 21);
    // Read without waiting: the observer has to have run by the time setInteger returns.
    EXPECT_EQ(seenValue, 21);
    EXPECT_EQ(UserDefaults(file()).integerValue("mirror"), 42);
}

TEST_F(PlatformUserDefaults, AFailedSaveKeepsTheValueInMemory) {
    // An ordinary file stands where the parent folder should be, so the folder cannot be created
    // and each save fails.
    std::ofstream(m_dir / "not a folder") << "x";
    UserDefaults d(m_dir / "not a folder/defaults.json");
    int notified = 0;
    d.addObserver([&](const std::string&) { ++notified; });
    d.setString("k", "v");
    EXPECT_EQ(d.stringValue("k"), "v");
    // Observers are told of the change in memory, whether or not it could be saved.
    EXPECT_EQ(notified, 1);
    ASSERT_TRUE(d.lastSaveError().has_value());
    EXPECT_NE(d.lastSaveError()->find("not a folder"), std::string::npos);
}

TEST_F(PlatformUserDefaults, ConcurrentWritersLeaveAValidCompleteFile) {
    constexpr int kThreads = 4;
    constexpr int kWrites = 25;
    UserDefaults d(file());
    // Atomic because observers run on the threads that write.
    std::atomic<int> notifications{0};
    d.addObserver([&](const std::string&) { ++notifications; });
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&d, t] {
            for (int i = 1; i <= kWrites; ++i) {
                // Each thread has a key of its own and counts from 1 to 25, so each of these
                // writes is a real change. The shared key is fought over by all four.
                d.setInteger("thread" + std::to_string(t), i);
                d.setString("shared", "from " + std::to_string(t));
                (void)d.integerValue("thread" + std::to_string((t + 1) % kThreads));
            }
        });
    }
    for (auto& thread : threads) thread.join();

    // The own keys alone give 4 * 25 = 100 notifications. The shared key adds one whenever its
    // value differs from the last, which depends on timing, so only the lower limit is fixed.
    EXPECT_GE(notifications.load(), kThreads * kWrites);
    EXPECT_EQ(d.lastSaveError(), std::nullopt);
    auto parsed = nlohmann::json::parse(*Platform::readFile(file()), nullptr, false);
    ASSERT_TRUE(parsed.is_object());
    UserDefaults reopened(file());
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(reopened.integerValue("thread" + std::to_string(t)), kWrites);
    // Which thread wrote last is open, but the file and the memory must agree on it.
    EXPECT_EQ(reopened.stringValue("shared"), d.stringValue("shared"));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(file().parent_path())) names.push_back(entry.path().filename());
    // Anything else in the folder would be a temporary file that a save left behind.
    EXPECT_EQ(names, std::vector<std::string>{"defaults.json"});
}

// Polls until the condition holds, and gives up with false after the hang bound. It is for changes
// that arrive from another store at no fixed moment; the long limit costs time only when the test
// fails.
bool eventually(const std::function<bool()>& condition) {
    const auto until = std::chrono::steady_clock::now() + ZelkorTest::hangBound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST_F(PlatformUserDefaults, TwoStoresOnOneFileKeepEachOthersSettings) {
    // Declared before the stores: their watcher threads may still tell the observer of a
    // change while the test ends, and it must find these alive.
    std::vector<std::string> seen;
    std::mutex seenMutex;
    UserDefaults first(file());
    UserDefaults second(file());
    first.setString("theme", "dark");
    first.setBool("shared", true);
    // The second store never saw the first's keys when it writes its own.
    second.setInteger("interval", 5);
    // The key was set through the other store. The removal must still reach the file, even if this
    // store has not yet loaded it.
    second.remove("shared");
    UserDefaults onDisk(file());
    EXPECT_EQ(onDisk.stringValue("theme"), "dark");
    EXPECT_EQ(onDisk.integerValue("interval"), 5);
    EXPECT_FALSE(onDisk.contains("shared"));

    // Each picks up the other's change and tells its observers which key it was.
    first.addObserver([&](const std::string& key) {
        std::lock_guard lock(seenMutex);
        seen.push_back(key);
    });
    EXPECT_TRUE(eventually([&] { return first.integerValue("interval") == 5 && !first.contains("shared"); }));
    EXPECT_TRUE(eventually([&] { return second.stringValue("theme") == "dark"; }));
    // The observer was added after the 5 was written, and the first store may have taken that in
    // earlier. A new value makes sure there is a change left to report.
    second.setInteger("interval", 7);
    EXPECT_TRUE(eventually([&] { return first.integerValue("interval") == 7; }));
    {
        // The block frees the mutex before the threads start. Their writes call the observer,
        // which takes the same mutex, so holding it until the joins would block for good.
        std::lock_guard lock(seenMutex);
        EXPECT_NE(std::find(seen.begin(), seen.end(), "interval"), seen.end());
    }

    // Writing at the same time from both loses nothing.
    std::thread a([&] {
        // The keys of the two threads do not overlap, so all 60 must be in the file. A store that
        // wrote back only its own view would drop some of the other's.
        for (int i = 0; i < 30; ++i) first.setInteger("a" + std::to_string(i), i);
    });
    std::thread b([&] {
        for (int i = 0; i < 30; ++i) second.setInteger("b" + std::to_string(i), i);
    });
    a.join();
    b.join();
    UserDefaults merged(file());
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(merged.integerValue("a" + std::to_string(i)), i);
        EXPECT_EQ(merged.integerValue("b" + std::to_string(i)), i);
    }
    EXPECT_EQ(merged.stringValue("theme"), "dark");
}

TEST_F(PlatformUserDefaults, AnUnsavedChangeSurvivesAReloadAndLandsWithTheNextSave) {
    // A folder in the file's place makes the save fail.
    const fs::path path = file();
    fs::create_directories(path);
    UserDefaults mine(path);
    mine.setString("kept", "mine");
    ASSERT_TRUE(mine.lastSaveError().has_value());
    // Clears the way for later saves. The value "mine" now exists only in the memory of the first
    // store.
    fs::remove(path);
    {
        UserDefaults other(path);
        // This creates the file without "kept", so the reload below meets a file that lacks the
        // unsaved key.
        other.setString("theirs", "x");
    }
    // The reload must take in "theirs" and must not read the absence of "kept" as a removal by the
    // other store.
    mine.reload();
    EXPECT_EQ(mine.stringValue("kept"), "mine");
    EXPECT_EQ(mine.stringValue("theirs"), "x");
    // Setting another key triggers the save, and that save must also write the change left over
    // from the failed one.
    mine.setBool("next", true);
    UserDefaults onDisk(path);
    EXPECT_EQ(onDisk.stringValue("kept"), "mine");
    EXPECT_EQ(onDisk.stringValue("theirs"), "x");
}

}  // namespace
