/*
 * Answers the process lists' questions for an application's name and icon from a hash, and fills
 * that hash from worker jobs. A question without an answer yet queues one job for its key and gets
 * a fallback at once. The job's result comes back through the gate, where it is stored, the
 * revision rises and `changed` is emitted, so the lists ask again and find it. The name and the
 * icon share one lookup, so a single job serves both.
 */
#include "ProcessAppInfoCache.hpp"

#include "AppDesktopIndex.hpp"
#include "AppIconProvider.hpp"
#include "BaseKit/WorkerPool.hpp"
#include "MonitorKit/ProcessGrouping.hpp"
#include "OutsideText.hpp"

namespace ZelkorPro {

namespace {
// The lists draw icons of 16 to 20 points at twice their size.
constexpr int iconPixels = 40;
}  // namespace

ProcessAppInfoCache::ProcessAppInfoCache(AppDesktopIndex* index, QObject* parent)
    : QObject(parent), m_gate(GuiGate::make(this)), m_index(index ? index : &AppDesktopIndex::shared()) {}

ProcessAppInfoCache::~ProcessAppInfoCache() { m_gate->close(); }

ProcessAppInfoCache& ProcessAppInfoCache::shared() {
    // Held by a pointer and not deleted here, so no destructor runs at exit while a job may still
    // carry `self`.
    static auto* cache = new ProcessAppInfoCache();
    return *cache;
}

const ProcessAppInfoCache::Answer* ProcessAppInfoCache::lookup(const QString& applicationId, const QString& executable) {
    // The prefix keeps an id and a path with the same text apart. With an id the executable is not
    // part of the key: id "org.a" with "/usr/bin/a" is kept as "id:org.a".
    const QString key = !applicationId.isEmpty() ? "id:" + applicationId : "exe:" + executable;
    if (applicationId.isEmpty() && executable.isEmpty()) return nullptr;
    // The pointer leads into the hash, so it is good only until the next insert; both callers read
    // it at once.
    if (auto found = m_answers.constFind(key); found != m_answers.constEnd()) return &found.value();
    if (m_pending.contains(key)) return nullptr;
    // Marked before the job is posted, so a list that asks on every redraw queues no second one.
    m_pending.insert(key);
    // The theme index and the byte strings are taken here, on the caller's thread; the job touches
    // `self` only in the closure it hands to the gate.
    BaseKit::WorkerPool::shared().post([gate = m_gate, self = this, index = m_index, key,
                                        theme = AppIconProvider::themeIndex(),
                                        id = OutsideText::bytes(applicationId),
                                        exe = OutsideText::bytes(executable)] {
        std::optional<DesktopAppInfo> info;
        if (!id.empty()) info = index->forApplicationId(id);
        // The executable is tried when there is no id or the id has no entry.
        if (!info && !exe.empty()) info = index->forExecutable(exe);
        Answer answer;
        if (info) {
            answer.name = QString::fromStdString(info->name);
            // Found here and loaded by the Image off the GUI thread: the toolkit's icon
            // theme reads and draws each file on the GUI thread. A name the themes do not
            // know gives no source, so the row keeps its symbol.
            answer.icon = AppIconProvider::fileSourceFor(*theme, QString::fromStdString(info->icon), iconPixels);
        }
        // An empty answer is stored too, so an application without a desktop entry is not looked
        // up again.
        gate->post([self, key, answer = std::move(answer)] {
            self->m_pending.remove(key);
            self->m_answers.insert(key, answer);
            ++self->m_revision;
            emit self->changed();
        });
    });
    return nullptr;
}

QString ProcessAppInfoCache::displayName(const QString& fallbackName, const QString& bundlePath,
                                         const QString& applicationId, const QString& executable) {
    if (!bundlePath.isEmpty()) {
        const auto name = MonitorKit::ProcessGrouping::appName(OutsideText::bytes(bundlePath));
        if (!name.empty()) return OutsideText::shown(name);
    }
    // An entry without a name falls through to the group's own name, as does a lookup still
    // pending.
    if (const Answer* answer = lookup(applicationId, executable); answer && !answer->name.isEmpty()) {
        return OutsideText::shown(answer->name);
    }
    return OutsideText::shown(fallbackName);
}

QString ProcessAppInfoCache::iconSource(const QString& bundlePath, const QString& applicationId,
                                        const QString& executable) {
    Q_UNUSED(bundlePath);
    const Answer* answer = lookup(applicationId, executable);
    return answer ? answer->icon : QString();
}

}  // namespace ZelkorPro
