#pragma once

#include <QObject>
#include <chrono>
#include <cstdint>
#include <optional>
#include <functional>
#include <string_view>
#include <memory>
#include <vector>

#include "GuiGate.hpp"
#include "MonitorKit/ProcessRanking.hpp"

namespace ZelkorPro {

/// One list's steady CPU and memory order of the process groups, worked off the GUI
/// thread: each new snapshot and each new filter is ranked and filtered over every
/// group on a serial queue of the worker pool, and only the rows a list draws (the
/// first `limit` groups of each order that the filter keeps) come back to the GUI
/// thread, where `changed` tells of a difference. The newest request wins: requests
/// that arrive while one is worked wait, and only the newest of them is worked. The
/// members are GUI thread only; the work holds no pointer to this object.
class RankedGroups : public QObject {
    Q_OBJECT

  public:
    using Filter = std::function<bool(const MonitorKit::ProcessGroup&)>;

    RankedGroups(int logicalCores, std::size_t limit, QObject* parent = nullptr);
    ~RankedGroups() override;

    /// Ranks `snapshot` (one with the timestamp of the last one ranked is ignored).
    void feed(std::shared_ptr<const MonitorKit::SensorSnapshot> snapshot);
    /// Keeps only the groups `filter` accepts (empty: every group); it runs on the
    /// worker, so it must not touch GUI state.
    void setFilter(Filter filter);
    /// The groups each snapshot's `Sampled::marked` lists, from the next snapshot ranked
    /// on; it runs on the worker, so it must not touch GUI state.
    void setMarked(Filter mark);
    /// While held, later snapshots keep the relative order (new groups go last).
    void setHeld(bool held);
    bool held() const { return m_held; }
    int logicalCores() const { return m_logicalCores; }

    /// The rows of `sort` for the newest request answered so far.
    const std::vector<MonitorKit::ProcessGroup>& top(MonitorKit::ProcessSort sort) const {
        return sort == MonitorKit::ProcessSort::memory ? m_memory : m_cpu;
    }
    /// The sums over every group of the last snapshot ranked, and its timestamp;
    /// absent before the first answer.
    struct Totals {
        std::chrono::system_clock::time_point stamp;
        std::uint64_t footprintBytes = 0;
        std::int64_t processes = 0;
        double cpuPercent = 0;  ///< the groups' machine shares, summed
        bool operator==(const Totals&) const = default;
    };
    const std::optional<Totals>& totals() const { return m_totals; }
    /// The processes of one ranked snapshot by pid, each with its group, its groups by id
    /// and the groups a mark picks out (`setMarked`), made on the worker as it ranks, and
    /// the snapshot itself: the rows drawn from an answer name, pin and open their
    /// processes from the very sample the answer was ranked from, and the GUI thread only
    /// looks up.
    struct Sampled {
        struct Member {
            std::int32_t pid = 0;
            const MonitorKit::ProcessReading* reading = nullptr;
            const MonitorKit::ProcessGroup* group = nullptr;
        };
        std::shared_ptr<const MonitorKit::SensorSnapshot> snapshot;
        /// Every member by pid; of two readings of one pid the first in the snapshot first.
        std::vector<Member> members;
        /// Every group by id; of two groups of one id the first in the snapshot first.
        std::vector<const MonitorKit::ProcessGroup*> groups;
        /// The groups `mark` accepted, in the snapshot's order.
        std::vector<const MonitorKit::ProcessGroup*> marked;
        static std::shared_ptr<const Sampled> of(std::shared_ptr<const MonitorKit::SensorSnapshot> snapshot,
                                                 const Filter& mark = {});
        /// The reading of `pid`, or null.
        const MonitorKit::ProcessReading* member(std::int32_t pid) const;
        /// The first group with a member of `pid`, or null.
        const MonitorKit::ProcessGroup* groupOf(std::int32_t pid) const;
        /// The first group whose id is `id`, or null.
        const MonitorKit::ProcessGroup* group(std::string_view id) const;
    };
    /// Of the last snapshot answered; null before the first answer.
    const std::shared_ptr<const Sampled>& sampled() const { return m_sampled; }
    /// Whether every request made so far has been answered.
    bool settled() const { return m_answered == m_asked; }

    /// Snapshots of at most this many groups are ranked in the caller's own step.
    static constexpr std::size_t rankedInPlace = 256;
    /// ... and of at most this many processes, which are indexed there too.
    static constexpr std::size_t membersInPlace = 4096;

  signals:
    void changed();

  private:
    struct Work;
    struct Answer {
        bool worked = false;
        std::uint64_t request = 0;
        std::vector<MonitorKit::ProcessGroup> cpu;
        std::vector<MonitorKit::ProcessGroup> memory;
        std::optional<Totals> totals;
        std::shared_ptr<const Sampled> sampled;
    };
    static Answer work(Work& work);
    void take(Answer answer);
    /// Works the newest request, `size` being the size of a snapshot it brings (its
    /// groups, or more than are ranked in place when its members are too many).
    void ask(std::size_t size);

    int m_logicalCores;
    bool m_held = false;
    std::uint64_t m_asked = 0;
    std::uint64_t m_answered = 0;
    std::vector<MonitorKit::ProcessGroup> m_cpu;
    std::vector<MonitorKit::ProcessGroup> m_memory;
    std::optional<Totals> m_totals;
    std::shared_ptr<const Sampled> m_sampled;
    std::shared_ptr<Work> m_work;
    std::shared_ptr<GuiGate> m_gate = GuiGate::make(this);
};

}  // namespace ZelkorPro
