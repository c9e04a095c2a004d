/*
 * Names the installer program and turns one finished run of it into the text shown to the user.
 * describeFailure takes the first outcome that matches, so its order matters: the program's own
 * error output comes before the generic texts for truncated output, a signal or an exit code.
 */
#include "HelperInstaller.hpp"

#include <QCoreApplication>
#include <QStringList>

namespace ZelkorPro::HelperInstaller {

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("ZelkorPro::HelperInstaller", text);
}

}  // namespace

std::string defaultPath() {
#ifdef ZELKOR_HELPER_INSTALLER
    return ZELKOR_HELPER_INSTALLER;
#else
    return "/usr/local/libexec/zelkor-pro/zelkor-pro-helper-install";
#endif
}

std::optional<QString> describeFailure(const CommandKit::CommandResult& result, const std::string& program,
                                       bool throughPkexec) {
    if (result.succeeded()) return std::nullopt;
    if (result.launchError) {
        return tr("无法启动 %1：%2")
            .arg(QString::fromStdString(program), QString::fromStdString(*result.launchError));
    }
    if (result.timedOut) return tr("特权助手安装程序长时间没有完成，已被终止。");
    // Codes 126 and 127 count as pkexec's own only when no signal ended the run; when the
    // installer runs directly, they fall through to its error output.
    if (throughPkexec && !result.terminationSignal) {
        if (result.exitCode == 126) return tr("管理员授权被取消或未通过，没有做任何更改。");
        if (result.exitCode == 127) return tr("无法请求管理员授权：没有可用的 polkit 身份验证代理。");
    }
    const QStringList lines =
        QString::fromStdString(result.stderrText).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Searched from the end: for "a\nb\n  \n" the blank last line trims to nothing and "b" is
    // returned.
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const QString text = line->trimmed();
        if (!text.isEmpty()) return text;
    }
    if (result.outputTruncated) return tr("特权助手安装程序的输出超出上限，已被终止。");
    if (result.terminationSignal)
        return tr("特权助手安装程序被信号 %1 终止。").arg(*result.terminationSignal);
    return tr("特权助手安装程序以退出码 %1 结束。").arg(result.exitCode);
}

}  // namespace ZelkorPro::HelperInstaller
