#include <AppManagerKit/AppManager.hpp>
#include <BaseKit/WorkerPool.hpp>
#include <Platform/ReleaseOnWorker.hpp>
#include <QCoreApplication>

#include "AppManagerRows.hpp"
#include "AppManagerScreenModel.hpp"
#include "OutsideText.hpp"
#include "PathActions.hpp"
#include "ProStorageStore.hpp"
#include "RunTimeText.hpp"
#include "UninstallerText.hpp"

namespace fs = std::filesystem;
using AppManagerKit::AppManager;
using AppManagerKit::InstalledApp;
using AppManagerKit::LeftoverFile;
using AppManagerKit::LeftoverKind;
using FullCleanerKit::Uuid;

namespace ZelkorPro {

using namespace UninstallerText;

namespace {

// What one uninstall did, in the words of the result sheet.
QString uninstallResultText(const InstalledApp& app, bool appChosen, const AppManagerKit::UninstallResult& result) {
    const QString name = OutsideText::shown(app.name);
    const QString freed = bytesText(result.bytesFreed);
    const auto tr = [](const char* text, const char* comment = nullptr, int n = -1) {
        return QCoreApplication::translate("AppManagerScreenModel", text, comment, n);
    };
    QString text;
    if (result.appTrashed && app.source == AppManagerKit::AppSource::debianPackage) {
        // The package manager removed it: there is nothing in the Trash to put back.
        QStringList packages;
        for (const std::string& package : result.packagesRemoved) packages << OutsideText::shown(package);
        text = tr("已通过软件包管理器卸载 %1（无法从废纸篓撤销），移除的软件包：%2；并将 %3 "
                  "项残留文件移至废纸篓，共释放 %4。")
                   .arg(name, packages.join(QStringLiteral("、")))
                   .arg(static_cast<qint64>(result.leftoversTrashed))
                   .arg(freed);
    } else if (result.appTrashed && app.isFlatpak()) {
        // The Flatpak was uninstalled, not moved: there is nothing to restore.
        text = result.leftoversKeptFor
                   ? tr("已通过 flatpak uninstall 卸载 %1（无法撤销），共释放 %2。同一应用的另一份副本（%3）仍在使用其残留文件，已保留。")
                         .arg(name, freed, OutsideText::shown(*result.leftoversKeptFor))
                   : tr("已通过 flatpak uninstall 卸载 %1（无法撤销），并将 %n 项残留文件移至废纸篓，共释放 %2。", nullptr,
                        static_cast<int>(result.leftoversTrashed))
                         .arg(name)
                         .arg(freed);
    } else if (result.appTrashed && result.removedLinkOnly) {
        text = tr("已将链接 %1 移至废纸篓，共释放 %2。它指向的应用程序仍在原处，其残留文件已保留。")
                   .arg(OutsideText::shown(app.bundleURL), freed);
    } else if (result.appTrashed && result.leftoversKeptFor) {
        text = tr("已将 %1 移至废纸篓，共释放 %2。同一应用的另一份副本（%3）仍在使用其残留文件，已保留。")
                   .arg(name, freed, OutsideText::shown(*result.leftoversKeptFor));
    } else if (result.appTrashed) {
        text = tr("已将 %1 及其 %n 项残留文件移至废纸篓，共释放 %2。", nullptr, static_cast<int>(result.leftoversTrashed))
                   .arg(name)
                   .arg(freed);
    } else if (result.leftoversTrashed >= 1) {
        text = tr("已将 %n 项残留文件移至废纸篓，共释放 %1。", nullptr, static_cast<int>(result.leftoversTrashed)).arg(freed);
    } else if (appChosen && result.keptByWhitelist >= 1 && !result.failureReason) {
        return tr("%1 位于永不清理名单中，未卸载，其残留文件也保留未动。").arg(name);
    } else if (!appChosen) {
        // Leftovers alone, and none went: the text opens with why each stayed (the lines
        // below), never with a sentence of success.
        if (result.kept.empty() && result.keptByWhitelist < 1) text = tr("未移动任何残留文件：没有选中可移动的项目。");
    } else {
        // A known reason is the answer; the guess stands only where nothing tells.
        text = result.failureReason
                   ? tr("未能卸载 %1：%2").arg(name, RunTimeText::shown(*result.failureReason))
                   : tr("未能卸载 %1（可能没有权限或正在使用中）。").arg(name);
    }
    const QString stayed = UninstallerText::keptItemsText(result.kept);
    if (!stayed.isEmpty()) {
        if (!text.isEmpty()) text += QLatin1Char('\n');
        text += stayed;
    }
    if (result.keptByWhitelist >= 1) {
        if (!text.isEmpty()) text += QLatin1Char('\n');
        text += tr("%n 项位于永不清理名单中，已保留未动。", nullptr, static_cast<int>(result.keptByWhitelist));
    }
    return text;
}

}  // namespace

void AppManagerScreenModel::performUninstall() {
    const InstalledApp* found = selectedApp();
    if (!found || !m_store || !m_manager) return;
    // Each item goes as the confirmation measured it: one that grew since then stays.
    const std::shared_ptr<const Confirmed> confirmed = confirmationCurrent() ? m_confirmed : nullptr;
    m_confirmOpen = false;
    ++m_confirmRequest;
    InstalledApp measuredApp = *found;
    if (confirmed && confirmed->appBytes) measuredApp.sizeBytes = *confirmed->appBytes;
    // The watcher is held off from the press: the chosen files are gathered on a worker.
    m_store->beginSuppression();
    struct Chosen {
        std::vector<LeftoverFile> targets;
        /// What was shown as refused stays too: the result names it with the rest.
        std::vector<AppManagerKit::KeptItem> refused;
        /// The ids and paths of the targets, to tell what went.
        std::vector<std::pair<Uuid, std::string>> picked;
    };
    BaseKit::WorkerPool::shared().post([gate = m_gate, storeGate = m_storeGate, shown = m_leftoverShown,
                                        ticks = m_ticks.snapshot(), app = std::move(measuredApp),
                                        appChosen = m_includeAppBundle, confirmed] {
        auto chosen = std::make_shared<Chosen>();
        if (shown->files)
            for (const LeftoverFile& file : *shown->files) {
                // What the confirmation found unreadable was named there as staying.
                if (confirmed && ticks.contains(file.id))
                    if (const auto it = confirmed->unread.find(file.id); it != confirmed->unread.end()) {
                        chosen->refused.push_back(it->second);
                        continue;
                    }
                if (ticks.contains(file.id) && !file.refusal) {
                    chosen->targets.push_back(file);
                    if (confirmed)
                        if (const auto it = confirmed->sizes.find(file.id); it != confirmed->sizes.end())
                            chosen->targets.back().sizeBytes = it->second;
                    chosen->picked.emplace_back(file.id, file.url.string());
                }
                if (file.refusal) chosen->refused.push_back({file.url, *file.refusal});
            }
        storeGate->post([gate, storeGate, chosen, app, appChosen](ProStorageStore& store) {
            if (!gate->isOpen()) {
                Platform::releaseOnWorker(std::move(*chosen));
                return store.endSuppressionAfterDelay(std::vector<std::string>{});
            }
            gate->post([storeGate, chosen, app, appChosen](AppManagerScreenModel& self) {
                auto finished = [gate = self.m_gate, storeGate, chosen, app,
                                 appChosen](AppManagerKit::UninstallResult result) {
                    // What went and the words for it are made on a worker: a removal of
                    // thousands names each item that stayed.
                    auto held = std::make_shared<AppManagerKit::UninstallResult>(std::move(result));
                    BaseKit::WorkerPool::shared().post([gate, storeGate, chosen, app, appChosen, held] {
                        std::vector<std::string> removed;
                        if (held->appTrashed) removed.push_back(app.bundleURL.string());
                        for (const auto& [id, path] : chosen->picked)
                            if (held->moved.count(id)) removed.push_back(path);
                        held->kept.insert(held->kept.end(), chosen->refused.begin(), chosen->refused.end());
                        const QString text = uninstallResultText(app, appChosen, *held);
                        const bool appGone = held->appTrashed;
                        storeGate->post([gate, removed = std::move(removed), text,
                                         appGone](ProStorageStore& store) mutable {
                            store.endSuppressionAfterDelay(std::move(removed));
                            gate->post([text, appGone](AppManagerScreenModel& self) {
                                self.m_resultText = text;
                                if (appGone) {
                                    self.m_selectedAppKey.clear();
                                    ++self.m_leftoverRequest;
                                } else {
                                    // A refused removal is asked again at once: the next
                                    // confirmation shows what would go now, not what was refused.
                                    self.previewSelected();
                                }
                                // Finished once the rows show what stayed.
                                self.m_finishPending = true;
                                self.refresh();
                                emit self.screenChanged();
                                self.finishWhenShown();
                            });
                        });
                    });
                };
                if (!self.m_manager) return;
                // The targets go to the manager whole; they are freed on its worker.
                std::vector<LeftoverFile> targets = std::move(chosen->targets);
                // A package goes with exactly what its confirmation named.
                std::vector<std::string> confirmed;
                if (self.m_preview && self.m_previewKey == appKey(app) && !self.m_preview->error)
                    confirmed = self.m_preview->packages;
                if (appChosen)
                    self.m_manager->uninstall(app, std::move(targets), std::move(finished),
                                              std::move(confirmed));
                else
                    self.m_manager->trashLeftovers(std::move(targets), std::move(finished));
            });
        });
    });
}

void AppManagerScreenModel::revealApp(const QString& key) const {
    if (const InstalledApp* app = appWithKey(key.isEmpty() ? m_selectedAppKey : key)) PathActions::reveal(app->bundleURL);
}

void AppManagerScreenModel::copyBundleID(const QString& key) const {
    if (const InstalledApp* app = appWithKey(key.isEmpty() ? m_selectedAppKey : key)) PathActions::copyPath(fromStd(app->bundleID));
}

void AppManagerScreenModel::copyInstallPath(const QString& key) const {
    if (const InstalledApp* app = appWithKey(key.isEmpty() ? m_selectedAppKey : key)) PathActions::copyPath(app->bundleURL);
}

void AppManagerScreenModel::revealLeftover(int row) const {
    if (const auto path = leftoverPath(row)) PathActions::reveal(*path);
}

void AppManagerScreenModel::copyLeftoverPath(int row) const {
    if (const auto path = leftoverPath(row)) PathActions::copyPath(*path);
}

std::optional<fs::path> AppManagerScreenModel::leftoverPath(int row) const {
    const auto& rows = m_leftovers->rows();
    if (row < 0 || row >= m_leftovers->count() ||
        rows[row].value(QStringLiteral("kind")) != QStringLiteral("file"))
        return {};
    return OutsideText::path(rows[row].value(QStringLiteral("rowKey")).toString().mid(5));
}

}  // namespace ZelkorPro
