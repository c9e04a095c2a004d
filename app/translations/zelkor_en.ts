<?xml version='1.0' encoding='utf-8'?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>AboutModel</name>
    <message>
        <source>C++20 · Qt %1 · 原生 Qt Quick 界面</source>
        <translation>C++20 · Qt %1 · native Qt Quick interface</translation>
    </message>
    <message>
        <source>芯片平台</source>
        <translation>Processor platform</translation>
    </message>
    <message>
        <source>技术栈架构</source>
        <translation>Technology stack</translation>
    </message>
    <message>
        <source>图形与驱动</source>
        <translation>Graphics and drivers</translation>
    </message>
    <message>
        <source>特权工具</source>
        <translation>Privileged tool</translation>
    </message>
    <message>
        <source>系统兼容</source>
        <translation>System</translation>
    </message>
    <message>
        <source>© 2026 Ostrival. 保留所有权利。</source>
        <translation>© 2026 Ostrival. All rights reserved.</translation>
    </message>
</context>
<context>
    <name>AboutView</name>
    <message>
        <source>版本 %1 (Build %2)</source>
        <translation>Version %1 (Build %2)</translation>
    </message>
    <message>
        <source>新一代 Linux 全能深度监控、专业级残留碎纸与底层调优工作台</source>
        <translation>A new-generation all-round workbench for deep monitoring, professional leftover shredding and low-level tuning</translation>
    </message>
    <message>
        <source>正在检查更新…</source>
        <translation>Checking for updates…</translation>
    </message>
    <message>
        <source>有可用更新</source>
        <translation>Update available</translation>
    </message>
    <message>
        <source>检查更新</source>
        <translation>Check for Updates</translation>
    </message>
    <message>
        <source>新版本 %1 可用</source>
        <translation>Version %1 is available</translation>
    </message>
    <message>
        <source>当前 %1（Build %2）</source>
        <translation>Current %1 (Build %2)</translation>
    </message>
    <message>
        <source>前往下载</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>系统架构与底层运行环境</source>
        <translation>Platform and Runtime</translation>
    </message>
    <message>
        <source>官方主页</source>
        <translation>Home Page</translation>
    </message>
    <message>
        <source>隐私政策</source>
        <translation>Privacy Policy</translation>
    </message>
    <message>
        <source>更新日志</source>
        <translation>Release Notes</translation>
    </message>
</context>
<context>
    <name>AppearanceSettings</name>
    <message>
        <source>跟随系统</source>
        <translation>Use System Setting</translation>
    </message>
    <message>
        <source>English</source>
        <translation>English</translation>
    </message>
    <message>
        <source>简体中文</source>
        <translation>简体中文</translation>
    </message>
    <message>
        <source>繁體中文</source>
        <translation>繁體中文</translation>
    </message>
    <message>
        <source>日本語</source>
        <translation>日本語</translation>
    </message>
    <message>
        <source>한국어</source>
        <translation>한국어</translation>
    </message>
    <message>
        <source>Español</source>
        <translation>Español</translation>
    </message>
    <message>
        <source>Français</source>
        <translation>Français</translation>
    </message>
    <message>
        <source>Deutsch</source>
        <translation>Deutsch</translation>
    </message>
    <message>
        <source>Português</source>
        <translation>Português</translation>
    </message>
    <message>
        <source>Русский</source>
        <translation>Русский</translation>
    </message>
    <message>
        <source>浅色</source>
        <translation>Light</translation>
    </message>
    <message>
        <source>深色</source>
        <translation>Dark</translation>
    </message>
</context>
<context>
    <name>BenchmarkView</name>
    <message>
        <source>本次运行期间系统可能会休眠：%1</source>
        <translation>The system may sleep during this run: %1</translation>
    </message>
</context>
<context>
    <name>GeneralSettingsModel</name>
    <message>
        <source>全能四项仪表</source>
        <translation>Four gauges</translation>
    </message>
    <message>
        <source>紧凑数值</source>
        <translation>Compact values</translation>
    </message>
    <message>
        <source>仅Zelkor图标</source>
        <translation>Zelkor icon only</translation>
    </message>
    <message>
        <source>1.0 秒 (低延迟)</source>
        <translation>1.0 s (low latency)</translation>
    </message>
    <message>
        <source>2.0 秒 (标准)</source>
        <translation>2.0 s (standard)</translation>
    </message>
    <message>
        <source>5.0 秒 (节能)</source>
        <translation>5.0 s (power saving)</translation>
    </message>
    <message>
        <source>未完全安装</source>
        <translation>Not fully installed</translation>
    </message>
    <message>
        <source>运行中</source>
        <translation>Running</translation>
    </message>
    <message>
        <source>运行中 (v%1)</source>
        <translation>Running (v%1)</translation>
    </message>
    <message>
        <source>无法重新启动：%1</source>
        <translation>Cannot restart: %1</translation>
    </message>
</context>
<context>
    <name>GeneralSettingsView</name>
    <message>
        <source>外观与语言 (Appearance &amp; Language)</source>
        <translation>Appearance &amp; Language</translation>
    </message>
    <message>
        <source>主题外观</source>
        <translation>Theme</translation>
    </message>
    <message>
        <source>界面语言</source>
        <translation>Interface language</translation>
    </message>
    <message>
        <source>语言切换</source>
        <translation>Language change</translation>
    </message>
    <message>
        <source>重启 Vexlan 后生效</source>
        <translation>Takes effect after restarting Vexlan</translation>
    </message>
    <message>
        <source>立即重启</source>
        <translation>Restart Now</translation>
    </message>
    <message>
        <source>菜单栏与状态呈现 (Menu Bar)</source>
        <translation>Menu Bar</translation>
    </message>
    <message>
        <source>状态栏图标形态</source>
        <translation>Status icon style</translation>
    </message>
    <message>
        <source>遥测采样频率</source>
        <translation>Telemetry sampling interval</translation>
    </message>
    <message>
        <source>以上两项仅保存为偏好，托盘图标与采样频率目前不随之改变</source>
        <translation>These two choices are only saved as preferences; the tray icon and the sampling interval do not change with them yet</translation>
    </message>
    <message>
        <source>启动与常驻策略 (System &amp; Daemons)</source>
        <translation>System &amp; Daemons</translation>
    </message>
    <message>
        <source>登录时自动静默启动</source>
        <translation>Start silently at login</translation>
    </message>
    <message>
        <source>仅保存偏好：当前版本尚不会注册登录自启动项</source>
        <translation>Saved as a preference only: this version does not register a login item yet</translation>
    </message>
    <message>
        <source>关闭窗口时保持后台监控</source>
        <translation>Keep monitoring when the window closes</translation>
    </message>
    <message>
        <source>仅保存偏好：有系统托盘时，关闭主窗口只隐藏界面；没有托盘时，关闭主窗口即退出</source>
        <translation>Saved as a preference only: with a system tray, closing the main window only hides it; without a tray, closing it quits</translation>
    </message>
    <message>
        <source>深度清理前自动创建安全快照</source>
        <translation>Create a safety snapshot before deep cleaning</translation>
    </message>
    <message>
        <source>仅保存偏好：当前版本清理前不会创建文件系统快照</source>
        <translation>Saved as a preference only: this version does not create a file system snapshot before cleaning</translation>
    </message>
    <message>
        <source>特权辅助工具守护 (Privileged Helper Tool)</source>
        <translation>Privileged Helper Tool</translation>
    </message>
    <message>
        <source>运行状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>赋权范围</source>
        <translation>Privileges</translation>
    </message>
    <message>
        <source>Direct SMC 写入 · 系统级内存释放 · 残留强力粉碎</source>
        <translation>Direct SMC writes · system memory release · forced leftover shredding</translation>
    </message>
    <message>
        <source>守护通讯</source>
        <translation>Daemon connection</translation>
    </message>
    <message>
        <source>测试与重载通讯</source>
        <translation>Test and Reload</translation>
    </message>
</context>
<context>
    <name>GoButton</name>
    <message>
        <source>AGAIN</source>
        <translation>AGAIN</translation>
    </message>
    <message>
        <source>GO</source>
        <translation>GO</translation>
    </message>
</context>
<context>
    <name>HistoryStore</name>
    <message>
        <source>历史记录库无法打开，本次运行的测速、清理与跑分记录只保存在内存中，退出后不会保留。</source>
        <translation>The history store cannot be opened: speed tests, cleaning runs and benchmark results of this session are kept in memory only and are lost when the app quits.</translation>
    </message>
</context>
<context>
    <name>KeepAwakeManager</name>
    <message>
        <source>会话总线不可用，无法阻止屏幕关闭</source>
        <translation>The session bus is not available, so the screen cannot be kept on</translation>
    </message>
    <message>
        <source>系统总线不可用，无法阻止休眠</source>
        <translation>The system bus is not available, so sleep cannot be prevented</translation>
    </message>
</context>
<context>
    <name>MonitorInspectorGate</name>
    <message>
        <source>硬件遥测在当前环境不可用</source>
        <translation>Hardware telemetry is not available in this environment</translation>
    </message>
    <message>
        <source>需要特权辅助工具或支持 Apple Silicon 的环境。</source>
        <translation>It needs the privileged helper tool or an environment with Apple Silicon support.</translation>
    </message>
    <message>
        <source>正在初始化深度遥测引擎...</source>
        <translation>Initialising the deep telemetry engine...</translation>
    </message>
</context>
<context>
    <name>ProMainWorkspaceView</name>
    <message>
        <source>系统状态</source>
        <translation>System Status</translation>
    </message>
    <message>
        <source>监控与诊断</source>
        <translation>Monitor &amp; Diagnostics</translation>
    </message>
    <message>
        <source>监控视图</source>
        <translation>Monitor view</translation>
    </message>
    <message>
        <source>总览</source>
        <translation>Overview</translation>
    </message>
    <message>
        <source>深度检测台</source>
        <translation>Inspector</translation>
    </message>
    <message>
        <source>硬件遥测</source>
        <translation>Sensors</translation>
    </message>
    <message>
        <source>健康体检</source>
        <translation>Health Check</translation>
    </message>
    <message>
        <source>维护与清理</source>
        <translation>Maintenance &amp; Cleaning</translation>
    </message>
    <message>
        <source>存储与清理</source>
        <translation>Storage &amp; Cleaning</translation>
    </message>
    <message>
        <source>清理视图</source>
        <translation>Cleaning view</translation>
    </message>
    <message>
        <source>深度清理</source>
        <translation>Deep Clean</translation>
    </message>
    <message>
        <source>AI 专清</source>
        <translation>AI Clean</translation>
    </message>
    <message>
        <source>模型瘦身</source>
        <translation>Model Slimming</translation>
    </message>
    <message>
        <source>磁盘分析</source>
        <translation>Disk Analysis</translation>
    </message>
    <message>
        <source>重复文件</source>
        <translation>Duplicates</translation>
    </message>
    <message>
        <source>应用管理</source>
        <translation>Apps</translation>
    </message>
    <message>
        <source>应用视图</source>
        <translation>Apps view</translation>
    </message>
    <message>
        <source>应用卸载</source>
        <translation>Uninstaller</translation>
    </message>
    <message>
        <source>孤立残留</source>
        <translation>Leftovers</translation>
    </message>
    <message>
        <source>底层调优</source>
        <translation>Tuning</translation>
    </message>
    <message>
        <source>调优与控制</source>
        <translation>Tuning &amp; Control</translation>
    </message>
    <message>
        <source>调优视图</source>
        <translation>Tuning view</translation>
    </message>
    <message>
        <source>风扇与电池</source>
        <translation>Fans &amp; Battery</translation>
    </message>
    <message>
        <source>系统精简</source>
        <translation>System Tweaks</translation>
    </message>
    <message>
        <source>底层维护</source>
        <translation>Maintenance</translation>
    </message>
    <message>
        <source>性能评测</source>
        <translation>Benchmarks</translation>
    </message>
    <message>
        <source>评测视图</source>
        <translation>Benchmark view</translation>
    </message>
    <message>
        <source>硬件跑分</source>
        <translation>Hardware Benchmark</translation>
    </message>
    <message>
        <source>网络测速</source>
        <translation>Speed Test</translation>
    </message>
    <message>
        <source>系统与偏好</source>
        <translation>System &amp; Preferences</translation>
    </message>
    <message>
        <source>设置与关于</source>
        <translation>Settings &amp; About</translation>
    </message>
    <message>
        <source>设置视图</source>
        <translation>Settings view</translation>
    </message>
    <message>
        <source>账户</source>
        <translation>Account</translation>
    </message>
    <message>
        <source>通用偏好</source>
        <translation>General</translation>
    </message>
    <message>
        <source>关于应用</source>
        <translation>About</translation>
    </message>
</context>
<context>
    <name>SettingsAccountTab</name>
    <message>
        <source>云端多设备同步</source>
        <translation>Cloud Sync Across Devices</translation>
    </message>
    <message>
        <source>账户与登录</source>
        <translation>Account and Sign-in</translation>
    </message>
</context>
<context>
    <name>SpeedtestView</name>
    <message>
        <source>本次测试期间系统可能会休眠：%1</source>
        <translation>The system may sleep during this test: %1</translation>
    </message>
</context>
<context>
    <name>StorageCleanerView</name>
    <message>
        <source>回收站保护已启用：清理移除的项目都会移入回收站，需要时可从回收站恢复。</source>
        <translation>Trash protection is on: everything cleaning removes goes to the Trash, where it can be restored when needed.</translation>
    </message>
    <message>
        <source>回收站保护</source>
        <translation>Trash protection</translation>
    </message>
</context>
<context>
    <name>WorkspaceSidebar</name>
    <message>
        <source>边栏</source>
        <translation>Sidebar</translation>
    </message>
    <message>
        <source>特权守护已就绪 · Pro</source>
        <translation>Privileged daemon ready · Pro</translation>
    </message>
    <message>
        <source>特权守护未安装 · Pro</source>
        <translation>Privileged daemon not installed · Pro</translation>
    </message>
    <message>
        <source>特权守护待批准 · Pro</source>
        <translation>Privileged daemon awaiting approval · Pro</translation>
    </message>
    <message>
        <source>特权守护需更新 · Pro</source>
        <translation>Privileged daemon needs an update · Pro</translation>
    </message>
    <message>
        <source>特权守护安装失败 · Pro</source>
        <translation>Privileged daemon installation failed · Pro</translation>
    </message>
</context>
<context>
    <name>ZelkorPro::ZelkorApp</name>
    <message>
        <source>打开 Zelkor Pro</source>
        <translation>Open Zelkor Pro</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Quit</translation>
    </message>
</context>
</TS>