#include "RankedGroups.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <utility>

#include "BaseKit/WorkerPool.hpp"
#include "SerialTaskQueue.hpp"

namespace ZelkorPro {

using MonitorKit::ProcessGroup;
using MonitorKit::ProcessSort;

/// What the GUI thread hands to the worker, and the ranking only the worker touches.
struct RankedGroups::Work {
    explicit Work(int logicalCores, std::size_t limit) : ranking(logicalCores), limit(limit) {}

    std::mutex mutex;
    std::shared_ptr<const MonitorKit::SensorSnapshot> snapshot;  // waiting to be ranked
    std::optional<Filter> filter;                                // waiting to take effect
    std::optional<Filter> mark;                                  // waiting to take effect
    bool held = false;
    std::uint64_t request = 0;

    // Worker side: one task of the serial queue at a time, or the GUI thread's own
    // step for a small list while no task is under way.
    std::mutex rankingMutex;
    MonitorKit::ProcessRanking ranking;
    std::atomic<std::size_t> size = 0;  // sizeOf the last snapshot ranked
    std::shared_ptr<const RankedGroups::Sampled> sampled;  // of the last snapshot ranked
    Filter keep;
    Filter marked;
    std::optional<RankedGroups::Totals> totals;  // of the last snapshot ranked
    std::size_t limit;
    std::shared_ptr<SerialTaskQueue> queue = SerialTaskQueue::make(BaseKit::WorkerPool::shared());
};

RankedGroups::RankedGroups(int logicalCores, std::size_t limit, QObject* parent)
    : QObject(parent), m_logicalCores(std::max(logicalCores, 1)), m_work(std::make_shared<Work>(m_logicalCores, limit)) {}

RankedGroups::~RankedGroups() { m_gate->close(); }

namespace {

/// The groups of `snapshot`, or more than a ranking in place takes when its members are
/// too many to index in place: the ranking's worker indexes every member too. Counted
/// only for a snapshot of few groups, so that it costs no more than the in-place work.
std::size_t sizeOf(const MonitorKit::SensorSnapshot& snapshot) {
    const std::size_t groups = snapshot.processGroups.size();
    if (groups > RankedGroups::rankedInPlace) return groups;
    std::size_t members = 0;
    for (const auto& group : snapshot.processGroups) members += group.members.size();
    return members > RankedGroups::membersInPlace ? RankedGroups::rankedInPlace + 1 : groups;
}

}  // namespace

std::shared_ptr<const RankedGroups::Sampled> RankedGroups::Sampled::of(
    std::shared_ptr<const MonitorKit::SensorSnapshot> snapshot, const Filter& mark) {
    auto sampled = std::make_shared<Sampled>();
    if (snapshot) {
        for (const auto& group : snapshot->processGroups) {
            sampled->groups.push_back(&group);
            if (mark && mark(group)) sampled->marked.push_back(&group);
            for (const auto& member : group.members) sampled->members.push_back({member.pid, &member, &group});
        }
        std::stable_sort(sampled->members.begin(), sampled->members.end(),
                         [](const Member& a, const Member& b) { return a.pid < b.pid; });
        std::stable_sort(sampled->groups.begin(), sampled->groups.end(),
                         [](const ProcessGroup* a, const ProcessGroup* b) { return a->id < b->id; });
    }
    sampled->snapshot = std::move(snapshot);
    return sampled;
}

namespace {
const RankedGroups::Sampled::Member* memberOf(const std::vector<RankedGroups::Sampled::Member>& members, std::int32_t pid) {
    const auto at = std::lower_bound(members.begin(), members.end(), pid,
                                     [](const auto& entry, std::int32_t value) { return entry.pid < value; });
    return at != members.end() && at->pid == pid ? &*at : nullptr;
}
}  // namespace

const MonitorKit::ProcessReading* RankedGroups::Sampled::member(std::int32_t pid) const {
    const Member* found = memberOf(members, pid);
    return found ? found->reading : nullptr;
}

const MonitorKit::ProcessGroup* RankedGroups::Sampled::groupOf(std::int32_t pid) const {
    const Member* found = memberOf(members, pid);
    return found ? found->group : nullptr;
}

const MonitorKit::ProcessGroup* RankedGroups::Sampled::group(std::string_view id) const {
    const auto at = std::lower_bound(groups.begin(), groups.end(), id,
                                     [](const ProcessGroup* entry, std::string_view value) { return entry->id < value; });
    return at != groups.end() && (*at)->id == id ? *at : nullptr;
}

void RankedGroups::feed(std::shared_ptr<const MonitorKit::SensorSnapshot> snapshot) {
    if (!snapshot) return;
    const std::size_t size = sizeOf(*snapshot);
    {
        std::lock_guard lock(m_work->mutex);
        m_work->snapshot = std::move(snapshot);
        m_work->request = ++m_asked;
    }
    ask(size);
}

void RankedGroups::setFilter(Filter filter) {
    {
        std::lock_guard lock(m_work->mutex);
        m_work->filter = std::move(filter);
        m_work->request = ++m_asked;
    }
    ask(0);
}

void RankedGroups::setMarked(Filter mark) {
    std::lock_guard lock(m_work->mutex);
    m_work->mark = std::move(mark);
}

void RankedGroups::setHeld(bool held) {
    if (m_held == held) return;
    m_held = held;
    std::lock_guard lock(m_work->mutex);
    m_work->held = held;
}

RankedGroups::Answer RankedGroups::work(Work& work) {
    std::shared_ptr<const MonitorKit::SensorSnapshot> snapshot;
    std::optional<Filter> filter;
    std::optional<Filter> mark;
    Answer answer;
    bool held = false;
    {
        std::lock_guard lock(work.mutex);
        snapshot = std::move(work.snapshot);
        filter = std::move(work.filter);
        // A mark alone waits for the snapshot it marks.
        if (snapshot || filter) {
            mark = std::move(work.mark);
            work.mark.reset();
        }
        work.snapshot.reset();
        work.filter.reset();
        answer.request = work.request;
        held = work.held;
    }
    // An earlier task already took this request.
    if (!snapshot && !filter) return answer;
    std::lock_guard ranking(work.rankingMutex);
    if (filter) work.keep = std::move(*filter);
    if (mark) work.marked = std::move(*mark);
    if (snapshot) {
        work.ranking.isHeld = held;
        work.ranking.update(snapshot);
        work.size = sizeOf(*snapshot);
        work.sampled = Sampled::of(snapshot, work.marked);
        // Summed here with the ranking, so that the figures of every group cost the GUI
        // thread nothing.
        Totals totals;
        totals.stamp = snapshot->timestamp;
        for (const auto& group : snapshot->processGroups) {
            totals.footprintBytes += group.footprintBytes;
            totals.processes += group.processCount;
            totals.cpuPercent += group.machineSharePercent(work.ranking.logicalCores());
        }
        work.totals = totals;
    }
    const Filter all = [](const ProcessGroup&) { return true; };
    const Filter& keep = work.keep ? work.keep : all;
    answer.cpu = work.ranking.topGroups(ProcessSort::cpu, work.limit, keep);
    answer.memory = work.ranking.topGroups(ProcessSort::memory, work.limit, keep);
    answer.totals = work.totals;
    answer.sampled = work.sampled;
    answer.worked = true;
    return answer;
}

void RankedGroups::take(Answer answer) {
    if (!answer.worked) return;
    m_answered = std::max(m_answered, answer.request);
    if (answer.sampled != m_sampled) {
        // The replaced index may hold the last share of its snapshot, every process of
        // the machine: it is let go on the worker, not here.
        if (m_sampled) m_work->queue->post([old = std::move(m_sampled)]() mutable { old.reset(); });
        m_sampled = std::move(answer.sampled);
    } else if (answer.cpu == m_cpu && answer.memory == m_memory && answer.totals == m_totals) {
        return;
    }
    // The rows replaced are copies of their groups, and a group may hold most of the
    // machine's processes: they are let go on the worker as well.
    auto replaced = std::make_shared<std::pair<std::vector<ProcessGroup>, std::vector<ProcessGroup>>>(
        std::exchange(m_cpu, std::move(answer.cpu)), std::exchange(m_memory, std::move(answer.memory)));
    m_work->queue->post([replaced = std::move(replaced)]() mutable { replaced.reset(); });
    m_totals = answer.totals;
    emit changed();
}

void RankedGroups::ask(std::size_t size) {
    // A list of a few hundred groups is ranked at once, in the caller's step: it costs
    // less than the trip to the worker, and the rows stand as soon as the snapshot
    // does. Only while nothing else is under way, so that answers keep their order.
    if (size <= rankedInPlace && m_answered + 1 == m_asked && m_work->size <= rankedInPlace) {
        take(work(*m_work));
        return;
    }
    m_work->queue->post([work = m_work, gate = m_gate] {
        auto answer = RankedGroups::work(*work);
        if (!answer.worked) return;
        gate->post([answer = std::move(answer)](RankedGroups& self) mutable { self.take(std::move(answer)); });
    });
}

}  // namespace ZelkorPro
