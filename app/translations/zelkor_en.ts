<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>AICleanView</name>
    <message>
        <source>AI 专属清理</source>
        <translation>AI Cleanup</translation>
    </message>
    <message>
        <source>清理选中缓存</source>
        <translation>Clean Selected Caches</translation>
    </message>
    <message>
        <source>正在移到废纸篓</source>
        <translation>Moving to Trash</translation>
    </message>
    <message>
        <source>正在扫描 30+ 款本地与云端 AI 工具缓存...</source>
        <translation>Scanning the caches of 30+ local and cloud AI tools...</translation>
    </message>
    <message>
        <source>AI 开发者工具专清</source>
        <translation>AI Developer Tool Cleanup</translation>
    </message>
    <message>
        <source>未发现 AI 缓存碎片</source>
        <translation>No AI cache debris found</translation>
    </message>
    <message>
        <source>智能检测 Ollama 模型临时碎片、Claude Code 历史会话、Cursor 索引缓存及 Hugging Face 权重文件。</source>
        <translation>Finds leftover Ollama model fragments, Claude Code session history, Cursor index caches and Hugging Face weight files.</translation>
    </message>
    <message>
        <source>未检测到本地或云端 AI 工具残留缓存，环境非常整洁。</source>
        <translation>No leftover caches of local or cloud AI tools were found; everything is tidy.</translation>
    </message>
    <message>
        <source>AI 缓存与工作树将被移至废纸篓。AI 对话会话在清理前将自动保存一份备份。</source>
        <translation>AI caches and worktrees will be moved to the Trash. AI chat sessions are backed up automatically before cleaning.</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>移到废纸篓</source>
        <translation>Move to Trash</translation>
    </message>
</context>
<context>
    <name>AIModelSlimView</name>
    <message>
        <source>AI 大模型瘦身</source>
        <translation>AI Model Slimming</translation>
    </message>
    <message>
        <source>删除选中模型</source>
        <translation>Delete Selected Models</translation>
    </message>
    <message>
        <source>正在移到废纸篓</source>
        <translation>Moving to Trash</translation>
    </message>
    <message>
        <source>正在扫描本地大模型存储（Ollama、LM Studio、Hugging Face 等）...</source>
        <translation>Scanning local model storage (Ollama, LM Studio, Hugging Face and more)...</translation>
    </message>
    <message>
        <source>未发现本地大模型</source>
        <translation>No local models found</translation>
    </message>
    <message>
        <source>扫描 Ollama blobs、LM Studio / GGUF、Hugging Face hub、MLX 与 Core ML 等大体积模型，回收最可观的磁盘空间。</source>
        <translation>Scans large models such as Ollama blobs, LM Studio / GGUF, the Hugging Face hub, MLX and Core ML to reclaim the most disk space.</translation>
    </message>
    <message>
        <source>未检测到超过体积阈值的本地模型权重。</source>
        <translation>No local model weights above the size threshold were found.</translation>
    </message>
    <message>
        <source>模型权重将被移至废纸篓，可在清空废纸篓前恢复。可重新下载的模型会预先勾选；自制或来源不明的权重不会被自动勾选。</source>
        <translation>Model weights will be moved to the Trash and can be restored until the Trash is emptied. Models that can be downloaded again are preselected; self-made weights or weights of unknown origin are never selected automatically.</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>移到废纸篓</source>
        <translation>Move to Trash</translation>
    </message>
</context>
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
    <name>AccountSignInSection</name>
    <message>
        <source>Account</source>
        <translation>Account</translation>
    </message>
    <message>
        <source>Manage</source>
        <translation>Manage</translation>
    </message>
    <message>
        <source>Sign out</source>
        <translation>Sign out</translation>
    </message>
    <message>
        <source>Delete account…</source>
        <translation>Delete account…</translation>
    </message>
    <message>
        <source>Email</source>
        <translation>Email</translation>
    </message>
    <message>
        <source>Send code</source>
        <translation>Send code</translation>
    </message>
    <message>
        <source>We sent a 6-digit code to %1.</source>
        <translation>We sent a 6-digit code to %1.</translation>
    </message>
    <message>
        <source>6-digit code</source>
        <translation>6-digit code</translation>
    </message>
    <message>
        <source>Verify</source>
        <translation>Verify</translation>
    </message>
    <message>
        <source>Use a different email</source>
        <translation>Use a different email</translation>
    </message>
    <message>
        <source>or</source>
        <translation>or</translation>
    </message>
    <message>
        <source>Continue with Google</source>
        <translation>Continue with Google</translation>
    </message>
    <message>
        <source>Continue with Apple</source>
        <translation>Continue with Apple</translation>
    </message>
    <message>
        <source>Waiting for the browser…</source>
        <translation>Waiting for the browser…</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Error: %1</source>
        <translation>Error: %1</translation>
    </message>
    <message>
        <source>Delete your account?</source>
        <translation>Delete your account?</translation>
    </message>
    <message>
        <source>Delete account</source>
        <translation>Delete account</translation>
    </message>
    <message>
        <source>Unlock keyring</source>
        <translation>Unlock keyring</translation>
    </message>
</context>
<context>
    <name>AppDetailPane</name>
    <message>
        <source>系统保护组件</source>
        <translation>System Protected Component</translation>
    </message>
    <message>
        <source>支持彻底卸载</source>
        <translation>Can Be Fully Uninstalled</translation>
    </message>
    <message>
        <source>磁盘占用分布</source>
        <translation>Disk Usage Breakdown</translation>
    </message>
    <message>
        <source>仅选残留</source>
        <translation>Leftovers Only</translation>
    </message>
    <message>
        <source>应用程序本体</source>
        <translation>Application</translation>
    </message>
    <message>
        <source>残留文件仍在使用中</source>
        <translation>Leftover files are still in use</translation>
    </message>
    <message>
        <source>未发现关联隐藏残留</source>
        <translation>No related hidden leftovers found</translation>
    </message>
    <message>
        <source>该应用未在主目录的配置、缓存与数据目录中留下独立的残留文件，仅需移除应用程序本体。</source>
        <translation>This app left no files of its own in the configuration, cache and data folders of your home folder; only the application itself needs to be removed.</translation>
    </message>
    <message>
        <source>拷贝路径</source>
        <translation>Copy Path</translation>
    </message>
    <message>
        <source>系统核心组件已锁定保护，不可直接卸载</source>
        <translation>Core system components are locked and cannot be uninstalled directly</translation>
    </message>
    <message>
        <source>在文件管理器中显示</source>
        <translation>Show in File Manager</translation>
    </message>
    <message>
        <source>在文件管理器中显示此文件</source>
        <translation>Show this file in the file manager</translation>
    </message>
</context>
<context>
    <name>AppManagerScreenModel</name>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>在 %1 中定位</source>
        <translation>Show in %1</translation>
    </message>
    <message>
        <source>在 %1 中显示</source>
        <translation>Show in %1</translation>
    </message>
    <message>
        <source>在 %1 中显示文件</source>
        <translation>Show File in %1</translation>
    </message>
    <message>
        <source>在文件管理器中定位</source>
        <translation>Show in File Manager</translation>
    </message>
    <message>
        <source>在文件管理器中显示</source>
        <translation>Show in File Manager</translation>
    </message>
    <message>
        <source>在文件管理器中显示文件</source>
        <translation>Show File in File Manager</translation>
    </message>
</context>
<context>
    <name>AppManagerView</name>
    <message>
        <source>搜索应用名称或 Bundle ID...</source>
        <translation>Search app name or bundle ID...</translation>
    </message>
    <message>
        <source>排序方式</source>
        <translation>Sort By</translation>
    </message>
    <message>
        <source>刷新已安装应用列表</source>
        <translation>Refresh the list of installed apps</translation>
    </message>
    <message>
        <source>正在检索已安装应用...</source>
        <translation>Finding installed apps...</translation>
    </message>
    <message>
        <source>清除搜索</source>
        <translation>Clear Search</translation>
    </message>
    <message>
        <source>macOS 系统保护组件</source>
        <translation>Protected system component</translation>
    </message>
    <message>
        <source>拷贝 Bundle ID</source>
        <translation>Copy Bundle ID</translation>
    </message>
    <message>
        <source>拷贝安装路径</source>
        <translation>Copy Install Path</translation>
    </message>
    <message>
        <source>卸载应用...</source>
        <translation>Uninstall App...</translation>
    </message>
    <message>
        <source>正在后台分析应用磁盘体积...</source>
        <translation>Measuring app sizes in the background...</translation>
    </message>
    <message>
        <source>卸载结果</source>
        <translation>Uninstall Result</translation>
    </message>
    <message>
        <source>好</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>第三方</source>
        <translation>Third-Party</translation>
    </message>
    <message>
        <source>系统保护</source>
        <translation>System Protected</translation>
    </message>
    <message>
        <source>按占用空间</source>
        <translation>By Size</translation>
    </message>
    <message>
        <source>按应用名称</source>
        <translation>By Name</translation>
    </message>
    <message>
        <source>按修改时间</source>
        <translation>By Date Modified</translation>
    </message>
    <message>
        <source>通用</source>
        <translation>General</translation>
    </message>
</context>
<context>
    <name>AppStartPage</name>
    <message>
        <source>应用管理与深度残留猎手</source>
        <translation>App Manager and Deep Leftover Finder</translation>
    </message>
    <message>
        <source>已安装应用</source>
        <translation>Installed Apps</translation>
    </message>
    <message>
        <source>应用总占用</source>
        <translation>Total App Size</translation>
    </message>
    <message>
        <source>应用程序及其关联二进制库</source>
        <translation>Applications and their bundled libraries</translation>
    </message>
    <message>
        <source>穿透检索范围</source>
        <translation>Search Scope</translation>
    </message>
    <message>
        <source>残留穿透排查目录</source>
        <translation>Folders searched for leftovers</translation>
    </message>
    <message>
        <source>从左侧列表选择任意应用，即刻进行全量深度残留扫描。</source>
        <translation>Choose any app in the list on the left to run a full, deep leftover scan at once.</translation>
    </message>
    <message>
        <source>覆盖 ~/.config、~/.cache、~/.local/share 与 Flatpak 沙盒数据等</source>
        <translation>Covers ~/.config, ~/.cache, ~/.local/share, Flatpak sandbox data and more</translation>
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
    <message>
        <source>%1（暂无译文，以简体中文显示）</source>
        <translation>%1 (not translated yet, shown in Simplified Chinese)</translation>
    </message>
    <message>
        <source>%1（暂无译文，以英文显示）</source>
        <translation>%1 (not translated yet, shown in English)</translation>
    </message>
</context>
<context>
    <name>BaseKit::RunTimeText</name>
    <message>
        <source>no EFI firmware (a BIOS boot or a virtual machine), so Secure Boot cannot be read</source>
        <translation>no EFI firmware (a BIOS boot or a virtual machine), so Secure Boot cannot be read</translation>
    </message>
    <message>
        <source>the Secure Boot variable of the firmware cannot be read</source>
        <translation>the Secure Boot variable of the firmware cannot be read</translation>
    </message>
    <message>
        <source>the mount table does not show where &quot;/&quot; is mounted</source>
        <translation>the mount table does not show where &quot;/&quot; is mounted</translation>
    </message>
    <message>
        <source>&quot;/&quot; is a %1 file system, not on a block device</source>
        <translation>&quot;/&quot; is a %1 file system, not on a block device</translation>
    </message>
    <message>
        <source>the block device under &quot;/&quot; is not listed in sysfs</source>
        <translation>the block device under &quot;/&quot; is not listed in sysfs</translation>
    </message>
    <message>
        <source>the AppArmor or SELinux state cannot be read</source>
        <translation>the AppArmor or SELinux state cannot be read</translation>
    </message>
    <message>
        <source>neither the nftables ruleset nor systemd&apos;s firewall services can be read</source>
        <translation>neither the nftables ruleset nor systemd&apos;s firewall services can be read</translation>
    </message>
    <message>
        <source>systemd cannot be asked about firewall services, and the nftables ruleset can only be read as root</source>
        <translation>systemd cannot be asked about firewall services, and the nftables ruleset can only be read as root</translation>
    </message>
    <message>
        <source>no firewall service is active, and the nftables ruleset can only be read as root</source>
        <translation>no firewall service is active, and the nftables ruleset can only be read as root</translation>
    </message>
    <message>
        <source>not sampled yet</source>
        <translation>not sampled yet</translation>
    </message>
    <message>
        <source>not available on this platform</source>
        <translation>not available on this platform</translation>
    </message>
    <message>
        <source>blocked by the App Sandbox</source>
        <translation>blocked by the App Sandbox</translation>
    </message>
    <message>
        <source>the source could not be opened</source>
        <translation>the source could not be opened</translation>
    </message>
    <message>
        <source>not reported by this machine</source>
        <translation>not reported by this machine</translation>
    </message>
    <message>
        <source>turned off in settings</source>
        <translation>turned off in settings</translation>
    </message>
    <message>
        <source>/proc/stat could not be read</source>
        <translation>/proc/stat could not be read</translation>
    </message>
    <message>
        <source>/proc/meminfo could not be read</source>
        <translation>/proc/meminfo could not be read</translation>
    </message>
    <message>
        <source>rtnetlink could not list the network links</source>
        <translation>rtnetlink could not list the network links</translation>
    </message>
    <message>
        <source>not moved to the Trash</source>
        <translation>not moved to the Trash</translation>
    </message>
    <message>
        <source>Not a valid Flatpak application ID</source>
        <translation>Not a valid Flatpak application ID</translation>
    </message>
    <message>
        <source>flatpak could not be started: %1</source>
        <translation>flatpak could not be started: %1</translation>
    </message>
    <message>
        <source>flatpak uninstall did not finish in time</source>
        <translation>flatpak uninstall did not finish in time</translation>
    </message>
    <message>
        <source>flatpak uninstall failed</source>
        <translation>flatpak uninstall failed</translation>
    </message>
    <message>
        <source>flatpak uninstall failed: %1</source>
        <translation>flatpak uninstall failed: %1</translation>
    </message>
    <message>
        <source>Not an absolute path: %1</source>
        <translation>Not an absolute path: %1</translation>
    </message>
    <message>
        <source>No such item: %1</source>
        <translation>No such item: %1</translation>
    </message>
    <message>
        <source>Not moved</source>
        <translation>Not moved</translation>
    </message>
    <message>
        <source>The volume of %1 ran out of space during %2: %3</source>
        <translation>The volume of %1 ran out of space during %2: %3</translation>
    </message>
    <message>
        <source>%1 failed in %2: %3</source>
        <translation>%1 failed in %2: %3</translation>
    </message>
    <message>
        <source>The test sizes are not usable</source>
        <translation>The test sizes are not usable</translation>
    </message>
    <message>
        <source>The folder %1 cannot be used: %2</source>
        <translation>The folder %1 cannot be used: %2</translation>
    </message>
    <message>
        <source>The folder %1 cannot be written to: %2</source>
        <translation>The folder %1 cannot be written to: %2</translation>
    </message>
    <message>
        <source>Not enough free space in %1: the test needs %2 MiB, %3 MiB are free</source>
        <translation>Not enough free space in %1: the test needs %2 MiB, %3 MiB are free</translation>
    </message>
    <message>
        <source>OpenCL is not available on this machine: no OpenCL platform with a device was found. Install the OpenCL driver of the graphics card (mesa-opencl-icd, intel-opencl-icd or the vendor&apos;s own), or pocl-opencl-icd to measure the processor instead</source>
        <translation>OpenCL is not available on this machine: no OpenCL platform with a device was found. Install the OpenCL driver of the graphics card (mesa-opencl-icd, intel-opencl-icd or the vendor&apos;s own), or pocl-opencl-icd to measure the processor instead</translation>
    </message>
    <message>
        <source>no entry for an unknown model</source>
        <translation>no entry for an unknown model</translation>
    </message>
    <message>
        <source>no entry for %1</source>
        <translation>no entry for %1</translation>
    </message>
    <message>
        <source>VPN is active</source>
        <translation>VPN is active</translation>
    </message>
    <message>
        <source>External disk mounted</source>
        <translation>External disk mounted</translation>
    </message>
    <message>
        <source>Bluetooth device in use</source>
        <translation>Bluetooth device in use</translation>
    </message>
    <message>
        <source>Running on battery</source>
        <translation>Running on battery</translation>
    </message>
    <message>
        <source>Low disk space</source>
        <translation>Low disk space</translation>
    </message>
    <message>
        <source>VPN state unknown</source>
        <translation>VPN state unknown</translation>
    </message>
    <message>
        <source>External disk state unknown</source>
        <translation>External disk state unknown</translation>
    </message>
    <message>
        <source>Bluetooth state unknown</source>
        <translation>Bluetooth state unknown</translation>
    </message>
    <message>
        <source>Power source unknown</source>
        <translation>Power source unknown</translation>
    </message>
    <message>
        <source>Disk space unknown</source>
        <translation>Disk space unknown</translation>
    </message>
    <message>
        <source>not available on this system: no power profiles (power-profiles-daemon or ACPI platform profile)</source>
        <translation>not available on this system: no power profiles (power-profiles-daemon or ACPI platform profile)</translation>
    </message>
    <message>
        <source>Flush DNS cache</source>
        <translation>Flush DNS cache</translation>
    </message>
    <message>
        <source>Clear the mDNSResponder resolver cache</source>
        <translation>Clear the mDNSResponder resolver cache</translation>
    </message>
    <message>
        <source>Rebuild Launch Services</source>
        <translation>Rebuild Launch Services</translation>
    </message>
    <message>
        <source>Fix duplicate/wrong &apos;Open With&apos; entries</source>
        <translation>Fix duplicate/wrong &apos;Open With&apos; entries</translation>
    </message>
    <message>
        <source>not available on this system: update-desktop-database is not installed (package desktop-file-utils)</source>
        <translation>not available on this system: update-desktop-database is not installed (package desktop-file-utils)</translation>
    </message>
    <message>
        <source>Reindex Spotlight (user)</source>
        <translation>Reindex Spotlight (user)</translation>
    </message>
    <message>
        <source>Rebuild the Spotlight index for the home volume</source>
        <translation>Rebuild the Spotlight index for the home volume</translation>
    </message>
    <message>
        <source>Reset Quick Look cache</source>
        <translation>Reset Quick Look cache</translation>
    </message>
    <message>
        <source>Clear stale thumbnail previews</source>
        <translation>Clear stale thumbnail previews</translation>
    </message>
    <message>
        <source>Clear icon services cache</source>
        <translation>Clear icon services cache</translation>
    </message>
    <message>
        <source>Fix wrong/blank app icons</source>
        <translation>Fix wrong/blank app icons</translation>
    </message>
    <message>
        <source>not available on this system: gtk-update-icon-cache is not installed</source>
        <translation>not available on this system: gtk-update-icon-cache is not installed</translation>
    </message>
    <message>
        <source>Clear font cache</source>
        <translation>Clear font cache</translation>
    </message>
    <message>
        <source>Resolve corrupted-font rendering</source>
        <translation>Resolve corrupted-font rendering</translation>
    </message>
    <message>
        <source>Rebuild Mail envelope index</source>
        <translation>Rebuild Mail envelope index</translation>
    </message>
    <message>
        <source>Fix slow/incorrect Mail search</source>
        <translation>Fix slow/incorrect Mail search</translation>
    </message>
    <message>
        <source>not available on Linux: Apple Mail exists only on macOS</source>
        <translation>not available on Linux: Apple Mail exists only on macOS</translation>
    </message>
    <message>
        <source>Purge inactive memory</source>
        <translation>Purge inactive memory</translation>
    </message>
    <message>
        <source>Free cached memory pages</source>
        <translation>Free cached memory pages</translation>
    </message>
    <message>
        <source>Clear Xcode DerivedData</source>
        <translation>Clear Xcode DerivedData</translation>
    </message>
    <message>
        <source>Remove stale build intermediates</source>
        <translation>Remove stale build intermediates</translation>
    </message>
    <message>
        <source>not available on Linux: Xcode exists only on macOS</source>
        <translation>not available on Linux: Xcode exists only on macOS</translation>
    </message>
    <message>
        <source>Report swap usage</source>
        <translation>Report swap usage</translation>
    </message>
    <message>
        <source>Surface heavy swap (restart recommended)</source>
        <translation>Surface heavy swap (restart recommended)</translation>
    </message>
    <message>
        <source>not available on this system: swapon is not installed</source>
        <translation>not available on this system: swapon is not installed</translation>
    </message>
    <message>
        <source>Thin local Time Machine snapshots</source>
        <translation>Thin local Time Machine snapshots</translation>
    </message>
    <message>
        <source>Reclaim space from local APFS snapshots</source>
        <translation>Reclaim space from local APFS snapshots</translation>
    </message>
    <message>
        <source>Verify startup disk</source>
        <translation>Verify startup disk</translation>
    </message>
    <message>
        <source>First-aid check the boot volume</source>
        <translation>First-aid check the boot volume</translation>
    </message>
    <message>
        <source>Reset Bluetooth module</source>
        <translation>Reset Bluetooth module</translation>
    </message>
    <message>
        <source>Fix flaky Bluetooth connections</source>
        <translation>Fix flaky Bluetooth connections</translation>
    </message>
    <message>
        <source>Renew DHCP lease</source>
        <translation>Renew DHCP lease</translation>
    </message>
    <message>
        <source>Re-request an IP address</source>
        <translation>Re-request an IP address</translation>
    </message>
    <message>
        <source>Clear old system logs</source>
        <translation>Clear old system logs</translation>
    </message>
    <message>
        <source>Remove rotated diagnostic logs</source>
        <translation>Remove rotated diagnostic logs</translation>
    </message>
    <message>
        <source>Run periodic maintenance</source>
        <translation>Run periodic maintenance</translation>
    </message>
    <message>
        <source>Daily/weekly/monthly cron-style upkeep</source>
        <translation>Daily/weekly/monthly cron-style upkeep</translation>
    </message>
    <message>
        <source>Update dyld shared cache</source>
        <translation>Update dyld shared cache</translation>
    </message>
    <message>
        <source>Refresh the dynamic linker cache</source>
        <translation>Refresh the dynamic linker cache</translation>
    </message>
    <message>
        <source>Clear crash reports</source>
        <translation>Clear crash reports</translation>
    </message>
    <message>
        <source>Remove accumulated .crash/.ips reports</source>
        <translation>Remove accumulated .crash/.ips reports</translation>
    </message>
    <message>
        <source>not available on Linux: crash reports are kept system-wide (systemd-coredump), not per user</source>
        <translation>not available on Linux: crash reports are kept system-wide (systemd-coredump), not per user</translation>
    </message>
    <message>
        <source>Clear all saved app states</source>
        <translation>Clear all saved app states</translation>
    </message>
    <message>
        <source>Stop apps reopening stale windows</source>
        <translation>Stop apps reopening stale windows</translation>
    </message>
    <message>
        <source>not available on Linux: saved application state exists only on macOS</source>
        <translation>not available on Linux: saved application state exists only on macOS</translation>
    </message>
    <message>
        <source>Flush routing table</source>
        <translation>Flush routing table</translation>
    </message>
    <message>
        <source>Clear stale network routes</source>
        <translation>Clear stale network routes</translation>
    </message>
    <message>
        <source>Clear download quarantine DB</source>
        <translation>Clear download quarantine DB</translation>
    </message>
    <message>
        <source>Reset the &apos;downloaded from internet&apos; database</source>
        <translation>Reset the &apos;downloaded from internet&apos; database</translation>
    </message>
    <message>
        <source>not available on Linux: the download quarantine database exists only on macOS</source>
        <translation>not available on Linux: the download quarantine database exists only on macOS</translation>
    </message>
    <message>
        <source>Report power-management state</source>
        <translation>Report power-management state</translation>
    </message>
    <message>
        <source>Surface pmset settings for review</source>
        <translation>Surface pmset settings for review</translation>
    </message>
    <message>
        <source>Could not start the command: %1</source>
        <translation>Could not start the command: %1</translation>
    </message>
    <message>
        <source>Output over %1 bytes; the command was stopped</source>
        <translation>Output over %1 bytes; the command was stopped</translation>
    </message>
    <message>
        <source>Nothing matched %1</source>
        <translation>Nothing matched %1</translation>
    </message>
    <message>
        <source>Not confirmed: nothing was moved to the Trash</source>
        <translation>Not confirmed: nothing was moved to the Trash</translation>
    </message>
    <message>
        <source>Nothing to read</source>
        <translation>Nothing to read</translation>
    </message>
    <message>
        <source>Could not read %1</source>
        <translation>Could not read %1</translation>
    </message>
    <message>
        <source>The home folder is unknown or unusable; nothing was run</source>
        <translation>The home folder is unknown or unusable; nothing was run</translation>
    </message>
    <message>
        <source>Could not expand %1</source>
        <translation>Could not expand %1</translation>
    </message>
    <message>
        <source>Could not write %1: %2</source>
        <translation>Could not write %1: %2</translation>
    </message>
    <message>
        <source>Could not create a temporary file for %1: %2</source>
        <translation>Could not create a temporary file for %1: %2</translation>
    </message>
    <message>
        <source>Could not set the permissions of %1: %2</source>
        <translation>Could not set the permissions of %1: %2</translation>
    </message>
    <message>
        <source>Could not flush %1: %2</source>
        <translation>Could not flush %1: %2</translation>
    </message>
    <message>
        <source>Could not close %1: %2</source>
        <translation>Could not close %1: %2</translation>
    </message>
    <message>
        <source>Could not replace %1: %2</source>
        <translation>Could not replace %1: %2</translation>
    </message>
    <message>
        <source>Could not flush the folder of %1: %2</source>
        <translation>Could not flush the folder of %1: %2</translation>
    </message>
    <message>
        <source>socket path is empty or too long</source>
        <translation>socket path is empty or too long</translation>
    </message>
    <message>
        <source>cannot create socket: %1</source>
        <translation>cannot create socket: %1</translation>
    </message>
    <message>
        <source>cannot connect to %1: %2</source>
        <translation>cannot connect to %1: %2</translation>
    </message>
    <message>
        <source>cannot identify the process serving %1: %2</source>
        <translation>cannot identify the process serving %1: %2</translation>
    </message>
    <message>
        <source>refused %1: it is served by uid %2, not by root</source>
        <translation>refused %1: it is served by uid %2, not by root</translation>
    </message>
    <message>
        <source>refused %1: it is served by uid %2, not by uid %3</source>
        <translation>refused %1: it is served by uid %2, not by uid %3</translation>
    </message>
    <message>
        <source>request too large</source>
        <translation>request too large</translation>
    </message>
    <message>
        <source>timed out sending to the helper</source>
        <translation>timed out sending to the helper</translation>
    </message>
    <message>
        <source>connection to the helper lost: %1</source>
        <translation>connection to the helper lost: %1</translation>
    </message>
    <message>
        <source>malformed reply from the helper</source>
        <translation>malformed reply from the helper</translation>
    </message>
    <message>
        <source>timed out waiting for the helper</source>
        <translation>timed out waiting for the helper</translation>
    </message>
    <message>
        <source>the helper closed the connection</source>
        <translation>the helper closed the connection</translation>
    </message>
    <message>
        <source>the helper could not answer: %1</source>
        <translation>the helper could not answer: %1</translation>
    </message>
    <message>
        <source>malformed version reply from the helper</source>
        <translation>malformed version reply from the helper</translation>
    </message>
    <message>
        <source>malformed state reply from the helper</source>
        <translation>malformed state reply from the helper</translation>
    </message>
    <message>
        <source>malformed command reply from the helper</source>
        <translation>malformed command reply from the helper</translation>
    </message>
    <message>
        <source>Is a mount point; not moved to the Trash, which would take the mounted volume&apos;s files along</source>
        <translation>Is a mount point; not moved to the Trash, which would take the mounted volume&apos;s files along</translation>
    </message>
    <message>
        <source>Cannot tell whether %1 holds a mounted volume; not moved to the Trash</source>
        <translation>Cannot tell whether %1 holds a mounted volume; not moved to the Trash</translation>
    </message>
    <message>
        <source>Holds the mount point %1; not moved to the Trash, which would take the mounted volume&apos;s files along</source>
        <translation>Holds the mount point %1; not moved to the Trash, which would take the mounted volume&apos;s files along</translation>
    </message>
    <message>
        <source>The Trash service reports: %1</source>
        <translation>The Trash service reports: %1</translation>
    </message>
    <message>
        <source>Could not move to the Trash</source>
        <translation>Could not move to the Trash</translation>
    </message>
    <message>
        <source>not available on Linux: there is no system-wide content index to rebuild</source>
        <translation>not available on Linux: there is no system-wide content index to rebuild</translation>
    </message>
    <message>
        <source>not available on Linux: there are no Time Machine local snapshots</source>
        <translation>not available on Linux: there are no Time Machine local snapshots</translation>
    </message>
    <message>
        <source>not available on Linux: the mounted root file system cannot be verified in use</source>
        <translation>not available on Linux: the mounted root file system cannot be verified in use</translation>
    </message>
    <message>
        <source>not available on Linux: periodic maintenance runs from systemd timers</source>
        <translation>not available on Linux: periodic maintenance runs from systemd timers</translation>
    </message>
    <message>
        <source>not available on this system</source>
        <translation>not available on this system</translation>
    </message>
    <message>
        <source>Unused blobs</source>
        <translation>Unused blobs</translation>
    </message>
    <message>
        <source>Blobs kept: another Ollama manifest cannot be read</source>
        <translation>Blobs kept: another Ollama manifest cannot be read</translation>
    </message>
    <message>
        <source>Manifest cannot be read: its blobs are kept</source>
        <translation>Manifest cannot be read: its blobs are kept</translation>
    </message>
    <message>
        <source>Integer</source>
        <translation>Integer</translation>
    </message>
    <message>
        <source>Floating point</source>
        <translation>Floating point</translation>
    </message>
    <message>
        <source>Memory</source>
        <translation>Memory</translation>
    </message>
    <message>
        <source>System Library</source>
        <translation>System Library</translation>
    </message>
    <message>
        <source>Media Engine</source>
        <translation>Media Engine</translation>
    </message>
    <message>
        <source>Compute</source>
        <translation>Compute</translation>
    </message>
    <message>
        <source>Image Processing</source>
        <translation>Image Processing</translation>
    </message>
    <message>
        <source>Simulation</source>
        <translation>Simulation</translation>
    </message>
    <message>
        <source>Rendering</source>
        <translation>Rendering</translation>
    </message>
    <message>
        <source>Efficiency</source>
        <translation>Efficiency</translation>
    </message>
    <message>
        <source>Performance</source>
        <translation>Performance</translation>
    </message>
    <message>
        <source>Off (charge to 100%)</source>
        <translation>Off (charge to 100%)</translation>
    </message>
    <message>
        <source>Hold at 80%</source>
        <translation>Hold at 80%</translation>
    </message>
    <message>
        <source>Hold at 90%</source>
        <translation>Hold at 90%</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Automatic</translation>
    </message>
    <message>
        <source>Max cooling</source>
        <translation>Max cooling</translation>
    </message>
    <message>
        <source>Quiet</source>
        <translation>Quiet</translation>
    </message>
    <message>
        <source>The AI benchmark is not part of this build of the application</source>
        <translation>The AI benchmark is not part of this build of the application</translation>
    </message>
    <message>
        <source>The benchmark stopped without a result or a reason</source>
        <translation>The benchmark stopped without a result or a reason</translation>
    </message>
    <message>
        <source>Left in place: it now holds the user&apos;s own data: %1</source>
        <translation>Left in place: it now holds the user&apos;s own data: %1</translation>
    </message>
    <message>
        <source>On the never-clean list</source>
        <translation>On the never-clean list</translation>
    </message>
    <message>
        <source>Model weights, removed only from the model list: %1</source>
        <translation>Model weights, removed only from the model list: %1</translation>
    </message>
    <message>
        <source>Kept, a database: %1</source>
        <translation>Kept, a database: %1</translation>
    </message>
    <message>
        <source>Kept, a document: %1</source>
        <translation>Kept, a document: %1</translation>
    </message>
    <message>
        <source>Kept, an editor&apos;s history of edits: %1</source>
        <translation>Kept, an editor&apos;s history of edits: %1</translation>
    </message>
    <message>
        <source>Kept, a sign-in file: %1</source>
        <translation>Kept, a sign-in file: %1</translation>
    </message>
    <message>
        <source>%1 was replaced right before the move; what was put in its place went to the Trash as %2 and could not be put back</source>
        <translation>%1 was replaced right before the move; what was put in its place went to the Trash as %2 and could not be put back</translation>
    </message>
    <message>
        <source>%1 was replaced right before the move; what was put in its place is back there and nothing was moved</source>
        <translation>%1 was replaced right before the move; what was put in its place is back there and nothing was moved</translation>
    </message>
    <message>
        <source>Cannot be read: %1; nothing that cannot be read is moved to the Trash</source>
        <translation>Cannot be read: %1; nothing that cannot be read is moved to the Trash</translation>
    </message>
    <message>
        <source>%1 could no longer be read when it was moved, and it could not be put back (%2): it is in the Trash as %3</source>
        <translation>%1 could no longer be read when it was moved, and it could not be put back (%2): it is in the Trash as %3</translation>
    </message>
    <message>
        <source>%1 could no longer be read when it was moved; it is back where it was and nothing was moved</source>
        <translation>%1 could no longer be read when it was moved; it is back where it was and nothing was moved</translation>
    </message>
    <message>
        <source>Left in place: it holds uncommitted work made since the scan: %1</source>
        <translation>Left in place: it holds uncommitted work made since the scan: %1</translation>
    </message>
    <message>
        <source>Stays with the application, which was not removed</source>
        <translation>Stays with the application, which was not removed</translation>
    </message>
    <message>
        <source>Is a volume of its own (a subvolume or a mount); not moved to the Trash, which would take that volume&apos;s files along</source>
        <translation>Is a volume of its own (a subvolume or a mount); not moved to the Trash, which would take that volume&apos;s files along</translation>
    </message>
    <message>
        <source>It holds %1 now, more than the %2 confirmed</source>
        <translation>It holds %1 now, more than the %2 confirmed</translation>
    </message>
    <message>
        <source>Cannot be read: %1</source>
        <translation>Cannot be read: %1</translation>
    </message>
    <message>
        <source>Kept, a checkout with uncommitted work: %1</source>
        <translation>Kept, a checkout with uncommitted work: %1</translation>
    </message>
    <message>
        <source>It would also remove the protected package(s) %1</source>
        <translation>It would also remove the protected package(s) %1</translation>
    </message>
    <message>
        <source>What the removal takes changed since it was confirmed (confirmed: %1; now: %2); nothing was removed</source>
        <translation>What the removal takes changed since it was confirmed (confirmed: %1; now: %2); nothing was removed</translation>
    </message>
    <message>
        <source>PackageKit reports: %1</source>
        <translation>PackageKit reports: %1</translation>
    </message>
    <message>
        <source>PackageKit reported an error</source>
        <translation>PackageKit reported an error</translation>
    </message>
    <message>
        <source>There is no system bus: %1</source>
        <translation>There is no system bus: %1</translation>
    </message>
    <message>
        <source>PackageKit could not be reached: %1</source>
        <translation>PackageKit could not be reached: %1</translation>
    </message>
    <message>
        <source>PackageKit gave no transaction</source>
        <translation>PackageKit gave no transaction</translation>
    </message>
    <message>
        <source>The system bus refused to pass PackageKit&apos;s answers</source>
        <translation>The system bus refused to pass PackageKit&apos;s answers</translation>
    </message>
    <message>
        <source>The system bus went away: %1</source>
        <translation>The system bus went away: %1</translation>
    </message>
    <message>
        <source>PackageKit did not finish in time</source>
        <translation>PackageKit did not finish in time</translation>
    </message>
    <message>
        <source>PackageKit did not finish the task</source>
        <translation>PackageKit did not finish the task</translation>
    </message>
    <message>
        <source>PackageKit refused the request: %1</source>
        <translation>PackageKit refused the request: %1</translation>
    </message>
    <message>
        <source>The package %1 is not installed</source>
        <translation>The package %1 is not installed</translation>
    </message>
    <message>
        <source>Nothing to remove</source>
        <translation>Nothing to remove</translation>
    </message>
    <message>
        <source>The Trash could not write the record %1 would be restored from, as the disk is full; it was left where it was</source>
        <translation>The Trash could not write the record %1 would be restored from, as the disk is full; it was left where it was</translation>
    </message>
    <message>
        <source>The Trash could not write the record %1 would be restored from, as the disk has no room for another file; it was left where it was</source>
        <translation>The Trash could not write the record %1 would be restored from, as the disk has no room for another file; it was left where it was</translation>
    </message>
    <message>
        <source>The Trash could not write the record %1 would be restored from, as the disk is read-only; it was left where it was</source>
        <translation>The Trash could not write the record %1 would be restored from, as the disk is read-only; it was left where it was</translation>
    </message>
    <message>
        <source>The Trash wrote no whole record for %1 to be restored from; it was left where it was</source>
        <translation>The Trash wrote no whole record for %1 to be restored from; it was left where it was</translation>
    </message>
    <message>
        <source>The Trash wrote no whole record for %1 to be restored from, and it could not be put back (%2): it is in the Trash as %3</source>
        <translation>The Trash wrote no whole record for %1 to be restored from, and it could not be put back (%2): it is in the Trash as %3</translation>
    </message>
    <message>
        <source>Kept, not known to be a cache: %1</source>
        <translation>Kept, not known to be a cache: %1</translation>
    </message>
    <message>
        <source>%1 was replaced since it was listed; nothing was moved</source>
        <translation>%1 was replaced since it was listed; nothing was moved</translation>
    </message>
    <message>
        <source>%1 left its place, but the Trash holds nothing it could be restored from</source>
        <translation>%1 left its place, but the Trash holds nothing it could be restored from</translation>
    </message>
    <message>
        <source>A folder on the way to %1 became a symbolic link since it was listed; left as it is</source>
        <translation>A folder on the way to %1 became a symbolic link since it was listed; left as it is</translation>
    </message>
    <message>
        <source>A folder on the way to %1 became another volume since it was listed; left as it is</source>
        <translation>A folder on the way to %1 became another volume since it was listed; left as it is</translation>
    </message>
    <message>
        <source>%1 was replaced since it was listed; left as it is</source>
        <translation>%1 was replaced since it was listed; left as it is</translation>
    </message>
    <message>
        <source>Cannot be read in full: %1</source>
        <translation>Cannot be read in full: %1</translation>
    </message>
    <message>
        <source>Holds %1, which is another volume (a subvolume or a mount); not moved to the Trash, which would take that volume&apos;s files along</source>
        <translation>Holds %1, which is another volume (a subvolume or a mount); not moved to the Trash, which would take that volume&apos;s files along</translation>
    </message>
    <message>
        <source>Kept, not known to be an installer: %1</source>
        <translation>Kept, not known to be an installer: %1</translation>
    </message>
    <message>
        <source>Kept, a conversation history: %1</source>
        <translation>Kept, a conversation history: %1</translation>
    </message>
    <message>
        <source>Kept, model weights outside the model list: %1</source>
        <translation>Kept, model weights outside the model list: %1</translation>
    </message>
    <message>
        <source>dpkg could not tell what its files take</source>
        <translation>dpkg could not tell what its files take</translation>
    </message>
    <message>
        <source>no firewall service is active, and the nftables ruleset cannot be read</source>
        <translation>no firewall service is active, and the nftables ruleset cannot be read</translation>
    </message>
    <message>
        <source>the %1 service is active, but the ruleset in effect cannot be read</source>
        <translation>the %1 service is active, but the ruleset in effect cannot be read</translation>
    </message>
    <message>
        <source>the %1 service is active, but whether its rules are in effect can only be read as root</source>
        <translation>the %1 service is active, but whether its rules are in effect can only be read as root</translation>
    </message>
    <message numerus="yes">
        <source>%n item(s) could not be moved to the Trash</source>
        <translation>
            <numerusform>%n item could not be moved to the Trash</numerusform>
            <numerusform>%n items could not be moved to the Trash</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n new item(s) left in place (not confirmed)</source>
        <translation>
            <numerusform>%n new item left in place (not confirmed)</numerusform>
            <numerusform>%n new items left in place (not confirmed)</numerusform>
        </translation>
    </message>
    <message>
        <source>Kept: another copy of the application uses it: %1</source>
        <translation>Kept: another copy of the application uses it: %1</translation>
    </message>
    <message>
        <source>Kept: its application is installed now</source>
        <translation>Kept: its application is installed now</translation>
    </message>
</context>
<context>
    <name>BenchmarkHistorySection</name>
    <message>
        <source>History</source>
        <translation>History</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
</context>
<context>
    <name>BenchmarkKindResultView</name>
    <message>
        <source>Category Scores</source>
        <translation>Category Scores</translation>
    </message>
    <message>
        <source>LLM Capability</source>
        <translation>LLM Capability</translation>
    </message>
    <message>
        <source>Experimental</source>
        <translation>Experimental</translation>
    </message>
    <message>
        <source>Max Model Size</source>
        <translation>Max Model Size</translation>
    </message>
</context>
<context>
    <name>BenchmarkView</name>
    <message>
        <source>NAND Wear Warning</source>
        <translation>NAND Wear Warning</translation>
    </message>
    <message>
        <source>The &apos;Run All&apos; suite includes a disk benchmark that writes several gigabytes of data. Frequent benchmarking may reduce the lifespan of your SSD. Are you sure you want to proceed?</source>
        <translation>The &apos;Run All&apos; suite includes a disk benchmark that writes several gigabytes of data. Frequent benchmarking may reduce the lifespan of your SSD. Are you sure you want to proceed?</translation>
    </message>
    <message>
        <source>The disk benchmark will write several gigabytes of data to your storage. Frequent benchmarking may reduce the lifespan of your SSD. Are you sure you want to proceed?</source>
        <translation>The disk benchmark will write several gigabytes of data to your storage. Frequent benchmarking may reduce the lifespan of your SSD. Are you sure you want to proceed?</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Run Anyway</source>
        <translation>Run Anyway</translation>
    </message>
    <message>
        <source>Dismiss</source>
        <translation>Dismiss</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>Volume</translation>
    </message>
    <message>
        <source>Run All</source>
        <translation>Run All</translation>
    </message>
    <message>
        <source>Keep Screen Awake</source>
        <translation>Keep Screen Awake</translation>
    </message>
    <message>
        <source>No benchmarks yet</source>
        <translation>No benchmarks yet</translation>
    </message>
    <message>
        <source>Run a test to see results here.</source>
        <translation>Run a test to see results here.</translation>
    </message>
    <message>
        <source>Running Benchmarks...</source>
        <translation>Running Benchmarks...</translation>
    </message>
    <message>
        <source>CPU</source>
        <translation>CPU</translation>
    </message>
    <message>
        <source>GPU</source>
        <translation>GPU</translation>
    </message>
    <message>
        <source>Disk</source>
        <translation>Disk</translation>
    </message>
    <message>
        <source>AI</source>
        <translation>AI</translation>
    </message>
    <message>
        <source>CPU Score</source>
        <translation>CPU Score</translation>
    </message>
    <message>
        <source>GPU Score</source>
        <translation>GPU Score</translation>
    </message>
    <message>
        <source>Disk Score</source>
        <translation>Disk Score</translation>
    </message>
    <message>
        <source>AI Score</source>
        <translation>AI Score</translation>
    </message>
</context>
<context>
    <name>ByteFormat</name>
    <message numerus="yes">
        <source>%n 字节</source>
        <translation>
            <numerusform>%n byte</numerusform>
            <numerusform>%n bytes</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>CPUBenchmarkResultView</name>
    <message>
        <source>CPU Score</source>
        <translation>CPU Score</translation>
    </message>
    <message>
        <source>Tab</source>
        <translation>Tab</translation>
    </message>
    <message>
        <source>Single-Core Comparison</source>
        <translation>Single-Core Comparison</translation>
    </message>
    <message>
        <source>Multi-Core Comparison</source>
        <translation>Multi-Core Comparison</translation>
    </message>
    <message>
        <source>Category Scores</source>
        <translation>Category Scores</translation>
    </message>
    <message>
        <source>Single-Core</source>
        <translation>Single-Core</translation>
    </message>
    <message>
        <source>Multi-Core</source>
        <translation>Multi-Core</translation>
    </message>
</context>
<context>
    <name>CacheRows</name>
    <message numerus="yes">
        <source>%1 — 除 %n 项外全部</source>
        <translation>
            <numerusform>%1 — all but %n entry</numerusform>
            <numerusform>%1 — all but %n entries</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>CleanerHistoryPanel</name>
    <message>
        <source>最近清理</source>
        <translation>Recent Cleanups</translation>
    </message>
    <message>
        <source>删除这条记录</source>
        <translation>Delete This Record</translation>
    </message>
    <message>
        <source>累计释放 %1</source>
        <translation>%1 freed in total</translation>
    </message>
    <message>
        <source>，%1 在废纸篓</source>
        <translation>, %1 in the Trash</translation>
    </message>
    <message>
        <source>%1 移到废纸篓</source>
        <translation>%1 moved to the Trash</translation>
    </message>
    <message>
        <source>另有 %1 在废纸篓</source>
        <translation>Another %1 in the Trash</translation>
    </message>
    <message numerus="yes">
        <source>%n 项</source>
        <translation>
            <numerusform>%n item</numerusform>
            <numerusform>%n items</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>CleanerRowMenu</name>
    <message>
        <source>在文件管理器中显示</source>
        <translation>Show in File Manager</translation>
    </message>
    <message>
        <source>拷贝路径</source>
        <translation>Copy Path</translation>
    </message>
    <message>
        <source>永不清理此项</source>
        <translation>Never Clean This Item</translation>
    </message>
</context>
<context>
    <name>CleanerWhitelistPanel</name>
    <message>
        <source>永不清理白名单</source>
        <translation>Never-Clean List</translation>
    </message>
    <message>
        <source>全部移除</source>
        <translation>Remove All</translation>
    </message>
</context>
<context>
    <name>CloseAppButton</name>
    <message>
        <source>关闭应用: </source>
        <translation>Quit app: </translation>
    </message>
</context>
<context>
    <name>ConfirmPopup</name>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>DebloatView</name>
    <message>
        <source>关闭系统诊断上报、广告遥测与后台提示，所有修改均支持一键安全还原。</source>
        <translation>Turns off system diagnostics reporting, ad telemetry and background tips; every change can be safely undone in one click.</translation>
    </message>
    <message>
        <source>一键撤销所有变更</source>
        <translation>Undo All Changes</translation>
    </message>
    <message>
        <source>已启用</source>
        <translation>Enabled</translation>
    </message>
    <message>
        <source>精简</source>
        <translation>Slim Down</translation>
    </message>
    <message>
        <source>精简调优结果</source>
        <translation>Slimming Result</translation>
    </message>
    <message>
        <source>好的</source>
        <translation>OK</translation>
    </message>
    <message numerus="yes">
        <source>系统已精简配置: %n 项已修改</source>
        <translation>
            <numerusform>System slimmed down: %n setting changed</numerusform>
            <numerusform>System slimmed down: %n settings changed</numerusform>
        </translation>
    </message>
    <message>
        <source>撤销</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>这项设置已由其他方式设为精简后的值，没有可撤销的修改记录。</source>
        <translation>This setting already holds the slimmed-down value, set some other way; there is no change on record to undo.</translation>
    </message>
    <message>
        <source>修改记录中有这项设置，但它现在不是精简后的值（已在别处更改）。</source>
        <translation>The record holds a change of this setting, but it no longer holds the slimmed-down value (it was changed elsewhere).</translation>
    </message>
    <message>
        <source>此系统上没有这项设置，无法读取它的当前状态。</source>
        <translation>This system has no such setting, so its current state cannot be read.</translation>
    </message>
    <message>
        <source>无法读取这项设置的当前状态。</source>
        <translation>The current state of this setting cannot be read.</translation>
    </message>
    <message>
        <source>正在读取各项设置的当前状态…</source>
        <translation>Reading the current state of each setting…</translation>
    </message>
    <message>
        <source>无法读取这些设置的当前状态。</source>
        <translation>The current state of these settings cannot be read.</translation>
    </message>
    <message numerus="yes">
        <source>（另有 %n 项无法读取）</source>
        <translation>
            <numerusform> (%n more cannot be read)</numerusform>
            <numerusform> (%n more cannot be read)</numerusform>
        </translation>
    </message>
    <message>
        <source>已成功应用: %1</source>
        <translation>Applied: %1</translation>
    </message>
    <message>
        <source>已写入 %1，但读回的是另一个值：设置没有生效。</source>
        <translation>%1 was written, but the setting reads back another value: it did not take effect.</translation>
    </message>
    <message>
        <source>已写入 %1，但无法读回这项设置，不能确认它已生效。</source>
        <translation>%1 was written, but the setting cannot be read back, so it cannot be confirmed that it took effect.</translation>
    </message>
    <message>
        <source>未能应用 %1（可能需要更高系统权限）。</source>
        <translation>Could not apply %1 (it may need higher system privileges).</translation>
    </message>
    <message>
        <source>未能应用 %1（此系统上不可用：没有可修改的系统偏好设置）。</source>
        <translation>Could not apply %1 (not available on this system: there are no system preferences to change).</translation>
    </message>
    <message>
        <source>未能应用 %1（无法读取当前设置，为保证可以还原，未做修改）。</source>
        <translation>Could not apply %1 (the current setting cannot be read, so nothing was changed, to keep the change reversible).</translation>
    </message>
    <message>
        <source>未能应用 %1（当前设置的类型无法安全还原，未做修改）。</source>
        <translation>Could not apply %1 (the current setting has a type that cannot be restored safely, so nothing was changed).</translation>
    </message>
    <message>
        <source>未能应用 %1（无法保存修改记录，未做修改）。</source>
        <translation>Could not apply %1 (the change record cannot be saved, so nothing was changed).</translation>
    </message>
    <message>
        <source>已恢复系统默认: %1</source>
        <translation>Restored to the system default: %1</translation>
    </message>
    <message>
        <source>未能恢复 %1，该修改仍保留在记录中。</source>
        <translation>Could not restore %1; the change stays on record.</translation>
    </message>
    <message>
        <source>未能恢复 %1（此系统上不可用），该修改仍保留在记录中。</source>
        <translation>Could not restore %1 (not available on this system); the change stays on record.</translation>
    </message>
    <message>
        <source>%1 不是由本程序修改的：没有可撤销的修改记录，未做更改。</source>
        <translation>%1 was not changed by this application: there is no change on record to undo, so nothing was changed.</translation>
    </message>
    <message>
        <source>已写回 %1 之前的值，但读回的不是它：该修改仍保留在记录中。</source>
        <translation>The earlier value of %1 was written back, but the setting does not read it; the change stays on record.</translation>
    </message>
    <message numerus="yes">
        <source>已撤销 %n 项精简设置，恢复系统默认。</source>
        <translation>
            <numerusform>Undid %n slimming setting; the system default is back.</numerusform>
            <numerusform>Undid %n slimming settings; the system defaults are back.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>DiskExplorer</name>
    <message>
        <source>Size, Largest First</source>
        <translation>Size, Largest First</translation>
    </message>
    <message>
        <source>Size, Smallest First</source>
        <translation>Size, Smallest First</translation>
    </message>
    <message>
        <source>Name, A–Z</source>
        <translation>Name, A–Z</translation>
    </message>
    <message>
        <source>Modified, Newest First</source>
        <translation>Modified, Newest First</translation>
    </message>
    <message numerus="yes">
        <source>%n items · %1</source>
        <translation>
            <numerusform>%n item · %1</numerusform>
            <numerusform>%n items · %1</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>DiskExplorerView</name>
    <message>
        <source>Back</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>Space Explorer</source>
        <translation>Space Explorer</translation>
    </message>
    <message>
        <source>Hidden files are shown. Click to hide them.</source>
        <translation>Hidden files are shown. Click to hide them.</translation>
    </message>
    <message>
        <source>Hidden files are hidden. Click to show them.</source>
        <translation>Hidden files are hidden. Click to show them.</translation>
    </message>
    <message>
        <source>Hiding Off</source>
        <translation>Hiding Off</translation>
    </message>
    <message>
        <source>Show Hidden</source>
        <translation>Show Hidden</translation>
    </message>
    <message>
        <source>Measure this folder again</source>
        <translation>Measure this folder again</translation>
    </message>
    <message>
        <source>Rescan</source>
        <translation>Rescan</translation>
    </message>
    <message>
        <source>Sort</source>
        <translation>Sort</translation>
    </message>
    <message>
        <source>Grant access in the Cleaner tab first</source>
        <translation>Grant access in the Cleaner tab first</translation>
    </message>
    <message>
        <source>检测到此文件夹内容已变化，测量结果可能已过期。</source>
        <translation>This folder has changed; the measurement may be out of date.</translation>
    </message>
    <message>
        <source>重新测量</source>
        <translation>Measure Again</translation>
    </message>
    <message>
        <source>Moving to Trash…</source>
        <translation>Moving to Trash…</translation>
    </message>
    <message>
        <source>Scanning...</source>
        <translation>Scanning...</translation>
    </message>
    <message>
        <source>Empty folder</source>
        <translation>Empty folder</translation>
    </message>
    <message>
        <source>Move to Trash?</source>
        <translation>Move to Trash?</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Move to Trash</source>
        <translation>Move to Trash</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Show in File Manager</source>
        <translation>Show in File Manager</translation>
    </message>
    <message numerus="yes">
        <source>有 %n 个文件夹无法读取，总计不完整：标有 ≥ 的大小不含其中内容。</source>
        <translation>
            <numerusform>%n folder could not be read, so the total is incomplete: sizes marked ≥ leave out its contents.</numerusform>
            <numerusform>%n folders could not be read, so the total is incomplete: sizes marked ≥ leave out their contents.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>DuplicateAutoShare</name>
    <message>
        <source>重复文件已自动共享</source>
        <translation>Duplicate files were shared automatically</translation>
    </message>
    <message numerus="yes">
        <source>%n 个文件共享了存储，释放 %1。这次共享的记录未能写完（磁盘已满或记录文件夹无法写入），暂时无法撤销；腾出空间后打开「重复文件」页会补全记录。</source>
        <translation>
            <numerusform>%n file now shares storage, freeing %1. The record of this share could not be finished (the disk is full or the record folder cannot be written), so it cannot be undone yet; once there is room, opening the Duplicates page completes the record.</numerusform>
            <numerusform>%n files now share storage, freeing %1. The record of this share could not be finished (the disk is full or the record folder cannot be written), so it cannot be undone yet; once there is room, opening the Duplicates page completes the record.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 个文件共享了存储，释放 %1。可在「重复文件」页撤销。</source>
        <translation>
            <numerusform>%n file now shares storage, freeing %1. You can undo this on the Duplicates page.</numerusform>
            <numerusform>%n files now share storage, freeing %1. You can undo this on the Duplicates page.</numerusform>
        </translation>
    </message>
    <message>
        <source>约 %1</source>
        <translation>about %1</translation>
    </message>
</context>
<context>
    <name>DuplicateFold</name>
    <message>
        <source>文件已不存在</source>
        <translation>The file no longer exists</translation>
    </message>
    <message>
        <source>位于其他磁盘</source>
        <translation>On a different disk</translation>
    </message>
    <message>
        <source>受保护或已锁定</source>
        <translation>Protected or locked</translation>
    </message>
    <message>
        <source>共享时发生了变化</source>
        <translation>Changed while sharing</translation>
    </message>
    <message>
        <source>最近修改过</source>
        <translation>Modified recently</translation>
    </message>
    <message>
        <source>正被其他应用打开</source>
        <translation>Open in another app</translation>
    </message>
    <message>
        <source>属性无法完全保留</source>
        <translation>Its attributes can&apos;t be kept exactly</translation>
    </message>
    <message>
        <source>无法共享</source>
        <translation>Couldn&apos;t be shared</translation>
    </message>
    <message>
        <source>无法恢复</source>
        <translation>Couldn&apos;t be restored</translation>
    </message>
    <message>
        <source>所在文件夹现在不可写入</source>
        <translation>Its folder can&apos;t be written to now</translation>
    </message>
    <message>
        <source>无法确认这个位置的文件是共享时的那一个，保持原样</source>
        <translation>Can&apos;t tell that the file at this name is the one that was shared; it was left as it is</translation>
    </message>
    <message>
        <source>它的位置上现在挂载着别的内容，其下的文件保持原样，记录保留</source>
        <translation>Something is mounted over its name now; the file beneath is left as it is and stays in the record</translation>
    </message>
    <message>
        <source>所在文件夹不可写入，之后无法撤销</source>
        <translation>Its folder can&apos;t be written to, so this could not be undone later</translation>
    </message>
    <message>
        <source>磁盘空间已满</source>
        <translation>The disk is full</translation>
    </message>
    <message>
        <source>撤销时文件正被修改</source>
        <translation>The file was being modified during the undo</translation>
    </message>
    <message>
        <source>无法写入共享记录</source>
        <translation>The share record couldn&apos;t be written</translation>
    </message>
    <message>
        <source>Node 依赖包</source>
        <translation>Node packages</translation>
    </message>
    <message>
        <source>Python 包</source>
        <translation>Python packages</translation>
    </message>
    <message>
        <source>构建产物</source>
        <translation>Build output</translation>
    </message>
    <message>
        <source>应用</source>
        <translation>Apps</translation>
    </message>
    <message>
        <source>图片</source>
        <translation>Pictures</translation>
    </message>
    <message>
        <source>视频</source>
        <translation>Videos</translation>
    </message>
    <message>
        <source>音频</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>压缩包</source>
        <translation>Archives</translation>
    </message>
    <message>
        <source>文档</source>
        <translation>Documents</translation>
    </message>
    <message>
        <source>其他</source>
        <translation>Other</translation>
    </message>
    <message>
        <source>在永不清理列表中，已取消勾选</source>
        <translation>on the never-clean list, deselected</translation>
    </message>
    <message>
        <source>共享到一半时文件有变化，已共享的部分记入共享记录，可撤销</source>
        <translation>changed while being shared; the part already shared is in the share record and can be undone</translation>
    </message>
    <message>
        <source>已与保留的文件共享存储（另一次共享已处理），这次未做改动</source>
        <translation>already shares its storage with the file kept (another share did it); nothing was changed this time</translation>
    </message>
    <message>
        <source>文件太小，数据存放在文件系统的记录里，共享不能释放空间</source>
        <translation>Too small: its data sits in the file system&apos;s own records, so sharing frees nothing</translation>
    </message>
    <message>
        <source>共享后这个位置已换成另一个文件，两者都保持原样</source>
        <translation>another file has taken its name since the share; both are left as they are</translation>
    </message>
    <message>
        <source>只有预留的空间、没有数据，这个磁盘不共享预留空间，共享不能释放空间</source>
        <translation>Holds only space set aside and no data; this disk does not share such space, so sharing frees nothing</translation>
    </message>
</context>
<context>
    <name>DuplicateFoldScreenModel</name>
    <message>
        <source>重复文件共享</source>
        <translation>Duplicate File Sharing</translation>
    </message>
    <message>
        <source>撤销重复文件共享</source>
        <translation>Undo Duplicate Sharing</translation>
    </message>
</context>
<context>
    <name>DuplicateFoldView</name>
    <message>
        <source>重复文件共享</source>
        <translation>Duplicate File Sharing</translation>
    </message>
    <message>
        <source>相同文件共享同一份 btrfs/XFS 存储 · 不删除任何文件</source>
        <translation>Identical files share one copy of btrfs/XFS storage · no file is deleted</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>共享选中副本</source>
        <translation>Share Selected Copies</translation>
    </message>
    <message>
        <source>主目录所在的文件系统不能共享存储：只有 btrfs 和开启了 reflink 的 XFS 能让相同文件共用一份数据，所以这里没有扫描。</source>
        <translation>The file system of your home folder cannot share storage: only btrfs and XFS with reflink let identical files use one copy of their data, so nothing was scanned here.</translation>
    </message>
    <message>
        <source>正在查找内容相同的文件…</source>
        <translation>Looking for files with identical contents…</translation>
    </message>
    <message>
        <source>扫描主目录里内容完全相同的文件（≥ 64 KB）。共享后每个文件都还在原处、可正常打开和修改，但只占用一份磁盘空间。</source>
        <translation>Scans your home folder for files with exactly the same contents (≥ 64 KB). Once shared, every file stays where it is and can be opened and changed as usual, but they take up the disk space of one copy.</translation>
    </message>
    <message>
        <source>开始扫描</source>
        <translation>Start Scan</translation>
    </message>
    <message>
        <source>可共享的副本</source>
        <translation>Copies That Can Be Shared</translation>
    </message>
    <message>
        <source>共享后，文件管理器仍按每个文件的完整大小显示，但磁盘可用空间会增加。快照和备份工具按内容保存，备份依旧完整；被共享的文件可能会再备份一次。修改其中任一文件时，文件系统只为改动的部分另占空间，其它副本不受影响。正在写入和最近改动的文件会被跳过。</source>
        <translation>After sharing, file managers still show each file at its full size, but the free space on the disk grows. Snapshot and backup tools store contents, so backups stay complete; a shared file may be backed up once more. When one of the files is changed, the file system only takes extra space for the changed parts; the other copies are not affected. Files being written and files changed recently are skipped.</translation>
    </message>
    <message>
        <source>没有可共享的重复文件</source>
        <translation>No duplicate files to share</translation>
    </message>
    <message>
        <source>在文件管理器中显示</source>
        <translation>Show in File Manager</translation>
    </message>
    <message>
        <source>拷贝路径</source>
        <translation>Copy Path</translation>
    </message>
    <message>
        <source>共享记录</source>
        <translation>Share Records</translation>
    </message>
    <message>
        <source>撤销</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>自动共享</source>
        <translation>Automatic Sharing</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>每天</source>
        <translation>Daily</translation>
    </message>
    <message>
        <source>每周</source>
        <translation>Weekly</translation>
    </message>
    <message>
        <source>到期后，在电脑闲置 10 分钟且接通电源或电量过半时，自动扫描主目录并共享全部重复文件。每次都会记入「共享记录」，可随时撤销。</source>
        <translation>When due, once the computer has been idle for 10 minutes and is on power or more than half charged, your home folder is scanned and every duplicate is shared. Each run is added to the share records and can be undone at any time.</translation>
    </message>
    <message>
        <source>不会删除任何文件。每个文件会先逐字节比对，再与保留的那份共用同一份 btrfs/XFS 数据块，名称、日期、权限与扩展属性保持不变。之后可随时在「共享记录」中撤销。</source>
        <translation>No file is deleted. Every file is first compared byte by byte, then shares the same btrfs/XFS data blocks as the copy that is kept; names, dates, permissions and extended attributes stay as they were. You can undo it at any time in the share records.</translation>
    </message>
    <message>
        <source>撤销这次共享？</source>
        <translation>Undo this sharing?</translation>
    </message>
    <message>
        <source>撤销并恢复独立副本</source>
        <translation>Undo and Restore Separate Copies</translation>
    </message>
</context>
<context>
    <name>FanBatteryView</name>
    <message>
        <source>此风扇目前无法控制：它既没有按所选模式运行，也没有交还系统。“恢复所有风扇与电池至系统托管”会再次尝试交还。</source>
        <translation>This fan is out of reach: it runs neither in the mode chosen nor under system control. “Return all fans and the battery to system control” tries to hand it back again.</translation>
    </message>
    <message>
        <source>SMC 风扇转速硬件调度</source>
        <translation>Fan Speed Control</translation>
    </message>
    <message>
        <source>当前 Mac 未检测到受控风扇（无风扇设计或传感器数据不可用）。</source>
        <translation>No controllable fans were found on this computer (fanless design or sensor data unavailable).</translation>
    </message>
    <message>
        <source>电池寿命与充放电养护 (Battery Care)</source>
        <translation>Battery Life and Charging Care (Battery Care)</translation>
    </message>
    <message>
        <source>充电阈值上限</source>
        <translation>Charge Limit</translation>
    </message>
    <message>
        <source>限制电池充电上限可显著减缓锂电池化学老化，延长电池循环寿命。</source>
        <translation>Limiting the battery&apos;s maximum charge markedly slows the chemical ageing of lithium cells and extends the battery&apos;s cycle life.</translation>
    </message>
    <message>
        <source>充电阈值</source>
        <translation>Charge Limit</translation>
    </message>
    <message>
        <source>此 Mac 没有内置电池</source>
        <translation>This computer has no built-in battery</translation>
    </message>
    <message>
        <source>台式机（Mac mini / Studio / Pro、iMac）由市电供电，充电阈值养护不适用。</source>
        <translation>Desktop computers run on mains power, so charge limit care does not apply.</translation>
    </message>
    <message>
        <source>系统底层策略重置</source>
        <translation>System Policy Reset</translation>
    </message>
    <message>
        <source>重置硬件控制</source>
        <translation>Reset Hardware Control</translation>
    </message>
    <message>
        <source>恢复所有风扇与电池至系统托管</source>
        <translation>Return all fans and the battery to system control</translation>
    </message>
    <message>
        <source>特权助手的恢复记录已损坏，无法确定哪些设置仍被强制。点击上方按钮将重置所有风扇与充电上限，交还系统托管。</source>
        <translation>The privileged helper&apos;s restore record is damaged, so it cannot tell which settings are still being forced. Click the button above to reset all fans and the charge limit and hand them back to the system.</translation>
    </message>
    <message>
        <source>正在读取风扇…</source>
        <translation>Reading the fans…</translation>
    </message>
</context>
<context>
    <name>GeneralSettingsModel</name>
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
    <message>
        <source>CPU</source>
        <translation>CPU</translation>
    </message>
    <message>
        <source>内存</source>
        <translation>Memory</translation>
    </message>
    <message>
        <source>GPU</source>
        <translation>GPU</translation>
    </message>
    <message>
        <source>ANE</source>
        <translation>ANE</translation>
    </message>
    <message>
        <source>下载</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>上传</source>
        <translation>Upload</translation>
    </message>
    <message>
        <source>功耗</source>
        <translation>Power</translation>
    </message>
    <message>
        <source>节能</source>
        <translation>Power Saving</translation>
    </message>
    <message>
        <source>标准</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>诊断</source>
        <translation>Diagnostics</translation>
    </message>
    <message>
        <source>窗口打开时每 %1 秒采样一次，其余时间每 %2 秒一次</source>
        <translation>Samples every %1 s while the window is open, every %2 s otherwise</translation>
    </message>
    <message>
        <source>没有可启动的程序名</source>
        <translation>No program name to start</translation>
    </message>
    <message>
        <source>已启用，未运行</source>
        <translation>Enabled, not running</translation>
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
    <message>
        <source>重启 Zelkor Pro 后生效</source>
        <translation>Takes effect after restarting Zelkor Pro</translation>
    </message>
    <message>
        <source>托盘图标旁显示的一项读数，读不到时显示 --</source>
        <translation>One reading shown beside the tray icon; -- when it cannot be read</translation>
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
    <name>HealthView</name>
    <message>
        <source>Check again</source>
        <translation>Check again</translation>
    </message>
    <message>
        <source>Alerts</source>
        <translation>Alerts</translation>
    </message>
    <message>
        <source>Show notifications</source>
        <translation>Show notifications</translation>
    </message>
    <message>
        <source>Play a sound</source>
        <translation>Play a sound</translation>
    </message>
    <message>
        <source>Recent alerts</source>
        <translation>Recent alerts</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Sampling</source>
        <translation>Sampling</translation>
    </message>
    <message>
        <source>Profile</source>
        <translation>Profile</translation>
    </message>
    <message>
        <source>Power saver</source>
        <translation>Power saver</translation>
    </message>
    <message>
        <source>Standard</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>Diagnostic</source>
        <translation>Diagnostic</translation>
    </message>
    <message>
        <source>Menu bar shows</source>
        <translation>Menu bar shows</translation>
    </message>
    <message>
        <source>CPU</source>
        <translation>CPU</translation>
    </message>
    <message>
        <source>Memory</source>
        <translation>Memory</translation>
    </message>
    <message>
        <source>GPU</source>
        <translation>GPU</translation>
    </message>
    <message>
        <source>ANE</source>
        <translation>ANE</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>Upload</source>
        <translation>Upload</translation>
    </message>
    <message>
        <source>Power draw</source>
        <translation>Power draw</translation>
    </message>
    <message>
        <source>One reading next to the icon. It shows -- when the value can&apos;t be read.</source>
        <translation>One reading next to the icon. It shows -- when the value can&apos;t be read.</translation>
    </message>
    <message>
        <source>History</source>
        <translation>History</translation>
    </message>
    <message>
        <source>Export as CSV…</source>
        <translation>Export as CSV…</translation>
    </message>
    <message>
        <source>Comma-separated values (*.csv)</source>
        <translation>Comma-separated values (*.csv)</translation>
    </message>
    <message numerus="yes">
        <source>The last 10 minutes are kept in memory (%n samples).</source>
        <translation>
            <numerusform>The last 10 minutes are kept in memory (%n sample).</numerusform>
            <numerusform>The last 10 minutes are kept in memory (%n samples).</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>HelperOnboardingCard</name>
    <message>
        <source>特权工具守护</source>
        <translation>Privileged Tool Daemon</translation>
    </message>
    <message>
        <source>风扇转速、电池养护等底层调度需要一个以 root 身份运行的系统守护进程。</source>
        <translation>Low-level control such as fan speed and battery care needs a system daemon running as root.</translation>
    </message>
    <message>
        <source>检测到已安装的守护进程版本较旧。重新安装以应用修复后的版本。</source>
        <translation>An older version of the daemon is installed. Reinstall it to get the fixed version.</translation>
    </message>
    <message>
        <source>安装时系统会弹出一次管理员密码请求。首次安装后可能还需要重新登录一次——这是正常步骤，按下方指引完成即可。</source>
        <translation>Installing asks once for an administrator password. After the first installation you may also need to log in again; that is a normal step, just follow the instructions below.</translation>
    </message>
    <message>
        <source>更新特权助手</source>
        <translation>Update Privileged Helper</translation>
    </message>
    <message>
        <source>安装特权助手</source>
        <translation>Install Privileged Helper</translation>
    </message>
    <message>
        <source>就差最后一步 — 请让当前账户获得访问 Zelkor Pro 特权助手的权限：</source>
        <translation>One last step: give this account access to the Zelkor Pro privileged helper:</translation>
    </message>
    <message>
        <source>点击下方按钮，查看当前账户还缺少哪项授权</source>
        <translation>Click the button below to see which permission this account still lacks</translation>
    </message>
    <message>
        <source>按说明完成（通常是注销并重新登录，让 zelkor-pro 用户组生效）</source>
        <translation>Follow the instructions (usually log out and back in so the zelkor-pro group takes effect)</translation>
    </message>
    <message>
        <source>返回本页面，状态会自动变为“已启用”</source>
        <translation>Come back to this page; the status changes to &quot;Enabled&quot; by itself</translation>
    </message>
    <message>
        <source>查看需要的授权</source>
        <translation>See the Required Permission</translation>
    </message>
    <message>
        <source>我已批准，重新检查</source>
        <translation>I Have Approved It, Check Again</translation>
    </message>
    <message>
        <source>移除特权助手</source>
        <translation>Remove Privileged Helper</translation>
    </message>
    <message>
        <source>安装遇到问题</source>
        <translation>Installation Problem</translation>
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
    <name>InspectorSummaryStrip</name>
    <message>
        <source>终止</source>
        <translation>Terminate</translation>
    </message>
    <message>
        <source>访达</source>
        <translation>File Manager</translation>
    </message>
</context>
<context>
    <name>InspectorTopBar</name>
    <message>
        <source>过滤进程、端口...</source>
        <translation>Filter processes, ports...</translation>
    </message>
    <message>
        <source>排序</source>
        <translation>Sort</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>释放未活跃内存</source>
        <translation>Free Inactive Memory</translation>
    </message>
</context>
<context>
    <name>InstalledApp</name>
    <message>
        <source>计算中...</source>
        <translation>Calculating...</translation>
    </message>
    <message>
        <source>预览中…</source>
        <translation>Previewing…</translation>
    </message>
    <message>
        <source>无法预览</source>
        <translation>Cannot preview</translation>
    </message>
    <message>
        <source>无法完整读取</source>
        <translation>Cannot be read in full</translation>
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
    <message>
        <source>屏幕保护程序没有返回凭据</source>
        <translation>the screen saver returned no cookie</translation>
    </message>
    <message>
        <source>桌面门户没有返回请求</source>
        <translation>the desktop portal returned no request</translation>
    </message>
    <message>
        <source>logind 没有返回描述符</source>
        <translation>logind returned no descriptor</translation>
    </message>
</context>
<context>
    <name>LeaderboardComparisonView</name>
    <message>
        <source>Couldn&apos;t load community scores</source>
        <translation>Couldn&apos;t load community scores</translation>
    </message>
    <message>
        <source>Same Model &amp; Configuration</source>
        <translation>Same Model &amp; Configuration</translation>
    </message>
    <message>
        <source>Other Devices</source>
        <translation>Other Devices</translation>
    </message>
</context>
<context>
    <name>LeftoverKind</name>
    <message>
        <source>应用支持文件</source>
        <translation>Application Support Files</translation>
    </message>
    <message>
        <source>缓存与临时数据</source>
        <translation>Caches and Temporary Data</translation>
    </message>
    <message>
        <source>偏好设置</source>
        <translation>Preferences</translation>
    </message>
    <message>
        <source>保存的窗口与状态</source>
        <translation>Saved Windows and State</translation>
    </message>
    <message>
        <source>沙盒隔离容器</source>
        <translation>Sandbox Containers</translation>
    </message>
    <message>
        <source>编组隔离容器</source>
        <translation>Group Containers</translation>
    </message>
    <message>
        <source>运行诊断日志</source>
        <translation>Diagnostic Logs</translation>
    </message>
    <message>
        <source>后台启动代理</source>
        <translation>Background Launch Agents</translation>
    </message>
    <message>
        <source>网络持久存储</source>
        <translation>Persistent Web Storage</translation>
    </message>
</context>
<context>
    <name>LegacyCPUHistoryDetailView</name>
    <message>
        <source>CPU Score</source>
        <translation>CPU Score</translation>
    </message>
    <message>
        <source>Single-Core</source>
        <translation>Single-Core</translation>
    </message>
    <message>
        <source>Multi-Core</source>
        <translation>Multi-Core</translation>
    </message>
    <message>
        <source>Saved by an older version: per-test details were not recorded.</source>
        <translation>Saved by an older version: per-test details were not recorded.</translation>
    </message>
</context>
<context>
    <name>MenuBarContentView</name>
    <message>
        <source>Zelkor Pro</source>
        <translation>Zelkor Pro</translation>
    </message>
    <message>
        <source>CPU</source>
        <translation>CPU</translation>
    </message>
    <message>
        <source>正在采样 CPU 进程...</source>
        <translation>Sampling CPU processes...</translation>
    </message>
    <message>
        <source>内存</source>
        <translation>Memory</translation>
    </message>
    <message>
        <source>正在采样内存进程...</source>
        <translation>Sampling memory processes...</translation>
    </message>
    <message>
        <source>网络</source>
        <translation>Network</translation>
    </message>
    <message>
        <source>正在检测网络进程...</source>
        <translation>Finding network processes...</translation>
    </message>
    <message>
        <source>ANE 神经引擎</source>
        <translation>Neural Engine (ANE)</translation>
    </message>
    <message>
        <source>实时功耗</source>
        <translation>Live Power</translation>
    </message>
    <message>
        <source>ANE 待机中 · 随时就绪</source>
        <translation>ANE on standby · ready</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>结束</source>
        <translation>End</translation>
    </message>
    <message>
        <source>强制退出</source>
        <translation>Force Quit</translation>
    </message>
</context>
<context>
    <name>MenuBarFooter</name>
    <message>
        <source>防休眠 (Keep Awake)</source>
        <translation>Keep Awake</translation>
    </message>
    <message>
        <source>隐私防窥监测 (Privacy)</source>
        <translation>Privacy Monitor</translation>
    </message>
    <message>
        <source>打开主界面</source>
        <translation>Open Main Window</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Quit</translation>
    </message>
</context>
<context>
    <name>MenuBarPanelWindow</name>
    <message>
        <source>Zelkor Pro</source>
        <translation>Zelkor Pro</translation>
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
    <name>MonitoringCenter</name>
    <message>
        <source>High temperature</source>
        <translation>High temperature</translation>
    </message>
    <message>
        <source>High CPU load</source>
        <translation>High CPU load</translation>
    </message>
    <message>
        <source>Heavy swap use</source>
        <translation>Heavy swap use</translation>
    </message>
    <message>
        <source>Memory pressure</source>
        <translation>Memory pressure</translation>
    </message>
    <message>
        <source>Low disk space</source>
        <translation>Low disk space</translation>
    </message>
    <message>
        <source>Low battery</source>
        <translation>Low battery</translation>
    </message>
    <message>
        <source>A process is using a lot of CPU</source>
        <translation>A process is using a lot of CPU</translation>
    </message>
    <message>
        <source>The kernel&apos;s pressure stall information reports that memory is under pressure.</source>
        <translation>The kernel&apos;s pressure stall information reports that memory is under pressure.</translation>
    </message>
    <message>
        <source>Hottest sensor: %.1f °C (limit %.0f °C)</source>
        <translation>Hottest sensor: %.1f °C (limit %.0f °C)</translation>
    </message>
    <message>
        <source>CPU at %.0f%% (limit %.0f%%)</source>
        <translation>CPU at %.0f%% (limit %.0f%%)</translation>
    </message>
    <message>
        <source>Swap in use: %s (limit %s)</source>
        <translation>Swap in use: %s (limit %s)</translation>
    </message>
    <message>
        <source>The system volume has %.0f%% free (limit %.0f%%)</source>
        <translation>The system volume has %.0f%% free (limit %.0f%%)</translation>
    </message>
    <message>
        <source>Battery at %.0f%% (limit %.0f%%)</source>
        <translation>Battery at %.0f%% (limit %.0f%%)</translation>
    </message>
    <message>
        <source>%@ is using %.0f%% of a core (limit %.0f%%)</source>
        <translation>%@ is using %.0f%% of a core (limit %.0f%%)</translation>
    </message>
</context>
<context>
    <name>OptimizeView</name>
    <message>
        <source>一键安全维护</source>
        <translation>One-Click Safe Maintenance</translation>
    </message>
    <message>
        <source>系统底层维护队列</source>
        <translation>System Maintenance Queue</translation>
    </message>
    <message>
        <source>执行安全维护</source>
        <translation>Run Safe Maintenance</translation>
    </message>
    <message>
        <source>实时环境状态防护 (Live-State Guards)</source>
        <translation>Live-State Guards</translation>
    </message>
    <message>
        <source>当前环境安全，所有前置检查均已通过</source>
        <translation>All is safe: every pre-check has passed</translation>
    </message>
    <message>
        <source>维护任务清单 (%1 项)</source>
        <translation>Maintenance Tasks (%1)</translation>
    </message>
    <message>
        <source>最近一次执行记录</source>
        <translation>Last Run</translation>
    </message>
    <message>
        <source>确认移到回收站</source>
        <translation>Confirm Moving to Trash</translation>
    </message>
    <message>
        <source>执行维护会把以下项目移到回收站，可随时从回收站恢复：</source>
        <translation>Running maintenance moves the following items to the Trash; you can restore them from the Trash at any time:</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>移到回收站并执行</source>
        <translation>Move to Trash and Run</translation>
    </message>
    <message numerus="yes">
        <source>%n 项安全维护策略：重建 Spotlight 索引、刷新 DNS 缓存、清理废弃系统日志等。</source>
        <translation>
            <numerusform>%n safe maintenance task: rebuild the search index, flush the DNS cache, clean up obsolete system logs and more.</numerusform>
            <numerusform>%n safe maintenance tasks: rebuild the search index, flush the DNS cache, clean up obsolete system logs and more.</numerusform>
        </translation>
    </message>
    <message>
        <source>正在检查当前环境…</source>
        <translation>Checking the current environment…</translation>
    </message>
</context>
<context>
    <name>OrphanResidueView</name>
    <message>
        <source>孤立残留排查</source>
        <translation>Orphaned Leftovers</translation>
    </message>
    <message>
        <source>检索已删除应用程序留在主目录配置、缓存与数据目录中的废弃支持库、持久缓存与沙盒容器</source>
        <translation>Finds abandoned support files, persistent caches and sandbox containers that deleted apps left in the configuration, cache and data folders of your home folder</translation>
    </message>
    <message>
        <source>重新深度排查</source>
        <translation>Search Again</translation>
    </message>
    <message>
        <source>正在深度排查主目录配置、缓存与数据目录中的孤立废弃文件夹...</source>
        <translation>Searching the configuration, cache and data folders of your home folder for orphaned folders...</translation>
    </message>
    <message>
        <source>比对已安装软件清单与孤立存储目录</source>
        <translation>Comparing installed software with orphaned storage folders</translation>
    </message>
    <message>
        <source>系统干干净净，未发现孤立残留</source>
        <translation>All clean: no orphaned leftovers found</translation>
    </message>
    <message>
        <source>所有支持库均归属于已安装的应用，无废弃软件碎片。</source>
        <translation>Every support folder belongs to an installed app; no abandoned software debris.</translation>
    </message>
    <message>
        <source>立即重新扫描</source>
        <translation>Scan Again Now</translation>
    </message>
    <message>
        <source>移到废纸篓并释放</source>
        <translation>Move to Trash and Free Space</translation>
    </message>
    <message>
        <source>确认清理选中的孤立残留？</source>
        <translation>Clean the selected orphaned leftovers?</translation>
    </message>
    <message>
        <source>移到废纸篓</source>
        <translation>Move to Trash</translation>
    </message>
    <message>
        <source>好</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>这些文件夹属于已卸载的应用，残留在主目录的配置、缓存与数据目录中。移除前可右键“在文件管理器中显示”核实；这些是按名称推断的结果，默认不勾选；删除项会移到废纸篓，可随时还原。</source>
        <translation>These folders belong to apps that were uninstalled and remain in the configuration, cache and data folders of your home folder. Right-click &quot;Show in File Manager&quot; to check them before removing; they are inferred from names and are not selected by default; removed items go to the Trash and can be restored at any time.</translation>
    </message>
</context>
<context>
    <name>OverviewCard</name>
    <message>
        <source>W 总计</source>
        <translation>W total</translation>
    </message>
    <message>
        <source>占用</source>
        <translation>Usage</translation>
    </message>
    <message>
        <source>温度</source>
        <translation>Temperature</translation>
    </message>
    <message>
        <source>交换区</source>
        <translation>Swap</translation>
    </message>
    <message>
        <source>连接</source>
        <translation>Connection</translation>
    </message>
    <message>
        <source>活跃客户端</source>
        <translation>Active Clients</translation>
    </message>
</context>
<context>
    <name>PanelAneClientRow</name>
    <message>
        <source>就绪</source>
        <translation>Ready</translation>
    </message>
    <message>
        <source>终止客户端 (PID %1)</source>
        <translation>Terminate Client (PID %1)</translation>
    </message>
    <message>
        <source>拷贝 PID</source>
        <translation>Copy PID</translation>
    </message>
</context>
<context>
    <name>PanelGroupRow</name>
    <message>
        <source>在访达中显示</source>
        <translation>Show in File Manager</translation>
    </message>
    <message>
        <source>终止进程组: </source>
        <translation>Terminate process group: </translation>
    </message>
</context>
<context>
    <name>PanelNetworkRow</name>
    <message>
        <source>在访达中显示</source>
        <translation>Show in File Manager</translation>
    </message>
    <message>
        <source>终止进程 (PID %1)</source>
        <translation>Terminate Process (PID %1)</translation>
    </message>
    <message>
        <source>拷贝 PID</source>
        <translation>Copy PID</translation>
    </message>
</context>
<context>
    <name>PrivacyMonitor</name>
    <message>
        <source>Camera in use</source>
        <translation>Camera in use</translation>
    </message>
    <message>
        <source>Microphone in use</source>
        <translation>Microphone in use</translation>
    </message>
    <message>
        <source>An app just started using your camera.</source>
        <translation>An app just started using your camera.</translation>
    </message>
    <message>
        <source>An app just started using your microphone.</source>
        <translation>An app just started using your microphone.</translation>
    </message>
</context>
<context>
    <name>ProCleanerView</name>
    <message>
        <source>深度系统专清</source>
        <translation>Deep System Cleanup</translation>
    </message>
    <message>
        <source>移到废纸篓并清理</source>
        <translation>Move to Trash and Clean</translation>
    </message>
    <message>
        <source>全系统深度专清</source>
        <translation>Full System Deep Cleanup</translation>
    </message>
    <message>
        <source>未发现可清理的缓存垃圾</source>
        <translation>No cache junk to clean</translation>
    </message>
    <message>
        <source>深入扫描应用程序容器缓存、开发工具构建产物、系统深层日志与旧版废弃缓存。</source>
        <translation>Scans app container caches, developer tool build output, deep system logs and obsolete old caches.</translation>
    </message>
    <message>
        <source>您的系统非常整洁，未发现需要释放的深层缓存与残留。</source>
        <translation>Your system is very tidy: no deep caches or leftovers need freeing.</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>移到废纸篓</source>
        <translation>Move to Trash</translation>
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
    <name>ProcessDetailPanel</name>
    <message>
        <source>CPU</source>
        <translation>CPU</translation>
    </message>
    <message>
        <source>等效核心</source>
        <translation>Equivalent Cores</translation>
    </message>
    <message>
        <source>内存</source>
        <translation>Memory</translation>
    </message>
    <message>
        <source>常驻内存</source>
        <translation>Resident Memory</translation>
    </message>
    <message>
        <source>下行</source>
        <translation>Down</translation>
    </message>
    <message>
        <source>上行</source>
        <translation>Up</translation>
    </message>
    <message>
        <source>进程数</source>
        <translation>Processes</translation>
    </message>
    <message>
        <source>线程数</source>
        <translation>Threads</translation>
    </message>
    <message>
        <source>端口</source>
        <translation>Ports</translation>
    </message>
    <message>
        <source>启动链 · 为什么在运行</source>
        <translation>Launch Chain · Why It Is Running</translation>
    </message>
    <message>
        <source>正在追溯…</source>
        <translation>Tracing…</translation>
    </message>
    <message>
        <source>启动它的父进程已退出</source>
        <translation>The parent process that started it has exited</translation>
    </message>
    <message>
        <source>无法读取启动链(进程已退出或权限不足)</source>
        <translation>The launch chain cannot be read (the process has exited or permission is lacking)</translation>
    </message>
    <message>
        <source>子进程 · %1</source>
        <translation>Child Processes · %1</translation>
    </message>
    <message>
        <source>… 还有 %1 个</source>
        <translation>… %1 more</translation>
    </message>
    <message>
        <source>在文件管理器中显示</source>
        <translation>Show in File Manager</translation>
    </message>
    <message>
        <source>拷贝路径</source>
        <translation>Copy Path</translation>
    </message>
    <message>
        <source>强制退出</source>
        <translation>Force Quit</translation>
    </message>
</context>
<context>
    <name>ProcessListView</name>
    <message>
        <source>Top Processes</source>
        <translation>Top Processes</translation>
    </message>
    <message>
        <source>CPU</source>
        <translation>CPU</translation>
    </message>
    <message>
        <source>Memory</source>
        <translation>Memory</translation>
    </message>
</context>
<context>
    <name>ProcessOutcomeText</name>
    <message>
        <source>已终止 %1 (PID %2)</source>
        <translation>Terminated %1 (PID %2)</translation>
    </message>
    <message>
        <source>%1 (PID %2) 已结束，但它的父进程尚未回收它（僵尸进程）</source>
        <translation>%1 (PID %2) has ended, but its parent has not reaped it yet (zombie process)</translation>
    </message>
    <message>
        <source>%1 (PID %2) 收到强制退出信号后仍在运行</source>
        <translation>%1 (PID %2) is still running after the force-quit signal</translation>
    </message>
    <message>
        <source>%1 (PID %2) 仍在运行：它没有响应终止请求，可以强制退出</source>
        <translation>%1 (PID %2) is still running: it did not respond to the terminate request; you can force quit it</translation>
    </message>
    <message>
        <source>%1 (PID %2) 已经退出</source>
        <translation>%1 (PID %2) has already exited</translation>
    </message>
    <message>
        <source>%1 已退出，PID %2 现属于另一个进程：未发送信号</source>
        <translation>%1 has exited and PID %2 now belongs to another process: no signal was sent</translation>
    </message>
    <message>
        <source>无法确认 PID %2 仍是所见的 %1：未发送信号</source>
        <translation>Cannot confirm that PID %2 is still the %1 you saw: no signal was sent</translation>
    </message>
    <message>
        <source>无权终止 %1 (PID %2)：它属于另一个用户</source>
        <translation>Not allowed to terminate %1 (PID %2): it belongs to another user</translation>
    </message>
    <message>
        <source>不能终止 %1 (PID %2)</source>
        <translation>Cannot terminate %1 (PID %2)</translation>
    </message>
    <message>
        <source>终止 %1 失败</source>
        <translation>Terminating %1 failed</translation>
    </message>
    <message>
        <source>已终止进程组: %1</source>
        <translation>Terminated process group: %1</translation>
    </message>
    <message>
        <source>进程组 %1 已经退出，未发送信号</source>
        <translation>Process group %1 had already exited; no signal was sent</translation>
    </message>
    <message numerus="yes">
        <source>%n 个已结束</source>
        <translation>
            <numerusform>%n ended</numerusform>
            <numerusform>%n ended</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 个此前已退出</source>
        <translation>
            <numerusform>%n had already exited</numerusform>
            <numerusform>%n had already exited</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 个已结束但尚未被父进程回收</source>
        <translation>
            <numerusform>%n ended but not yet reaped by its parent</numerusform>
            <numerusform>%n ended but not yet reaped by their parents</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 个仍在运行</source>
        <translation>
            <numerusform>%n still running</numerusform>
            <numerusform>%n still running</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 个属于其他用户，无权终止</source>
        <translation>
            <numerusform>%n belongs to another user and cannot be terminated</numerusform>
            <numerusform>%n belong to other users and cannot be terminated</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 个无法确认仍是所见的进程，未发送信号</source>
        <translation>
            <numerusform>%n could not be confirmed as the process you saw; no signal was sent</numerusform>
            <numerusform>%n could not be confirmed as the processes you saw; no signal was sent</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 个现已属于另一个应用，未发送信号</source>
        <translation>
            <numerusform>%n now belongs to another application; no signal was sent</numerusform>
            <numerusform>%n now belong to another application; no signal was sent</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 个终止失败</source>
        <translation>
            <numerusform>%n failed to terminate</numerusform>
            <numerusform>%n failed to terminate</numerusform>
        </translation>
    </message>
    <message>
        <source>进程组 %1：%2</source>
        <translation>Process group %1: %2</translation>
    </message>
    <message>
        <source>，</source>
        <translation>, </translation>
    </message>
    <message>
        <source>%1 (PID %2) 现在运行的是另一个程序：未发送信号</source>
        <translation>%1 (PID %2) now runs another program: no signal was sent</translation>
    </message>
    <message>
        <source>%1 (PID %2) 现已属于另一个应用：未发送信号</source>
        <translation>%1 (PID %2) now belongs to another application: no signal was sent</translation>
    </message>
    <message>
        <source>%1 (PID %2) 现在运行的是 %3：未发送信号</source>
        <translation>%1 (PID %2) now runs %3: no signal was sent</translation>
    </message>
    <message>
        <source>PID %1 现在运行的是 %2，未发送信号</source>
        <translation>PID %1 now runs %2; no signal was sent</translation>
    </message>
    <message numerus="yes">
        <source>%n 个现在运行的是另一个程序，未发送信号</source>
        <translation>
            <numerusform>%n now runs another program; no signal was sent</numerusform>
            <numerusform>%n now run another program; no signal was sent</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 (PID %2) 已不再监听该端口：未发送信号</source>
        <translation>%1 (PID %2) no longer listens on the port: no signal was sent</translation>
    </message>
    <message numerus="yes">
        <source>%n 个已不再监听该端口，未发送信号</source>
        <translation>
            <numerusform>%n no longer listens on the port; no signal was sent</numerusform>
            <numerusform>%n no longer listen on the port; no signal was sent</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ProcessRow</name>
    <message>
        <source>×%1</source>
        <translation>×%1</translation>
    </message>
</context>
<context>
    <name>ProcessWhyRunningView</name>
    <message>
        <source>Why is this running?</source>
        <translation>Why is this running?</translation>
    </message>
    <message>
        <source>Tracing %1…</source>
        <translation>Tracing %1…</translation>
    </message>
    <message>
        <source>This process has exited or can&apos;t be traced.</source>
        <translation>This process has exited or can&apos;t be traced.</translation>
    </message>
    <message>
        <source>The process that started it has exited.</source>
        <translation>The process that started it has exited.</translation>
    </message>
</context>
<context>
    <name>ResultHeader</name>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Share</source>
        <translation>Share</translation>
    </message>
</context>
<context>
    <name>ResultMetaRow</name>
    <message>
        <source>Official</source>
        <translation>Official</translation>
    </message>
    <message>
        <source>Unofficial</source>
        <translation>Unofficial</translation>
    </message>
    <message>
        <source>v%1</source>
        <translation>v%1</translation>
    </message>
</context>
<context>
    <name>SaveChooser</name>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>File name</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>A file name can&apos;t contain “/” or be “.” or “..”.</source>
        <translation>A file name can&apos;t contain “/” or be “.” or “..”.</translation>
    </message>
    <message>
        <source>“%1” is there already. Saving replaces it.</source>
        <translation>“%1” is there already. Saving replaces it.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>Replace</translation>
    </message>
</context>
<context>
    <name>SensorsScreenModel</name>
    <message>
        <source>Hardware sensors aren&apos;t available on this system.</source>
        <translation>Hardware sensors aren&apos;t available on this system.</translation>
    </message>
</context>
<context>
    <name>SensorsView</name>
    <message>
        <source>Live Hardware Telemetry</source>
        <translation>Live Hardware Telemetry</translation>
    </message>
    <message>
        <source>System Diagnostics &amp; Inspector</source>
        <translation>System Diagnostics &amp; Inspector</translation>
    </message>
    <message>
        <source>Fans, temperatures, power draw and SMC sensors.</source>
        <translation>Fans, temperatures, power draw and SMC sensors.</translation>
    </message>
    <message>
        <source>Memory footprint, port bindings, core scheduling &amp; VRAM.</source>
        <translation>Memory footprint, port bindings, core scheduling &amp; VRAM.</translation>
    </message>
    <message>
        <source>Sensors unavailable</source>
        <translation>Sensors unavailable</translation>
    </message>
    <message>
        <source>Reading sensors…</source>
        <translation>Reading sensors…</translation>
    </message>
    <message>
        <source>Sensor readings are out of date.</source>
        <translation>Sensor readings are out of date.</translation>
    </message>
    <message>
        <source>System Inspector</source>
        <translation>System Inspector</translation>
    </message>
    <message>
        <source>Hardware &amp; SMC</source>
        <translation>Hardware &amp; SMC</translation>
    </message>
</context>
<context>
    <name>ServerPickerView</name>
    <message>
        <source>Select Server</source>
        <translation>Select Server</translation>
    </message>
    <message>
        <source>Choose a speedtest endpoint</source>
        <translation>Choose a speedtest endpoint</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>Pinging…</source>
        <translation>Pinging…</translation>
    </message>
    <message>
        <source>Refresh Pings</source>
        <translation>Refresh Pings</translation>
    </message>
    <message>
        <source>DL only</source>
        <translation>DL only</translation>
    </message>
    <message>
        <source>Offline</source>
        <translation>Offline</translation>
    </message>
</context>
<context>
    <name>SettingsAccountTab</name>
    <message>
        <source>云端多设备同步</source>
        <translation>Cloud Sync Across Devices</translation>
    </message>
</context>
<context>
    <name>SpeedtestView</name>
    <message>
        <source>Speedtest</source>
        <translation>Speedtest</translation>
    </message>
    <message>
        <source>Network Performance</source>
        <translation>Network Performance</translation>
    </message>
    <message>
        <source>Ping</source>
        <translation>Ping</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>Upload</source>
        <translation>Upload</translation>
    </message>
    <message>
        <source>·</source>
        <translation>·</translation>
    </message>
    <message>
        <source>DL only</source>
        <translation>DL only</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>Change</translation>
    </message>
    <message>
        <source>History</source>
        <translation>History</translation>
    </message>
    <message>
        <source>No tests yet</source>
        <translation>No tests yet</translation>
    </message>
    <message>
        <source>Tap GO to measure your network.</source>
        <translation>Tap GO to measure your network.</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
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
    <name>StorageProgressStrip</name>
    <message>
        <source>%1 %2/%3</source>
        <translation>%1 %2/%3</translation>
    </message>
</context>
<context>
    <name>StorageStaleBanner</name>
    <message>
        <source>重新扫描</source>
        <translation>Scan Again</translation>
    </message>
    <message>
        <source>检测到磁盘内容已变化，扫描结果可能已过期。</source>
        <translation>The disk contents have changed; the scan result may be out of date.</translation>
    </message>
    <message>
        <source>扫描结果来自 %1，磁盘内容可能已变化。</source>
        <translation>Scan result from %1; the disk contents may have changed.</translation>
    </message>
</context>
<context>
    <name>SystemInspector</name>
    <message>
        <source>内存</source>
        <translation>Memory</translation>
    </message>
    <message>
        <source>网络</source>
        <translation>Network</translation>
    </message>
    <message>
        <source>处理器</source>
        <translation>Processor</translation>
    </message>
    <message>
        <source>图形</source>
        <translation>Graphics</translation>
    </message>
    <message>
        <source>神经引擎</source>
        <translation>Neural Engine</translation>
    </message>
    <message>
        <source>下行速率</source>
        <translation>Download Rate</translation>
    </message>
    <message>
        <source>上行速率</source>
        <translation>Upload Rate</translation>
    </message>
    <message>
        <source>累计流量</source>
        <translation>Total Traffic</translation>
    </message>
    <message>
        <source>应用名称</source>
        <translation>App Name</translation>
    </message>
    <message>
        <source>绑定端口</source>
        <translation>Bound Ports</translation>
    </message>
</context>
<context>
    <name>SystemInspectorView</name>
    <message>
        <source>Apple Neural Engine (ANE) 处于低功耗待机状态</source>
        <translation>The Neural Engine (ANE) is in low-power standby</translation>
    </message>
    <message>
        <source>此电脑没有神经引擎</source>
        <translation>This computer has no neural engine</translation>
    </message>
    <message>
        <source>当前无正在推理或绑定 ANE 硬件加速的应用。当系统执行 CoreML、图像分析或大模型推理时，会自动唤醒并在此列出。</source>
        <translation>No app is currently running inference or bound to neural engine acceleration. When the system runs machine learning, image analysis or large model inference, the clients wake up and are listed here.</translation>
    </message>
    <message>
        <source>内核的加速器类 (/sys/class/accel) 中没有设备，因此没有可列出的神经引擎客户端。</source>
        <translation>The kernel&apos;s accelerator class (/sys/class/accel) has no devices, so there are no neural engine clients to list.</translation>
    </message>
    <message>
        <source>此电脑没有可用的 GPU</source>
        <translation>This computer has no usable GPU</translation>
    </message>
    <message>
        <source>内核的显示设备类 (/sys/class/drm) 中没有可读的显卡，因此没有可列出的图形客户端。</source>
        <translation>The kernel&apos;s display device class (/sys/class/drm) has no readable graphics card, so there are no graphics clients to list.</translation>
    </message>
</context>
<context>
    <name>SystemOverviewView</name>
    <message>
        <source>遥测不可用</source>
        <translation>Telemetry Unavailable</translation>
    </message>
    <message>
        <source>系统总览需要硬件传感器，当前环境不可用。</source>
        <translation>The system overview needs hardware sensors, which are not available here.</translation>
    </message>
    <message>
        <source>系统总览</source>
        <translation>System Overview</translation>
    </message>
    <message>
        <source>正在读取传感器…</source>
        <translation>Reading sensors…</translation>
    </message>
    <message>
        <source>传感器读数已过期，正在等待下一次采样。</source>
        <translation>The sensor readings are out of date; waiting for the next sample.</translation>
    </message>
    <message>
        <source>内存</source>
        <translation>Memory</translation>
    </message>
    <message>
        <source>网络</source>
        <translation>Network</translation>
    </message>
    <message>
        <source>功耗</source>
        <translation>Power</translation>
    </message>
    <message>
        <source>神经引擎</source>
        <translation>Neural Engine</translation>
    </message>
    <message>
        <source>存储</source>
        <translation>Storage</translation>
    </message>
</context>
<context>
    <name>TelemetryCard</name>
    <message>
        <source>Real-time Power</source>
        <translation>Real-time Power</translation>
    </message>
    <message>
        <source>Utilization</source>
        <translation>Utilization</translation>
    </message>
</context>
<context>
    <name>UninstallerText</name>
    <message>
        <source>%1 未移动：%2</source>
        <translation>%1 was not moved: %2</translation>
    </message>
</context>
<context>
    <name>WorkloadList</name>
    <message>
        <source>Unstable sample coefficient of variation</source>
        <translation>Unstable sample coefficient of variation</translation>
    </message>
    <message>
        <source>Sample coefficient of variation</source>
        <translation>Sample coefficient of variation</translation>
    </message>
</context>
<context>
    <name>WorkspaceSidebar</name>
    <message>
        <source>边栏</source>
        <translation>Sidebar</translation>
    </message>
    <message>
        <source>显示面板</source>
        <translation>Show Panel</translation>
    </message>
</context>
<context>
    <name>ZelkorPro</name>
    <message>
        <source>This result was saved by an older version and can&apos;t be opened.</source>
        <translation>This result was saved by an older version and can&apos;t be opened.</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>CPU Result</source>
        <translation>CPU Result</translation>
    </message>
    <message>
        <source>Integer</source>
        <translation>Integer</translation>
    </message>
    <message>
        <source>Floating point</source>
        <translation>Floating point</translation>
    </message>
    <message>
        <source>Memory</source>
        <translation>Memory</translation>
    </message>
    <message>
        <source>System Library</source>
        <translation>System Library</translation>
    </message>
    <message>
        <source>%1 Score</source>
        <translation>%1 Score</translation>
    </message>
    <message>
        <source>Multi-Core Comparison</source>
        <translation>Multi-Core Comparison</translation>
    </message>
    <message>
        <source>Single-Core Comparison</source>
        <translation>Single-Core Comparison</translation>
    </message>
    <message>
        <source>Media Engine</source>
        <translation>Media Engine</translation>
    </message>
    <message>
        <source>System Accelerator</source>
        <translation>System Accelerator</translation>
    </message>
    <message>
        <source>CPU Results</source>
        <translation>CPU Results</translation>
    </message>
    <message>
        <source>Unknown device</source>
        <translation>Unknown device</translation>
    </message>
    <message>
        <source>%1 · graphics processor</source>
        <translation>%1 · graphics processor</translation>
    </message>
    <message>
        <source>%1 · processor (OpenCL on the CPU), not a GPU</source>
        <translation>%1 · processor (OpenCL on the CPU), not a GPU</translation>
    </message>
    <message>
        <source>%1 · kind unknown</source>
        <translation>%1 · kind unknown</translation>
    </message>
    <message>
        <source>%1 · %2 device</source>
        <translation>%1 · %2 device</translation>
    </message>
    <message>
        <source>GPU Results</source>
        <translation>GPU Results</translation>
    </message>
    <message>
        <source>GPU Score</source>
        <translation>GPU Score</translation>
    </message>
    <message>
        <source>Compute · Image Processing · Simulation · Rendering</source>
        <translation>Compute · Image Processing · Simulation · Rendering</translation>
    </message>
    <message>
        <source>GPU Comparison</source>
        <translation>GPU Comparison</translation>
    </message>
    <message>
        <source>GPU Tests</source>
        <translation>GPU Tests</translation>
    </message>
    <message>
        <source>Disk Results</source>
        <translation>Disk Results</translation>
    </message>
    <message>
        <source>Disk Score</source>
        <translation>Disk Score</translation>
    </message>
    <message>
        <source>Seq R/W · Random IOPS · Concurrent · Latency</source>
        <translation>Seq R/W · Random IOPS · Concurrent · Latency</translation>
    </message>
    <message>
        <source>Disk Comparison</source>
        <translation>Disk Comparison</translation>
    </message>
    <message>
        <source>Disk Tests</source>
        <translation>Disk Tests</translation>
    </message>
    <message>
        <source>CPU Score</source>
        <translation>CPU Score</translation>
    </message>
    <message>
        <source>Based on %1 GB RAM</source>
        <translation>Based on %1 GB RAM</translation>
    </message>
    <message>
        <source>AI Results</source>
        <translation>AI Results</translation>
    </message>
    <message>
        <source>AI Score</source>
        <translation>AI Score</translation>
    </message>
    <message>
        <source>AI Comparison</source>
        <translation>AI Comparison</translation>
    </message>
    <message>
        <source>AI Workloads</source>
        <translation>AI Workloads</translation>
    </message>
    <message>
        <source>%1B parameters (fp16)</source>
        <translation>%1B parameters (fp16)</translation>
    </message>
    <message>
        <source>First/P50/P95: %1/%2/%3 ms</source>
        <translation>First/P50/P95: %1/%2/%3 ms</translation>
    </message>
    <message>
        <source>%1B params</source>
        <translation>%1B params</translation>
    </message>
    <message>
        <source>~%1 tok/s</source>
        <translation>~%1 tok/s</translation>
    </message>
    <message>
        <source>OOM</source>
        <translation>OOM</translation>
    </message>
    <message>
        <source>Max Model: %1B params</source>
        <translation>Max Model: %1B params</translation>
    </message>
    <message>
        <source>操作</source>
        <translation>Actions</translation>
    </message>
    <message>
        <source>应用 / 进程</source>
        <translation>App / Process</translation>
    </message>
    <message>
        <source>物理内存</source>
        <translation>Physical Memory</translation>
    </message>
    <message>
        <source>子进程</source>
        <translation>Child Processes</translation>
    </message>
    <message>
        <source>下行速率</source>
        <translation>Download Rate</translation>
    </message>
    <message>
        <source>上行速率</source>
        <translation>Upload Rate</translation>
    </message>
    <message>
        <source>累计接收</source>
        <translation>Total Received</translation>
    </message>
    <message>
        <source>累计发送</source>
        <translation>Total Sent</translation>
    </message>
    <message>
        <source>绑定端口</source>
        <translation>Bound Ports</translation>
    </message>
    <message>
        <source>归属服务</source>
        <translation>Owning Service</translation>
    </message>
    <message>
        <source>进程 / 应用</source>
        <translation>Process / App</translation>
    </message>
    <message>
        <source>CPU 占用率</source>
        <translation>CPU Usage</translation>
    </message>
    <message>
        <source>等效核心</source>
        <translation>Equivalent Cores</translation>
    </message>
    <message>
        <source>核心集群</source>
        <translation>Core Cluster</translation>
    </message>
    <message>
        <source>图形客户端</source>
        <translation>Graphics Clients</translation>
    </message>
    <message>
        <source>进程内存</source>
        <translation>Process Memory</translation>
    </message>
    <message>
        <source>渲染状态</source>
        <translation>Rendering State</translation>
    </message>
    <message>
        <source>AI / 神经引擎客户端</source>
        <translation>AI / Neural Engine Clients</translation>
    </message>
    <message>
        <source>进程 PID</source>
        <translation>Process PID</translation>
    </message>
    <message>
        <source>硬件单元</source>
        <translation>Hardware Unit</translation>
    </message>
    <message>
        <source>加速状态</source>
        <translation>Acceleration State</translation>
    </message>
    <message>
        <source>未安装</source>
        <translation>Not Installed</translation>
    </message>
    <message>
        <source>待批准</source>
        <translation>Awaiting Approval</translation>
    </message>
    <message>
        <source>已启用</source>
        <translation>Enabled</translation>
    </message>
    <message>
        <source>需更新</source>
        <translation>Needs Update</translation>
    </message>
    <message>
        <source>安装失败</source>
        <translation>Installation Failed</translation>
    </message>
    <message>
        <source>就绪</source>
        <translation>Ready</translation>
    </message>
    <message>
        <source>需特权助手</source>
        <translation>Needs Privileged Helper</translation>
    </message>
    <message>
        <source>不可用</source>
        <translation>Unavailable</translation>
    </message>
    <message>
        <source>已将链接 %1 移至废纸篓，共释放 %2。它指向的应用程序仍在原处，其残留文件已保留。</source>
        <translation>Moved the link %1 to the Trash, freeing %2. The application it points to is still in place and its leftover files were kept.</translation>
    </message>
    <message>
        <source>已将 %1 移至废纸篓，共释放 %2。同一应用的另一份副本（%3）仍在使用其残留文件，已保留。</source>
        <translation>Moved %1 to the Trash, freeing %2. Another copy of the same app (%3) still uses its leftover files, so they were kept.</translation>
    </message>
    <message>
        <source>%1 位于永不清理名单中，未卸载，其残留文件也保留未动。</source>
        <translation>%1 is on the never-clean list: it was not uninstalled and its leftover files were left untouched.</translation>
    </message>
    <message>
        <source>未能卸载 %1（可能没有权限或正在使用中）。</source>
        <translation>Could not uninstall %1 (permission may be lacking or it is in use).</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>已通过 flatpak uninstall 卸载 %1（无法撤销），共释放 %2。同一应用的另一份副本（%3）仍在使用其残留文件，已保留。</source>
        <translation>Uninstalled %1 with flatpak uninstall (cannot be undone), freeing %2. Another copy of the same app (%3) still uses its leftover files, so they were kept.</translation>
    </message>
    <message>
        <source>Multi-Core</source>
        <translation>Multi-Core</translation>
    </message>
    <message>
        <source>Single-Core</source>
        <translation>Single-Core</translation>
    </message>
    <message>
        <source>Multi-Core Tests</source>
        <translation>Multi-Core Tests</translation>
    </message>
    <message>
        <source>Single-Core Tests</source>
        <translation>Single-Core Tests</translation>
    </message>
    <message>
        <source>CPU: %1</source>
        <translation>CPU: %1</translation>
    </message>
    <message>
        <source>GPU: %1</source>
        <translation>GPU: %1</translation>
    </message>
    <message>
        <source>Disk: %1</source>
        <translation>Disk: %1</translation>
    </message>
    <message>
        <source>AI: %1</source>
        <translation>AI: %1</translation>
    </message>
    <message>
        <source>Multi core</source>
        <translation>Multi core</translation>
    </message>
    <message>
        <source>Single core</source>
        <translation>Single core</translation>
    </message>
    <message numerus="yes">
        <source>已通过 flatpak uninstall 卸载 %1（无法撤销），并将 %n 项残留文件移至废纸篓，共释放 %2。</source>
        <translation>
            <numerusform>Uninstalled %1 with flatpak uninstall (cannot be undone) and moved %n leftover file to the Trash, freeing %2.</numerusform>
            <numerusform>Uninstalled %1 with flatpak uninstall (cannot be undone) and moved %n leftover files to the Trash, freeing %2.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已将 %1 及其 %n 项残留文件移至废纸篓，共释放 %2。</source>
        <translation>
            <numerusform>Moved %1 and its %n leftover file to the Trash, freeing %2.</numerusform>
            <numerusform>Moved %1 and its %n leftover files to the Trash, freeing %2.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已将 %n 项残留文件移至废纸篓，共释放 %1。</source>
        <translation>
            <numerusform>Moved %n leftover file to the Trash, freeing %1.</numerusform>
            <numerusform>Moved %n leftover files to the Trash, freeing %1.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 项位于永不清理名单中，已保留未动。</source>
        <translation>
            <numerusform>%n item is on the never-clean list and was left untouched.</numerusform>
            <numerusform>%n items are on the never-clean list and were left untouched.</numerusform>
        </translation>
    </message>
    <message>
        <source>Failed: %1</source>
        <translation>Failed: %1</translation>
    </message>
    <message>
        <source>Single: %1 · Multi: %2</source>
        <translation>Single: %1 · Multi: %2</translation>
    </message>
    <message>
        <source>Flatpak 应用</source>
        <translation>Flatpak app</translation>
    </message>
    <message>
        <source>AppImage</source>
        <translation>AppImage</translation>
    </message>
    <message>
        <source>软件包 %1</source>
        <translation>Package %1</translation>
    </message>
    <message>
        <source>.app 软件包</source>
        <translation>.app package</translation>
    </message>
    <message>
        <source>已通过软件包管理器卸载 %1（无法从废纸篓撤销），移除的软件包：%2；并将 %3 项残留文件移至废纸篓，共释放 %4。</source>
        <translation>Uninstalled %1 through the package manager (the Trash cannot undo this), removing the packages %2, and moved %3 leftover files to the Trash, freeing %4.</translation>
    </message>
    <message>
        <source>未能卸载 %1：%2</source>
        <translation>Could not uninstall %1: %2</translation>
    </message>
    <message>
        <source>The page cache could not be bypassed: the speeds include it, not official</source>
        <translation>The page cache could not be bypassed: the speeds include it, not official</translation>
    </message>
    <message>
        <source>Tested in %1</source>
        <translation>Tested in %1</translation>
    </message>
    <message>
        <source>Tested in %1: System Default (%2) cannot be written</source>
        <translation>Tested in %1: System Default (%2) cannot be written</translation>
    </message>
    <message>
        <source>no OpenCL device, nothing was measured</source>
        <translation>no OpenCL device, nothing was measured</translation>
    </message>
    <message>
        <source>the network could not be loaded</source>
        <translation>the network could not be loaded</translation>
    </message>
    <message>
        <source>Unsteady: takes %1 % apart</source>
        <translation>Unsteady: takes %1 % apart</translation>
    </message>
    <message>
        <source>Unsteady: samples vary by %1 %</source>
        <translation>Unsteady: samples vary by %1 %</translation>
    </message>
    <message>
        <source>Load of other work not measured</source>
        <translation>Load of other work not measured</translation>
    </message>
    <message>
        <source>Other work used %1 % of the processors</source>
        <translation>Other work used %1 % of the processors</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>Not official: other work used up to %1 % of the processors</source>
        <translation>Not official: other work used up to %1 % of the processors</translation>
    </message>
    <message>
        <source>Not official: the load of other work was not measured</source>
        <translation>Not official: the load of other work was not measured</translation>
    </message>
    <message>
        <source>Other programs&apos; use of the disk not measured</source>
        <translation>Other programs&apos; use of the disk not measured</translation>
    </message>
    <message>
        <source>Other programs moved %1 % of the disk&apos;s data</source>
        <translation>Other programs moved %1 % of the disk&apos;s data</translation>
    </message>
    <message>
        <source>Not official: other programs&apos; use of the disk was not measured</source>
        <translation>Not official: other programs&apos; use of the disk was not measured</translation>
    </message>
    <message>
        <source>Not official: other programs moved up to %1 % of the disk&apos;s data</source>
        <translation>Not official: other programs moved up to %1 % of the disk&apos;s data</translation>
    </message>
    <message>
        <source>limited to %1 processors by its control group</source>
        <translation>limited to %1 processors by its control group</translation>
    </message>
    <message>
        <source>%1 of %2 processors of its control group&apos;s set</source>
        <translation>%1 of %2 processors of its control group&apos;s set</translation>
    </message>
    <message>
        <source>%1 of %2 processors</source>
        <translation>%1 of %2 processors</translation>
    </message>
    <message>
        <source>Not official: %1</source>
        <translation>Not official: %1</translation>
    </message>
    <message>
        <source>Not official: measured by a debug build</source>
        <translation>Not official: measured by a debug build</translation>
    </message>
    <message>
        <source>Not official: power saving was on</source>
        <translation>Not official: power saving was on</translation>
    </message>
    <message>
        <source>Not official: the machine was hot (thermal state %1)</source>
        <translation>Not official: the machine was hot (thermal state %1)</translation>
    </message>
    <message>
        <source>Not official: %1 failed</source>
        <translation>Not official: %1 failed</translation>
    </message>
    <message>
        <source>Not official: the samples of %1 varied by more than 5 %</source>
        <translation>Not official: the samples of %1 varied by more than 5 %</translation>
    </message>
    <message>
        <source>Not official: it ran on a processor, not a graphics processor</source>
        <translation>Not official: it ran on a processor, not a graphics processor</translation>
    </message>
    <message>
        <source>Not official: the page cache could not be bypassed, the speeds include it</source>
        <translation>Not official: the page cache could not be bypassed, the speeds include it</translation>
    </message>
    <message>
        <source>Not official: its GPU workloads ran on a processor, not a graphics processor</source>
        <translation>Not official: its GPU workloads ran on a processor, not a graphics processor</translation>
    </message>
    <message>
        <source>Not official: it did not run on a graphics processor</source>
        <translation>Not official: it did not run on a graphics processor</translation>
    </message>
    <message>
        <source>未移动任何残留文件：没有选中可移动的项目。</source>
        <translation>No leftover files were moved: nothing that can be moved was selected.</translation>
    </message>
    <message>
        <source>守护进程已启用并运行，下方的风扇与电池控制现在可用。</source>
        <translation>The daemon is enabled and running; the fan and battery controls below are now available.</translation>
    </message>
    <message>
        <source>已启用，未运行</source>
        <translation>Enabled, not running</translation>
    </message>
    <message>
        <source>守护进程已启用，但没有应答（未在运行或无法连接）：下方的风扇与电池控制暂时无法使用。</source>
        <translation>The daemon is enabled but does not answer (it is not running or cannot be reached): the fan and battery controls below cannot be used for now.</translation>
    </message>
    <message>
        <source>守护进程已启用，正在确认它是否应答…</source>
        <translation>The daemon is enabled; checking whether it answers…</translation>
    </message>
</context>
<context>
    <name>ZelkorPro::AICleanScreenModel</name>
    <message>
        <source>%1 的本地缓存 / 会话 / 模型权重。移除后该工具会在下次运行时重新生成所需文件，不影响已安装程序。</source>
        <translation>Local caches / sessions / model weights of %1. After removal the tool recreates the files it needs the next time it runs; the installed program is not affected.</translation>
    </message>
    <message>
        <source>含未提交的改动</source>
        <translation>Has uncommitted changes</translation>
    </message>
    <message>
        <source>重新扫描</source>
        <translation>Scan Again</translation>
    </message>
    <message>
        <source>开始扫描</source>
        <translation>Start Scan</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>会话备份失败，未移到废纸篓</source>
        <translation>The session backup failed, so nothing was moved to the Trash</translation>
    </message>
    <message numerus="yes">
        <source>%n 款 AI 工具 · 深度扫描本地缓存与会话</source>
        <translation>
            <numerusform>%n AI tool · deep scan of local caches and sessions</numerusform>
            <numerusform>%n AI tools · deep scan of local caches and sessions</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>共识别 %n 个 AI 工具生态</source>
        <translation>
            <numerusform>%n AI tool ecosystem found</numerusform>
            <numerusform>%n AI tool ecosystems found</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已勾选 %n 项缓存</source>
        <translation>
            <numerusform>%n cache selected</numerusform>
            <numerusform>%n caches selected</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>确认清理选中的 %n 项 AI 缓存？</source>
        <translation>
            <numerusform>Clean the %n selected AI cache?</numerusform>
            <numerusform>Clean the %n selected AI caches?</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ZelkorPro::AIModelSlimScreenModel</name>
    <message>
        <source>可重新下载</source>
        <translation>Can be downloaded again</translation>
    </message>
    <message>
        <source>本地转换生成</source>
        <translation>Converted locally</translation>
    </message>
    <message>
        <source>自制 / 来源不明</source>
        <translation>Self-made / unknown origin</translation>
    </message>
    <message>
        <source>重新扫描</source>
        <translation>Scan Again</translation>
    </message>
    <message>
        <source>开始扫描</source>
        <translation>Start Scan</translation>
    </message>
    <message>
        <source>已勾选 %1 个 · 可回收 %2</source>
        <translation>%1 selected · %2 reclaimable</translation>
    </message>
    <message numerus="yes">
        <source>%n 款工具 · 回收 Ollama / GGUF / HF 权重</source>
        <translation>
            <numerusform>%n tool · reclaim Ollama / GGUF / HF weights</numerusform>
            <numerusform>%n tools · reclaim Ollama / GGUF / HF weights</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>共识别 %n 个模型生态</source>
        <translation>
            <numerusform>%n model ecosystem found</numerusform>
            <numerusform>%n model ecosystems found</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>确认将选中的 %n 个模型移到废纸篓？</source>
        <translation>
            <numerusform>Move the %n selected model to the Trash?</numerusform>
            <numerusform>Move the %n selected models to the Trash?</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ZelkorPro::AccountSignInSectionModel</name>
    <message>
        <source>Signed in</source>
        <translation>Signed in</translation>
    </message>
    <message>
        <source>Resend code</source>
        <translation>Resend code</translation>
    </message>
    <message>
        <source>Resend in %llds</source>
        <translation>Resend in %llds</translation>
    </message>
    <message>
        <source>Something went wrong. Please try again.</source>
        <translation>Something went wrong. Please try again.</translation>
    </message>
    <message>
        <source>No keyring is available: you will stay signed in only until Zelkor Pro quits.</source>
        <translation>No keyring is available: you will stay signed in only until Zelkor Pro quits.</translation>
    </message>
    <message>
        <source>The keyring is locked: you will stay signed in only until Zelkor Pro quits.</source>
        <translation>The keyring is locked: you will stay signed in only until Zelkor Pro quits.</translation>
    </message>
    <message>
        <source>A session that has ended is still stored in the keyring, which is locked or not answering. Zelkor Pro removes it as soon as the keyring allows.</source>
        <translation>A session that has ended is still stored in the keyring, which is locked or not answering. Zelkor Pro removes it as soon as the keyring allows.</translation>
    </message>
    <message>
        <source>The keyring is locked, so a stored session cannot be read. Zelkor Pro reads it as soon as the keyring is unlocked.</source>
        <translation>The keyring is locked, so a stored session cannot be read. Zelkor Pro reads it as soon as the keyring is unlocked.</translation>
    </message>
    <message>
        <source>The session watcher is not installed: if Zelkor Pro is killed or crashes, this session stays valid at the server until it expires.</source>
        <translation>The session watcher is not installed: if Zelkor Pro is killed or crashes, this session stays valid at the server until it expires.</translation>
    </message>
    <message>
        <source>Signed out here; the server has not confirmed yet.</source>
        <translation>Signed out here; the server has not confirmed yet.</translation>
    </message>
    <message>
        <source>The session ended when Zelkor Pro last quit has not been confirmed by the server: it may stay valid there until it expires.</source>
        <translation>The session ended when Zelkor Pro last quit has not been confirmed by the server: it may stay valid there until it expires.</translation>
    </message>
    <message>
        <source>Another Zelkor Pro may run beside this one (the one-instance socket could not be used): each one signs in and out on its own.</source>
        <translation>Another Zelkor Pro may run beside this one (the one-instance socket could not be used): each one signs in and out on its own.</translation>
    </message>
</context>
<context>
    <name>ZelkorPro::AppManagerScreenModel</name>
    <message>
        <source>未找到符合条件的应用</source>
        <translation>No apps match</translation>
    </message>
    <message>
        <source>无匹配应用</source>
        <translation>No Matching Apps</translation>
    </message>
    <message>
        <source>共占用 %1</source>
        <translation>%1 used in total</translation>
    </message>
    <message>
        <source>确认卸载 %1？</source>
        <translation>Uninstall %1?</translation>
    </message>
    <message>
        <source>确认卸载？</source>
        <translation>Uninstall?</translation>
    </message>
    <message>
        <source>将仅移除链接 %1（释放 %2），它指向的应用程序及其残留文件保留不动。可在废纸篓中随时还原。</source>
        <translation>Only the link %1 will be removed (freeing %2); the application it points to and its leftover files stay. You can restore it from the Trash at any time.</translation>
    </message>
    <message>
        <source>此项是指向 %1 的链接：卸载只移除链接，应用仍在使用其残留文件，因此不会清理。</source>
        <translation>This is a link to %1: uninstalling removes only the link; the app still uses its leftover files, so they are not cleaned.</translation>
    </message>
    <message>
        <source>同一应用的另一份副本（%1）仍在使用这些残留文件，卸载此副本时不会清理。</source>
        <translation>Another copy of the same app (%1) still uses these leftover files, so they are not cleaned when this copy is uninstalled.</translation>
    </message>
    <message>
        <source>版本: %1</source>
        <translation>Version: %1</translation>
    </message>
    <message>
        <source>架构: %1</source>
        <translation>Architecture: %1</translation>
    </message>
    <message>
        <source>修改: %1</source>
        <translation>Modified: %1</translation>
    </message>
    <message>
        <source>总计: %1 (本体 %2 + 残留 %3)</source>
        <translation>Total: %1 (app %2 + leftovers %3)</translation>
    </message>
    <message>
        <source>应用程序本体 (%1)</source>
        <translation>Application (%1)</translation>
    </message>
    <message>
        <source>隐藏残留数据 (%1)</source>
        <translation>Hidden Leftover Data (%1)</translation>
    </message>
    <message>
        <source>全选关联文件与残留 (%1/%2)</source>
        <translation>Select All Related Files and Leftovers (%1/%2)</translation>
    </message>
    <message>
        <source>已勾选 %1 项 · 释放总空间</source>
        <translation>%1 selected · total space freed</translation>
    </message>
    <message>
        <source>精确定位</source>
        <translation>Precise Match</translation>
    </message>
    <message>
        <source>全域穿透</source>
        <translation>Wide Search</translation>
    </message>
    <message>
        <source>可能仍在使用（AppImage）</source>
        <translation>May still be in use (AppImage)</translation>
    </message>
    <message>
        <source>系统安装</source>
        <translation>system installation</translation>
    </message>
    <message>
        <source>用户安装</source>
        <translation>user installation</translation>
    </message>
    <message>
        <source>将通过 flatpak uninstall 卸载 %1（%2），卸载无法撤销，也不会经过废纸篓。共释放 %3。</source>
        <translation>%1 (%2) will be uninstalled with flatpak uninstall; this cannot be undone and does not go through the Trash. %3 will be freed in total.</translation>
    </message>
    <message>
        <source>卸载（无法撤销）</source>
        <translation>Uninstall (cannot be undone)</translation>
    </message>
    <message>
        <source>移到废纸篓并卸载</source>
        <translation>Move to Trash and Uninstall</translation>
    </message>
    <message>
        <source>移到废纸篓</source>
        <translation>Move to Trash</translation>
    </message>
    <message>
        <source>卸载</source>
        <translation>Uninstall</translation>
    </message>
    <message numerus="yes">
        <source>%n 个应用</source>
        <translation>
            <numerusform>%n app</numerusform>
            <numerusform>%n apps</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 款</source>
        <translation>
            <numerusform>%n app</numerusform>
            <numerusform>%n apps</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>可卸载 %1 款 · 系统组件 %n 款</source>
        <translation>
            <numerusform>%1 can be uninstalled · %n system component</numerusform>
            <numerusform>%1 can be uninstalled · %n system components</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>安全卸载第三方应用，穿透检索主目录下 %n 处配置、缓存与数据目录中散落的隐藏缓存与沙盒残留。</source>
        <translation>
            <numerusform>Safely uninstalls third-party apps and searches %n configuration, cache and data folder of your home folder for scattered hidden caches and sandbox leftovers.</numerusform>
            <numerusform>Safely uninstalls third-party apps and searches %n configuration, cache and data folders of your home folder for scattered hidden caches and sandbox leftovers.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>穿透 %n 处目录全量检索</source>
        <translation>
            <numerusform>Full search of %n folder</numerusform>
            <numerusform>Full search of %n folders</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>将通过 flatpak uninstall 卸载 %1（%2），卸载无法撤销，也不会经过废纸篓。选中的 %n 项残留文件将移至废纸篓，可在废纸篓中还原。共释放 %3。</source>
        <translation>
            <numerusform>%1 (%2) will be uninstalled with flatpak uninstall; this cannot be undone and does not go through the Trash. The %n selected leftover file will be moved to the Trash, where it can be restored. %3 will be freed in total.</numerusform>
            <numerusform>%1 (%2) will be uninstalled with flatpak uninstall; this cannot be undone and does not go through the Trash. The %n selected leftover files will be moved to the Trash, where they can be restored. %3 will be freed in total.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>应用程序本体及选中的 %n 项残留文件将被安全移至废纸篓，共释放 %1。可在废纸篓中随时还原。</source>
        <translation>
            <numerusform>The application and the %n selected leftover file will be moved safely to the Trash, freeing %1. You can restore them from the Trash at any time.</numerusform>
            <numerusform>The application and the %n selected leftover files will be moved safely to the Trash, freeing %1. You can restore them from the Trash at any time.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>将仅清理选中的 %n 项关联残留文件，保留应用程序本体。可在废纸篓中随时还原。</source>
        <translation>
            <numerusform>Only the %n selected leftover file will be cleaned; the application stays. You can restore it from the Trash at any time.</numerusform>
            <numerusform>Only the %n selected leftover files will be cleaned; the application stays. You can restore them from the Trash at any time.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 项残留的名称与本机的 AppImage 相符，可能仍在使用，已单独列出，不会自动勾选。</source>
        <translation>
            <numerusform>%n leftover matches the name of an AppImage on this machine and may still be in use; it is listed apart and never selected automatically.</numerusform>
            <numerusform>%n leftovers match the name of an AppImage on this machine and may still be in use; they are listed apart and never selected automatically.</numerusform>
        </translation>
    </message>
    <message>
        <source>无法移至废纸篓</source>
        <translation>Cannot go to the Trash</translation>
    </message>
    <message>
        <source>正在向软件包管理器询问卸载 %1 会一并移除哪些软件包…</source>
        <translation>Asking the package manager which packages uninstalling %1 would remove with it…</translation>
    </message>
    <message>
        <source>无法在此卸载 %1：%2
可在终端中运行：%3</source>
        <translation>%1 cannot be uninstalled here: %2
In a terminal, run: %3</translation>
    </message>
    <message>
        <source>将通过软件包管理器卸载 %1，一并移除的软件包：%2。需要管理员授权，卸载无法从废纸篓撤销。选中的 %3 项残留文件将移至废纸篓，可在废纸篓中还原。共释放 %4。</source>
        <translation>%1 will be uninstalled through the package manager, removing these packages with it: %2. This needs the administrator&apos;s approval, and the Trash cannot undo it. The %3 selected leftover files go to the Trash, where they can be restored. %4 will be freed in all.</translation>
    </message>
    <message>
        <source>将通过软件包管理器卸载 %1，一并移除的软件包：%2。需要管理员授权，卸载无法从废纸篓撤销。共释放 %3。</source>
        <translation>%1 will be uninstalled through the package manager, removing these packages with it: %2. This needs the administrator&apos;s approval, and the Trash cannot undo it. %3 will be freed in all.</translation>
    </message>
    <message numerus="yes">
        <source>(%n 项)</source>
        <translation>
            <numerusform>(%n item)</numerusform>
            <numerusform>(%n items)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 处目录</source>
        <translation>
            <numerusform>%n folder</numerusform>
            <numerusform>%n folders</numerusform>
        </translation>
    </message>
    <message>
        <source>无法卸载 %1：%2</source>
        <translation>Cannot uninstall %1: %2</translation>
    </message>
    <message>
        <source>同名于本机的另一个应用「%1」，也是它的文件，不会随本应用移除</source>
        <translation>Named after another application on this computer, “%1”: it is that application’s too and stays when this one is removed</translation>
    </message>
    <message>
        <source>未勾选任何项目：勾选应用程序本体或残留文件后才能移除。</source>
        <translation>Nothing is ticked: tick the application or leftover files to remove them.</translation>
    </message>
    <message>
        <source>正在向软件包管理器询问卸载会一并移除哪些软件包…</source>
        <translation>Asking the package manager which packages the removal would take…</translation>
    </message>
    <message>
        <source>无法卸载：%1</source>
        <translation>Cannot uninstall: %1</translation>
    </message>
    <message>
        <source>无法在此卸载：%1。可在终端中运行：%2</source>
        <translation>Cannot uninstall here: %1. In a terminal, run: %2</translation>
    </message>
    <message>
        <source>正在重新计算将要移除的项目现在的大小…</source>
        <translation>Measuring what would be removed as it is now…</translation>
    </message>
    <message>
        <source>主目录点文件（软件包，不自动勾选）</source>
        <translation>Dotfiles in the home folder (packages, never ticked for you)</translation>
    </message>
    <message>
        <source>~/.&lt;软件包名&gt;rc、~/.&lt;软件包名&gt;/</source>
        <translation>~/.&lt;package&gt;rc, ~/.&lt;package&gt;/</translation>
    </message>
    <message numerus="yes">
        <source>AppImage 的搜索读完 %1 项后停在 %2，其余未搜索：那里可能有同名的 AppImage，因此 %n 项残留可能属于它，已单独列出，不会自动勾选。</source>
        <translation>
            <numerusform>The search for AppImages stopped in %2 after reading %1 entries and did not search the rest: an AppImage of the same name may be kept there, so %n leftover may be its; it is listed apart and not ticked for you.</numerusform>
            <numerusform>The search for AppImages stopped in %2 after reading %1 entries and did not search the rest: an AppImage of the same name may be kept there, so %n leftovers may be its; they are listed apart and not ticked for you.</numerusform>
        </translation>
    </message>
    <message>
        <source>选中的残留文件现在都无法完整读取，没有可移动的项目。</source>
        <translation>None of the selected leftover files can be read in full now: nothing can be moved.</translation>
    </message>
    <message>
        <source>%1 不会移动：%2</source>
        <translation>%1 will not be moved: %2</translation>
    </message>
    <message>
        <source>可能属于未搜索到的 AppImage</source>
        <translation>May belong to an AppImage not searched</translation>
    </message>
</context>
<context>
    <name>ZelkorPro::AuthAPI::AuthError</name>
    <message>
        <source>Please wait %llds before requesting another code.</source>
        <translation>Please wait %llds before requesting another code.</translation>
    </message>
    <message>
        <source>Too many attempts. Try again later.</source>
        <translation>Too many attempts. Try again later.</translation>
    </message>
    <message>
        <source>Enter a valid email address.</source>
        <translation>Enter a valid email address.</translation>
    </message>
    <message>
        <source>That code is wrong or has expired. Request a new one.</source>
        <translation>That code is wrong or has expired. Request a new one.</translation>
    </message>
    <message>
        <source>Your session has expired. Please sign in again.</source>
        <translation>Your session has expired. Please sign in again.</translation>
    </message>
    <message>
        <source>Sign-in could not be verified. Please try again.</source>
        <translation>Sign-in could not be verified. Please try again.</translation>
    </message>
    <message>
        <source>We couldn&apos;t send the email. Please try again.</source>
        <translation>We couldn&apos;t send the email. Please try again.</translation>
    </message>
    <message>
        <source>Sign-in isn&apos;t available right now.</source>
        <translation>Sign-in isn&apos;t available right now.</translation>
    </message>
    <message>
        <source>Can&apos;t reach the server. Check your connection.</source>
        <translation>Can&apos;t reach the server. Check your connection.</translation>
    </message>
    <message>
        <source>Something went wrong on our side. Please try again.</source>
        <translation>Something went wrong on our side. Please try again.</translation>
    </message>
</context>
<context>
    <name>ZelkorPro::BenchmarkHistoryModel</name>
    <message>
        <source>CPU</source>
        <translation>CPU</translation>
    </message>
</context>
<context>
    <name>ZelkorPro::BenchmarkViewModel</name>
    <message>
        <source>All Results</source>
        <translation>All Results</translation>
    </message>
    <message>
        <source>System Default</source>
        <translation>System Default</translation>
    </message>
    <message>
        <source>Not run</source>
        <translation>Not run</translation>
    </message>
    <message>
        <source>本次运行期间系统可能会休眠：%1</source>
        <translation>The system may sleep during this run: %1</translation>
    </message>
    <message numerus="yes">
        <source>%n cores · %1</source>
        <translation>
            <numerusform>%n core · %1</numerusform>
            <numerusform>%n cores · %1</numerusform>
        </translation>
    </message>
    <message>
        <source>Runs here: %1</source>
        <translation>Runs here: %1</translation>
    </message>
</context>
<context>
    <name>ZelkorPro::DeviceReferences</name>
    <message>
        <source>hw.model</source>
        <translation>hw.model</translation>
    </message>
</context>
<context>
    <name>ZelkorPro::DiskExplorerModel</name>
    <message>
        <source>&quot;%1&quot; (%2) will be moved to Trash.</source>
        <translation>&quot;%1&quot; (%2) will be moved to Trash.</translation>
    </message>
    <message>
        <source>Could not move &quot;%1&quot; to the Trash: %2</source>
        <translation>Could not move &quot;%1&quot; to the Trash: %2</translation>
    </message>
    <message>
        <source>&quot;%1&quot; stays where it is: %2</source>
        <translation>&quot;%1&quot; stays where it is: %2</translation>
    </message>
</context>
<context>
    <name>ZelkorPro::DuplicateFoldScreenModel</name>
    <message>
        <source>%1  =  %2</source>
        <translation>%1  =  %2</translation>
    </message>
    <message>
        <source>正在撤销共享</source>
        <translation>Undoing the sharing</translation>
    </message>
    <message>
        <source>正在共享存储</source>
        <translation>Sharing storage</translation>
    </message>
    <message>
        <source>正在比对内容</source>
        <translation>Comparing contents</translation>
    </message>
    <message>
        <source>正在遍历文件 · 已检查 %1 个</source>
        <translation>Walking files · %1 checked</translation>
    </message>
    <message>
        <source>重新扫描</source>
        <translation>Scan Again</translation>
    </message>
    <message>
        <source>开始扫描</source>
        <translation>Start Scan</translation>
    </message>
    <message>
        <source>尚未扫描</source>
        <translation>Not scanned yet</translation>
    </message>
    <message>
        <source>未处理 %1 个：%2</source>
        <translation>%1 not handled: %2</translation>
    </message>
    <message>
        <source>磁盘空间不足</source>
        <translation>Not enough disk space</translation>
    </message>
    <message>
        <source>；</source>
        <translation>; </translation>
    </message>
    <message>
        <source>另一次共享或撤销正在进行，这次未恢复任何文件，可稍后再撤销</source>
        <translation>Another sharing or undo is in progress; no file was restored this time, you can undo again later</translation>
    </message>
    <message>
        <source>无法建立存放共享记录的私有文件夹 %1，未恢复任何文件</source>
        <translation>The private folder %1 that keeps the share records could not be made; no file was restored</translation>
    </message>
    <message>
        <source>无法读取这次共享的记录，未恢复任何文件</source>
        <translation>The record of this sharing cannot be read; no file was restored</translation>
    </message>
    <message>
        <source>上次 %1</source>
        <translation>Last %1</translation>
    </message>
    <message>
        <source>共享并释放磁盘空间 %1</source>
        <translation>Share and free %1 of disk space</translation>
    </message>
    <message>
        <source>这次共享的记录未能写完（磁盘已满或记录文件夹无法写入）。已共享的文件完好无损，但这次共享暂时不会列在下方记录中，也暂时无法撤销；腾出空间后再打开本页，会按磁盘上的实际情况补全记录。</source>
        <translation>The record of this share could not be finished (the disk is full or the record folder cannot be written). The shared files are intact, but this share is not listed below yet and cannot be undone yet; once there is room, opening this page again completes the record from what is on the disk.</translation>
    </message>
    <message numerus="yes">
        <source>%n 份</source>
        <translation>
            <numerusform>%n copy</numerusform>
            <numerusform>%n copies</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>另有 %n 份未列出（已按勾选状态一并处理）</source>
        <translation>
            <numerusform>%n more copy not listed (handled as its selection says)</numerusform>
            <numerusform>%n more copies not listed (handled as their selection says)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已扫描 %n 个文件 · 可释放磁盘空间 %1</source>
        <translation>
            <numerusform>%n file scanned · %1 of disk space can be freed</numerusform>
            <numerusform>%n files scanned · %1 of disk space can be freed</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已勾选 %n 份 · %1</source>
        <translation>
            <numerusform>%n copy selected · %1</numerusform>
            <numerusform>%n copies selected · %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>让选中的 %n 份副本共享存储？</source>
        <translation>
            <numerusform>Let the %n selected copy share storage?</numerusform>
            <numerusform>Let the %n selected copies share storage?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已共享 %n 个文件，释放磁盘空间 %1</source>
        <translation>
            <numerusform>Shared %n file, freeing %1 of disk space</numerusform>
            <numerusform>Shared %n files, freeing %1 of disk space</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已恢复 %n 个文件的独立副本</source>
        <translation>
            <numerusform>Restored a separate copy of %n file</numerusform>
            <numerusform>Restored separate copies of %n files</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>剩余 %n 个文件暂未恢复（%1），可稍后再撤销</source>
        <translation>
            <numerusform>%n remaining file was not restored yet (%1); you can undo again later</numerusform>
            <numerusform>%n remaining files were not restored yet (%1); you can undo again later</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 个文件</source>
        <translation>
            <numerusform>%n file</numerusform>
            <numerusform>%n files</numerusform>
        </translation>
    </message>
    <message>
        <source>共享记录未能更新（磁盘已满或记录文件无法写入）：记录中仍列着已恢复的文件。文件本身已恢复完好；再次撤销这次共享时，已恢复的文件保持原样，不再占用空间。</source>
        <translation>The share record could not be updated (the disk is full or the record file cannot be written): it still lists the files just restored. The files themselves are restored and intact; undoing this share again leaves them as they are and takes no more space.</translation>
    </message>
    <message>
        <source>约 %1</source>
        <translation>about %1</translation>
    </message>
    <message>
        <source>共享并释放磁盘空间约 %1</source>
        <translation>Share and free about %1 of disk space</translation>
    </message>
    <message>
        <source>带“约”的数字是估计值：这些副本以压缩形式存储，或其存储块有一部分已被改写或与其他文件共享，只有管理员才能读出它们实际占用的磁盘空间，这里往少里估计。</source>
        <translation>Figures marked “about” are estimates: these copies are stored compressed, or part of their storage was overwritten or is shared with other files, and only an administrator can read how much disk space they really take. They are estimated on the low side.</translation>
    </message>
    <message numerus="yes">
        <source>已共享 %n 个文件，释放磁盘空间约 %1</source>
        <translation>
            <numerusform>Shared %n file, freeing about %1 of disk space</numerusform>
            <numerusform>Shared %n files, freeing about %1 of disk space</numerusform>
        </translation>
    </message>
    <message>
        <source>同期磁盘可用空间增加了 %1：共享期间有其他程序改动了这个磁盘（写入或删除了文件），以上只计共享的副本各自释放的空间。</source>
        <translation>Free disk space grew by %1 over the same time: another program changed this disk during the share (it wrote or deleted files). The amount above counts only what each shared copy released.</translation>
    </message>
    <message>
        <source>同期磁盘可用空间减少了 %1：共享期间有其他程序改动了这个磁盘（写入或删除了文件），以上只计共享的副本各自释放的空间。</source>
        <translation>Free disk space fell by %1 over the same time: another program changed this disk during the share (it wrote or deleted files). The amount above counts only what each shared copy released.</translation>
    </message>
    <message>
        <source>“约”表示估计值：部分副本以压缩形式存储，或其存储块有一部分已被改写或与其他文件共享，只有管理员才能读出它们实际占用的磁盘空间，这里往少里估计。</source>
        <translation>“About” marks an estimate: some copies are stored compressed, or part of their storage was overwritten or is shared with other files, and only an administrator can read how much disk space they really take. It is estimated on the low side.</translation>
    </message>
    <message>
        <source>恢复的文件重新占用 %1（期间有其他程序改动了这个磁盘，磁盘可用空间的变化与此不同）</source>
        <translation>The restored files take %1 again (another program changed this disk meanwhile, so the change in free disk space differs)</translation>
    </message>
    <message>
        <source>恢复的文件重新占用 %1</source>
        <translation>The restored files take %1 again</translation>
    </message>
    <message>
        <source>%1（期间磁盘另有改动）</source>
        <translation>%1 (the disk was changed meanwhile)</translation>
    </message>
    <message numerus="yes">
        <source>另有 %n 组彼此克隆的副本未列出：只有管理员才能查明它们的存储是否还被其他文件占用，无法得知共享它们能释放多少空间。</source>
        <translation>
            <numerusform>%n more set of cloned copies is not listed: only an administrator can find out whether other files still hold its storage, so what sharing it would free is unknown.</numerusform>
            <numerusform>%n more sets of cloned copies are not listed: only an administrator can find out whether other files still hold their storage, so what sharing them would free is unknown.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 个文件将重新拥有各自的数据，最多占用 %1 磁盘空间，多于这次共享释放的 %2：快照或其他副本仍占着的数据，撤销时也要重新写入。空间不足时会先停下，剩余部分可稍后继续。</source>
        <translation>
            <numerusform>%n file will get its own data again, taking at most %1 of disk space, more than the %2 this share freed: data a snapshot or another copy still holds is written again by the undo too. If space runs out it stops first, and the rest can be continued later.</numerusform>
            <numerusform>%n files will get their own data again, taking at most %1 of disk space, more than the %2 this share freed: data a snapshot or another copy still holds is written again by the undo too. If space runs out it stops first, and the rest can be continued later.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 个文件将重新拥有各自的数据，最多占用 %1 磁盘空间。空间不足时会先停下，剩余部分可稍后继续。</source>
        <translation>
            <numerusform>%n file will get its own data again, taking at most %1 of disk space. If space runs out it stops first, and the rest can be continued later.</numerusform>
            <numerusform>%n files will get their own data again, taking at most %1 of disk space. If space runs out it stops first, and the rest can be continued later.</numerusform>
        </translation>
    </message>
    <message>
        <source>另一次共享或撤销正在进行</source>
        <translation>another share or undo is in progress</translation>
    </message>
    <message>
        <source>无法建立存放共享记录的私有文件夹 %1</source>
        <translation>the private folder %1 that keeps the share records could not be made</translation>
    </message>
    <message>
        <source>%1 %2 个</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>未共享任何文件</source>
        <translation>Nothing was shared</translation>
    </message>
    <message>
        <source>未共享任何文件：%1</source>
        <translation>Nothing was shared: %1</translation>
    </message>
    <message>
        <source>未恢复任何文件</source>
        <translation>Nothing was restored</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source> 等</source>
        <translation> and others</translation>
    </message>
    <message numerus="yes">
        <source>%n 个文件已不在共享时的位置（移到了别处或已删除），没有恢复：%1</source>
        <translation>
            <numerusform>%n file is no longer where it was shared (moved elsewhere or deleted) and was not restored: %1</numerusform>
            <numerusform>%n files are no longer where they were shared (moved elsewhere or deleted) and were not restored: %1</numerusform>
        </translation>
    </message>
    <message>
        <source>这次共享已经撤销，它的记录已不在，未恢复任何文件</source>
        <translation>This sharing was already undone and its record is gone; no file was restored</translation>
    </message>
</context>
<context>
    <name>ZelkorPro::FanBatteryModel</name>
    <message>
        <source>风扇 %1</source>
        <translation>Fan %1</translation>
    </message>
    <message>
        <source>%1 RPM</source>
        <translation>%1 RPM</translation>
    </message>
</context>
<context>
    <name>ZelkorPro::FullCleanScreenModel</name>
    <message>
        <source>全系统、容器沙盒与开发者深层缓存</source>
        <translation>System-wide, container sandbox and deep developer caches</translation>
    </message>
    <message>
        <source>已选中 %1 可清理文件</source>
        <translation>%1 of cleanable files selected</translation>
    </message>
    <message>
        <source>重新扫描</source>
        <translation>Scan Again</translation>
    </message>
    <message>
        <source>开始扫描</source>
        <translation>Start Scan</translation>
    </message>
    <message>
        <source>已完成 %1/%2 个分类，其余仍在扫描…</source>
        <translation>%1/%2 categories done, the others are still scanning…</translation>
    </message>
    <message>
        <source>已勾选 %1 项 · %2</source>
        <translation>%1 selected · %2</translation>
    </message>
    <message>
        <source>正在运行 %1 清理命令…</source>
        <translation>Running the %1 clean command…</translation>
    </message>
    <message>
        <source>正在移到废纸篓</source>
        <translation>Moving to Trash</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message numerus="yes">
        <source>正在并行扫描 %n 个分类，已完成 %1 个…</source>
        <translation>
            <numerusform>Scanning %n category in parallel, %1 done…</numerusform>
            <numerusform>Scanning %n categories in parallel, %1 done…</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>共扫描到 %n 个缓存分类</source>
        <translation>
            <numerusform>%n cache category found</numerusform>
            <numerusform>%n cache categories found</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>确认清理选中的 %n 项文件？</source>
        <translation>
            <numerusform>Clean the %n selected file?</numerusform>
            <numerusform>Clean the %n selected files?</numerusform>
        </translation>
    </message>
    <message>
        <source>选中的缓存文件将被移至废纸篓（CLI 开发缓存将调用工具自带指令安全清除）。可在废纸篓中随时还原。</source>
        <translation>Selected cache files will be moved to the Trash (command-line developer caches are cleared safely through the tool&apos;s own command). You can restore them from the Trash at any time.</translation>
    </message>
    <message>
        <source>选中的缓存文件将被移至废纸篓，可在废纸篓中还原；%1 的缓存由工具自带指令清除，无法还原。</source>
        <translation>Selected cache files will be moved to the Trash, where they can be restored; the %1 caches are cleared by the tool&apos;s own command and cannot be restored.</translation>
    </message>
    <message>
        <source>%1 的缓存将由工具自带指令清除，不经过废纸篓，无法还原。</source>
        <translation>The %1 caches will be cleared by the tool&apos;s own command, not through the Trash, and cannot be restored.</translation>
    </message>
    <message>
        <source>完整扫描 ~/.cache 与 conda 软件包缓存；含用户数据的部分保留</source>
        <translation>The whole ~/.cache sweep and conda&apos;s package cache; what holds the user&apos;s data stays</translation>
    </message>
    <message>
        <source>~/.var/app 中各 Flatpak 应用的缓存文件夹</source>
        <translation>Cache folders of each Flatpak app in ~/.var/app</translation>
    </message>
    <message>
        <source>应用组共享缓存：Linux 上没有此类文件夹</source>
        <translation>Caches shared by app groups: Linux has no such folders</translation>
    </message>
    <message>
        <source>~/.config、~/.local/share 与 ~/.cache 中应用已不再安装的设置、数据与缓存</source>
        <translation>Settings, data and caches in ~/.config, ~/.local/share and ~/.cache whose app is no longer installed</translation>
    </message>
    <message>
        <source>iOS 模拟器运行时与设备数据：Linux 上没有</source>
        <translation>iOS simulator runtimes and device data: none on Linux</translation>
    </message>
    <message>
        <source>Xcode 设备符号缓存：Linux 上没有</source>
        <translation>Xcode&apos;s device symbol caches: none on Linux</translation>
    </message>
    <message>
        <source>由 `brew cleanup` 清除的下载与旧版本（需安装 Homebrew）</source>
        <translation>Downloads and old versions cleared by `brew cleanup` (needs Homebrew)</translation>
    </message>
    <message>
        <source>由 `go clean -cache` 清除的 Go 构建与测试缓存（需安装 Go）</source>
        <translation>Go&apos;s build and test cache cleared by `go clean -cache` (needs Go)</translation>
    </message>
    <message>
        <source>启动服务数据库：仅 macOS 有，只作报告</source>
        <translation>Launch Services database: macOS only, report-only</translation>
    </message>
</context>
<context>
    <name>ZelkorPro::HardwareTelemetry</name>
    <message>
        <source>CPU performance cores</source>
        <translation>CPU performance cores</translation>
    </message>
    <message>
        <source>CPU efficiency cores</source>
        <translation>CPU efficiency cores</translation>
    </message>
    <message>
        <source>GPU</source>
        <translation>GPU</translation>
    </message>
    <message>
        <source>Storage</source>
        <translation>Storage</translation>
    </message>
    <message>
        <source>Battery</source>
        <translation>Battery</translation>
    </message>
    <message>
        <source>Memory</source>
        <translation>Memory</translation>
    </message>
    <message>
        <source>Wi-Fi</source>
        <translation>Wi-Fi</translation>
    </message>
    <message>
        <source>Other sensors</source>
        <translation>Other sensors</translation>
    </message>
    <message>
        <source>Fan %1</source>
        <translation>Fan %1</translation>
    </message>
    <message>
        <source>%1 °C avg</source>
        <translation>%1 °C avg</translation>
    </message>
    <message>
        <source>All sensors (%1)</source>
        <translation>All sensors (%1)</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>Idle</source>
        <translation>Idle</translation>
    </message>
    <message>
        <source>Renderer</source>
        <translation>Renderer</translation>
    </message>
    <message>
        <source>Tiler</source>
        <translation>Tiler</translation>
    </message>
    <message>
        <source>Memory in use</source>
        <translation>Memory in use</translation>
    </message>
    <message>
        <source>Memory allocated</source>
        <translation>Memory allocated</translation>
    </message>
    <message>
        <source>Active AI Clients (%1)</source>
        <translation>Active AI Clients (%1)</translation>
    </message>
    <message>
        <source>CPU and GPU power aren&apos;t exposed by this computer&apos;s sensor interface.</source>
        <translation>CPU and GPU power aren&apos;t exposed by this computer&apos;s sensor interface.</translation>
    </message>
</context>
<context>
    <name>ZelkorPro::HealthFormat</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Notice</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Critical</source>
        <translation>Critical</translation>
    </message>
    <message>
        <source>Everything looks healthy</source>
        <translation>Everything looks healthy</translation>
    </message>
    <message>
        <source>A few things worth a look</source>
        <translation>A few things worth a look</translation>
    </message>
    <message>
        <source>Some things need attention</source>
        <translation>Some things need attention</translation>
    </message>
    <message>
        <source>Something needs attention now</source>
        <translation>Something needs attention now</translation>
    </message>
    <message>
        <source>Storage</source>
        <translation>Storage</translation>
    </message>
    <message>
        <source>Battery</source>
        <translation>Battery</translation>
    </message>
    <message>
        <source>Thermals</source>
        <translation>Thermals</translation>
    </message>
    <message>
        <source>Memory</source>
        <translation>Memory</translation>
    </message>
    <message>
        <source>System</source>
        <translation>System</translation>
    </message>
    <message>
        <source>Security</source>
        <translation>Security</translation>
    </message>
    <message>
        <source>Open Deep Clean</source>
        <translation>Open Deep Clean</translation>
    </message>
    <message>
        <source>Analyze disk</source>
        <translation>Analyze disk</translation>
    </message>
    <message>
        <source>Open Optimize</source>
        <translation>Open Optimize</translation>
    </message>
    <message>
        <source>Open Fan &amp; Battery</source>
        <translation>Open Fan &amp; Battery</translation>
    </message>
    <message>
        <source>Open Sensors</source>
        <translation>Open Sensors</translation>
    </message>
    <message>
        <source>% busy</source>
        <translation>% busy</translation>
    </message>
    <message>
        <source>% free</source>
        <translation>% free</translation>
    </message>
    <message>
        <source>% of a core</source>
        <translation>% of a core</translation>
    </message>
    <message>
        <source>Samples every %1 while a window is open and every %2 otherwise.</source>
        <translation>Samples every %1 while a window is open and every %2 otherwise.</translation>
    </message>
    <message>
        <source>Hardware sensors are read every %1 at most.</source>
        <translation>Hardware sensors are read every %1 at most.</translation>
    </message>
</context>
<context>
    <name>ZelkorPro::HealthFormat::DetailVisitor</name>
    <message>
        <source>%1 free of %2 (%3%)</source>
        <translation>%1 free of %2 (%3%)</translation>
    </message>
    <message>
        <source>Wear %1%</source>
        <translation>Wear %1%</translation>
    </message>
    <message>
        <source>Spare blocks %1%</source>
        <translation>Spare blocks %1%</translation>
    </message>
    <message>
        <source>Media errors %1</source>
        <translation>Media errors %1</translation>
    </message>
    <message>
        <source>SMART status: %1</source>
        <translation>SMART status: %1</translation>
    </message>
    <message>
        <source>SMART reports no problems</source>
        <translation>SMART reports no problems</translation>
    </message>
    <message>
        <source>%1% of original capacity</source>
        <translation>%1% of original capacity</translation>
    </message>
    <message>
        <source>%1 charge cycles</source>
        <translation>%1 charge cycles</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>Slightly elevated</source>
        <translation>Slightly elevated</translation>
    </message>
    <message>
        <source>High — the system is slowing the processor down</source>
        <translation>High — the system is slowing the processor down</translation>
    </message>
    <message>
        <source>Critical — the system is throttling hard</source>
        <translation>Critical — the system is throttling hard</translation>
    </message>
    <message>
        <source>hottest sensor %1 °C</source>
        <translation>hottest sensor %1 °C</translation>
    </message>
    <message>
        <source>Under pressure</source>
        <translation>Under pressure</translation>
    </message>
    <message>
        <source>Critical</source>
        <translation>Critical</translation>
    </message>
    <message>
        <source>Pressure: %1 · Swap in use: %2</source>
        <translation>Pressure: %1 · Swap in use: %2</translation>
    </message>
    <message>
        <source>%1 on %2 logical cores</source>
        <translation>%1 on %2 logical cores</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>On</source>
        <translation>On</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>Couldn&apos;t be determined</source>
        <translation>Couldn&apos;t be determined</translation>
    </message>
    <message numerus="yes">
        <source>%n days since the last restart</source>
        <translation>
            <numerusform>%n day since the last restart</numerusform>
            <numerusform>%n days since the last restart</numerusform>
        </translation>
    </message>
    <message>
        <source>Health unknown: the battery reports neither its capacity nor its charge cycles</source>
        <translation>Health unknown: the battery reports neither its capacity nor its charge cycles</translation>
    </message>
    <message>
        <source>Pressure: %1</source>
        <translation>Pressure: %1</translation>
    </message>
</context>
<context>
    <name>ZelkorPro::HealthFormat::TitleVisitor</name>
    <message>
        <source>Startup disk</source>
        <translation>Startup disk</translation>
    </message>
    <message>
        <source>Battery health</source>
        <translation>Battery health</translation>
    </message>
    <message>
        <source>Thermal state</source>
        <translation>Thermal state</translation>
    </message>
    <message>
        <source>Memory</source>
        <translation>Memory</translation>
    </message>
    <message>
        <source>System load</source>
        <translation>System load</translation>
    </message>
    <message>
        <source>Zombie processes</source>
        <translation>Zombie processes</translation>
    </message>
    <message>
        <source>Long uptime</source>
        <translation>Long uptime</translation>
    </message>
    <message>
        <source>Secure Boot and kernel lockdown</source>
        <translation>Secure Boot and kernel lockdown</translation>
    </message>
    <message>
        <source>Disk encryption</source>
        <translation>Disk encryption</translation>
    </message>
    <message>
        <source>Application control (AppArmor or SELinux)</source>
        <translation>Application control (AppArmor or SELinux)</translation>
    </message>
    <message>
        <source>Firewall</source>
        <translation>Firewall</translation>
    </message>
</context>
<context>
    <name>ZelkorPro::HealthViewModel</name>
    <message>
        <source>Checked %1</source>
        <translation>Checked %1</translation>
    </message>
    <message>
        <source>Checking…</source>
        <translation>Checking…</translation>
    </message>
    <message>
        <source>%1 — back to normal</source>
        <translation>%1 — back to normal</translation>
    </message>
    <message>
        <source>Export failed: %1</source>
        <translation>Export failed: %1</translation>
    </message>
    <message>
        <source>Exported.</source>
        <translation>Exported.</translation>
    </message>
</context>
<context>
    <name>ZelkorPro::HelperClient</name>
    <message>
        <source>未能把风扇与电池交还系统托管（%1）。为避免风扇停留在强制状态，已停止移除特权助手。请在问题解决后重试；若确认风扇已恢复自动，也可在终端运行 “sudo %2 uninstall”。</source>
        <translation>The fans and the battery could not be handed back to the system (%1). To keep the fans from staying forced, removing the privileged helper was stopped. Try again once the problem is solved; if you are sure the fans are automatic again, you can also run &quot;sudo %2 uninstall&quot; in a terminal.</translation>
    </message>
    <message>
        <source>找不到特权助手安装程序 %1。</source>
        <translation>The privileged helper installer %1 cannot be found.</translation>
    </message>
    <message>
        <source>当前账户（%1）已加入 %2 用户组，但这次登录会话还没有获得该组。请注销并重新登录（或重启电脑），然后回到本页面点击“我已批准，重新检查”。</source>
        <translation>This account (%1) was added to the %2 group, but this login session does not have the group yet. Log out and back in (or restart the computer), then come back to this page and click &quot;I Have Approved It, Check Again&quot;.</translation>
    </message>
    <message>
        <source>当前账户（%1）不在 %2 用户组中，无法连接守护进程。请用这个账户重新安装特权助手（安装时会把它加入该组），或请管理员运行 “usermod -a -G %2 %1”，然后注销并重新登录。</source>
        <translation>This account (%1) is not in the %2 group, so it cannot reach the daemon. Reinstall the privileged helper from this account (installing adds it to the group), or ask an administrator to run &quot;usermod -a -G %2 %1&quot;, then log out and back in.</translation>
    </message>
    <message>
        <source>Helper not installed</source>
        <translation>Helper not installed</translation>
    </message>
    <message>
        <source>写入被拒绝（文件只读、被锁定或位于只读挂载上）</source>
        <translation>the write was refused: the file is read-only, locked or on a read-only mount</translation>
    </message>
    <message>
        <source>风扇 %1 被强制前的设置已丢失，已交由其驱动程序自动控制。</source>
        <translation>The setting fan %1 had before it was forced was lost, so it was handed to its driver&apos;s automatic control.</translation>
    </message>
    <message>
        <source>%1 在设置充电上限前的充电限制已丢失，已取消充电上限。</source>
        <translation>The charge limit %1 had before the cap was lost, so the cap was lifted to no limit.</translation>
    </message>
    <message>
        <source>%1 仍停在 %2% 的充电上限；“恢复所有风扇与电池至系统托管”会恢复之前的上限。</source>
        <translation>%1 stays capped at %2%; “Return all fans and the battery to system control” puts back the limit it had before.</translation>
    </message>
    <message>
        <source>%1 仍停在无法读取的充电上限；“恢复所有风扇与电池至系统托管”会恢复之前的上限。</source>
        <translation>%1 stays capped at a limit that cannot be read; “Return all fans and the battery to system control” puts back the limit it had before.</translation>
    </message>
    <message>
        <source>风扇 %1 在被强制后已由其他程序重新设置，因此保持原样。</source>
        <translation>Fan %1 was set by another program after it was forced, so it was left as it is.</translation>
    </message>
    <message numerus="yes">
        <source>%1 在设置充电上限后已由其他程序设为其他上限，因此保持原样。</source>
        <translation>
            <numerusform>%1 was given another charge limit by another program after the cap, so it was left as it is.</numerusform>
            <numerusform>%1 were given another charge limit by another program after the cap, so they were left as they are.</numerusform>
        </translation>
    </message>
    <message>
        <source>控制器中没有它</source>
        <translation>the controller does not have it</translation>
    </message>
    <message>
        <source>无法读取</source>
        <translation>it cannot be read</translation>
    </message>
    <message>
        <source>写入被拒绝，且无法读取</source>
        <translation>the write was refused and the value cannot be read</translation>
    </message>
    <message>
        <source>数值超出范围</source>
        <translation>the value is out of range</translation>
    </message>
    <message>
        <source>控制器不可用</source>
        <translation>the controller is not available</translation>
    </message>
    <message>
        <source>控制器错误 %1</source>
        <translation>controller error %1</translation>
    </message>
    <message>
        <source>该风扇已不在（%1 驱动的 %2，通道 %3）。</source>
        <translation>The fan is no longer there (%1 at %2, channel %3).</translation>
    </message>
    <message>
        <source>风扇与电池已交还系统托管，但无法保存恢复记录：%1</source>
        <translation>The fans and the battery were returned to system control, but the restore journal could not be saved: %1</translation>
    </message>
    <message>
        <source>无法保存恢复记录，因此没有做任何更改：%1</source>
        <translation>The restore journal could not be saved, so nothing was changed: %1</translation>
    </message>
    <message>
        <source>无法恢复：控制器不可用。</source>
        <translation>Could not restore: the controller is not available.</translation>
    </message>
    <message>
        <source>无法恢复风扇 %1（%2）。</source>
        <translation>Could not restore fan %1 (%2).</translation>
    </message>
    <message>
        <source>无法恢复充电上限（%1）。</source>
        <translation>Could not restore the charge limit (%1).</translation>
    </message>
    <message>
        <source>无法恢复风扇 %1：旧版特权助手只按位置记录了它，无法确定是哪块芯片。</source>
        <translation>Could not restore fan %1: an older helper recorded it by position only, so its chip cannot be told.</translation>
    </message>
    <message>
        <source>无法恢复风扇 %1：找不到它的芯片（%2 驱动的 %3，通道 %4）。</source>
        <translation>Could not restore fan %1: its chip was not found (%2 at %3, channel %4).</translation>
    </message>
    <message numerus="yes">
        <source>%1 不在：设置充电上限前的限制会在电池装回时恢复。</source>
        <translation>
            <numerusform>%1 is not present: the limit it had before the cap goes back when it returns.</numerusform>
            <numerusform>%1 are not present: the limits they had before the cap go back when they return.</numerusform>
        </translation>
    </message>
    <message>
        <source>此风扇的驱动程序没有给出安全的低转速</source>
        <translation>this fan&apos;s driver gives no safe low speed</translation>
    </message>
    <message>
        <source>此风扇的驱动程序不提供可设置的转速控制</source>
        <translation>this fan&apos;s driver gives no speed control that can be set</translation>
    </message>
    <message>
        <source>无法访问它的控制文件</source>
        <translation>its control files cannot be reached</translation>
    </message>
    <message>
        <source>%1 现在的充电上限为 %2%。</source>
        <translation>%1 is now at a charge limit of %2%.</translation>
    </message>
    <message>
        <source>%1 现在的充电上限无法读取。</source>
        <translation>The charge limit of %1 cannot be read now.</translation>
    </message>
    <message>
        <source>无法将风扇 %1 设为“%2”：%3。</source>
        <translation>Could not set fan %1 to “%2”: %3.</translation>
    </message>
    <message>
        <source>无法设置“%1”：这台机器的电池没有可设置的充电上限。</source>
        <translation>Could not set “%1”: this machine’s batteries have no charge limit that can be set.</translation>
    </message>
    <message>
        <source>无法设置“%1”：%2。</source>
        <translation>Could not set “%1”: %2.</translation>
    </message>
    <message>
        <source>无法恢复风扇 %1：无法访问它的控制文件。文件恢复后，“恢复所有风扇与电池至系统托管”会把它交还系统。</source>
        <translation>Could not restore fan %1: its control files cannot be reached. Once they are back, “Return all fans and the battery to system control” hands it back to the system.</translation>
    </message>
    <message>
        <source>无法恢复风扇 %1：无法访问它的控制文件（%2 驱动的 %3，通道 %4）。文件恢复后，“恢复所有风扇与电池至系统托管”会把它交还系统。</source>
        <translation>Could not restore fan %1: its control files cannot be reached (%2 at %3, channel %4). Once they are back, “Return all fans and the battery to system control” hands it back to the system.</translation>
    </message>
    <message>
        <source>它原来的设置已丢失，而它的驱动程序没有说明可交还的自动控制模式</source>
        <translation>the setting it had before was lost, and its driver documents no automatic control to hand it back to</translation>
    </message>
    <message>
        <source>写入已被接受，但读回的是另一个值：设置没有生效</source>
        <translation>the write was accepted but reads back another value: the setting did not take</translation>
    </message>
    <message>
        <source>它的转速计在全速时读不到转速，或转速不随占空比变化，因此无法测出它能安全运行的最低转速</source>
        <translation>its tachometer shows no speed at full duty, or a speed that does not follow the duty, so the lowest speed it runs at safely cannot be measured</translation>
    </message>
    <message>
        <source>测量期间温度升高超过限度，风扇已回到全速</source>
        <translation>a temperature rose past its bound during the measurement, so the fan went back to full speed</translation>
    </message>
    <message>
        <source>测量期间有一个温度读数消失了，测量已停止，风扇已交还</source>
        <translation>a temperature reading vanished during the measurement, so it stopped and the fan was handed back</translation>
    </message>
    <message>
        <source>电池的充电起始阈值高于所选上限，且无法调低</source>
        <translation>the battery&apos;s charge start threshold is above the chosen limit and cannot be lowered</translation>
    </message>
    <message>
        <source>%1 不在：它仍受设置的充电上限限制，装回后恢复之前的限制。</source>
        <translation>%1 is not present: the limit set stays on it, and its own limit comes back when it returns.</translation>
    </message>
</context>
<context>
    <name>ZelkorPro::HelperInstaller</name>
    <message>
        <source>无法启动 %1：%2</source>
        <translation>Cannot start %1: %2</translation>
    </message>
    <message>
        <source>特权助手安装程序长时间没有完成，已被终止。</source>
        <translation>The privileged helper installer did not finish for a long time and was stopped.</translation>
    </message>
    <message>
        <source>管理员授权被取消或未通过，没有做任何更改。</source>
        <translation>Administrator authorisation was cancelled or refused; nothing was changed.</translation>
    </message>
    <message>
        <source>无法请求管理员授权：没有可用的 polkit 身份验证代理。</source>
        <translation>Cannot ask for administrator authorisation: no polkit authentication agent is available.</translation>
    </message>
    <message>
        <source>特权助手安装程序的输出超出上限，已被终止。</source>
        <translation>The privileged helper installer wrote more output than allowed and was stopped.</translation>
    </message>
    <message>
        <source>特权助手安装程序被信号 %1 终止。</source>
        <translation>The privileged helper installer was stopped by signal %1.</translation>
    </message>
    <message>
        <source>特权助手安装程序以退出码 %1 结束。</source>
        <translation>The privileged helper installer ended with exit code %1.</translation>
    </message>
</context>
<context>
    <name>ZelkorPro::HelperStatus</name>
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
    <message>
        <source>特权守护已启用，未运行 · Pro</source>
        <translation>Privileged daemon enabled, not running · Pro</translation>
    </message>
</context>
<context>
    <name>ZelkorPro::InspectorRows</name>
    <message>
        <source>%1 个</source>
        <translation>%1</translation>
    </message>
    <message>
        <source>底层神经引擎计算服务</source>
        <translation>Neural engine compute service</translation>
    </message>
    <message>
        <source>AI 推理 / 计算客户端</source>
        <translation>AI inference / compute clients</translation>
    </message>
    <message>
        <source>物理内存</source>
        <translation>Physical Memory</translation>
    </message>
    <message>
        <source>应用占用</source>
        <translation>App Memory</translation>
    </message>
    <message>
        <source>联动 (Wired)</source>
        <translation>Wired</translation>
    </message>
    <message>
        <source>压缩内存</source>
        <translation>Compressed</translation>
    </message>
    <message>
        <source>未活跃 (可释放)</source>
        <translation>Inactive (can be freed)</translation>
    </message>
    <message>
        <source>下行速率</source>
        <translation>Download Rate</translation>
    </message>
    <message>
        <source>上行速率</source>
        <translation>Upload Rate</translation>
    </message>
    <message>
        <source>活动进程</source>
        <translation>Active Processes</translation>
    </message>
    <message>
        <source>开放端口</source>
        <translation>Open Ports</translation>
    </message>
    <message>
        <source>网络接口</source>
        <translation>Network Interfaces</translation>
    </message>
    <message>
        <source>总体负载</source>
        <translation>Overall Load</translation>
    </message>
    <message>
        <source>性能核</source>
        <translation>Performance Cores</translation>
    </message>
    <message>
        <source>能效核</source>
        <translation>Efficiency Cores</translation>
    </message>
    <message>
        <source>逻辑核心</source>
        <translation>Logical Cores</translation>
    </message>
    <message>
        <source>GPU 占用</source>
        <translation>GPU Usage</translation>
    </message>
    <message>
        <source>渲染器</source>
        <translation>Renderer</translation>
    </message>
    <message>
        <source>瓦片器</source>
        <translation>Tiler</translation>
    </message>
    <message>
        <source>统一显存</source>
        <translation>Unified Memory</translation>
    </message>
    <message>
        <source>ANE 负载</source>
        <translation>ANE Load</translation>
    </message>
    <message>
        <source>实时功耗</source>
        <translation>Live Power</translation>
    </message>
    <message>
        <source>额定峰值</source>
        <translation>Rated Peak</translation>
    </message>
    <message>
        <source>加速架构</source>
        <translation>Acceleration Architecture</translation>
    </message>
    <message numerus="yes">
        <source>%n 线程</source>
        <translation>
            <numerusform>%n thread</numerusform>
            <numerusform>%n threads</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ZelkorPro::LeaderboardComparisonModel</name>
    <message>
        <source>Median of %1 · v%2</source>
        <translation>Median of %1 · v%2</translation>
    </message>
    <message>
        <source>Median · v%1</source>
        <translation>Median · v%1</translation>
    </message>
</context>
<context>
    <name>ZelkorPro::MenuBarController</name>
    <message>
        <source>系统拒绝了防休眠请求</source>
        <translation>The system refused the keep-awake request</translation>
    </message>
</context>
<context>
    <name>ZelkorPro::MenuBarPanelModel</name>
    <message>
        <source>额定峰值</source>
        <translation>Rated Peak</translation>
    </message>
    <message>
        <source>结束“%1”？</source>
        <translation>End &quot;%1&quot;?</translation>
    </message>
    <message>
        <source>结束“%1”(PID %2)？</source>
        <translation>End &quot;%1&quot; (PID %2)?</translation>
    </message>
    <message>
        <source>“%1”(PID %2) 仍在运行，强制退出？未保存的内容会丢失。</source>
        <translation>&quot;%1&quot; (PID %2) is still running. Force quit it? Unsaved work will be lost.</translation>
    </message>
    <message numerus="yes">
        <source>结束“%1”的 %n 个进程？</source>
        <translation>
            <numerusform>End the %n process of &quot;%1&quot;?</numerusform>
            <numerusform>End the %n processes of &quot;%1&quot;?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>“%1”仍有 %n 个进程在运行，强制退出？未保存的内容会丢失。</source>
        <translation>
            <numerusform>&quot;%1&quot; still has %n process running. Force quit it? Unsaved work will be lost.</numerusform>
            <numerusform>&quot;%1&quot; still has %n processes running. Force quit them? Unsaved work will be lost.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ZelkorPro::MenuBarTray</name>
    <message>
        <source>显示面板</source>
        <translation>Show Panel</translation>
    </message>
    <message>
        <source>打开主界面</source>
        <translation>Open Main Window</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Quit</translation>
    </message>
</context>
<context>
    <name>ZelkorPro::OptimizeModel</name>
    <message>
        <source>正在检查</source>
        <translation>Checking</translation>
    </message>
</context>
<context>
    <name>ZelkorPro::OrphanResidueScreenModel</name>
    <message>
        <source>总占用: %1</source>
        <translation>Total size: %1</translation>
    </message>
    <message>
        <source>取消全选</source>
        <translation>Deselect All</translation>
    </message>
    <message>
        <source>全选所有残留</source>
        <translation>Select All Leftovers</translation>
    </message>
    <message>
        <source>预计可释放 %1</source>
        <translation>About %1 can be freed</translation>
    </message>
    <message>
        <source>选中的 %1 项残留文件将被安全移至系统废纸篓，共释放 %2。可在废纸篓中随时还原。</source>
        <translation>The %1 selected leftover files will be moved safely to the Trash, freeing %2. You can restore them from the Trash at any time.</translation>
    </message>
    <message>
        <source>孤立残留</source>
        <translation>Leftovers</translation>
    </message>
    <message>
        <source>可能仍在使用（AppImage）</source>
        <translation>May still be in use (AppImage)</translation>
    </message>
    <message numerus="yes">
        <source>已定位 %n 处废弃残留目录</source>
        <translation>
            <numerusform>%n abandoned leftover folder found</numerusform>
            <numerusform>%n abandoned leftover folders found</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已选 %n 项残留</source>
        <translation>
            <numerusform>%n leftover selected</numerusform>
            <numerusform>%n leftovers selected</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已将 %n 处孤立残留安全移至废纸篓，共释放 %1。</source>
        <translation>
            <numerusform>Moved %n orphaned leftover safely to the Trash, freeing %1.</numerusform>
            <numerusform>Moved %n orphaned leftovers safely to the Trash, freeing %1.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 项位于永不清理名单中，已保留未动。</source>
        <translation>
            <numerusform>%n item is on the never-clean list and was left untouched.</numerusform>
            <numerusform>%n items are on the never-clean list and were left untouched.</numerusform>
        </translation>
    </message>
    <message>
        <source>另有 %1 处可能仍在使用（AppImage），共 %2，未计入</source>
        <translation>%1 more possibly still in use (AppImage), %2, not counted</translation>
    </message>
    <message>
        <source>%1 处无法移至废纸篓，未计入</source>
        <translation>%1 cannot go to the Trash, not counted</translation>
    </message>
    <message>
        <source>未移动任何孤立残留：没有选中可移动的项目。</source>
        <translation>No orphaned leftovers were moved: nothing that can be moved was selected.</translation>
    </message>
    <message>
        <source>清理完成</source>
        <translation>Cleanup Complete</translation>
    </message>
    <message>
        <source>未能清理</source>
        <translation>Nothing Was Cleaned</translation>
    </message>
    <message>
        <source>可能属于未搜索到的 AppImage</source>
        <translation>May belong to an AppImage not searched</translation>
    </message>
    <message>
        <source>AppImage 的搜索读完 %1 项后停在 %2：这里其余的内容和之后的文件夹都未搜索，那里可能还有 AppImage。因此以下残留都不算作已卸载应用的残留，而是单独列为“可能属于未搜索到的 AppImage”，全选不会选中它们。</source>
        <translation>The search for AppImages stopped in %2 after reading %1 entries: the rest of that folder and the folders after it were not searched, and an AppImage may be kept there. So none of the leftovers below counts as left by a removed app: each is listed apart as “May belong to an AppImage not searched”, and Select All does not select them.</translation>
    </message>
    <message numerus="yes">
        <source>正在重新计算选中的 %n 项残留现在的大小…</source>
        <translation>
            <numerusform>Measuring the %n selected leftover as it is now…</numerusform>
            <numerusform>Measuring the %n selected leftovers as they are now…</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 不会移动：%2</source>
        <translation>%1 will not be moved: %2</translation>
    </message>
    <message>
        <source>选中的残留现在都不能移动，没有可移动的项目。</source>
        <translation>None of the selected leftovers can be moved now: nothing can be moved.</translation>
    </message>
</context>
<context>
    <name>ZelkorPro::OverviewFormat</name>
    <message>
        <source>正常</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>温热</source>
        <translation>Warm</translation>
    </message>
    <message>
        <source>偏高</source>
        <translation>High</translation>
    </message>
    <message>
        <source>过热</source>
        <translation>Hot</translation>
    </message>
    <message>
        <source>%1分</source>
        <translation>%1m</translation>
    </message>
    <message>
        <source>%1小时 %2分</source>
        <translation>%1h %2m</translation>
    </message>
    <message>
        <source>%1天 %2小时</source>
        <translation>%1d %2h</translation>
    </message>
    <message>
        <source>%1 核 GPU</source>
        <translation>%1-core GPU</translation>
    </message>
    <message>
        <source>电源供电</source>
        <translation>Power Adapter</translation>
    </message>
    <message>
        <source>电池 %1%</source>
        <translation>Battery %1%</translation>
    </message>
    <message>
        <source>电池供电</source>
        <translation>On Battery</translation>
    </message>
    <message>
        <source>充电中 %1%</source>
        <translation>Charging %1%</translation>
    </message>
    <message>
        <source>电源供电 %1%</source>
        <translation>Power Adapter %1%</translation>
    </message>
    <message>
        <source>系统</source>
        <translation>System</translation>
    </message>
    <message>
        <source>Hardware sensors aren&apos;t available on this platform.</source>
        <translation>Hardware sensors aren&apos;t available on this platform.</translation>
    </message>
    <message>
        <source>The App Sandbox blocks access to hardware sensors.</source>
        <translation>The App Sandbox blocks access to hardware sensors.</translation>
    </message>
    <message>
        <source>The sensor interface couldn&apos;t be opened on this system.</source>
        <translation>The sensor interface couldn&apos;t be opened on this system.</translation>
    </message>
    <message>
        <source>This computer has no fans.</source>
        <translation>This computer has no fans.</translation>
    </message>
    <message>
        <source>This computer doesn&apos;t have these sensors.</source>
        <translation>This computer doesn&apos;t have these sensors.</translation>
    </message>
    <message>
        <source>This computer doesn&apos;t report GPU usage.</source>
        <translation>This computer doesn&apos;t report GPU usage.</translation>
    </message>
    <message>
        <source>This computer doesn&apos;t report per-core clock speeds.</source>
        <translation>This computer doesn&apos;t report per-core clock speeds.</translation>
    </message>
    <message>
        <source>This computer doesn&apos;t expose these sensor readings.</source>
        <translation>This computer doesn&apos;t expose these sensor readings.</translation>
    </message>
    <message numerus="yes">
        <source>%n 核</source>
        <translation>
            <numerusform>%n core</numerusform>
            <numerusform>%n cores</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ZelkorPro::PrivacyMonitor</name>
    <message>
        <source>使用中</source>
        <translation>In Use</translation>
    </message>
    <message>
        <source>未使用</source>
        <translation>Not In Use</translation>
    </message>
    <message>
        <source>无法观测</source>
        <translation>Cannot Be Observed</translation>
    </message>
    <message>
        <source>摄像头: %1 · 麦克风: %2</source>
        <translation>Camera: %1 · Microphone: %2</translation>
    </message>
</context>
<context>
    <name>ZelkorPro::ProcessActionService</name>
    <message>
        <source>辅助程序未安装，无法释放内存</source>
        <translation>The helper is not installed, so memory cannot be freed</translation>
    </message>
    <message>
        <source>释放内存失败</source>
        <translation>Freeing memory failed</translation>
    </message>
</context>
<context>
    <name>ZelkorPro::Result</name>
    <message>
        <source>Unknown machine</source>
        <translation>Unknown machine</translation>
    </message>
</context>
<context>
    <name>ZelkorPro::SpeedtestViewModel</name>
    <message>
        <source>Ready</source>
        <translation>Ready</translation>
    </message>
    <message>
        <source>Pinging</source>
        <translation>Pinging</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>Downloading</translation>
    </message>
    <message>
        <source>Uploading</source>
        <translation>Uploading</translation>
    </message>
    <message>
        <source>Complete</source>
        <translation>Complete</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>Measuring latency…</source>
        <translation>Measuring latency…</translation>
    </message>
    <message>
        <source>Downloading test data</source>
        <translation>Downloading test data</translation>
    </message>
    <message>
        <source>Uploading test data</source>
        <translation>Uploading test data</translation>
    </message>
</context>
<context>
    <name>ZelkorPro::SystemInspectorScreen</name>
    <message>
        <source>PID %1</source>
        <translation>PID %1</translation>
    </message>
    <message>
        <source>终止</source>
        <translation>Terminate</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>系统图形渲染客户端</source>
        <translation>System graphics rendering client</translation>
    </message>
    <message>
        <source>结束</source>
        <translation>End</translation>
    </message>
    <message>
        <source>终止进程 (PID %1)</source>
        <translation>Terminate Process (PID %1)</translation>
    </message>
    <message>
        <source>强制退出 (PID %1)</source>
        <translation>Force Quit (PID %1)</translation>
    </message>
    <message>
        <source>释放端口 :%1</source>
        <translation>Free Port :%1</translation>
    </message>
    <message>
        <source>在访达中显示</source>
        <translation>Show in File Manager</translation>
    </message>
    <message>
        <source>拷贝 PID</source>
        <translation>Copy PID</translation>
    </message>
    <message>
        <source>拷贝端口 :%1</source>
        <translation>Copy Port :%1</translation>
    </message>
    <message>
        <source>终止进程</source>
        <translation>Terminate Process</translation>
    </message>
    <message>
        <source>强制退出</source>
        <translation>Force Quit</translation>
    </message>
    <message>
        <source>强制退出“%1”？</source>
        <translation>Force quit &quot;%1&quot;?</translation>
    </message>
    <message>
        <source>终止“%1”？</source>
        <translation>Terminate &quot;%1&quot;?</translation>
    </message>
    <message numerus="yes">
        <source>%n 个进程将被立即结束，未保存的内容会丢失。</source>
        <translation>
            <numerusform>%n process will be ended at once; unsaved work will be lost.</numerusform>
            <numerusform>%n processes will be ended at once; unsaved work will be lost.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>将请求 %n 个进程退出，未保存的内容可能会丢失。</source>
        <translation>
            <numerusform>%n process will be asked to quit; unsaved work may be lost.</numerusform>
            <numerusform>%n processes will be asked to quit; unsaved work may be lost.</numerusform>
        </translation>
    </message>
    <message>
        <source>强制退出“%1”(PID %2)？</source>
        <translation>Force quit &quot;%1&quot; (PID %2)?</translation>
    </message>
    <message>
        <source>终止“%1”(PID %2)？</source>
        <translation>Terminate &quot;%1&quot; (PID %2)?</translation>
    </message>
    <message>
        <source>释放端口 :%1？</source>
        <translation>Free port :%1?</translation>
    </message>
    <message>
        <source>释放端口</source>
        <translation>Free Port</translation>
    </message>
    <message>
        <source>%1 (PID %2)</source>
        <translation>%1 (PID %2)</translation>
    </message>
    <message>
        <source>监听该端口的 %1 将被请求退出，未保存的内容可能会丢失。</source>
        <translation>%1, which listens on this port, will be asked to quit; unsaved work may be lost.</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>性能核 (P)</source>
        <translation>Performance (P)</translation>
    </message>
    <message>
        <source>能效核 (E)</source>
        <translation>Efficiency (E)</translation>
    </message>
    <message>
        <source>%1 cores</source>
        <translation>%1 cores</translation>
    </message>
    <message>
        <source>Metal 活动</source>
        <translation>GPU active</translation>
    </message>
    <message>
        <source>Apple Neural Engine (ANE)</source>
        <translation>Apple Neural Engine (ANE)</translation>
    </message>
    <message>
        <source>活跃调用</source>
        <translation>Active</translation>
    </message>
    <message>
        <source>待命就绪</source>
        <translation>Standing by</translation>
    </message>
    <message numerus="yes">
        <source>×%n 线程</source>
        <translation>
            <numerusform>×%n thread</numerusform>
            <numerusform>×%n threads</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>监听该端口的 %n 个进程将被请求退出：%1。未保存的内容可能会丢失。</source>
        <translation>
            <numerusform>The %n process listening on this port will be asked to quit: %1. Unsaved work may be lost.</numerusform>
            <numerusform>The %n processes listening on this port will be asked to quit: %1. Unsaved work may be lost.</numerusform>
        </translation>
    </message>
    <message>
        <source>强制释放端口 :%1？</source>
        <translation>Force free port :%1?</translation>
    </message>
    <message>
        <source>监听该端口的 %1 没有响应退出请求，将被立即结束，未保存的内容会丢失。</source>
        <translation>%1, which listens on this port, did not respond to the request to quit and will be ended at once; unsaved work will be lost.</translation>
    </message>
    <message numerus="yes">
        <source>监听该端口的 %n 个进程没有响应退出请求，将被立即结束：%1。未保存的内容会丢失。</source>
        <translation>
            <numerusform>The %n process listening on this port did not answer the request to quit and will be ended at once: %1. Unsaved work will be lost.</numerusform>
            <numerusform>The %n processes listening on this port did not answer the request to quit and will be ended at once: %1. Unsaved work will be lost.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ZelkorPro::SystemInspectorViewModel</name>
    <message>
        <source>终止 %1 失败</source>
        <translation>Terminating %1 failed</translation>
    </message>
    <message>
        <source>已成功释放未活跃内存</source>
        <translation>Inactive memory was freed</translation>
    </message>
    <message>
        <source>未能释放未活跃内存</source>
        <translation>Inactive memory could not be freed</translation>
    </message>
    <message>
        <source>未能释放未活跃内存：%1</source>
        <translation>Inactive memory could not be freed: %1</translation>
    </message>
    <message>
        <source>%1；端口 :%2 已空闲，不再有进程监听</source>
        <translation>%1; port :%2 is free, nothing listens on it any more</translation>
    </message>
    <message>
        <source>%1；端口 :%2 仍被 PID %3 监听</source>
        <translation>%1; port :%2 is still listened on by PID %3</translation>
    </message>
</context>
<context>
    <name>ZelkorPro::SystemOverviewModel</name>
    <message>
        <source>已运行 %1</source>
        <translation>Up %1</translation>
    </message>
    <message>
        <source>神经引擎</source>
        <translation>Neural Engine</translation>
    </message>
    <message>
        <source>内存</source>
        <translation>Memory</translation>
    </message>
    <message>
        <source>空闲</source>
        <translation>Free</translation>
    </message>
    <message>
        <source>占用</source>
        <translation>Usage</translation>
    </message>
    <message>
        <source>显存</source>
        <translation>Video Memory</translation>
    </message>
    <message>
        <source>温度</source>
        <translation>Temperature</translation>
    </message>
    <message>
        <source>已用</source>
        <translation>Used</translation>
    </message>
    <message>
        <source>联动</source>
        <translation>Wired</translation>
    </message>
    <message>
        <source>压缩</source>
        <translation>Compressed</translation>
    </message>
    <message>
        <source>下载</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>上传</source>
        <translation>Upload</translation>
    </message>
    <message>
        <source>功耗</source>
        <translation>Power</translation>
    </message>
    <message>
        <source>%1 可用</source>
        <translation>%1 free</translation>
    </message>
    <message numerus="yes">
        <source>%1 · %n 核</source>
        <translation>
            <numerusform>%1 · %n core</numerusform>
            <numerusform>%1 · %n cores</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ZelkorTextField</name>
    <message>
        <source>Clear</source>
        <translation>Clear</translation>
    </message>
</context>
</TS>
