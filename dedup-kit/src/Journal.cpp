// Reads and writes the Kit's own journal file.

#include "DedupKit/Journal.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "BaseKit/Utf8Sanitize.hpp"
#include "DedupKit/FileSystem.hpp"
#include "FoldedFile.hpp"
#include "PathAt.hpp"
#include "PathJson.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/FileLocks.hpp"
#include "Platform/SecureRandom.hpp"
#include "Platform/UniqueFd.hpp"
#include "Platform/Xdg.hpp"

namespace DedupKit {
namespace {

// Each byte gives its high digit, then its low one, and the eight bytes are used again after
// sixteen digits. Without random bytes, the clock's count fills the same eight.
std::string randomUpperHex(std::size_t digits) {
    unsigned char bytes[8] = {};
    if (!Platform::fillSecureRandom(bytes, sizeof bytes)) {
        auto t = std::chrono::steady_clock::now().time_since_epoch().count();
        std::memcpy(bytes, &t, sizeof bytes);
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; out.size() < digits; ++i) {
        out += kHex[bytes[i % 8] >> 4];
        if (out.size() < digits) out += kHex[bytes[i % 8] & 15];
    }
    return out;
}

// One write may take only part of the bytes, so the loop goes on from `done`, and a call broken
// off by a signal is tried again. On failure errno still tells why, and the bytes already written
// stay in the file.
bool writeAll(int fd, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// These words must match `toString`. An unknown one gives nothing, and `fromJsonLine` then drops
// the whole line.
std::optional<FoldResult::Outcome> outcomeFrom(const std::string& s) {
    if (s == "folded") return FoldResult::Outcome::folded;
    if (s == "changed") return FoldResult::Outcome::changed;
    if (s == "failed") return FoldResult::Outcome::failed;
    if (s == "skipped") return FoldResult::Outcome::skipped;
    return std::nullopt;
}

}  // namespace

std::string toString(FoldResult::Outcome outcome) {
    switch (outcome) {
        case FoldResult::Outcome::folded: return "folded";
        case FoldResult::Outcome::changed: return "changed";
        case FoldResult::Outcome::failed: return "failed";
        case FoldResult::Outcome::skipped: return "skipped";
    }
    // Reached only by a value outside the enum, which is then told as a failure.
    return "failed";
}

// The space an undo may need. With both the holes and `ownBytes` known, `ownBytes` is the answer
// even when it is below the file's size, since holes take no storage. Otherwise it is the larger
// of the size in whole 4096-byte blocks and what is known to be stored: size 5000 rounds up to
// 8192, so `allocated` 4096 gives 8192 and `allocated` 12288 gives 12288.
std::int64_t FoldResult::undoBytes() const {
    const std::int64_t whole = (std::max<std::int64_t>(size, 0) + 4095) / 4096 * 4096;
    if (holes && ownBytes) return *ownBytes;
    return std::max(whole, ownBytes.value_or(allocated.value_or(0)));
}

// An optional field is written only when it is known, so that the reader can tell "not known" from
// zero or an empty list.
std::optional<std::string> FoldResult::jsonLine() const {
    nlohmann::ordered_json j;
    detail::putPath(j, "path", path);
    detail::putPath(j, "keeper", keeper);
    j["size"] = size;
    j["outcome"] = toString(outcome);
    // Text that is not UTF-8 would make `dump` throw and lose the whole line. Paths avoid this
    // through `putPath`.
    if (reason) j["reason"] = BaseKit::isValidUtf8(*reason) ? *reason : std::string("unknown");
    if (partner) detail::putPath(j, "partner", *partner);
    if (allocated) j["allocated"] = *allocated;
    if (sharedWith) {
        detail::putPath(j, "sharedWith", *sharedWith);
        auto ranges = nlohmann::ordered_json::array();
        for (const auto& [offset, length] : sharedRanges) ranges.push_back({offset, length});
        j["sharedRanges"] = std::move(ranges);
    }
    if (released) {
        j["released"] = *released;
        if (releasedEstimated) j["releasedEstimated"] = true;
    }
    if (holes) {
        auto ranges = nlohmann::ordered_json::array();
        for (const auto& [offset, length] : *holes) ranges.push_back({offset, length});
        j["holes"] = std::move(ranges);
    }
    if (ownBytes) j["ownBytes"] = *ownBytes;
    if (ownEstimated) j["ownEstimated"] = true;
    if (heldElsewhere) j["heldElsewhere"] = *heldElsewhere;
    if (identity) {
        j["device"] = identity->device;
        j["volume"] = identity->volume;
        j["inode"] = identity->inode;
        j["ctime"] = {identity->ctimeSeconds, identity->ctimeNanos};
        if (identity->born) j["born"] = {identity->born->first, identity->born->second};
    }
    if (movedTo) detail::putPath(j, "movedTo", *movedTo);
    try {
        return j.dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

// Path, keeper, size and outcome must all read, or there is no line. The later measures are
// softer: one of the wrong type is left absent and the rest of the line stands. A tally line has
// no path, so it gives nothing here, which lets both kinds share one journal.
std::optional<FoldResult> FoldResult::fromJsonLine(const std::string& line) {
    try {
        auto j = nlohmann::json::parse(line);
        if (!j.is_object()) return std::nullopt;
        FoldResult r;
        r.path = detail::getPath(j, "path");
        r.keeper = detail::getPath(j, "keeper");
        if (!j.at("size").is_number_integer()) return std::nullopt;
        r.size = j.at("size").get<std::int64_t>();
        auto outcome = outcomeFrom(j.at("outcome").get<std::string>());
        if (!outcome) return std::nullopt;
        r.outcome = *outcome;
        if (j.contains("reason")) r.reason = j.at("reason").get<std::string>();
        if (j.contains("partner")) r.partner = detail::getPath(j, "partner");
        if (j.contains("allocated") && j.at("allocated").is_number_integer())
            r.allocated = j.at("allocated").get<std::int64_t>();
        if (j.contains("sharedWith")) {
            r.sharedWith = detail::getPath(j, "sharedWith");
            // Pairs are judged one by one here: a bad one is passed over and the others stay,
            // unlike the holes below, which are kept whole or not at all.
            if (auto it = j.find("sharedRanges"); it != j.end() && it->is_array())
                for (const auto& range : *it)
                    if (range.is_array() && range.size() == 2 && range[0].is_number_unsigned() &&
                        range[1].is_number_unsigned())
                        r.sharedRanges.emplace_back(range[0].get<std::uint64_t>(),
                                                    range[1].get<std::uint64_t>());
        }
        if (auto it = j.find("released");
            it != j.end() && it->is_number_integer() && it->get<std::int64_t>() >= 0) {
            r.released = it->get<std::int64_t>();
            if (auto e = j.find("releasedEstimated"); e != j.end() && e->is_boolean())
                r.releasedEstimated = e->get<bool>();
        }
        // A list that does not read whole is taken as not kept: the undo then gives
        // storage to every byte, which may take more space but loses none.
        if (auto it = j.find("holes"); it != j.end() && it->is_array()) {
            // Ranges in order, apart and within the file: anything else was not written here.
            std::vector<std::pair<std::uint64_t, std::uint64_t>> holes;
            // A negative size counts as zero, as the cast would otherwise turn it into a huge
            // limit that lets any range pass.
            const auto size = static_cast<std::uint64_t>(std::max<std::int64_t>(r.size, 0));
            for (const auto& range : *it) {
                if (!range.is_array() || range.size() != 2 || !range[0].is_number_unsigned() ||
                    !range[1].is_number_unsigned())
                    break;
                const auto offset = range[0].get<std::uint64_t>(), length = range[1].get<std::uint64_t>();
                // The end of the range before, or zero for the first. With size 12288, [0,4096]
                // then [8192,4096] passes, while [0,4096] then [2048,4096] stops at the second
                // because 2048 is below 4096.
                const std::uint64_t from = holes.empty() ? 0 : holes.back().first + holes.back().second;
                // The order of these tests matters: once offset is known to be at most size, `size
                // - offset` cannot wrap, and comparing length with it avoids a sum that could
                // overflow.
                if (length == 0 || offset < from || offset > size || length > size - offset) break;
                holes.emplace_back(offset, length);
            }
            // The counts agree only if no range broke the loop. An empty list agrees too and means
            // "known to have no holes", which `undoBytes` treats differently from an absent list.
            if (holes.size() == it->size()) r.holes = std::move(holes);
        }
        if (auto it = j.find("ownBytes");
            it != j.end() && it->is_number_integer() && it->get<std::int64_t>() >= 0)
            r.ownBytes = it->get<std::int64_t>();
        if (auto it = j.find("ownEstimated"); it != j.end() && it->is_boolean()) r.ownEstimated = it->get<bool>();
        if (auto it = j.find("heldElsewhere");
            it != j.end() && it->is_number_integer() && it->get<std::int64_t>() >= 0)
            r.heldElsewhere = it->get<std::int64_t>();
        // An identity that does not read whole is no identity: a line that names a file
        // only in part could never match it, and would refuse an undo that is sound.
        const auto device = j.find("device"), volume = j.find("volume"), inode = j.find("inode"),
                   ctime = j.find("ctime");
        // The parser types a whole number without a minus sign as unsigned, so the unsigned tests
        // also turn away negative volumes and inodes.
        if (device != j.end() && device->is_number_integer() && volume != j.end() && volume->is_number_unsigned() &&
            inode != j.end() && inode->is_number_unsigned() && ctime != j.end() && ctime->is_array() &&
            ctime->size() == 2 && (*ctime)[0].is_number_integer() && (*ctime)[1].is_number_integer())
            r.identity = FileIdentity{device->get<std::int64_t>(), volume->get<std::uint64_t>(),
                                      inode->get<std::uint64_t>(), (*ctime)[0].get<std::int64_t>(),
                                      (*ctime)[1].get<std::int64_t>()};
        // A line without `born` keeps its identity, but a `born` that is there and does not read
        // takes the whole identity away.
        if (auto born = j.find("born"); r.identity && born != j.end()) {
            if (born->is_array() && born->size() == 2 && (*born)[0].is_number_integer() &&
                (*born)[1].is_number_integer())
                r.identity->born = std::pair<std::int64_t, std::int64_t>((*born)[0].get<std::int64_t>(),
                                                                         (*born)[1].get<std::int64_t>());
            else
                r.identity.reset();
        }
        // Only a help to find the file: one that does not read leaves the line as it was.
        if (j.contains("movedTo")) {
            // The inner try keeps a bad `movedTo` from reaching the outer catch, which would drop
            // the whole line.
            try {
                r.movedTo = detail::getPath(j, "movedTo");
            } catch (const nlohmann::json::exception&) {
                r.movedTo.reset();
            }
        }
        return r;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

// The "tally" key is what sets this line apart from a fold's line in the same file. `credited` is
// left out when it is not known.
std::optional<std::string> RunTally::jsonLine() const {
    nlohmann::ordered_json j;
    j["tally"] = kind == Kind::fold ? "fold" : "undo";
    j["promised"] = promised;
    j["measured"] = measured;
    if (credited) j["credited"] = *credited;
    return j.dump();
}

// The text search spares most fold lines a parse. It is only a first sieve: a fold line whose path
// is just "tally" gets through it, and the test for the key then turns it away.
std::optional<RunTally> RunTally::fromJsonLine(const std::string& line) {
    if (line.find("\"tally\"") == std::string::npos) return std::nullopt;
    try {
        auto j = nlohmann::json::parse(line);
        if (!j.is_object() || !j.contains("tally") || !j.at("promised").is_number_integer() ||
            !j.at("measured").is_number_integer())
            return std::nullopt;
        const auto kind = j.at("tally").get<std::string>();
        if (kind != "fold" && kind != "undo") return std::nullopt;
        RunTally tally{kind == "fold" ? Kind::fold : Kind::undo, j.at("promised").get<std::int64_t>(),
                       j.at("measured").get<std::int64_t>()};
        if (auto it = j.find("credited"); it != j.end() && it->is_number_integer())
            tally.credited = it->get<std::int64_t>();
        return tally;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

// The open descriptor and the lock that guards it. They sit behind a shared pointer, so the const
// methods of `Journal` can open, use and close the file.
struct Journal::Writer {
    std::mutex lock;
    Platform::UniqueFd fd;
};

// `m_written` starts out the same as `m_url`, which `seal` reads as a journal that needs no
// renaming. No file is opened or made until the first append.
Journal::Journal(std::filesystem::path url)
    : m_url(std::move(url)), m_written(m_url), m_writer(std::make_shared<Writer>()) {}

// Names the journal by the UTC time to the second and four random hex digits, which tell apart
// runs begun within the same second. The folder is prepared here, but the file is made by the
// first append of a fold line.
Journal Journal::standard(const DedupContext& context) {
    context.ensureJournalFolder();
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H-%M-%SZ", &utc);
    return Journal(context.journalFolder() / (std::string(stamp) + "-" + randomUpperHex(4) + ".jsonl"));
}

// Lines go to a name ending in ".part" until `seal` renames it. `cleanUpInterrupted` finds
// leftovers by that ending, so the two must change together.
Journal Journal::staged(const DedupContext& context) {
    Journal journal = standard(context);
    journal.m_written = journal.m_url.string() + ".part";
    return journal;
}

// Absent only when the file cannot be read. Blank lines, tallies and a line cut short are passed
// over, and a last line without a newline is still tried.
std::optional<std::vector<FoldResult>> Journal::read() const {
    auto text = Platform::readFile(m_written);
    if (!text) return std::nullopt;
    std::vector<FoldResult> out;
    std::size_t start = 0;
    while (start < text->size()) {
        std::size_t end = text->find('\n', start);
        if (end == std::string::npos) end = text->size();
        if (end > start)
            if (auto r = FoldResult::fromJsonLine(text->substr(start, end - start))) out.push_back(std::move(*r));
        start = end + 1;
    }
    return out;
}

// Goes over the same file as `read` but keeps only the tallies. A file that cannot be read gives
// an empty list, the same as one without tallies.
std::vector<RunTally> Journal::tallies() const {
    std::vector<RunTally> out;
    auto text = Platform::readFile(m_written);
    if (!text) return out;
    for (std::size_t start = 0; start < text->size();) {
        std::size_t end = text->find('\n', start);
        if (end == std::string::npos) end = text->size();
        if (auto t = RunTally::fromJsonLine(text->substr(start, end - start))) out.push_back(*t);
        start = end + 1;
    }
    return out;
}

// The open has no O_CREAT, so a tally goes only into a journal that fold lines have already made.
// True means the line has been synced to the disk.
bool Journal::append(const RunTally& tally) const {
    auto line = tally.jsonLine();
    if (!line) return false;
    std::lock_guard guard(m_writer->lock);
    if (!m_writer->fd.valid()) {
        int fd = ::open(m_written.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) return false;  // a tally alone is no record
        m_writer->fd.reset(fd);
    }
    return writeAll(m_writer->fd.get(), *line + '\n') && ::fdatasync(m_writer->fd.get()) == 0;
}

// Works out which folds still stand, in the order of the lines. `lastFolded` holds the index of
// each path's standing fold; a later line for that path replaces it if folded and withdraws it
// otherwise. For example, folded a, folded b, folded a, skipped b leaves only the third line. A
// line that is not folded, for a path with no standing fold, changes nothing.
std::vector<FoldResult> Journal::effective(const std::vector<FoldResult>& lines) {
    std::unordered_map<std::string, std::size_t> lastFolded;
    std::vector<bool> keep(lines.size(), false);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& r = lines[i];
        if (r.outcome == FoldResult::Outcome::folded) {
            // A later folded line for the path tells the same fold with what it released.
            if (auto it = lastFolded.find(r.path); it != lastFolded.end()) keep[it->second] = false;
            lastFolded[r.path] = i;
            keep[i] = true;
        } else if (auto it = lastFolded.find(r.path); it != lastFolded.end()) {
            keep[it->second] = false;
            lastFolded.erase(it);
        }
    }
    std::vector<FoldResult> out;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (keep[i]) out.push_back(lines[i]);
    return out;
}

bool Journal::append(const FoldResult& result) const { return append(std::vector<FoldResult>{result}); }

// The whole batch becomes text before the file is touched, so one result that cannot be written
// refuses them all and leaves nothing half done.
bool Journal::append(const std::vector<FoldResult>& results) const {
    std::optional<std::string> line = std::string();
    for (const auto& result : results) {
        auto one = result.jsonLine();
        if (!one) return false;
        *line += *one + '\n';
    }
    // Held through the open, the write and the sync, so that lines from several threads do not mix
    // and the file is opened once.
    std::lock_guard guard(m_writer->lock);
    bool created = false;
    if (!m_writer->fd.valid()) {
        // Opening without O_CREAT first tells an existing journal from a new one. O_EXCL then
        // makes sure `created` is true only for a file this call made, the only kind that may be
        // removed again on failure.
        int fd = ::open(m_written.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(m_written.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            created = fd >= 0;
        }
        if (fd < 0) return false;
        m_writer->fd.reset(fd);
        // The file's name must be as durable as its lines.
        (void)Platform::syncFolder(m_written.parent_path());
        // A line torn by a crash must not swallow the next one.
        struct stat st {};
        // Reading the last byte needs the read access O_RDWR gives. An empty file leaves the
        // newline in place, so nothing is put before the first line.
        char last = '\n';
        if (::fstat(fd, &st) == 0 && st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n')
            line->insert(line->begin(), '\n');
    }
    // Success is told only after the sync, so a caller may go on to change a file knowing that its
    // line is already on the disk.
    if (writeAll(m_writer->fd.get(), *line) && ::fdatasync(m_writer->fd.get()) == 0) return true;
    // Removing and closing the file can overwrite errno, so the error of the write is kept for the
    // caller.
    const int error = errno;
    if (created) {
        // A journal that never held a line is no record of anything.
        ::unlink(m_written.c_str());
        m_writer->fd.reset();
    }
    errno = error;
    return false;
}

// Replaces the whole journal with the given results. Tally lines in the old file are not carried
// over, and a result that gives no JSON line is left out.
bool Journal::rewrite(const std::vector<FoldResult>& results) const {
    std::string buffer;
    for (const auto& r : results)
        if (auto line = r.jsonLine()) buffer += *line + "\n";
    std::lock_guard guard(m_writer->lock);
    // The rename replaces the file; later appends must open the new one.
    m_writer->fd.reset();
    // The result is negated because what the atomic write returns counts as true when it failed.
    return !Platform::writeFileAtomically(m_written, buffer, 0600);
}

// Gives a staged journal its final name, or removes it when no fold in it stands. Call it after
// the last append, since `m_written` keeps the staged name. False leaves the staged file where it
// was, for `cleanUpInterrupted` to take up.
bool Journal::seal() const {
    if (m_written == m_url) return true;
    std::lock_guard guard(m_writer->lock);
    m_writer->fd.reset();
    std::error_code ec;
    // A missing file leaves `ec` clear and counts as success. An error while looking sets it, and
    // then it is not known whether lines are waiting.
    if (!std::filesystem::exists(m_written, ec)) return !ec;  // nothing was ever written
    auto text = Platform::readFile(m_written);
    if (!text) return false;
    std::vector<FoldResult> lines;
    for (std::size_t start = 0; start < text->size();) {
        std::size_t end = text->find('\n', start);
        if (end == std::string::npos) end = text->size();
        if (auto r = FoldResult::fromJsonLine(text->substr(start, end - start))) lines.push_back(std::move(*r));
        start = end + 1;
    }
    // Lines may exist and still leave nothing to undo: a fold withdrawn by a later line does not
    // count, and neither does a tally.
    if (effective(lines).empty()) {
        ::unlink(m_written.c_str());
        (void)Platform::syncFolder(m_written.parent_path());
        return true;
    }
    // Both names are in the same folder, so the rename is one step: the final name shows either
    // nothing or the whole journal.
    if (::rename(m_written.c_str(), m_url.c_str()) != 0) return false;
    (void)Platform::syncFolder(m_url.parent_path());
    return true;
}

namespace Safety {

namespace {

// Versions before the in-place fold replaced a file by a renamed temporary and named
// it in a marker "in-flight-<pid>-<random>" beside the journal folder. The file itself
// was never touched before that rename, so what a crash left is only the temporary:
// it goes, under the product's former name or its current one, and so does the marker.
// The names in a folder of the support directory that `wanted` picks; none when it
// cannot be read.
std::vector<std::string> namesIn(const std::filesystem::path& folder, bool (*wanted)(std::string_view)) {
    // All names are gathered before the caller removes or renames anything, as changing a folder
    // while reading it can leave unclear which entries are still seen.
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    while (dirent* e = ::readdir(dir))
        if (wanted(e->d_name)) names.emplace_back(e->d_name);
    ::closedir(dir);
    return names;
}

void removeFormerTemporaries(const DedupContext& context) {
    const auto markers =
        namesIn(context.supportDirectory, [](std::string_view name) { return name.starts_with("in-flight-"); });
    for (const auto& name : markers) {
        const auto marker = context.supportDirectory / name;
        // The temporary goes before its marker. A crash between the two then leaves the marker,
        // and the next call can try again.
        if (auto text = Platform::readFile(marker)) FileSystem::removeFoldTemp(*text);
        ::unlink(marker.c_str());
    }
}

}  // namespace

// Settles each staged journal an ended run left behind: reads its lines, tests every standing fold
// against the storage on disk, appends a withdrawal for those that do not hold, then seals it.
// Call it only while no run is writing, for the staged file of a live run looks just the same.
void cleanUpInterrupted(const DedupContext& context) {
    removeFormerTemporaries(context);
    const auto folder = context.journalFolder();
    for (const auto& name : namesIn(folder, [](std::string_view name) { return name.ends_with(".jsonl.part"); })) {
        // Five is the length of ".part": "x.jsonl.part" gives "x.jsonl" as the final name, and
        // `m_written` is then set to the name found, the same pair `staged` makes.
        Journal staged(folder / name.substr(0, name.size() - 5));
        staged.m_written = folder / name;
        const auto lines = staged.read();
        if (!lines) continue;
        // A line written ahead of its fold tells nothing about the fold: the extents do.
        // A fold cut short still shares what it reached, and the undo gives that back.
        // The file a line names is the one its identity names, wherever its folder lists
        // it now: another file at its name tells nothing of the fold, whatever it shares.
        // A line of an older version names its file by the path alone.
        std::vector<FoldResult> verdicts;
        detail::FoldedFileFinder finder;
        for (const auto& e : Journal::effective(*lines)) {
            // An identity that leads to no file gives no path, and the fold is then withdrawn
            // without looking at whatever has its old name.
            const auto at = e.identity ? finder.find(e) : std::optional<std::string>(e.path);
            const auto mine = at ? FileSystem::extents(*at, e.size) : std::nullopt;
            const auto theirs = mine ? FileSystem::extents(e.keeper, e.size) : std::nullopt;
            // A fold stands only if the extents of both files can be read and they share storage.
            if (mine && theirs && FileSystem::sharesStorage(*mine, *theirs)) continue;
            // The copy keeps the recorded path, even when the file was found under another name,
            // because `effective` matches a withdrawal to its fold by that path.
            FoldResult withdrawn = e;
            withdrawn.outcome = FoldResult::Outcome::skipped;
            withdrawn.reason = "interrupted";
            verdicts.push_back(std::move(withdrawn));
        }
        // If the withdrawals cannot be saved, the journal stays staged. Sealing it would present
        // folds that did not hold as done; left alone, it is taken up by the next call.
        if (!verdicts.empty() && !staged.append(verdicts)) continue;
        staged.seal();
    }
}

}  // namespace Safety

// Absent when the folder, the file or the lock cannot be had. The returned object owns the
// descriptor and lets the lock go when destroyed. The file itself is left in place: were it
// deleted, two processes could each lock a different file of that name.
std::optional<RunLock> RunLock::acquire(const DedupContext& context) {
    if (!context.ensurePrivateSupportFolder()) return std::nullopt;
    const auto path = context.supportDirectory / "run.lock";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return std::nullopt;
    if (!Platform::lockExclusively(fd)) {
        ::close(fd);
        return std::nullopt;
    }
    return RunLock(fd);
}

// Uses the same file as `acquire`, so that the two exclude each other. Both must keep naming the
// same path.
std::optional<RunLock> RunLock::tryAcquire(const DedupContext& context) {
    if (!context.ensurePrivateSupportFolder()) return std::nullopt;
    const auto path = context.supportDirectory / "run.lock";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return std::nullopt;
    if (!Platform::tryLockExclusively(fd)) {
        ::close(fd);
        return std::nullopt;
    }
    return RunLock(fd);
}

// Leaves -1 behind, so that the destructor of the moved-from object does nothing. Both acquiring
// functions move a temporary into the optional they return; without this, its end would release
// the lock at once.
RunLock::RunLock(RunLock&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

RunLock::~RunLock() {
    if (m_fd >= 0) {
        Platform::unlock(m_fd);
        ::close(m_fd);
    }
}

}  // namespace DedupKit
