/*
 * Exercises the engine that applies tweaks, journals the old values and undoes the changes, using
 * the in-memory tool and a journal in a temporary folder. A typical test stores a value, applies a
 * tweak, then compares the stored value, the recorded writes and deletes, the engine's journal and
 * the journal file. Building a second engine loads the same file again and so stands for a
 * restart. Failures are scheduled on the tool just before the step they should hit, because the
 * next call of that verb uses them up.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "DebloatKit/DebloatEngine.hpp"
#include "DebloatKit/DebloatTweaks.hpp"
#include "Platform/AtomicFile.hpp"
#include "TestSupport.hpp"

using namespace DebloatKit;
using DebloatKitTest::TempDir;
using Args = std::vector<std::string>;
using Stored = FakeDefaultsTool::Stored;

namespace {

const DebloatTweak& crashTweak() { return DebloatTweaks::all()[0]; }  // CrashReporter DialogType -> "none"
const DebloatTweak& siriTweak() { return DebloatTweaks::all()[1]; }   // key with spaces -> "2"
const DebloatTweak& adTweak() { return DebloatTweaks::all()[3]; }     // AdLib forceLimitAdTracking -> "1"
const DebloatTweak& adSibling() { return DebloatTweaks::all()[2]; }   // same domain, other key

// The tool and the journal file belong to the fixture, so several engines made in one test share
// the stored values and continue from the same saved journal.
class Engine : public ::testing::Test {
protected:
    // Loads the journal from disk on each call, so an engine starts with whatever earlier ones
    // saved. The clock is a counter and not real time: the first reading gives 1000 seconds, the
    // next 1001, and so on across all engines of the test. It captures the fixture, so an engine
    // must not outlive it.
    DebloatEngine make(std::shared_ptr<DefaultsTool> over = nullptr) {
        return DebloatEngine(std::make_shared<SystemDefaultsBackend>(over ? over : tool), loadJournal(file), file,
                             [this] { return std::chrono::system_clock::time_point(std::chrono::seconds(1'000 + m_tick++)); });
    }
    // Keeps only the calls that would alter a setting, in order, so tests can check writes and
    // deletes without depending on how many reads the engine makes. Refused writes are included,
    // as the tool records a call before answering it.
    std::vector<Args> changes() const {
        std::vector<Args> result;
        for (const auto& args : tool->invocations()) {
            if (args[0] == "write" || args[0] == "delete") result.push_back(args);
        }
        return result;
    }
    // The fallback separates a journal that was never saved from an emptied one, which reads "[]".
    std::string onDisk() const { return Platform::readFile(file).value_or("<none>"); }

    TempDir dir;
    // Members are initialised in the order they are declared, so dir has to stay above this line.
    std::filesystem::path file = dir.path() / "ZelkorPro" / "debloat-journal.json";
    std::shared_ptr<FakeDefaultsTool> tool = std::make_shared<FakeDefaultsTool>();

private:
    int m_tick = 0;
};

}  // namespace

// Covers the full round trip for the four value types that can be restored. Applying a tweak turns
// the setting into a string, so the journal must hold the old type as well as the old text for the
// undo to bring back the same setting.
TEST_F(Engine, ApplyJournalsTypedOldValueAndUndoWritesItBackWithItsType) {
    struct Case {
        Stored before;
        // The exact call the undo must make, type option included.
        Args restoreWrite;
    };
    const std::vector<Case> cases{
        {{"integer", "3"}, {"write", "com.apple.AdLib", "forceLimitAdTracking", "-int", "3"}},
        {{"boolean", "0"}, {"write", "com.apple.AdLib", "forceLimitAdTracking", "-bool", "false"}},
        {{"float", "2.5"}, {"write", "com.apple.AdLib", "forceLimitAdTracking", "-float", "2.5"}},
        {{"string", " 0 "}, {"write", "com.apple.AdLib", "forceLimitAdTracking", "-string", " 0 "}},
    };
    for (const auto& c : cases) {
        tool->set(adTweak().domain, adTweak().key, c.before);
        // Drops the calls of the previous case, so that changes() holds just this one's apply and
        // undo.
        tool->clearInvocations();
        auto engine = make();
        const auto applied = engine.apply(adTweak());
        ASSERT_TRUE(applied.ok()) << applied.message;
        // The literal is split because a hex escape takes in every hex digit that follows. Written
        // in one piece, the "f" of "forceLimitAdTracking" would become part of the escape.
        EXPECT_EQ(applied.entry->key, "com.apple.AdLib\x1f" "forceLimitAdTracking");
        EXPECT_EQ(applied.entry->oldValue, c.before.text);
        // The tweak's value is written without a type option, so an integer 3 is now the string
        // "1".
        EXPECT_EQ(tool->value(adTweak().domain, adTweak().key), (Stored{"string", "1"}));
        // The file must match the journal in memory after an apply, or a later start could not
        // undo the change.
        EXPECT_EQ(loadJournal(file).entries, engine.journal().entries);

        const auto undone = engine.restore(adTweak());
        EXPECT_TRUE(undone.restored) << undone.message;
        EXPECT_EQ(tool->value(adTweak().domain, adTweak().key), c.before);
        EXPECT_EQ(changes(), (std::vector<Args>{{"write", "com.apple.AdLib", "forceLimitAdTracking", "1"}, c.restoreWrite}));
        EXPECT_TRUE(engine.journal().entries.empty());
        // The last undo saves an empty list and leaves the file in place.
        EXPECT_EQ(onDisk(), "[]");
    }
}

// A key that was not set has no old value to write back, so undoing the tweak means removing the
// key again.
TEST_F(Engine, MissingKeyIsJournalledWithoutOldValueAndUndoDeletesIt) {
    auto engine = make();
    const auto applied = engine.apply(siriTweak());
    ASSERT_TRUE(applied.ok());
    EXPECT_FALSE(applied.entry->oldValue);
    // The member is left out of the saved text altogether, which keeps "was not set" distinct from
    // an old value that is an empty string.
    EXPECT_EQ(onDisk().find("oldValue"), std::string::npos);
    EXPECT_TRUE(engine.restore(siriTweak()).restored);
    EXPECT_EQ(changes().back(), (Args{"delete", "com.apple.assistant.support", "Siri Data Sharing Opt-In Status"}));
    EXPECT_FALSE(tool->value(siriTweak().domain, siriTweak().key));

    // A key someone already removed is the state the undo wants: it still succeeds.
    ASSERT_TRUE(engine.apply(siriTweak()).ok());
    // Goes straight to the tool, past the engine, so the journal still holds the entry while the
    // key is already gone.
    tool->run({"delete", siriTweak().domain, siriTweak().key});
    EXPECT_TRUE(engine.restore(siriTweak()).restored);
    EXPECT_TRUE(engine.journal().entries.empty());
}

// Applying the same tweak twice journals two old values: first the integer 5, then the string "1"
// that the tweak itself wrote. Undoing them in the wrong order would end on "1" instead of 5.
TEST_F(Engine, RepeatedApplyUndoesNewestFirstAndEndsOnTheFirstValue) {
    tool->set(adTweak().domain, adTweak().key, {"integer", "5"});
    tool->set(crashTweak().domain, crashTweak().key, {"string", "crashreport"});
    auto engine = make();
    ASSERT_TRUE(engine.apply(adTweak()).ok());
    ASSERT_TRUE(engine.apply(crashTweak()).ok());
    ASSERT_TRUE(engine.apply(adTweak()).ok());
    ASSERT_EQ(engine.journal().entries.size(), 3u);
    // The third entry records what the second apply of this tweak found, which is the tweak's own
    // value.
    EXPECT_EQ(engine.journal().entries[2].oldValue, std::optional<std::string>("1"));
    EXPECT_EQ(engine.journal().reversible().front(), engine.journal().entries.back());
    tool->clearInvocations();

    EXPECT_EQ(engine.restoreAll(), 3);
    // Newest first: the string "1" goes back, then the other setting, then the integer 5. The
    // setting thus passes through the tweak's value once more before it reaches its first one.
    EXPECT_EQ(changes(), (std::vector<Args>{
                             {"write", "com.apple.AdLib", "forceLimitAdTracking", "-string", "1"},
                             {"write", "com.apple.CrashReporter", "DialogType", "-string", "crashreport"},
                             {"write", "com.apple.AdLib", "forceLimitAdTracking", "-int", "5"},
                         }));
    EXPECT_EQ(tool->value(adTweak().domain, adTweak().key), (Stored{"integer", "5"}));
    EXPECT_EQ(onDisk(), "[]");
    // A new engine reads the emptied journal, finds nothing to undo and makes no further change,
    // so the count checked next stays at 3.
    EXPECT_EQ(make().restoreAll(), 0);
    EXPECT_TRUE(changes().size() == 3u);
}

// Undoing one tweak has to work through both of its entries, or it would stop at the string "1"
// from the second apply. The sibling shares the domain, so its entry survives only if entries are
// matched by the full key.
TEST_F(Engine, SingleUndoRestoresEveryEntryOfThatSettingOnly) {
    tool->set(adTweak().domain, adTweak().key, {"integer", "5"});
    auto engine = make();
    ASSERT_TRUE(engine.apply(adTweak()).ok());
    ASSERT_TRUE(engine.apply(adSibling()).ok());
    ASSERT_TRUE(engine.apply(adTweak()).ok());
    EXPECT_TRUE(engine.restore(adTweak()).restored);
    EXPECT_EQ(tool->value(adTweak().domain, adTweak().key), (Stored{"integer", "5"}));
    ASSERT_EQ(engine.journal().entries.size(), 1u);
    EXPECT_EQ(engine.journal().entries[0].key, journalKey(adSibling().domain, adSibling().key));

    const auto nothing = engine.restore(crashTweak());
    EXPECT_FALSE(nothing.restored);
    // With no entry for the tweak, the engine reports that there is nothing to undo instead of
    // guessing a value.
    EXPECT_EQ(nothing.error(), DebloatError::notJournaled);
}

// Runs an apply that fails at different stages and checks that nothing is left behind. The old
// value must be known and restorable before the engine writes, so only the last case gets as far
// as a write.
TEST_F(Engine, RefusedApplyLeavesJournalAndDefaultsAlone) {
    struct Case {
        std::string name;
        std::function<void()> arrange;
        DebloatFailure failure;
        // Whether a write was tried at all. The refused write counts as one even though it changed
        // nothing.
        bool wrote;
    };
    const std::vector<Case> cases{
        {"read timed out", [&] { tool->scheduleFailure("read-type", FakeDefaultsTool::timedOutResult()); },
         DebloatFailure::readFailed, false},
        {"read refused",
         [&] {
             // The key needs a value here. Without one, read-type would report it missing, the
             // value would never be read and the scheduled failure would stay unused.
             tool->set(crashTweak().domain, crashTweak().key, {"string", "basic"});
             tool->scheduleFailure("read", FakeDefaultsTool::refusedResult("boom"));
         },
         DebloatFailure::readFailed, false},
        {"array value", [&] { tool->set(crashTweak().domain, crashTweak().key, {"array", "(\n)"}); },
         DebloatFailure::unsupportedValue, false},
        {"dictionary value", [&] { tool->set(crashTweak().domain, crashTweak().key, {"dictionary", "{\n}"}); },
         DebloatFailure::unsupportedValue, false},
        {"write refused",
         [&] { tool->scheduleFailure("write", FakeDefaultsTool::refusedResult("Could not write domain")); },
         DebloatFailure::changeFailed, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The arranging lambdas reach the tool through the fixture, so they act on this new one.
        // Starting afresh also discards values and unused failures from the previous case.
        tool = std::make_shared<FakeDefaultsTool>();
        // Otherwise make() would load the entry saved by the previous case, and the count of one
        // below would be wrong.
        std::filesystem::remove(file);
        tool->set(adTweak().domain, adTweak().key, {"integer", "5"});
        auto engine = make();
        // Puts one good entry in the journal first, so the test can tell "left alone" from
        // "emptied".
        ASSERT_TRUE(engine.apply(adTweak()).ok());
        const auto before = onDisk();
        tool->clearInvocations();
        // Comes after the first apply, which would otherwise run into the scheduled failure
        // itself.
        c.arrange();
        const auto valueBefore = tool->value(crashTweak().domain, crashTweak().key);

        const auto result = engine.apply(crashTweak());
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.error(), DebloatError::applyFailed);
        EXPECT_EQ(result.failure, c.failure);
        EXPECT_EQ(engine.journal().entries.size(), 1u);
        // Compares the whole file. For the refused write this means that the entry saved ahead of
        // the write has been taken out again.
        EXPECT_EQ(onDisk(), before);
        // An array or dictionary set up by the case must still be there with its type and text,
        // not replaced by the tweak's value.
        EXPECT_EQ(tool->value(crashTweak().domain, crashTweak().key), valueBefore);
        EXPECT_EQ(changes().size(), c.wrote ? 1u : 0u);
    }
}

// The old value must be saved before the setting changes. If the process ended between a write and
// a later save, the earlier value would be lost.
TEST_F(Engine, JournalReachesDiskBeforeTheWriteAndAFailedSaveRefuses) {
    std::string journalAtWrite;
    // Captures the journal file as it stands when a write passes through the wrapped tool. Looking
    // after apply() returns would not show which of the two came first.
    auto observed = std::make_shared<DebloatKitTest::ObservedTool>(tool, [&](const Args& args) {
        if (args[0] == "write") journalAtWrite = onDisk();
    });
    auto engine = make(observed);
    ASSERT_TRUE(engine.apply(crashTweak()).ok());
    EXPECT_NE(journalAtWrite.find("DialogType"), std::string::npos);

    // An ordinary file takes the place of the journal's parent folder, so the journal cannot be
    // created beneath it and saving has to fail.
    const auto blocked = dir.path() / "blocked";
    { std::ofstream(blocked) << "a file where the folder should be"; }
    DebloatEngine stuck(std::make_shared<SystemDefaultsBackend>(tool), {}, blocked / "debloat-journal.json");
    tool->clearInvocations();
    const auto refused = stuck.apply(adTweak());
    EXPECT_EQ(refused.failure, DebloatFailure::journalNotSaved);
    // The failed save must stop the apply before its write, and the entry must not remain in
    // memory either, since no change was made that could be undone.
    EXPECT_TRUE(changes().empty());
    EXPECT_TRUE(stuck.journal().entries.empty());
}

// The journal holds, from oldest to newest, the integer 5 for AdLib, "basic" for CrashReporter and
// the string "1" for AdLib. A failure on one key must block the older entries of that key but not
// those of other keys.
TEST_F(Engine, FailedRestoreKeepsItsEntryAndStopsOlderEntriesOfTheSameKey) {
    tool->set(adTweak().domain, adTweak().key, {"integer", "5"});
    tool->set(crashTweak().domain, crashTweak().key, {"string", "basic"});
    auto engine = make();
    ASSERT_TRUE(engine.apply(adTweak()).ok());
    ASSERT_TRUE(engine.apply(crashTweak()).ok());
    ASSERT_TRUE(engine.apply(adTweak()).ok());

    // The newest AdLib entry cannot be restored: its older entry must not be restored
    // either, or the value left in place would be the tweak's own one, unexplained.
    tool->scheduleFailure("write", FakeDefaultsTool::refusedResult("Could not write"));
    // The scheduled failure strikes the first write, which is the newest AdLib entry.
    // CrashReporter is then restored and counted, and the older AdLib entry is skipped, which
    // leaves 3 - 1 = 2 entries.
    EXPECT_EQ(engine.restoreAll(), 1);
    ASSERT_EQ(engine.journal().entries.size(), 2u);
    EXPECT_EQ(engine.journal().entries[0].key, journalKey(adTweak().domain, adTweak().key));
    // The entries that were kept have to be on disk too, so that the undo can be tried again after
    // a restart.
    EXPECT_EQ(loadJournal(file).entries.size(), 2u);
    EXPECT_EQ(tool->value(crashTweak().domain, crashTweak().key), (Stored{"string", "basic"}));

    // Repeats the failure through the undo of a single tweak, this time with a timeout, and
    // expects both entries to stay as before.
    tool->scheduleFailure("write", FakeDefaultsTool::timedOutResult());
    const auto single = engine.restore(adTweak());
    EXPECT_FALSE(single.restored);
    EXPECT_EQ(single.error(), DebloatError::restoreFailed);
    EXPECT_EQ(engine.journal().entries.size(), 2u);

    // No failure is waiting any more, so the same two entries can now be restored, ending on the
    // integer 5.
    EXPECT_EQ(engine.restoreAll(), 2);
    EXPECT_EQ(tool->value(adTweak().domain, adTweak().key), (Stored{"integer", "5"}));
}

// The journal is a file that may hold entries the engine did not write. An entry is restored only
// if it is of the defaults kind, names a catalogue setting and carries a type for its old value;
// otherwise the tool is not called.
TEST_F(Engine, RestoreTouchesOnlyCatalogueDefaultsEntries) {
    auto entry = [](JournalEntry::Domain domain, std::string key, std::optional<std::string> old,
                    std::optional<DefaultsValueType> type) {
        return JournalEntry{domain, std::move(key), std::move(old), type, "1", {}};
    };
    using D = JournalEntry::Domain;
    // Each row breaks one condition: a setting outside the catalogue, a third part after the key,
    // a missing or empty key, another kind of entry, or an old value without its type. The last
    // kind cannot be written back, as the type option would have to be guessed.
    const std::vector<std::pair<JournalEntry, DebloatFailure>> cases{
        {entry(D::userDefaults, "com.apple.loginwindow\x1fLoginHook", "/tmp/x.sh", DefaultsValueType::string),
         DebloatFailure::notInCatalogue},
        {entry(D::userDefaults, "com.apple.AdLib\x1f" "forceLimitAdTracking\x1f" "extra", std::nullopt, std::nullopt),
         DebloatFailure::notInCatalogue},
        {entry(D::userDefaults, "com.apple.AdLib", std::nullopt, std::nullopt), DebloatFailure::notRestorable},
        {entry(D::userDefaults, "com.apple.AdLib\x1f", std::nullopt, std::nullopt), DebloatFailure::notRestorable},
        {entry(D::configProfile, "com.apple.AdLib\x1f" "forceLimitAdTracking", std::nullopt, std::nullopt),
         DebloatFailure::notRestorable},
        {entry(D::file, "com.apple.AdLib\x1f" "forceLimitAdTracking", std::nullopt, std::nullopt),
         DebloatFailure::notRestorable},
        {entry(D::userDefaults, "com.apple.AdLib\x1f" "forceLimitAdTracking", "0", std::nullopt),
         DebloatFailure::unknownValueType},
    };
    std::vector<JournalEntry> all;
    for (const auto& [e, failure] : cases) all.push_back(e);
    // The entries go through the file, so the test also shows that loading keeps them; refusing to
    // restore an entry does not mean dropping it.
    ASSERT_EQ(saveJournal(all, file), std::nullopt);
    auto engine = make();
    for (const auto& [e, failure] : cases) {
        const auto result = engine.restore(e);
        EXPECT_FALSE(result.restored);
        EXPECT_EQ(result.failure, failure) << e.key;
    }
    // Restoring everything must apply the same conditions as restoring one entry, with none
    // counted and none removed.
    EXPECT_EQ(engine.restoreAll(), 0);
    // No reads either: the entries are refused before the tool is asked anything.
    EXPECT_TRUE(tool->invocations().empty());
    EXPECT_EQ(engine.journal().entries.size(), cases.size());

    // Applying follows the catalogue rule too, so a tweak made up by a caller cannot be used to
    // write another setting.
    EXPECT_EQ(engine.apply(DebloatTweak{"t", "d", "com.apple.loginwindow", "LoginHook", "/tmp/x", {}}).failure,
              DebloatFailure::notInCatalogue);
    EXPECT_TRUE(tool->invocations().empty());
}

TEST_F(Engine, UnavailableToolRefusesWithItsReason) {
    auto engine = make(std::make_shared<UnavailableDefaultsTool>());
    const auto result = engine.apply(crashTweak());
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.failure, DebloatFailure::toolUnavailable);
    // The tool's own reason reaches the caller unchanged.
    EXPECT_EQ(result.message, "not available on this system");
    // The refusal comes before the first save, so no journal file appears.
    EXPECT_FALSE(std::filesystem::exists(file));
}

// A row's state is what the setting holds now: the journal says what was changed, not
// what is in place, so a change undone elsewhere reads as not in effect and a value set
// elsewhere as in effect; a setting that cannot be read is never taken for either.
TEST_F(Engine, TheStateOfATweakIsReadFromTheSettingNow) {
    using S = TweakState;
    // One stored setting, an optional step that disturbs the read, and the state and failure
    // expected from it.
    struct Case {
        const char* name;
        std::optional<Stored> stored;  // none: the key is not set
        std::function<void()> before;  // what happens to the tool just before the read
        TweakState state;
        DebloatFailure failure;
    };
    const std::string applied = adTweak().appliedValue;  // "1"
    // The comparison is by meaning across types, so an integer 1 or a boolean "1" matches the
    // tweak's "1", yet exact for strings, where "1 " does not. An array cannot be journalled and
    // makes an apply fail, but here it is plainly another value and so reads as not in effect.
    // Only a failed run gives unreadable.
    const std::vector<Case> cases{
        {"the tweak's text", Stored{"string", applied}, {}, S::inEffect, DebloatFailure::none},
        {"the same number stored as an integer", Stored{"integer", applied}, {}, S::inEffect, DebloatFailure::none},
        {"the same meaning stored as a boolean", Stored{"boolean", "1"}, {}, S::inEffect, DebloatFailure::none},
        {"another value", Stored{"string", "0"}, {}, S::notInEffect, DebloatFailure::none},
        {"the text with a blank", Stored{"string", applied + " "}, {}, S::notInEffect, DebloatFailure::none},
        {"another number", Stored{"float", "1.5"}, {}, S::notInEffect, DebloatFailure::none},
        {"an array", Stored{"array", "(1)"}, {}, S::notInEffect, DebloatFailure::none},
        {"not set", std::nullopt, {}, S::notInEffect, DebloatFailure::none},
        {"the type read timed out", Stored{"string", applied},
         [&] { tool->scheduleFailure("read-type", FakeDefaultsTool::timedOutResult()); }, S::unreadable,
         DebloatFailure::readFailed},
        {"the value read refused", Stored{"string", applied},
         [&] { tool->scheduleFailure("read", FakeDefaultsTool::refusedResult("Could not read")); }, S::unreadable,
         DebloatFailure::readFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tool = std::make_shared<FakeDefaultsTool>();
        if (c.stored) tool->set(adTweak().domain, adTweak().key, *c.stored);
        auto engine = make();
        // Most cases leave this empty, and calling an empty std::function throws, hence the test.
        if (c.before) c.before();
        const TweakReading reading = engine.read(adTweak());
        EXPECT_EQ(reading.state, c.state);
        EXPECT_EQ(reading.failure, c.failure);
        // A message is expected for unreadable settings only; the other states must leave it
        // empty.
        EXPECT_EQ(reading.message.empty(), c.state != S::unreadable) << reading.message;
        EXPECT_TRUE(changes().empty()) << "a read changed the setting";
    }

    // No defaults database at all: unreadable with its reason, not "not in effect".
    const TweakReading none = make(std::make_shared<UnavailableDefaultsTool>()).read(crashTweak());
    // An unavailable tool has its own failure code, which separates it from a tool that ran and
    // failed.
    EXPECT_EQ(none, (TweakReading{S::unreadable, DebloatFailure::toolUnavailable, "not available on this system"}));

    // Every catalogue tweak reads in effect once applied and not in effect once its
    // value is changed elsewhere, the journal still holding the change.
    tool = std::make_shared<FakeDefaultsTool>();
    auto engine = make();
    // The tool starts empty and each tweak has its own key, so the first read of each finds
    // nothing set.
    for (const auto& tweak : DebloatTweaks::all()) {
        SCOPED_TRACE(tweak.id());
        EXPECT_EQ(engine.read(tweak).state, S::notInEffect);
        ASSERT_TRUE(engine.apply(tweak).ok());
        EXPECT_EQ(engine.read(tweak).state, S::inEffect);
        // Changes the value behind the engine's back. The journal entry remains, which is why the
        // state has to come from the setting and not from the journal.
        tool->set(tweak.domain, tweak.key, {"string", "changed elsewhere"});
        EXPECT_EQ(engine.read(tweak).state, S::notInEffect);
        EXPECT_TRUE(engine.journals(tweak));
    }
    // Set elsewhere with nothing journalled: in effect, and nothing to undo.
    std::filesystem::remove(file);
    // The journal file was removed just above, so the next engine starts with no entries although
    // the setting already holds the tweak's value.
    tool->set(crashTweak().domain, crashTweak().key, {"string", crashTweak().appliedValue});
    auto fresh = make();
    EXPECT_EQ(fresh.read(crashTweak()).state, S::inEffect);
    EXPECT_FALSE(fresh.journals(crashTweak()));
}

// A tool that says yes to every change and keeps none, as a locked or managed setting would.
class ChangesNotKept final : public DefaultsTool {
public:
    // Shares the inner tool with the test, so reads show the values really stored there.
    explicit ChangesNotKept(std::shared_ptr<FakeDefaultsTool> inner) : m_inner(std::move(inner)) {}
    // Reports itself as available; otherwise the backend would refuse before any change was tried.
    std::optional<std::string> unavailableReason() const override { return std::nullopt; }
    CommandKit::CommandResult run(const std::vector<std::string>& arguments) override {
        // Changes are answered with exit code 0 and go no further, so the inner tool neither
        // alters a value nor records the call. Everything else, reads included, is passed on.
        if (!arguments.empty() && (arguments[0] == "write" || arguments[0] == "delete")) {
            CommandKit::CommandResult accepted;
            accepted.exitCode = 0;
            return accepted;
        }
        return m_inner->run(arguments);
    }

private:
    std::shared_ptr<FakeDefaultsTool> m_inner;
};

// An undo counts only once the setting reads the old value back (or is gone); otherwise
// the entry stays, so that the change can still be undone.
TEST_F(Engine, AnUndoCountsOnlyWhenTheSettingReadsTheOldValueBack) {
    // The setting goes from the integer 3 to the string "1", so a lost undo can be seen by reading
    // it.
    tool->set(adTweak().domain, adTweak().key, {"integer", "3"});
    auto engine = make();
    ASSERT_TRUE(engine.apply(adTweak()).ok());
    ASSERT_TRUE(engine.apply(crashTweak()).ok());  // nothing before: its undo deletes

    // Loads the two entries saved by the first engine and works on the same stored values, but its
    // writes and deletes have no effect.
    auto stuck = make(std::make_shared<ChangesNotKept>(tool));
    const auto result = stuck.restore(adTweak());
    EXPECT_FALSE(result.restored);
    // The write back of 3 was accepted, yet the setting still reads "1", so success of the command
    // alone is not taken as proof.
    EXPECT_EQ(result.failure, DebloatFailure::notTaken);
    // Covers both kinds of undo: the write for AdLib and the delete for CrashReporter are each
    // accepted without effect, so neither counts.
    EXPECT_EQ(stuck.restoreAll(), 0) << "a delete that left the value in place was counted";
    EXPECT_EQ(stuck.journal().entries.size(), 2u);
    EXPECT_EQ(loadJournal(file).entries.size(), 2u);

    // Written back but unreadable afterwards: not confirmed, kept.
    tool->scheduleFailure("read-type", FakeDefaultsTool::timedOutResult());
    auto unread = make();
    const auto unconfirmed = unread.restore(adTweak());
    // The scheduled timeout is used up by the check that follows the write. The old value is in
    // fact back, but the engine cannot confirm it and keeps the entry.
    EXPECT_EQ(unconfirmed.failure, DebloatFailure::notTaken);
    EXPECT_NE(unconfirmed.message.find("cannot be read back"), std::string::npos) << unconfirmed.message;
    // Shows that the write itself went through and that only the reading back failed.
    EXPECT_EQ(tool->value(adTweak().domain, adTweak().key), (Stored{"integer", "3"}));

    // Read back as written: restored, and the journal is empty.
    auto kept = make();
    // Both entries are still in the file. AdLib is written with 3 once more, which does no harm as
    // it already holds that value, and CrashReporter is deleted; both can now be confirmed.
    EXPECT_EQ(kept.restoreAll(), 2);
    EXPECT_TRUE(kept.journal().entries.empty());
    EXPECT_FALSE(tool->value(crashTweak().domain, crashTweak().key));
}
