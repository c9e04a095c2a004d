<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="zh_CN">
<context>
    <name>AICleanView</name>
    <message>
        <source>AI 专属清理</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>清理选中缓存</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在移到废纸篓</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在扫描 30+ 款本地与云端 AI 工具缓存...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AI 开发者工具专清</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未发现 AI 缓存碎片</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>智能检测 Ollama 模型临时碎片、Claude Code 历史会话、Cursor 索引缓存及 Hugging Face 权重文件。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未检测到本地或云端 AI 工具残留缓存，环境非常整洁。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AI 缓存与工作树将被移至废纸篓。AI 对话会话在清理前将自动保存一份备份。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>取消</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>移到废纸篓</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AIModelSlimView</name>
    <message>
        <source>AI 大模型瘦身</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>删除选中模型</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在移到废纸篓</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在扫描本地大模型存储（Ollama、LM Studio、Hugging Face 等）...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未发现本地大模型</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>扫描 Ollama blobs、LM Studio / GGUF、Hugging Face hub、MLX 与 Core ML 等大体积模型，回收最可观的磁盘空间。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未检测到超过体积阈值的本地模型权重。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>模型权重将被移至废纸篓，可在清空废纸篓前恢复。可重新下载的模型会预先勾选；自制或来源不明的权重不会被自动勾选。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>取消</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>移到废纸篓</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AboutModel</name>
    <message>
        <source>C++20 · Qt %1 · 原生 Qt Quick 界面</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>芯片平台</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>技术栈架构</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>图形与驱动</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>特权工具</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>系统兼容</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>© 2026 Ostrival. 保留所有权利。</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AboutView</name>
    <message>
        <source>版本 %1 (Build %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>新一代 Linux 全能深度监控、专业级残留碎纸与底层调优工作台</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在检查更新…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>有可用更新</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>检查更新</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>新版本 %1 可用</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>当前 %1（Build %2）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>前往下载</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>系统架构与底层运行环境</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>官方主页</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>隐私政策</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>更新日志</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AccountSignInSection</name>
    <message>
        <source>Account</source>
        <translation>账户</translation>
    </message>
    <message>
        <source>Manage</source>
        <translation>管理</translation>
    </message>
    <message>
        <source>Sign out</source>
        <translation>退出登录</translation>
    </message>
    <message>
        <source>Delete account…</source>
        <translation>删除账户…</translation>
    </message>
    <message>
        <source>Email</source>
        <translation>电子邮件</translation>
    </message>
    <message>
        <source>Send code</source>
        <translation>发送验证码</translation>
    </message>
    <message>
        <source>We sent a 6-digit code to %1.</source>
        <translation>我们已向 %1 发送了 6 位验证码。</translation>
    </message>
    <message>
        <source>6-digit code</source>
        <translation>6 位验证码</translation>
    </message>
    <message>
        <source>Verify</source>
        <translation>验证</translation>
    </message>
    <message>
        <source>Use a different email</source>
        <translation>使用其他电子邮件</translation>
    </message>
    <message>
        <source>or</source>
        <translation>或</translation>
    </message>
    <message>
        <source>Continue with Google</source>
        <translation>使用 Google 继续</translation>
    </message>
    <message>
        <source>Continue with Apple</source>
        <translation>使用 Apple 继续</translation>
    </message>
    <message>
        <source>Waiting for the browser…</source>
        <translation>正在等待浏览器…</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Error: %1</source>
        <translation>错误：%1</translation>
    </message>
    <message>
        <source>Delete your account?</source>
        <translation>删除你的账户？</translation>
    </message>
    <message>
        <source>Delete account</source>
        <translation>删除账户</translation>
    </message>
    <message>
        <source>Unlock keyring</source>
        <translation>解锁密钥环</translation>
    </message>
</context>
<context>
    <name>AppDetailPane</name>
    <message>
        <source>系统保护组件</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>支持彻底卸载</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>磁盘占用分布</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>仅选残留</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>应用程序本体</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>残留文件仍在使用中</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未发现关联隐藏残留</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>该应用未在主目录的配置、缓存与数据目录中留下独立的残留文件，仅需移除应用程序本体。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>拷贝路径</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>系统核心组件已锁定保护，不可直接卸载</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>在文件管理器中显示</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>在文件管理器中显示此文件</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AppManagerScreenModel</name>
    <message>
        <source>、</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>在 %1 中定位</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>在 %1 中显示</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>在 %1 中显示文件</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>在文件管理器中定位</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>在文件管理器中显示</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>在文件管理器中显示文件</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AppManagerView</name>
    <message>
        <source>搜索应用名称或 Bundle ID...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>排序方式</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>刷新已安装应用列表</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在检索已安装应用...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>清除搜索</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>macOS 系统保护组件</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>拷贝 Bundle ID</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>拷贝安装路径</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>卸载应用...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在后台分析应用磁盘体积...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>卸载结果</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>好</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>全部</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>第三方</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>系统保护</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>按占用空间</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>按应用名称</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>按修改时间</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>通用</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AppStartPage</name>
    <message>
        <source>应用管理与深度残留猎手</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已安装应用</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>应用总占用</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>应用程序及其关联二进制库</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>穿透检索范围</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>覆盖 ~/.config、~/.cache、~/.local/share 与 Flatpak 沙盒数据等</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>残留穿透排查目录</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>从左侧列表选择任意应用，即刻进行全量深度残留扫描。</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AppearanceSettings</name>
    <message>
        <source>跟随系统</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>English</source>
        <translation>English</translation>
    </message>
    <message>
        <source>简体中文</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>繁體中文</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>日本語</source>
        <translation type="unfinished"></translation>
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
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>深色</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1（暂无译文，以简体中文显示）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1（暂无译文，以英文显示）</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>BaseKit::RunTimeText</name>
    <message>
        <source>no EFI firmware (a BIOS boot or a virtual machine), so Secure Boot cannot be read</source>
        <translation>没有 EFI 固件（BIOS 启动或虚拟机），因此无法读取安全启动状态</translation>
    </message>
    <message>
        <source>the Secure Boot variable of the firmware cannot be read</source>
        <translation>无法读取固件的安全启动变量</translation>
    </message>
    <message>
        <source>the mount table does not show where &quot;/&quot; is mounted</source>
        <translation>挂载表未显示“/”挂载在何处</translation>
    </message>
    <message>
        <source>&quot;/&quot; is a %1 file system, not on a block device</source>
        <translation>“/”是 %1 文件系统，不在块设备上</translation>
    </message>
    <message>
        <source>the block device under &quot;/&quot; is not listed in sysfs</source>
        <translation>sysfs 中未列出“/”所在的块设备</translation>
    </message>
    <message>
        <source>the AppArmor or SELinux state cannot be read</source>
        <translation>无法读取 AppArmor 或 SELinux 的状态</translation>
    </message>
    <message>
        <source>neither the nftables ruleset nor systemd&apos;s firewall services can be read</source>
        <translation>既无法读取 nftables 规则集，也无法读取 systemd 的防火墙服务</translation>
    </message>
    <message>
        <source>systemd cannot be asked about firewall services, and the nftables ruleset can only be read as root</source>
        <translation>无法向 systemd 查询防火墙服务，而 nftables 规则集只有 root 才能读取</translation>
    </message>
    <message>
        <source>no firewall service is active, and the nftables ruleset can only be read as root</source>
        <translation>没有防火墙服务在运行，而 nftables 规则集只有 root 才能读取</translation>
    </message>
    <message>
        <source>not sampled yet</source>
        <translation>尚未采样</translation>
    </message>
    <message>
        <source>not available on this platform</source>
        <translation>此平台不提供</translation>
    </message>
    <message>
        <source>blocked by the App Sandbox</source>
        <translation>被应用沙盒阻止</translation>
    </message>
    <message>
        <source>the source could not be opened</source>
        <translation>无法打开数据来源</translation>
    </message>
    <message>
        <source>not reported by this machine</source>
        <translation>此计算机未报告</translation>
    </message>
    <message>
        <source>turned off in settings</source>
        <translation>已在设置中关闭</translation>
    </message>
    <message>
        <source>/proc/stat could not be read</source>
        <translation>无法读取 /proc/stat</translation>
    </message>
    <message>
        <source>/proc/meminfo could not be read</source>
        <translation>无法读取 /proc/meminfo</translation>
    </message>
    <message>
        <source>rtnetlink could not list the network links</source>
        <translation>rtnetlink 无法列出网络链路</translation>
    </message>
    <message>
        <source>not moved to the Trash</source>
        <translation>未移到废纸篓</translation>
    </message>
    <message>
        <source>Not a valid Flatpak application ID</source>
        <translation>不是有效的 Flatpak 应用 ID</translation>
    </message>
    <message>
        <source>flatpak could not be started: %1</source>
        <translation>无法启动 flatpak：%1</translation>
    </message>
    <message>
        <source>flatpak uninstall did not finish in time</source>
        <translation>flatpak uninstall 未能及时完成</translation>
    </message>
    <message>
        <source>flatpak uninstall failed</source>
        <translation>flatpak uninstall 失败</translation>
    </message>
    <message>
        <source>flatpak uninstall failed: %1</source>
        <translation>flatpak uninstall 失败：%1</translation>
    </message>
    <message>
        <source>Not an absolute path: %1</source>
        <translation>不是绝对路径：%1</translation>
    </message>
    <message>
        <source>No such item: %1</source>
        <translation>没有此项目：%1</translation>
    </message>
    <message>
        <source>Not moved</source>
        <translation>未移动</translation>
    </message>
    <message>
        <source>The volume of %1 ran out of space during %2: %3</source>
        <translation>%1 所在的卷在 %2 期间空间耗尽：%3</translation>
    </message>
    <message>
        <source>%1 failed in %2: %3</source>
        <translation>%1 在 %2 中失败：%3</translation>
    </message>
    <message>
        <source>The test sizes are not usable</source>
        <translation>测试大小设置不可用</translation>
    </message>
    <message>
        <source>The folder %1 cannot be used: %2</source>
        <translation>无法使用文件夹 %1：%2</translation>
    </message>
    <message>
        <source>The folder %1 cannot be written to: %2</source>
        <translation>无法写入文件夹 %1：%2</translation>
    </message>
    <message>
        <source>Not enough free space in %1: the test needs %2 MiB, %3 MiB are free</source>
        <translation>%1 中的可用空间不足：测试需要 %2 MiB，可用 %3 MiB</translation>
    </message>
    <message>
        <source>OpenCL is not available on this machine: no OpenCL platform with a device was found. Install the OpenCL driver of the graphics card (mesa-opencl-icd, intel-opencl-icd or the vendor&apos;s own), or pocl-opencl-icd to measure the processor instead</source>
        <translation>此电脑上没有可用的 OpenCL：未找到带设备的 OpenCL 平台。请安装显卡的 OpenCL 驱动（mesa-opencl-icd、intel-opencl-icd 或厂商自己的驱动），或安装 pocl-opencl-icd 改为测量处理器</translation>
    </message>
    <message>
        <source>no entry for an unknown model</source>
        <translation>未知型号没有条目</translation>
    </message>
    <message>
        <source>no entry for %1</source>
        <translation>没有 %1 的条目</translation>
    </message>
    <message>
        <source>VPN is active</source>
        <translation>VPN 已连接</translation>
    </message>
    <message>
        <source>External disk mounted</source>
        <translation>已挂载外置磁盘</translation>
    </message>
    <message>
        <source>Bluetooth device in use</source>
        <translation>蓝牙设备使用中</translation>
    </message>
    <message>
        <source>Running on battery</source>
        <translation>正在使用电池供电</translation>
    </message>
    <message>
        <source>Low disk space</source>
        <translation>磁盘空间不足</translation>
    </message>
    <message>
        <source>VPN state unknown</source>
        <translation>VPN 状态未知</translation>
    </message>
    <message>
        <source>External disk state unknown</source>
        <translation>外置磁盘状态未知</translation>
    </message>
    <message>
        <source>Bluetooth state unknown</source>
        <translation>蓝牙状态未知</translation>
    </message>
    <message>
        <source>Power source unknown</source>
        <translation>电源状态未知</translation>
    </message>
    <message>
        <source>Disk space unknown</source>
        <translation>磁盘空间未知</translation>
    </message>
    <message>
        <source>not available on this system: no power profiles (power-profiles-daemon or ACPI platform profile)</source>
        <translation>此系统上不可用：没有电源配置（power-profiles-daemon 或 ACPI 平台配置）</translation>
    </message>
    <message>
        <source>Flush DNS cache</source>
        <translation>刷新 DNS 缓存</translation>
    </message>
    <message>
        <source>Clear the mDNSResponder resolver cache</source>
        <translation>清除 mDNSResponder 解析缓存</translation>
    </message>
    <message>
        <source>Rebuild Launch Services</source>
        <translation>重建启动服务数据库</translation>
    </message>
    <message>
        <source>Fix duplicate/wrong &apos;Open With&apos; entries</source>
        <translation>修复重复或错误的“打开方式”条目</translation>
    </message>
    <message>
        <source>not available on this system: update-desktop-database is not installed (package desktop-file-utils)</source>
        <translation>此系统上不可用：未安装 update-desktop-database（软件包 desktop-file-utils）</translation>
    </message>
    <message>
        <source>Reindex Spotlight (user)</source>
        <translation>重建 Spotlight 索引（用户）</translation>
    </message>
    <message>
        <source>Rebuild the Spotlight index for the home volume</source>
        <translation>重建主目录所在卷的 Spotlight 索引</translation>
    </message>
    <message>
        <source>Reset Quick Look cache</source>
        <translation>重置快速查看缓存</translation>
    </message>
    <message>
        <source>Clear stale thumbnail previews</source>
        <translation>清除过期的缩略图预览</translation>
    </message>
    <message>
        <source>Clear icon services cache</source>
        <translation>清除图标服务缓存</translation>
    </message>
    <message>
        <source>Fix wrong/blank app icons</source>
        <translation>修复错误或空白的应用图标</translation>
    </message>
    <message>
        <source>not available on this system: gtk-update-icon-cache is not installed</source>
        <translation>此系统上不可用：未安装 gtk-update-icon-cache</translation>
    </message>
    <message>
        <source>Clear font cache</source>
        <translation>清除字体缓存</translation>
    </message>
    <message>
        <source>Resolve corrupted-font rendering</source>
        <translation>解决字体损坏导致的显示问题</translation>
    </message>
    <message>
        <source>Rebuild Mail envelope index</source>
        <translation>重建邮件信封索引</translation>
    </message>
    <message>
        <source>Fix slow/incorrect Mail search</source>
        <translation>修复缓慢或不准确的邮件搜索</translation>
    </message>
    <message>
        <source>not available on Linux: Apple Mail exists only on macOS</source>
        <translation>Linux 上不可用：Apple 邮件只存在于 macOS</translation>
    </message>
    <message>
        <source>Purge inactive memory</source>
        <translation>释放未活跃内存</translation>
    </message>
    <message>
        <source>Free cached memory pages</source>
        <translation>释放已缓存的内存页</translation>
    </message>
    <message>
        <source>Clear Xcode DerivedData</source>
        <translation>清除 Xcode DerivedData</translation>
    </message>
    <message>
        <source>Remove stale build intermediates</source>
        <translation>移除过期的构建中间文件</translation>
    </message>
    <message>
        <source>not available on Linux: Xcode exists only on macOS</source>
        <translation>Linux 上不可用：Xcode 只存在于 macOS</translation>
    </message>
    <message>
        <source>Report swap usage</source>
        <translation>报告交换区用量</translation>
    </message>
    <message>
        <source>Surface heavy swap (restart recommended)</source>
        <translation>找出大量交换（建议重启）</translation>
    </message>
    <message>
        <source>not available on this system: swapon is not installed</source>
        <translation>此系统上不可用：未安装 swapon</translation>
    </message>
    <message>
        <source>Thin local Time Machine snapshots</source>
        <translation>精简 Time Machine 本地快照</translation>
    </message>
    <message>
        <source>Reclaim space from local APFS snapshots</source>
        <translation>回收本地 APFS 快照占用的空间</translation>
    </message>
    <message>
        <source>Verify startup disk</source>
        <translation>校验启动磁盘</translation>
    </message>
    <message>
        <source>First-aid check the boot volume</source>
        <translation>对启动卷进行急救检查</translation>
    </message>
    <message>
        <source>Reset Bluetooth module</source>
        <translation>重置蓝牙模块</translation>
    </message>
    <message>
        <source>Fix flaky Bluetooth connections</source>
        <translation>修复不稳定的蓝牙连接</translation>
    </message>
    <message>
        <source>Renew DHCP lease</source>
        <translation>续订 DHCP 租约</translation>
    </message>
    <message>
        <source>Re-request an IP address</source>
        <translation>重新请求 IP 地址</translation>
    </message>
    <message>
        <source>Clear old system logs</source>
        <translation>清除旧的系统日志</translation>
    </message>
    <message>
        <source>Remove rotated diagnostic logs</source>
        <translation>移除已轮转的诊断日志</translation>
    </message>
    <message>
        <source>Run periodic maintenance</source>
        <translation>运行定期维护</translation>
    </message>
    <message>
        <source>Daily/weekly/monthly cron-style upkeep</source>
        <translation>每日、每周、每月的定时维护</translation>
    </message>
    <message>
        <source>Update dyld shared cache</source>
        <translation>更新 dyld 共享缓存</translation>
    </message>
    <message>
        <source>Refresh the dynamic linker cache</source>
        <translation>刷新动态链接器缓存</translation>
    </message>
    <message>
        <source>Clear crash reports</source>
        <translation>清除崩溃报告</translation>
    </message>
    <message>
        <source>Remove accumulated .crash/.ips reports</source>
        <translation>移除累积的 .crash/.ips 报告</translation>
    </message>
    <message>
        <source>not available on Linux: crash reports are kept system-wide (systemd-coredump), not per user</source>
        <translation>Linux 上不可用：崩溃报告由系统统一保存（systemd-coredump），不按用户保存</translation>
    </message>
    <message>
        <source>Clear all saved app states</source>
        <translation>清除所有已保存的应用状态</translation>
    </message>
    <message>
        <source>Stop apps reopening stale windows</source>
        <translation>避免应用重新打开过期的窗口</translation>
    </message>
    <message>
        <source>not available on Linux: saved application state exists only on macOS</source>
        <translation>Linux 上不可用：已保存的应用状态只存在于 macOS</translation>
    </message>
    <message>
        <source>Flush routing table</source>
        <translation>清空路由表</translation>
    </message>
    <message>
        <source>Clear stale network routes</source>
        <translation>清除过期的网络路由</translation>
    </message>
    <message>
        <source>Clear download quarantine DB</source>
        <translation>清除下载隔离数据库</translation>
    </message>
    <message>
        <source>Reset the &apos;downloaded from internet&apos; database</source>
        <translation>重置“从互联网下载”记录数据库</translation>
    </message>
    <message>
        <source>not available on Linux: the download quarantine database exists only on macOS</source>
        <translation>Linux 上不可用：下载隔离数据库只存在于 macOS</translation>
    </message>
    <message>
        <source>Report power-management state</source>
        <translation>报告电源管理状态</translation>
    </message>
    <message>
        <source>Surface pmset settings for review</source>
        <translation>列出电源设置以供检查</translation>
    </message>
    <message>
        <source>Could not start the command: %1</source>
        <translation>无法启动命令：%1</translation>
    </message>
    <message>
        <source>Output over %1 bytes; the command was stopped</source>
        <translation>输出超过 %1 字节，命令已停止</translation>
    </message>
    <message>
        <source>Nothing matched %1</source>
        <translation>没有与 %1 匹配的项目</translation>
    </message>
    <message>
        <source>Not confirmed: nothing was moved to the Trash</source>
        <translation>未确认：没有任何项目移到废纸篓</translation>
    </message>
    <message>
        <source>Nothing to read</source>
        <translation>没有可读取的内容</translation>
    </message>
    <message>
        <source>Could not read %1</source>
        <translation>无法读取 %1</translation>
    </message>
    <message>
        <source>The home folder is unknown or unusable; nothing was run</source>
        <translation>主目录未知或不可用，未执行任何操作</translation>
    </message>
    <message>
        <source>Could not expand %1</source>
        <translation>无法展开 %1</translation>
    </message>
    <message>
        <source>Could not write %1: %2</source>
        <translation>无法写入 %1：%2</translation>
    </message>
    <message>
        <source>Could not create a temporary file for %1: %2</source>
        <translation>无法为 %1 创建临时文件：%2</translation>
    </message>
    <message>
        <source>Could not set the permissions of %1: %2</source>
        <translation>无法设置 %1 的权限：%2</translation>
    </message>
    <message>
        <source>Could not flush %1: %2</source>
        <translation>无法将 %1 写入磁盘：%2</translation>
    </message>
    <message>
        <source>Could not close %1: %2</source>
        <translation>无法关闭 %1：%2</translation>
    </message>
    <message>
        <source>Could not replace %1: %2</source>
        <translation>无法替换 %1：%2</translation>
    </message>
    <message>
        <source>Could not flush the folder of %1: %2</source>
        <translation>无法将 %1 所在的文件夹写入磁盘：%2</translation>
    </message>
    <message>
        <source>socket path is empty or too long</source>
        <translation>套接字路径为空或过长</translation>
    </message>
    <message>
        <source>cannot create socket: %1</source>
        <translation>无法创建套接字：%1</translation>
    </message>
    <message>
        <source>cannot connect to %1: %2</source>
        <translation>无法连接到 %1：%2</translation>
    </message>
    <message>
        <source>cannot identify the process serving %1: %2</source>
        <translation>无法识别提供 %1 的进程：%2</translation>
    </message>
    <message>
        <source>refused %1: it is served by uid %2, not by root</source>
        <translation>已拒绝 %1：它由 uid %2 提供，而不是 root</translation>
    </message>
    <message>
        <source>refused %1: it is served by uid %2, not by uid %3</source>
        <translation>已拒绝 %1：它由 uid %2 提供，而不是 uid %3</translation>
    </message>
    <message>
        <source>request too large</source>
        <translation>请求过大</translation>
    </message>
    <message>
        <source>timed out sending to the helper</source>
        <translation>向特权助手发送时超时</translation>
    </message>
    <message>
        <source>connection to the helper lost: %1</source>
        <translation>与特权助手的连接已断开：%1</translation>
    </message>
    <message>
        <source>malformed reply from the helper</source>
        <translation>特权助手的回复格式不正确</translation>
    </message>
    <message>
        <source>timed out waiting for the helper</source>
        <translation>等待特权助手时超时</translation>
    </message>
    <message>
        <source>the helper closed the connection</source>
        <translation>特权助手关闭了连接</translation>
    </message>
    <message>
        <source>the helper could not answer: %1</source>
        <translation>特权助手无法回答：%1</translation>
    </message>
    <message>
        <source>malformed version reply from the helper</source>
        <translation>特权助手的版本回复格式不正确</translation>
    </message>
    <message>
        <source>malformed state reply from the helper</source>
        <translation>特权助手的状态回复格式不正确</translation>
    </message>
    <message>
        <source>malformed command reply from the helper</source>
        <translation>特权助手的命令回复格式不正确</translation>
    </message>
    <message>
        <source>Is a mount point; not moved to the Trash, which would take the mounted volume&apos;s files along</source>
        <translation>这是挂载点；未移到废纸篓，否则挂载卷中的文件会被一并带走</translation>
    </message>
    <message>
        <source>Cannot tell whether %1 holds a mounted volume; not moved to the Trash</source>
        <translation>无法判断 %1 中是否有已挂载的卷；未移到废纸篓</translation>
    </message>
    <message>
        <source>Holds the mount point %1; not moved to the Trash, which would take the mounted volume&apos;s files along</source>
        <translation>内含挂载点 %1；未移到废纸篓，否则挂载卷中的文件会被一并带走</translation>
    </message>
    <message>
        <source>The Trash service reports: %1</source>
        <translation>回收站服务报告：%1</translation>
    </message>
    <message>
        <source>Could not move to the Trash</source>
        <translation>无法移到废纸篓</translation>
    </message>
    <message>
        <source>not available on Linux: there is no system-wide content index to rebuild</source>
        <translation>Linux 上不可用：没有可重建的系统级内容索引</translation>
    </message>
    <message>
        <source>not available on Linux: there are no Time Machine local snapshots</source>
        <translation>Linux 上不可用：没有 Time Machine 本地快照</translation>
    </message>
    <message>
        <source>not available on Linux: the mounted root file system cannot be verified in use</source>
        <translation>Linux 上不可用：已挂载的根文件系统无法在使用中校验</translation>
    </message>
    <message>
        <source>not available on Linux: periodic maintenance runs from systemd timers</source>
        <translation>Linux 上不可用：定期维护由 systemd 定时器执行</translation>
    </message>
    <message>
        <source>not available on this system</source>
        <translation>此系统上不可用</translation>
    </message>
    <message>
        <source>Unused blobs</source>
        <translation>未使用的数据块</translation>
    </message>
    <message>
        <source>Blobs kept: another Ollama manifest cannot be read</source>
        <translation>数据块已保留：另一个 Ollama 清单无法读取</translation>
    </message>
    <message>
        <source>Manifest cannot be read: its blobs are kept</source>
        <translation>清单无法读取：其数据块已保留</translation>
    </message>
    <message>
        <source>Integer</source>
        <translation>整数</translation>
    </message>
    <message>
        <source>Floating point</source>
        <translation>浮点</translation>
    </message>
    <message>
        <source>Memory</source>
        <translation>内存</translation>
    </message>
    <message>
        <source>System Library</source>
        <translation>系统库</translation>
    </message>
    <message>
        <source>Media Engine</source>
        <translation>媒体引擎</translation>
    </message>
    <message>
        <source>Compute</source>
        <translation>计算</translation>
    </message>
    <message>
        <source>Image Processing</source>
        <translation>图像处理</translation>
    </message>
    <message>
        <source>Simulation</source>
        <translation>模拟</translation>
    </message>
    <message>
        <source>Rendering</source>
        <translation>渲染</translation>
    </message>
    <message>
        <source>Efficiency</source>
        <translation>能效</translation>
    </message>
    <message>
        <source>Performance</source>
        <translation>性能</translation>
    </message>
    <message>
        <source>Off (charge to 100%)</source>
        <translation>关闭（充电到 100%）</translation>
    </message>
    <message>
        <source>Hold at 80%</source>
        <translation>保持在 80%</translation>
    </message>
    <message>
        <source>Hold at 90%</source>
        <translation>保持在 90%</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>自动</translation>
    </message>
    <message>
        <source>Max cooling</source>
        <translation>最大散热</translation>
    </message>
    <message>
        <source>Quiet</source>
        <translation>安静</translation>
    </message>
    <message>
        <source>The AI benchmark is not part of this build of the application</source>
        <translation>此版本的应用程序不包含 AI 基准测试</translation>
    </message>
    <message>
        <source>The benchmark stopped without a result or a reason</source>
        <translation>基准测试已停止，但没有给出结果或原因</translation>
    </message>
    <message>
        <source>Left in place: it now holds the user&apos;s own data: %1</source>
        <translation>未移动：其中现在有用户自己的数据：%1</translation>
    </message>
    <message>
        <source>On the never-clean list</source>
        <translation>位于永不清理名单中</translation>
    </message>
    <message>
        <source>Model weights, removed only from the model list: %1</source>
        <translation>模型权重，只在模型瘦身中移除：%1</translation>
    </message>
    <message>
        <source>Kept, a database: %1</source>
        <translation>已保留，数据库：%1</translation>
    </message>
    <message>
        <source>Kept, a document: %1</source>
        <translation>已保留，文档：%1</translation>
    </message>
    <message>
        <source>Kept, an editor&apos;s history of edits: %1</source>
        <translation>已保留，编辑器的修改历史：%1</translation>
    </message>
    <message>
        <source>Kept, a sign-in file: %1</source>
        <translation>已保留，登录凭据文件：%1</translation>
    </message>
    <message>
        <source>%1 was replaced right before the move; what was put in its place went to the Trash as %2 and could not be put back</source>
        <translation>%1 在移动前一刻被替换；放到原处的项目已进入废纸篓（%2），未能放回</translation>
    </message>
    <message>
        <source>%1 was replaced right before the move; what was put in its place is back there and nothing was moved</source>
        <translation>%1 在移动前一刻被替换；放到原处的项目已放回原处，未移动任何项目</translation>
    </message>
    <message>
        <source>Cannot be read: %1; nothing that cannot be read is moved to the Trash</source>
        <translation>无法读取：%1；无法读取的内容不会移到废纸篓</translation>
    </message>
    <message>
        <source>%1 could no longer be read when it was moved, and it could not be put back (%2): it is in the Trash as %3</source>
        <translation>%1 在移动时已无法读取，且未能放回（%2）：它在废纸篓中，名为 %3</translation>
    </message>
    <message>
        <source>%1 could no longer be read when it was moved; it is back where it was and nothing was moved</source>
        <translation>%1 在移动时已无法读取；已放回原处，未移动任何项目</translation>
    </message>
    <message>
        <source>Left in place: it holds uncommitted work made since the scan: %1</source>
        <translation>未移动：扫描之后其中有了未提交的改动：%1</translation>
    </message>
    <message>
        <source>Stays with the application, which was not removed</source>
        <translation>随应用保留：应用未被移除</translation>
    </message>
    <message>
        <source>Is a volume of its own (a subvolume or a mount); not moved to the Trash, which would take that volume&apos;s files along</source>
        <translation>本身是一个独立的卷（子卷或挂载）；未移到废纸篓，否则该卷中的文件会被一并带走</translation>
    </message>
    <message>
        <source>It holds %1 now, more than the %2 confirmed</source>
        <translation>现在占用 %1，超过了确认时的 %2</translation>
    </message>
    <message>
        <source>Cannot be read: %1</source>
        <translation>无法读取：%1</translation>
    </message>
    <message>
        <source>Kept, a checkout with uncommitted work: %1</source>
        <translation>保留，含未提交改动的检出：%1</translation>
    </message>
    <message>
        <source>It would also remove the protected package(s) %1</source>
        <translation>这会一并移除受保护的软件包 %1</translation>
    </message>
    <message>
        <source>What the removal takes changed since it was confirmed (confirmed: %1; now: %2); nothing was removed</source>
        <translation>确认之后，卸载会一并移除的软件包已有变化（确认时：%1；现在：%2），未移除任何软件包</translation>
    </message>
    <message>
        <source>PackageKit reports: %1</source>
        <translation>PackageKit 报告：%1</translation>
    </message>
    <message>
        <source>PackageKit reported an error</source>
        <translation>PackageKit 报告了一个错误</translation>
    </message>
    <message>
        <source>There is no system bus: %1</source>
        <translation>没有系统总线：%1</translation>
    </message>
    <message>
        <source>PackageKit could not be reached: %1</source>
        <translation>无法连接 PackageKit：%1</translation>
    </message>
    <message>
        <source>PackageKit gave no transaction</source>
        <translation>PackageKit 未提供事务</translation>
    </message>
    <message>
        <source>The system bus refused to pass PackageKit&apos;s answers</source>
        <translation>系统总线拒绝传递 PackageKit 的答复</translation>
    </message>
    <message>
        <source>The system bus went away: %1</source>
        <translation>系统总线已断开：%1</translation>
    </message>
    <message>
        <source>PackageKit did not finish in time</source>
        <translation>PackageKit 未能及时完成</translation>
    </message>
    <message>
        <source>PackageKit did not finish the task</source>
        <translation>PackageKit 未完成该任务</translation>
    </message>
    <message>
        <source>PackageKit refused the request: %1</source>
        <translation>PackageKit 拒绝了请求：%1</translation>
    </message>
    <message>
        <source>The package %1 is not installed</source>
        <translation>软件包 %1 未安装</translation>
    </message>
    <message>
        <source>Nothing to remove</source>
        <translation>没有要移除的软件包</translation>
    </message>
    <message>
        <source>The Trash could not write the record %1 would be restored from, as the disk is full; it was left where it was</source>
        <translation>磁盘已满，废纸篓无法写入还原 %1 所需的记录；它已留在原处</translation>
    </message>
    <message>
        <source>The Trash could not write the record %1 would be restored from, as the disk has no room for another file; it was left where it was</source>
        <translation>磁盘已无法再容纳新文件，废纸篓无法写入还原 %1 所需的记录；它已留在原处</translation>
    </message>
    <message>
        <source>The Trash could not write the record %1 would be restored from, as the disk is read-only; it was left where it was</source>
        <translation>磁盘为只读，废纸篓无法写入还原 %1 所需的记录；它已留在原处</translation>
    </message>
    <message>
        <source>The Trash wrote no whole record for %1 to be restored from; it was left where it was</source>
        <translation>废纸篓未能写入还原 %1 所需的完整记录；它已留在原处</translation>
    </message>
    <message>
        <source>The Trash wrote no whole record for %1 to be restored from, and it could not be put back (%2): it is in the Trash as %3</source>
        <translation>废纸篓未能写入还原 %1 所需的完整记录，且无法将它放回原处（%2）：它在废纸篓中名为 %3</translation>
    </message>
    <message>
        <source>Kept, not known to be a cache: %1</source>
        <translation>保留，无法确认是缓存：%1</translation>
    </message>
    <message>
        <source>%1 was replaced since it was listed; nothing was moved</source>
        <translation>%1 在列出后已被替换；未移动任何内容</translation>
    </message>
    <message>
        <source>%1 left its place, but the Trash holds nothing it could be restored from</source>
        <translation>%1 已离开原位置，但废纸篓中没有可将其恢复的记录</translation>
    </message>
    <message>
        <source>A folder on the way to %1 became a symbolic link since it was listed; left as it is</source>
        <translation>通往 %1 的某个文件夹在列出后变成了符号链接；已保持原样</translation>
    </message>
    <message>
        <source>A folder on the way to %1 became another volume since it was listed; left as it is</source>
        <translation>通往 %1 的某个文件夹在列出后变成了另一个卷；已保持原样</translation>
    </message>
    <message>
        <source>%1 was replaced since it was listed; left as it is</source>
        <translation>%1 在列出后已被替换；已保持原样</translation>
    </message>
    <message>
        <source>Cannot be read in full: %1</source>
        <translation>无法完整读取：%1</translation>
    </message>
    <message>
        <source>Holds %1, which is another volume (a subvolume or a mount); not moved to the Trash, which would take that volume&apos;s files along</source>
        <translation>内含 %1，它属于另一个卷（子卷或挂载）；未移到废纸篓，否则该卷中的文件会被一并带走</translation>
    </message>
    <message>
        <source>Kept, not known to be an installer: %1</source>
        <translation>已保留，无法确认是安装包：%1</translation>
    </message>
    <message>
        <source>Kept, a conversation history: %1</source>
        <translation>已保留，对话记录：%1</translation>
    </message>
    <message>
        <source>Kept, model weights outside the model list: %1</source>
        <translation>已保留，模型列表之外的模型权重：%1</translation>
    </message>
    <message>
        <source>dpkg could not tell what its files take</source>
        <translation>dpkg 无法给出其文件占用的空间</translation>
    </message>
    <message>
        <source>no firewall service is active, and the nftables ruleset cannot be read</source>
        <translation>没有正在运行的防火墙服务，且无法读取 nftables 规则集</translation>
    </message>
    <message>
        <source>the %1 service is active, but the ruleset in effect cannot be read</source>
        <translation>%1 服务正在运行，但无法读取生效中的规则集</translation>
    </message>
    <message>
        <source>the %1 service is active, but whether its rules are in effect can only be read as root</source>
        <translation>%1 服务正在运行，但其规则是否生效只有 root 才能读取</translation>
    </message>
    <message numerus="yes">
        <source>%n item(s) could not be moved to the Trash</source>
        <translation>
            <numerusform>%n 个项目无法移到废纸篓</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n new item(s) left in place (not confirmed)</source>
        <translation>
            <numerusform>%n 个新项目留在原处（未确认）</numerusform>
        </translation>
    </message>
    <message>
        <source>Kept: another copy of the application uses it: %1</source>
        <translation>已保留：同一应用的另一份副本仍在使用它：%1</translation>
    </message>
    <message>
        <source>Kept: its application is installed now</source>
        <translation>已保留：它的应用现已安装</translation>
    </message>
</context>
<context>
    <name>BenchmarkHistorySection</name>
    <message>
        <source>History</source>
        <translation>历史记录</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>删除</translation>
    </message>
</context>
<context>
    <name>BenchmarkKindResultView</name>
    <message>
        <source>Category Scores</source>
        <translation>分类得分</translation>
    </message>
    <message>
        <source>LLM Capability</source>
        <translation>大模型能力</translation>
    </message>
    <message>
        <source>Experimental</source>
        <translation>实验性</translation>
    </message>
    <message>
        <source>Max Model Size</source>
        <translation>最大模型规模</translation>
    </message>
</context>
<context>
    <name>BenchmarkView</name>
    <message>
        <source>NAND Wear Warning</source>
        <translation>NAND 磨损警告</translation>
    </message>
    <message>
        <source>The &apos;Run All&apos; suite includes a disk benchmark that writes several gigabytes of data. Frequent benchmarking may reduce the lifespan of your SSD. Are you sure you want to proceed?</source>
        <translation>“全部运行”包含一项会写入数 GB 数据的磁盘测试。频繁测试可能缩短固态硬盘的寿命。确定要继续吗？</translation>
    </message>
    <message>
        <source>The disk benchmark will write several gigabytes of data to your storage. Frequent benchmarking may reduce the lifespan of your SSD. Are you sure you want to proceed?</source>
        <translation>磁盘测试会向存储写入数 GB 数据。频繁测试可能缩短固态硬盘的寿命。确定要继续吗？</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Run Anyway</source>
        <translation>仍然运行</translation>
    </message>
    <message>
        <source>Dismiss</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>卷</translation>
    </message>
    <message>
        <source>Run All</source>
        <translation>全部运行</translation>
    </message>
    <message>
        <source>Keep Screen Awake</source>
        <translation>保持屏幕常亮</translation>
    </message>
    <message>
        <source>No benchmarks yet</source>
        <translation>尚无测试结果</translation>
    </message>
    <message>
        <source>Run a test to see results here.</source>
        <translation>运行一项测试，结果将显示在这里。</translation>
    </message>
    <message>
        <source>Running Benchmarks...</source>
        <translation>正在运行测试...</translation>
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
        <translation>磁盘</translation>
    </message>
    <message>
        <source>AI</source>
        <translation>AI</translation>
    </message>
    <message>
        <source>CPU Score</source>
        <translation>CPU 得分</translation>
    </message>
    <message>
        <source>GPU Score</source>
        <translation>GPU 得分</translation>
    </message>
    <message>
        <source>Disk Score</source>
        <translation>磁盘得分</translation>
    </message>
    <message>
        <source>AI Score</source>
        <translation>AI 得分</translation>
    </message>
</context>
<context>
    <name>ByteFormat</name>
    <message numerus="yes">
        <source>%n 字节</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
</context>
<context>
    <name>CPUBenchmarkResultView</name>
    <message>
        <source>CPU Score</source>
        <translation>CPU 得分</translation>
    </message>
    <message>
        <source>Tab</source>
        <translation>标签</translation>
    </message>
    <message>
        <source>Single-Core Comparison</source>
        <translation>单核对比</translation>
    </message>
    <message>
        <source>Multi-Core Comparison</source>
        <translation>多核对比</translation>
    </message>
    <message>
        <source>Category Scores</source>
        <translation>分类得分</translation>
    </message>
    <message>
        <source>Single-Core</source>
        <translation>单核</translation>
    </message>
    <message>
        <source>Multi-Core</source>
        <translation>多核</translation>
    </message>
</context>
<context>
    <name>CacheRows</name>
    <message numerus="yes">
        <source>%1 — 除 %n 项外全部</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
</context>
<context>
    <name>CleanerHistoryPanel</name>
    <message>
        <source>最近清理</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>删除这条记录</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>累计释放 %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>，%1 在废纸篓</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 移到废纸篓</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>另有 %1 在废纸篓</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n 项</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
</context>
<context>
    <name>CleanerRowMenu</name>
    <message>
        <source>在文件管理器中显示</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>拷贝路径</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>永不清理此项</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CleanerWhitelistPanel</name>
    <message>
        <source>永不清理白名单</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>全部移除</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CloseAppButton</name>
    <message>
        <source>关闭应用: </source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ConfirmPopup</name>
    <message>
        <source>取消</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DebloatView</name>
    <message>
        <source>关闭系统诊断上报、广告遥测与后台提示，所有修改均支持一键安全还原。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>一键撤销所有变更</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已启用</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>精简</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>精简调优结果</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>好的</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>系统已精简配置: %n 项已修改</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>撤销</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>这项设置已由其他方式设为精简后的值，没有可撤销的修改记录。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>修改记录中有这项设置，但它现在不是精简后的值（已在别处更改）。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>此系统上没有这项设置，无法读取它的当前状态。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法读取这项设置的当前状态。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在读取各项设置的当前状态…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法读取这些设置的当前状态。</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>（另有 %n 项无法读取）</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>已成功应用: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已写入 %1，但读回的是另一个值：设置没有生效。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已写入 %1，但无法读回这项设置，不能确认它已生效。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未能应用 %1（可能需要更高系统权限）。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未能应用 %1（此系统上不可用：没有可修改的系统偏好设置）。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未能应用 %1（无法读取当前设置，为保证可以还原，未做修改）。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未能应用 %1（当前设置的类型无法安全还原，未做修改）。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未能应用 %1（无法保存修改记录，未做修改）。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已恢复系统默认: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未能恢复 %1，该修改仍保留在记录中。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未能恢复 %1（此系统上不可用），该修改仍保留在记录中。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 不是由本程序修改的：没有可撤销的修改记录，未做更改。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已写回 %1 之前的值，但读回的不是它：该修改仍保留在记录中。</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>已撤销 %n 项精简设置，恢复系统默认。</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
</context>
<context>
    <name>DiskExplorer</name>
    <message>
        <source>Size, Largest First</source>
        <translation>大小，从大到小</translation>
    </message>
    <message>
        <source>Size, Smallest First</source>
        <translation>大小，从小到大</translation>
    </message>
    <message>
        <source>Name, A–Z</source>
        <translation>名称，A–Z</translation>
    </message>
    <message>
        <source>Modified, Newest First</source>
        <translation>修改时间，最新在前</translation>
    </message>
    <message numerus="yes">
        <source>%n items · %1</source>
        <translation>
            <numerusform>%n 项 · %1</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>DiskExplorerView</name>
    <message>
        <source>Back</source>
        <translation>返回</translation>
    </message>
    <message>
        <source>Space Explorer</source>
        <translation>空间透视</translation>
    </message>
    <message>
        <source>Hidden files are shown. Click to hide them.</source>
        <translation>正在显示隐藏文件。点按以隐藏。</translation>
    </message>
    <message>
        <source>Hidden files are hidden. Click to show them.</source>
        <translation>隐藏文件未显示。点按以显示。</translation>
    </message>
    <message>
        <source>Hiding Off</source>
        <translation>隐藏已关闭</translation>
    </message>
    <message>
        <source>Show Hidden</source>
        <translation>显示隐藏项</translation>
    </message>
    <message>
        <source>Measure this folder again</source>
        <translation>重新计算此文件夹</translation>
    </message>
    <message>
        <source>Rescan</source>
        <translation>重新扫描</translation>
    </message>
    <message>
        <source>Sort</source>
        <translation>排序</translation>
    </message>
    <message>
        <source>Grant access in the Cleaner tab first</source>
        <translation>请先在清理标签中授予访问权限</translation>
    </message>
    <message>
        <source>检测到此文件夹内容已变化，测量结果可能已过期。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>重新测量</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Moving to Trash…</source>
        <translation>正在移到废纸篓…</translation>
    </message>
    <message>
        <source>Scanning...</source>
        <translation>正在扫描...</translation>
    </message>
    <message>
        <source>Empty folder</source>
        <translation>空文件夹</translation>
    </message>
    <message>
        <source>Move to Trash?</source>
        <translation>移到废纸篓？</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Move to Trash</source>
        <translation>移到废纸篓</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>打开</translation>
    </message>
    <message>
        <source>Show in File Manager</source>
        <translation>在文件管理器中显示</translation>
    </message>
    <message numerus="yes">
        <source>有 %n 个文件夹无法读取，总计不完整：标有 ≥ 的大小不含其中内容。</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
</context>
<context>
    <name>DuplicateAutoShare</name>
    <message>
        <source>重复文件已自动共享</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n 个文件共享了存储，释放 %1。这次共享的记录未能写完（磁盘已满或记录文件夹无法写入），暂时无法撤销；腾出空间后打开「重复文件」页会补全记录。</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 个文件共享了存储，释放 %1。可在「重复文件」页撤销。</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>约 %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DuplicateFold</name>
    <message>
        <source>文件已不存在</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>位于其他磁盘</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>受保护或已锁定</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>共享时发生了变化</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>最近修改过</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正被其他应用打开</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>属性无法完全保留</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法共享</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法恢复</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>所在文件夹现在不可写入</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法确认这个位置的文件是共享时的那一个，保持原样</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>它的位置上现在挂载着别的内容，其下的文件保持原样，记录保留</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>所在文件夹不可写入，之后无法撤销</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>磁盘空间已满</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>撤销时文件正被修改</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法写入共享记录</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>在永不清理列表中，已取消勾选</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Node 依赖包</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Python 包</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>构建产物</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>应用</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>图片</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>视频</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>音频</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>压缩包</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>文档</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>其他</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>共享到一半时文件有变化，已共享的部分记入共享记录，可撤销</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已与保留的文件共享存储（另一次共享已处理），这次未做改动</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>文件太小，数据存放在文件系统的记录里，共享不能释放空间</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>共享后这个位置已换成另一个文件，两者都保持原样</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>只有预留的空间、没有数据，这个磁盘不共享预留空间，共享不能释放空间</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DuplicateFoldScreenModel</name>
    <message>
        <source>重复文件共享</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>撤销重复文件共享</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DuplicateFoldView</name>
    <message>
        <source>重复文件共享</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>相同文件共享同一份 btrfs/XFS 存储 · 不删除任何文件</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>停止</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>共享选中副本</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>主目录所在的文件系统不能共享存储：只有 btrfs 和开启了 reflink 的 XFS 能让相同文件共用一份数据，所以这里没有扫描。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在查找内容相同的文件…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>扫描主目录里内容完全相同的文件（≥ 64 KB）。共享后每个文件都还在原处、可正常打开和修改，但只占用一份磁盘空间。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>开始扫描</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>可共享的副本</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>共享后，文件管理器仍按每个文件的完整大小显示，但磁盘可用空间会增加。快照和备份工具按内容保存，备份依旧完整；被共享的文件可能会再备份一次。修改其中任一文件时，文件系统只为改动的部分另占空间，其它副本不受影响。正在写入和最近改动的文件会被跳过。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>没有可共享的重复文件</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>在文件管理器中显示</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>拷贝路径</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>共享记录</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>撤销</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>自动共享</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>关闭</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>每天</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>每周</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>到期后，在电脑闲置 10 分钟且接通电源或电量过半时，自动扫描主目录并共享全部重复文件。每次都会记入「共享记录」，可随时撤销。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>不会删除任何文件。每个文件会先逐字节比对，再与保留的那份共用同一份 btrfs/XFS 数据块，名称、日期、权限与扩展属性保持不变。之后可随时在「共享记录」中撤销。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>撤销这次共享？</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>撤销并恢复独立副本</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FanBatteryView</name>
    <message>
        <source>此风扇目前无法控制：它既没有按所选模式运行，也没有交还系统。“恢复所有风扇与电池至系统托管”会再次尝试交还。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SMC 风扇转速硬件调度</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>当前 Mac 未检测到受控风扇（无风扇设计或传感器数据不可用）。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>电池寿命与充放电养护 (Battery Care)</source>
        <translation>电池寿命与充放电养护</translation>
    </message>
    <message>
        <source>充电阈值上限</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>限制电池充电上限可显著减缓锂电池化学老化，延长电池循环寿命。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>充电阈值</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>此 Mac 没有内置电池</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>台式机（Mac mini / Studio / Pro、iMac）由市电供电，充电阈值养护不适用。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>系统底层策略重置</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>重置硬件控制</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>恢复所有风扇与电池至系统托管</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>特权助手的恢复记录已损坏，无法确定哪些设置仍被强制。点击上方按钮将重置所有风扇与充电上限，交还系统托管。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在读取风扇…</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>GeneralSettingsModel</name>
    <message>
        <source>CPU</source>
        <translation>CPU</translation>
    </message>
    <message>
        <source>内存</source>
        <translation type="unfinished"></translation>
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
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>上传</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>功耗</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>节能</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>标准</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>诊断</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>窗口打开时每 %1 秒采样一次，其余时间每 %2 秒一次</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未完全安装</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>运行中</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>运行中 (v%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法重新启动：%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>没有可启动的程序名</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已启用，未运行</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>GeneralSettingsView</name>
    <message>
        <source>外观与语言 (Appearance &amp; Language)</source>
        <translation>外观与语言</translation>
    </message>
    <message>
        <source>主题外观</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>界面语言</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>语言切换</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>重启 Zelkor Pro 后生效</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>立即重启</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>菜单栏与状态呈现 (Menu Bar)</source>
        <translation>菜单栏与状态呈现</translation>
    </message>
    <message>
        <source>状态栏图标形态</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>托盘图标旁显示的一项读数，读不到时显示 --</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>遥测采样频率</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>启动与常驻策略 (System &amp; Daemons)</source>
        <translation>启动与常驻策略</translation>
    </message>
    <message>
        <source>登录时自动静默启动</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>仅保存偏好：当前版本尚不会注册登录自启动项</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>关闭窗口时保持后台监控</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>仅保存偏好：有系统托盘时，关闭主窗口只隐藏界面；没有托盘时，关闭主窗口即退出</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>深度清理前自动创建安全快照</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>仅保存偏好：当前版本清理前不会创建文件系统快照</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>特权辅助工具守护 (Privileged Helper Tool)</source>
        <translation>特权辅助工具守护</translation>
    </message>
    <message>
        <source>运行状态</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>赋权范围</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Direct SMC 写入 · 系统级内存释放 · 残留强力粉碎</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>守护通讯</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>测试与重载通讯</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>GoButton</name>
    <message>
        <source>AGAIN</source>
        <translation>再测</translation>
    </message>
    <message>
        <source>GO</source>
        <translation>开始</translation>
    </message>
</context>
<context>
    <name>HealthView</name>
    <message>
        <source>Check again</source>
        <translation>重新检查</translation>
    </message>
    <message>
        <source>Alerts</source>
        <translation>警报</translation>
    </message>
    <message>
        <source>Show notifications</source>
        <translation>显示通知</translation>
    </message>
    <message>
        <source>Play a sound</source>
        <translation>播放提示音</translation>
    </message>
    <message>
        <source>Recent alerts</source>
        <translation>最近的警报</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>清除</translation>
    </message>
    <message>
        <source>Sampling</source>
        <translation>采样</translation>
    </message>
    <message>
        <source>Profile</source>
        <translation>配置</translation>
    </message>
    <message>
        <source>Power saver</source>
        <translation>省电</translation>
    </message>
    <message>
        <source>Standard</source>
        <translation>标准</translation>
    </message>
    <message>
        <source>Diagnostic</source>
        <translation>诊断</translation>
    </message>
    <message>
        <source>Menu bar shows</source>
        <translation>托盘显示</translation>
    </message>
    <message>
        <source>CPU</source>
        <translation>CPU</translation>
    </message>
    <message>
        <source>Memory</source>
        <translation>内存</translation>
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
        <translation>下载</translation>
    </message>
    <message>
        <source>Upload</source>
        <translation>上传</translation>
    </message>
    <message>
        <source>Power draw</source>
        <translation>功耗</translation>
    </message>
    <message>
        <source>One reading next to the icon. It shows -- when the value can&apos;t be read.</source>
        <translation>图标旁显示一项读数；无法读取时显示 --。</translation>
    </message>
    <message>
        <source>History</source>
        <translation>历史记录</translation>
    </message>
    <message>
        <source>Export as CSV…</source>
        <translation>导出为 CSV…</translation>
    </message>
    <message>
        <source>Comma-separated values (*.csv)</source>
        <translation>逗号分隔值 (*.csv)</translation>
    </message>
    <message numerus="yes">
        <source>The last 10 minutes are kept in memory (%n samples).</source>
        <translation>
            <numerusform>最近 10 分钟的数据保存在内存中（%n 个样本）。</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>HelperOnboardingCard</name>
    <message>
        <source>特权工具守护</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>风扇转速、电池养护等底层调度需要一个以 root 身份运行的系统守护进程。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>检测到已安装的守护进程版本较旧。重新安装以应用修复后的版本。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>安装时系统会弹出一次管理员密码请求。首次安装后可能还需要重新登录一次——这是正常步骤，按下方指引完成即可。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>更新特权助手</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>安装特权助手</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>就差最后一步 — 请让当前账户获得访问 Zelkor Pro 特权助手的权限：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>点击下方按钮，查看当前账户还缺少哪项授权</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>按说明完成（通常是注销并重新登录，让 zelkor-pro 用户组生效）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>返回本页面，状态会自动变为“已启用”</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>查看需要的授权</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>我已批准，重新检查</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>移除特权助手</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>安装遇到问题</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HistoryStore</name>
    <message>
        <source>历史记录库无法打开，本次运行的测速、清理与跑分记录只保存在内存中，退出后不会保留。</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>InspectorSummaryStrip</name>
    <message>
        <source>终止</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>访达</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>InspectorTopBar</name>
    <message>
        <source>刷新</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>释放未活跃内存</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>过滤进程、端口...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>排序</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>InstalledApp</name>
    <message>
        <source>计算中...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>预览中…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法预览</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法完整读取</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KeepAwakeManager</name>
    <message>
        <source>会话总线不可用，无法阻止屏幕关闭</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>系统总线不可用，无法阻止休眠</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>屏幕保护程序没有返回凭据</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>桌面门户没有返回请求</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>logind 没有返回描述符</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LeaderboardComparisonView</name>
    <message>
        <source>Couldn&apos;t load community scores</source>
        <translation>无法载入社区得分</translation>
    </message>
    <message>
        <source>Same Model &amp; Configuration</source>
        <translation>相同型号与配置</translation>
    </message>
    <message>
        <source>Other Devices</source>
        <translation>其他设备</translation>
    </message>
</context>
<context>
    <name>LeftoverKind</name>
    <message>
        <source>应用支持文件</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>缓存与临时数据</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>偏好设置</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>保存的窗口与状态</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>沙盒隔离容器</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>编组隔离容器</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>运行诊断日志</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>后台启动代理</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>网络持久存储</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LegacyCPUHistoryDetailView</name>
    <message>
        <source>CPU Score</source>
        <translation>CPU 得分</translation>
    </message>
    <message>
        <source>Single-Core</source>
        <translation>单核</translation>
    </message>
    <message>
        <source>Multi-Core</source>
        <translation>多核</translation>
    </message>
    <message>
        <source>Saved by an older version: per-test details were not recorded.</source>
        <translation>由旧版本保存：未记录各项测试的详情。</translation>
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
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>内存</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在采样内存进程...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>网络</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在检测网络进程...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ANE 神经引擎</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>实时功耗</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ANE 待机中 · 随时就绪</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>取消</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>强制退出</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>结束</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MenuBarFooter</name>
    <message>
        <source>防休眠 (Keep Awake)</source>
        <translation>防休眠</translation>
    </message>
    <message>
        <source>隐私防窥监测 (Privacy)</source>
        <translation>隐私防窥监测</translation>
    </message>
    <message>
        <source>打开主界面</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>退出</source>
        <translation type="unfinished"></translation>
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
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>需要特权辅助工具或支持 Apple Silicon 的环境。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在初始化深度遥测引擎...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MonitoringCenter</name>
    <message>
        <source>High temperature</source>
        <translation>温度过高</translation>
    </message>
    <message>
        <source>High CPU load</source>
        <translation>CPU 负载过高</translation>
    </message>
    <message>
        <source>Heavy swap use</source>
        <translation>交换空间占用过多</translation>
    </message>
    <message>
        <source>Memory pressure</source>
        <translation>内存压力</translation>
    </message>
    <message>
        <source>Low disk space</source>
        <translation>磁盘空间不足</translation>
    </message>
    <message>
        <source>Low battery</source>
        <translation>电量不足</translation>
    </message>
    <message>
        <source>A process is using a lot of CPU</source>
        <translation>有进程占用大量 CPU</translation>
    </message>
    <message>
        <source>The kernel&apos;s pressure stall information reports that memory is under pressure.</source>
        <translation>内核的压力停滞信息显示内存承受压力。</translation>
    </message>
    <message>
        <source>Hottest sensor: %.1f °C (limit %.0f °C)</source>
        <translation>最热传感器：%.1f °C（上限 %.0f °C）</translation>
    </message>
    <message>
        <source>CPU at %.0f%% (limit %.0f%%)</source>
        <translation>CPU 占用 %.0f%%（上限 %.0f%%）</translation>
    </message>
    <message>
        <source>Swap in use: %s (limit %s)</source>
        <translation>交换空间已用：%s（上限 %s）</translation>
    </message>
    <message>
        <source>The system volume has %.0f%% free (limit %.0f%%)</source>
        <translation>系统卷剩余 %.0f%%（下限 %.0f%%）</translation>
    </message>
    <message>
        <source>Battery at %.0f%% (limit %.0f%%)</source>
        <translation>电池电量 %.0f%%（下限 %.0f%%）</translation>
    </message>
    <message>
        <source>%@ is using %.0f%% of a core (limit %.0f%%)</source>
        <translation>%@ 正占用单核的 %.0f%%（上限 %.0f%%）</translation>
    </message>
</context>
<context>
    <name>OptimizeView</name>
    <message>
        <source>一键安全维护</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>系统底层维护队列</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>执行安全维护</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>实时环境状态防护 (Live-State Guards)</source>
        <translation>实时环境状态防护</translation>
    </message>
    <message>
        <source>当前环境安全，所有前置检查均已通过</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>维护任务清单 (%1 项)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>最近一次执行记录</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>确认移到回收站</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>执行维护会把以下项目移到回收站，可随时从回收站恢复：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>取消</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>移到回收站并执行</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n 项安全维护策略：重建 Spotlight 索引、刷新 DNS 缓存、清理废弃系统日志等。</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>正在检查当前环境…</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>OrphanResidueView</name>
    <message>
        <source>孤立残留排查</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>这些文件夹属于已卸载的应用，残留在主目录的配置、缓存与数据目录中。移除前可右键“在文件管理器中显示”核实；这些是按名称推断的结果，默认不勾选；删除项会移到废纸篓，可随时还原。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>检索已删除应用程序留在主目录配置、缓存与数据目录中的废弃支持库、持久缓存与沙盒容器</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>重新深度排查</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在深度排查主目录配置、缓存与数据目录中的孤立废弃文件夹...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>比对已安装软件清单与孤立存储目录</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>系统干干净净，未发现孤立残留</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>所有支持库均归属于已安装的应用，无废弃软件碎片。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>立即重新扫描</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>移到废纸篓并释放</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>确认清理选中的孤立残留？</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>移到废纸篓</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>好</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>OverviewCard</name>
    <message>
        <source>W 总计</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>占用</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>温度</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>交换区</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>连接</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>活跃客户端</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PanelAneClientRow</name>
    <message>
        <source>就绪</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>终止客户端 (PID %1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>拷贝 PID</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PanelGroupRow</name>
    <message>
        <source>在访达中显示</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>终止进程组: </source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PanelNetworkRow</name>
    <message>
        <source>在访达中显示</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>终止进程 (PID %1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>拷贝 PID</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PrivacyMonitor</name>
    <message>
        <source>Camera in use</source>
        <translation>摄像头正在使用</translation>
    </message>
    <message>
        <source>Microphone in use</source>
        <translation>麦克风正在使用</translation>
    </message>
    <message>
        <source>An app just started using your camera.</source>
        <translation>有应用刚刚开始使用你的摄像头。</translation>
    </message>
    <message>
        <source>An app just started using your microphone.</source>
        <translation>有应用刚刚开始使用你的麦克风。</translation>
    </message>
</context>
<context>
    <name>ProCleanerView</name>
    <message>
        <source>深度系统专清</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>移到废纸篓并清理</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>全系统深度专清</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未发现可清理的缓存垃圾</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>深入扫描应用程序容器缓存、开发工具构建产物、系统深层日志与旧版废弃缓存。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>您的系统非常整洁，未发现需要释放的深层缓存与残留。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>取消</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>移到废纸篓</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ProMainWorkspaceView</name>
    <message>
        <source>系统状态</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>监控与诊断</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>监控视图</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>总览</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>深度检测台</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>硬件遥测</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>健康体检</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>维护与清理</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>存储与清理</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>清理视图</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>深度清理</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AI 专清</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>模型瘦身</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>磁盘分析</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>重复文件</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>应用管理</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>应用视图</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>应用卸载</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>孤立残留</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>底层调优</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>调优与控制</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>调优视图</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>风扇与电池</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>系统精简</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>底层维护</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>性能评测</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>评测视图</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>硬件跑分</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>网络测速</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>系统与偏好</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>设置与关于</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>设置视图</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>账户</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>通用偏好</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>关于应用</source>
        <translation type="unfinished"></translation>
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
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>内存</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>常驻内存</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>下行</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>上行</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>进程数</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>线程数</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>端口</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>启动链 · 为什么在运行</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在追溯…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>启动它的父进程已退出</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法读取启动链(进程已退出或权限不足)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>子进程 · %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>… 还有 %1 个</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>在文件管理器中显示</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>拷贝路径</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>强制退出</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ProcessListView</name>
    <message>
        <source>Top Processes</source>
        <translation>占用最高的进程</translation>
    </message>
    <message>
        <source>CPU</source>
        <translation>CPU</translation>
    </message>
    <message>
        <source>Memory</source>
        <translation>内存</translation>
    </message>
</context>
<context>
    <name>ProcessOutcomeText</name>
    <message>
        <source>已终止 %1 (PID %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (PID %2) 已结束，但它的父进程尚未回收它（僵尸进程）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (PID %2) 收到强制退出信号后仍在运行</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (PID %2) 仍在运行：它没有响应终止请求，可以强制退出</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (PID %2) 已经退出</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 已退出，PID %2 现属于另一个进程：未发送信号</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法确认 PID %2 仍是所见的 %1：未发送信号</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无权终止 %1 (PID %2)：它属于另一个用户</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>不能终止 %1 (PID %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>终止 %1 失败</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已终止进程组: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>进程组 %1 已经退出，未发送信号</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n 个已结束</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 个此前已退出</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 个已结束但尚未被父进程回收</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 个仍在运行</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 个属于其他用户，无权终止</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 个无法确认仍是所见的进程，未发送信号</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 个现已属于另一个应用，未发送信号</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 个终止失败</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>进程组 %1：%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>，</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (PID %2) 现在运行的是另一个程序：未发送信号</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (PID %2) 现已属于另一个应用：未发送信号</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (PID %2) 现在运行的是 %3：未发送信号</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PID %1 现在运行的是 %2，未发送信号</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n 个现在运行的是另一个程序，未发送信号</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>%1 (PID %2) 已不再监听该端口：未发送信号</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n 个已不再监听该端口，未发送信号</source>
        <translation type="unfinished">
            <numerusform></numerusform>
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
        <translation>为什么在运行？</translation>
    </message>
    <message>
        <source>Tracing %1…</source>
        <translation>正在追溯 %1…</translation>
    </message>
    <message>
        <source>This process has exited or can&apos;t be traced.</source>
        <translation>此进程已退出或无法追溯。</translation>
    </message>
    <message>
        <source>The process that started it has exited.</source>
        <translation>启动它的进程已退出。</translation>
    </message>
</context>
<context>
    <name>ResultHeader</name>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Share</source>
        <translation>分享</translation>
    </message>
</context>
<context>
    <name>ResultMetaRow</name>
    <message>
        <source>Official</source>
        <translation>官方</translation>
    </message>
    <message>
        <source>Unofficial</source>
        <translation>非官方</translation>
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
        <translation>保存</translation>
    </message>
    <message>
        <source>File name</source>
        <translation>文件名</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>文件夹</translation>
    </message>
    <message>
        <source>A file name can&apos;t contain “/” or be “.” or “..”.</source>
        <translation>文件名不能包含“/”，也不能是“.”或“..”。</translation>
    </message>
    <message>
        <source>“%1” is there already. Saving replaces it.</source>
        <translation>“%1”已存在。保存会替换它。</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>替换</translation>
    </message>
</context>
<context>
    <name>SensorsScreenModel</name>
    <message>
        <source>Hardware sensors aren&apos;t available on this system.</source>
        <translation>此系统上没有可用的硬件传感器。</translation>
    </message>
</context>
<context>
    <name>SensorsView</name>
    <message>
        <source>Live Hardware Telemetry</source>
        <translation>实时硬件遥测</translation>
    </message>
    <message>
        <source>System Diagnostics &amp; Inspector</source>
        <translation>系统诊断与检查器</translation>
    </message>
    <message>
        <source>Fans, temperatures, power draw and SMC sensors.</source>
        <translation>风扇、温度、功耗与 SMC 传感器。</translation>
    </message>
    <message>
        <source>Memory footprint, port bindings, core scheduling &amp; VRAM.</source>
        <translation>内存占用、端口绑定、核心调度与显存。</translation>
    </message>
    <message>
        <source>Sensors unavailable</source>
        <translation>传感器不可用</translation>
    </message>
    <message>
        <source>Reading sensors…</source>
        <translation>正在读取传感器…</translation>
    </message>
    <message>
        <source>Sensor readings are out of date.</source>
        <translation>传感器读数已过时。</translation>
    </message>
    <message>
        <source>System Inspector</source>
        <translation>深度检测台</translation>
    </message>
    <message>
        <source>Hardware &amp; SMC</source>
        <translation>硬件与 SMC</translation>
    </message>
</context>
<context>
    <name>ServerPickerView</name>
    <message>
        <source>Select Server</source>
        <translation>选择服务器</translation>
    </message>
    <message>
        <source>Choose a speedtest endpoint</source>
        <translation>选择一个测速节点</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>完成</translation>
    </message>
    <message>
        <source>Pinging…</source>
        <translation>正在测延迟…</translation>
    </message>
    <message>
        <source>Refresh Pings</source>
        <translation>刷新延迟</translation>
    </message>
    <message>
        <source>DL only</source>
        <translation>仅下载</translation>
    </message>
    <message>
        <source>Offline</source>
        <translation>离线</translation>
    </message>
</context>
<context>
    <name>SettingsAccountTab</name>
    <message>
        <source>云端多设备同步</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SpeedtestView</name>
    <message>
        <source>Speedtest</source>
        <translation>网络测速</translation>
    </message>
    <message>
        <source>Network Performance</source>
        <translation>网络性能</translation>
    </message>
    <message>
        <source>Ping</source>
        <translation>延迟</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>下载</translation>
    </message>
    <message>
        <source>Upload</source>
        <translation>上传</translation>
    </message>
    <message>
        <source>本次测试期间系统可能会休眠：%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>·</source>
        <translation>·</translation>
    </message>
    <message>
        <source>DL only</source>
        <translation>仅下载</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>更换</translation>
    </message>
    <message>
        <source>History</source>
        <translation>历史记录</translation>
    </message>
    <message>
        <source>No tests yet</source>
        <translation>尚无测速记录</translation>
    </message>
    <message>
        <source>Tap GO to measure your network.</source>
        <translation>点按“开始”测量你的网络。</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>删除</translation>
    </message>
</context>
<context>
    <name>StorageCleanerView</name>
    <message>
        <source>回收站保护已启用：清理移除的项目都会移入回收站，需要时可从回收站恢复。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>回收站保护</source>
        <translation type="unfinished"></translation>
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
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>检测到磁盘内容已变化，扫描结果可能已过期。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>扫描结果来自 %1，磁盘内容可能已变化。</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SystemInspector</name>
    <message>
        <source>内存</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>网络</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>处理器</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>图形</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>神经引擎</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>下行速率</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>上行速率</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>累计流量</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>应用名称</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>绑定端口</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SystemInspectorView</name>
    <message>
        <source>Apple Neural Engine (ANE) 处于低功耗待机状态</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>此电脑没有神经引擎</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>当前无正在推理或绑定 ANE 硬件加速的应用。当系统执行 CoreML、图像分析或大模型推理时，会自动唤醒并在此列出。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>内核的加速器类 (/sys/class/accel) 中没有设备，因此没有可列出的神经引擎客户端。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>此电脑没有可用的 GPU</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>内核的显示设备类 (/sys/class/drm) 中没有可读的显卡，因此没有可列出的图形客户端。</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SystemOverviewView</name>
    <message>
        <source>遥测不可用</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>系统总览需要硬件传感器，当前环境不可用。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>系统总览</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在读取传感器…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>传感器读数已过期，正在等待下一次采样。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>内存</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>网络</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>功耗</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>神经引擎</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>存储</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TelemetryCard</name>
    <message>
        <source>Real-time Power</source>
        <translation>实时功耗</translation>
    </message>
    <message>
        <source>Utilization</source>
        <translation>利用率</translation>
    </message>
</context>
<context>
    <name>UninstallerText</name>
    <message>
        <source>%1 未移动：%2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WorkloadList</name>
    <message>
        <source>Unstable sample coefficient of variation</source>
        <translation>样本变异系数不稳定</translation>
    </message>
    <message>
        <source>Sample coefficient of variation</source>
        <translation>样本变异系数</translation>
    </message>
</context>
<context>
    <name>WorkspaceSidebar</name>
    <message>
        <source>边栏</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>显示面板</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ZelkorPro</name>
    <message>
        <source>This result was saved by an older version and can&apos;t be opened.</source>
        <translation>此结果由旧版本保存，无法打开。</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>结果</translation>
    </message>
    <message>
        <source>CPU Result</source>
        <translation>CPU 结果</translation>
    </message>
    <message>
        <source>Integer</source>
        <translation>整数</translation>
    </message>
    <message>
        <source>Floating point</source>
        <translation>浮点</translation>
    </message>
    <message>
        <source>Memory</source>
        <translation>内存</translation>
    </message>
    <message>
        <source>System Library</source>
        <translation>系统库</translation>
    </message>
    <message>
        <source>%1 Score</source>
        <translation>%1 得分</translation>
    </message>
    <message>
        <source>Multi-Core Comparison</source>
        <translation>多核对比</translation>
    </message>
    <message>
        <source>Single-Core Comparison</source>
        <translation>单核对比</translation>
    </message>
    <message>
        <source>Media Engine</source>
        <translation>媒体引擎</translation>
    </message>
    <message>
        <source>System Accelerator</source>
        <translation>系统加速器</translation>
    </message>
    <message>
        <source>CPU Results</source>
        <translation>CPU 结果</translation>
    </message>
    <message>
        <source>Unknown device</source>
        <translation>未知设备</translation>
    </message>
    <message>
        <source>%1 · graphics processor</source>
        <translation>%1 · 图形处理器</translation>
    </message>
    <message>
        <source>%1 · processor (OpenCL on the CPU), not a GPU</source>
        <translation>%1 · 处理器（在 CPU 上运行的 OpenCL），不是 GPU</translation>
    </message>
    <message>
        <source>%1 · kind unknown</source>
        <translation>%1 · 类型未知</translation>
    </message>
    <message>
        <source>%1 · %2 device</source>
        <translation>%1 · %2 设备</translation>
    </message>
    <message>
        <source>GPU Results</source>
        <translation>GPU 结果</translation>
    </message>
    <message>
        <source>GPU Score</source>
        <translation>GPU 得分</translation>
    </message>
    <message>
        <source>Compute · Image Processing · Simulation · Rendering</source>
        <translation>计算 · 图像处理 · 模拟 · 渲染</translation>
    </message>
    <message>
        <source>GPU Comparison</source>
        <translation>GPU 对比</translation>
    </message>
    <message>
        <source>GPU Tests</source>
        <translation>GPU 测试</translation>
    </message>
    <message>
        <source>Disk Results</source>
        <translation>磁盘结果</translation>
    </message>
    <message>
        <source>Disk Score</source>
        <translation>磁盘得分</translation>
    </message>
    <message>
        <source>Seq R/W · Random IOPS · Concurrent · Latency</source>
        <translation>顺序读写 · 随机 IOPS · 并发 · 延迟</translation>
    </message>
    <message>
        <source>Disk Comparison</source>
        <translation>磁盘对比</translation>
    </message>
    <message>
        <source>Disk Tests</source>
        <translation>磁盘测试</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>失败</translation>
    </message>
    <message>
        <source>CPU Score</source>
        <translation>CPU 得分</translation>
    </message>
    <message>
        <source>Based on %1 GB RAM</source>
        <translation>基于 %1 GB 内存</translation>
    </message>
    <message>
        <source>AI Results</source>
        <translation>AI 结果</translation>
    </message>
    <message>
        <source>AI Score</source>
        <translation>AI 得分</translation>
    </message>
    <message>
        <source>AI Comparison</source>
        <translation>AI 对比</translation>
    </message>
    <message>
        <source>AI Workloads</source>
        <translation>AI 负载</translation>
    </message>
    <message>
        <source>%1B parameters (fp16)</source>
        <translation>%1B 参数（fp16）</translation>
    </message>
    <message>
        <source>First/P50/P95: %1/%2/%3 ms</source>
        <translation>首次/P50/P95：%1/%2/%3 毫秒</translation>
    </message>
    <message>
        <source>%1B params</source>
        <translation>%1B 参数</translation>
    </message>
    <message>
        <source>~%1 tok/s</source>
        <translation>约 %1 tok/s</translation>
    </message>
    <message>
        <source>OOM</source>
        <translation>内存不足</translation>
    </message>
    <message>
        <source>Max Model: %1B params</source>
        <translation>最大模型：%1B 参数</translation>
    </message>
    <message>
        <source>操作</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>应用 / 进程</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>物理内存</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>子进程</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>下行速率</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>上行速率</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>累计接收</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>累计发送</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>绑定端口</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>归属服务</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>进程 / 应用</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CPU 占用率</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>等效核心</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>核心集群</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>图形客户端</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>进程内存</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>渲染状态</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AI / 神经引擎客户端</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>进程 PID</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>硬件单元</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>加速状态</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未安装</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>待批准</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已启用</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>需更新</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>安装失败</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>就绪</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>需特权助手</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>不可用</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已通过 flatpak uninstall 卸载 %1（无法撤销），共释放 %2。同一应用的另一份副本（%3）仍在使用其残留文件，已保留。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已将链接 %1 移至废纸篓，共释放 %2。它指向的应用程序仍在原处，其残留文件已保留。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已将 %1 移至废纸篓，共释放 %2。同一应用的另一份副本（%3）仍在使用其残留文件，已保留。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 位于永不清理名单中，未卸载，其残留文件也保留未动。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未能卸载 %1（可能没有权限或正在使用中）。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Multi-Core</source>
        <translation>多核</translation>
    </message>
    <message>
        <source>Single-Core</source>
        <translation>单核</translation>
    </message>
    <message>
        <source>Multi-Core Tests</source>
        <translation>多核测试</translation>
    </message>
    <message>
        <source>Single-Core Tests</source>
        <translation>单核测试</translation>
    </message>
    <message>
        <source>CPU: %1</source>
        <translation>CPU：%1</translation>
    </message>
    <message>
        <source>GPU: %1</source>
        <translation>GPU：%1</translation>
    </message>
    <message>
        <source>Disk: %1</source>
        <translation>磁盘：%1</translation>
    </message>
    <message>
        <source>AI: %1</source>
        <translation>AI：%1</translation>
    </message>
    <message>
        <source>Multi core</source>
        <translation>多核</translation>
    </message>
    <message>
        <source>Single core</source>
        <translation>单核</translation>
    </message>
    <message numerus="yes">
        <source>已通过 flatpak uninstall 卸载 %1（无法撤销），并将 %n 项残留文件移至废纸篓，共释放 %2。</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已将 %1 及其 %n 项残留文件移至废纸篓，共释放 %2。</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已将 %n 项残留文件移至废纸篓，共释放 %1。</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 项位于永不清理名单中，已保留未动。</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>Failed: %1</source>
        <translation>失败：%1</translation>
    </message>
    <message>
        <source>Single: %1 · Multi: %2</source>
        <translation>单核：%1 · 多核：%2</translation>
    </message>
    <message>
        <source>Flatpak 应用</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AppImage</source>
        <translation>AppImage</translation>
    </message>
    <message>
        <source>软件包 %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>.app 软件包</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已通过软件包管理器卸载 %1（无法从废纸篓撤销），移除的软件包：%2；并将 %3 项残留文件移至废纸篓，共释放 %4。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未能卸载 %1：%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The page cache could not be bypassed: the speeds include it, not official</source>
        <translation>无法绕过页面缓存：速度包含了缓存，结果非官方</translation>
    </message>
    <message>
        <source>Tested in %1</source>
        <translation>测试位置：%1</translation>
    </message>
    <message>
        <source>Tested in %1: System Default (%2) cannot be written</source>
        <translation>测试位置：%1（系统默认位置 %2 无法写入）</translation>
    </message>
    <message>
        <source>no OpenCL device, nothing was measured</source>
        <translation>没有 OpenCL 设备，未进行任何测量</translation>
    </message>
    <message>
        <source>the network could not be loaded</source>
        <translation>无法加载该网络</translation>
    </message>
    <message>
        <source>Unsteady: takes %1 % apart</source>
        <translation>不稳定：各次测量相差 %1 %</translation>
    </message>
    <message>
        <source>Unsteady: samples vary by %1 %</source>
        <translation>不稳定：样本波动 %1 %</translation>
    </message>
    <message>
        <source>Load of other work not measured</source>
        <translation>未测得其他任务的负载</translation>
    </message>
    <message>
        <source>Other work used %1 % of the processors</source>
        <translation>其他任务占用了 %1 % 的处理器</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1（%2）</translation>
    </message>
    <message>
        <source>Not official: other work used up to %1 % of the processors</source>
        <translation>非官方：其他任务最多占用了 %1 % 的处理器</translation>
    </message>
    <message>
        <source>Not official: the load of other work was not measured</source>
        <translation>非官方：未测得其他任务的负载</translation>
    </message>
    <message>
        <source>Other programs&apos; use of the disk not measured</source>
        <translation>未测得其他程序对磁盘的使用</translation>
    </message>
    <message>
        <source>Other programs moved %1 % of the disk&apos;s data</source>
        <translation>其他程序传输了磁盘 %1 % 的数据</translation>
    </message>
    <message>
        <source>Not official: other programs&apos; use of the disk was not measured</source>
        <translation>非官方：未测得其他程序对磁盘的使用</translation>
    </message>
    <message>
        <source>Not official: other programs moved up to %1 % of the disk&apos;s data</source>
        <translation>非官方：其他程序最多传输了磁盘 %1 % 的数据</translation>
    </message>
    <message>
        <source>limited to %1 processors by its control group</source>
        <translation>被其控制组限制为 %1 个处理器</translation>
    </message>
    <message>
        <source>%1 of %2 processors of its control group&apos;s set</source>
        <translation>%2 个处理器中的 %1 个（其控制组的处理器集）</translation>
    </message>
    <message>
        <source>%1 of %2 processors</source>
        <translation>%2 个处理器中的 %1 个</translation>
    </message>
    <message>
        <source>Not official: %1</source>
        <translation>非官方：%1</translation>
    </message>
    <message>
        <source>Not official: measured by a debug build</source>
        <translation>非官方：由调试版本测得</translation>
    </message>
    <message>
        <source>Not official: power saving was on</source>
        <translation>非官方：节能模式已开启</translation>
    </message>
    <message>
        <source>Not official: the machine was hot (thermal state %1)</source>
        <translation>非官方：机器过热（热状态 %1）</translation>
    </message>
    <message>
        <source>Not official: %1 failed</source>
        <translation>非官方：%1 失败</translation>
    </message>
    <message>
        <source>Not official: the samples of %1 varied by more than 5 %</source>
        <translation>非官方：%1 的样本波动超过 5 %</translation>
    </message>
    <message>
        <source>Not official: it ran on a processor, not a graphics processor</source>
        <translation>非官方：运行在处理器上，而非图形处理器</translation>
    </message>
    <message>
        <source>Not official: the page cache could not be bypassed, the speeds include it</source>
        <translation>非官方：无法绕过页缓存，速度包含了缓存</translation>
    </message>
    <message>
        <source>Not official: its GPU workloads ran on a processor, not a graphics processor</source>
        <translation>非官方：其 GPU 任务运行在处理器上，而非图形处理器</translation>
    </message>
    <message>
        <source>Not official: it did not run on a graphics processor</source>
        <translation>非官方：未在图形处理器上运行</translation>
    </message>
    <message>
        <source>未移动任何残留文件：没有选中可移动的项目。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>守护进程已启用并运行，下方的风扇与电池控制现在可用。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已启用，未运行</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>守护进程已启用，但没有应答（未在运行或无法连接）：下方的风扇与电池控制暂时无法使用。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>守护进程已启用，正在确认它是否应答…</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ZelkorPro::AICleanScreenModel</name>
    <message>
        <source>%1 的本地缓存 / 会话 / 模型权重。移除后该工具会在下次运行时重新生成所需文件，不影响已安装程序。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>含未提交的改动</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>重新扫描</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>开始扫描</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation type="unfinished">%1：%2</translation>
    </message>
    <message>
        <source>会话备份失败，未移到废纸篓</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n 款 AI 工具 · 深度扫描本地缓存与会话</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>共识别 %n 个 AI 工具生态</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已勾选 %n 项缓存</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>确认清理选中的 %n 项 AI 缓存？</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ZelkorPro::AIModelSlimScreenModel</name>
    <message>
        <source>可重新下载</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>本地转换生成</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>自制 / 来源不明</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>重新扫描</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>开始扫描</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已勾选 %1 个 · 可回收 %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n 款工具 · 回收 Ollama / GGUF / HF 权重</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>共识别 %n 个模型生态</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>确认将选中的 %n 个模型移到废纸篓？</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ZelkorPro::AccountSignInSectionModel</name>
    <message>
        <source>Signed in</source>
        <translation>已登录</translation>
    </message>
    <message>
        <source>No keyring is available: you will stay signed in only until Zelkor Pro quits.</source>
        <translation>没有可用的密钥环：退出 Zelkor Pro 后你将不再保持登录。</translation>
    </message>
    <message>
        <source>The keyring is locked: you will stay signed in only until Zelkor Pro quits.</source>
        <translation>密钥环已锁定：退出 Zelkor Pro 后你将不再保持登录。</translation>
    </message>
    <message>
        <source>Resend code</source>
        <translation>重新发送验证码</translation>
    </message>
    <message>
        <source>Resend in %llds</source>
        <translation>%llds 后可重新发送</translation>
    </message>
    <message>
        <source>Something went wrong. Please try again.</source>
        <translation>出了点问题，请重试。</translation>
    </message>
    <message>
        <source>A session that has ended is still stored in the keyring, which is locked or not answering. Zelkor Pro removes it as soon as the keyring allows.</source>
        <translation>一个已结束的会话仍保存在密钥环中（密钥环已锁定或没有响应）。密钥环一允许，Zelkor Pro 就会将其移除。</translation>
    </message>
    <message>
        <source>The keyring is locked, so a stored session cannot be read. Zelkor Pro reads it as soon as the keyring is unlocked.</source>
        <translation>密钥环已锁定，无法读取已保存的会话。密钥环一解锁，Zelkor Pro 就会读取它。</translation>
    </message>
    <message>
        <source>The session watcher is not installed: if Zelkor Pro is killed or crashes, this session stays valid at the server until it expires.</source>
        <translation>未安装会话守护程序：如果 Zelkor Pro 被强制结束或崩溃，此会话在服务器上会一直有效，直到过期。</translation>
    </message>
    <message>
        <source>Signed out here; the server has not confirmed yet.</source>
        <translation>已在本机退出登录；服务器尚未确认。</translation>
    </message>
    <message>
        <source>The session ended when Zelkor Pro last quit has not been confirmed by the server: it may stay valid there until it expires.</source>
        <translation>Zelkor Pro 上次退出时结束的会话尚未得到服务器确认：在过期之前，它可能仍在服务器上有效。</translation>
    </message>
    <message>
        <source>Another Zelkor Pro may run beside this one (the one-instance socket could not be used): each one signs in and out on its own.</source>
        <translation>可能有另一个 Zelkor Pro 与此实例同时运行（无法使用单实例套接字）：每个实例各自登录和退出登录。</translation>
    </message>
</context>
<context>
    <name>ZelkorPro::AppManagerScreenModel</name>
    <message>
        <source>可能仍在使用（AppImage）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未找到符合条件的应用</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无匹配应用</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>共占用 %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>确认卸载 %1？</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>确认卸载？</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>将仅移除链接 %1（释放 %2），它指向的应用程序及其残留文件保留不动。可在废纸篓中随时还原。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>系统安装</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>用户安装</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>将通过 flatpak uninstall 卸载 %1（%2），卸载无法撤销，也不会经过废纸篓。共释放 %3。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>此项是指向 %1 的链接：卸载只移除链接，应用仍在使用其残留文件，因此不会清理。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>同一应用的另一份副本（%1）仍在使用这些残留文件，卸载此副本时不会清理。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>版本: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>架构: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>修改: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>总计: %1 (本体 %2 + 残留 %3)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>应用程序本体 (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>隐藏残留数据 (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>全选关联文件与残留 (%1/%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已勾选 %1 项 · 释放总空间</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>卸载（无法撤销）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>移到废纸篓并卸载</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>移到废纸篓</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>卸载</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>精确定位</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>全域穿透</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n 个应用</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 款</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>可卸载 %1 款 · 系统组件 %n 款</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>安全卸载第三方应用，穿透检索主目录下 %n 处配置、缓存与数据目录中散落的隐藏缓存与沙盒残留。</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>穿透 %n 处目录全量检索</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>将通过 flatpak uninstall 卸载 %1（%2），卸载无法撤销，也不会经过废纸篓。选中的 %n 项残留文件将移至废纸篓，可在废纸篓中还原。共释放 %3。</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>应用程序本体及选中的 %n 项残留文件将被安全移至废纸篓，共释放 %1。可在废纸篓中随时还原。</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>将仅清理选中的 %n 项关联残留文件，保留应用程序本体。可在废纸篓中随时还原。</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 项残留的名称与本机的 AppImage 相符，可能仍在使用，已单独列出，不会自动勾选。</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>无法移至废纸篓</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在向软件包管理器询问卸载 %1 会一并移除哪些软件包…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法在此卸载 %1：%2
可在终端中运行：%3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>将通过软件包管理器卸载 %1，一并移除的软件包：%2。需要管理员授权，卸载无法从废纸篓撤销。选中的 %3 项残留文件将移至废纸篓，可在废纸篓中还原。共释放 %4。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>将通过软件包管理器卸载 %1，一并移除的软件包：%2。需要管理员授权，卸载无法从废纸篓撤销。共释放 %3。</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>(%n 项)</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 处目录</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>无法卸载 %1：%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>同名于本机的另一个应用「%1」，也是它的文件，不会随本应用移除</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未勾选任何项目：勾选应用程序本体或残留文件后才能移除。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在向软件包管理器询问卸载会一并移除哪些软件包…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法卸载：%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法在此卸载：%1。可在终端中运行：%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在重新计算将要移除的项目现在的大小…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>主目录点文件（软件包，不自动勾选）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>~/.&lt;软件包名&gt;rc、~/.&lt;软件包名&gt;/</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>AppImage 的搜索读完 %1 项后停在 %2，其余未搜索：那里可能有同名的 AppImage，因此 %n 项残留可能属于它，已单独列出，不会自动勾选。</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>选中的残留文件现在都无法完整读取，没有可移动的项目。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 不会移动：%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>可能属于未搜索到的 AppImage</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ZelkorPro::AuthAPI::AuthError</name>
    <message>
        <source>Please wait %llds before requesting another code.</source>
        <translation>请等待 %llds 后再请求新的验证码。</translation>
    </message>
    <message>
        <source>Too many attempts. Try again later.</source>
        <translation>尝试次数过多，请稍后再试。</translation>
    </message>
    <message>
        <source>Enter a valid email address.</source>
        <translation>请输入有效的电子邮件地址。</translation>
    </message>
    <message>
        <source>That code is wrong or has expired. Request a new one.</source>
        <translation>验证码错误或已过期，请重新获取。</translation>
    </message>
    <message>
        <source>Your session has expired. Please sign in again.</source>
        <translation>登录已过期，请重新登录。</translation>
    </message>
    <message>
        <source>Sign-in could not be verified. Please try again.</source>
        <translation>无法验证登录，请重试。</translation>
    </message>
    <message>
        <source>We couldn&apos;t send the email. Please try again.</source>
        <translation>无法发送电子邮件，请重试。</translation>
    </message>
    <message>
        <source>Sign-in isn&apos;t available right now.</source>
        <translation>目前无法登录。</translation>
    </message>
    <message>
        <source>Can&apos;t reach the server. Check your connection.</source>
        <translation>无法连接服务器，请检查网络连接。</translation>
    </message>
    <message>
        <source>Something went wrong on our side. Please try again.</source>
        <translation>我们这边出了点问题，请重试。</translation>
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
        <translation>全部结果</translation>
    </message>
    <message>
        <source>System Default</source>
        <translation>系统默认</translation>
    </message>
    <message>
        <source>本次运行期间系统可能会休眠：%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not run</source>
        <translation>未运行</translation>
    </message>
    <message numerus="yes">
        <source>%n cores · %1</source>
        <translation>
            <numerusform>%n 核 · %1</numerusform>
        </translation>
    </message>
    <message>
        <source>Runs here: %1</source>
        <translation>此处的运行：%1</translation>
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
        <translation>“%1”（%2）将被移到废纸篓。</translation>
    </message>
    <message>
        <source>Could not move &quot;%1&quot; to the Trash: %2</source>
        <translation>无法将“%1”移到废纸篓：%2</translation>
    </message>
    <message>
        <source>&quot;%1&quot; stays where it is: %2</source>
        <translation>“%1”无法移到废纸篓：%2</translation>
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
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在共享存储</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在比对内容</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在遍历文件 · 已检查 %1 个</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>重新扫描</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>开始扫描</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>尚未扫描</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>共享并释放磁盘空间 %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未处理 %1 个：%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>磁盘空间不足</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>；</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>另一次共享或撤销正在进行，这次未恢复任何文件，可稍后再撤销</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法建立存放共享记录的私有文件夹 %1，未恢复任何文件</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法读取这次共享的记录，未恢复任何文件</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>上次 %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>这次共享的记录未能写完（磁盘已满或记录文件夹无法写入）。已共享的文件完好无损，但这次共享暂时不会列在下方记录中，也暂时无法撤销；腾出空间后再打开本页，会按磁盘上的实际情况补全记录。</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n 份</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>另有 %n 份未列出（已按勾选状态一并处理）</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已扫描 %n 个文件 · 可释放磁盘空间 %1</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已勾选 %n 份 · %1</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>让选中的 %n 份副本共享存储？</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已共享 %n 个文件，释放磁盘空间 %1</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已恢复 %n 个文件的独立副本</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>剩余 %n 个文件暂未恢复（%1），可稍后再撤销</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 个文件</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>共享记录未能更新（磁盘已满或记录文件无法写入）：记录中仍列着已恢复的文件。文件本身已恢复完好；再次撤销这次共享时，已恢复的文件保持原样，不再占用空间。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>约 %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>共享并释放磁盘空间约 %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>带“约”的数字是估计值：这些副本以压缩形式存储，或其存储块有一部分已被改写或与其他文件共享，只有管理员才能读出它们实际占用的磁盘空间，这里往少里估计。</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>已共享 %n 个文件，释放磁盘空间约 %1</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>同期磁盘可用空间增加了 %1：共享期间有其他程序改动了这个磁盘（写入或删除了文件），以上只计共享的副本各自释放的空间。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>同期磁盘可用空间减少了 %1：共享期间有其他程序改动了这个磁盘（写入或删除了文件），以上只计共享的副本各自释放的空间。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>“约”表示估计值：部分副本以压缩形式存储，或其存储块有一部分已被改写或与其他文件共享，只有管理员才能读出它们实际占用的磁盘空间，这里往少里估计。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>恢复的文件重新占用 %1（期间有其他程序改动了这个磁盘，磁盘可用空间的变化与此不同）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>恢复的文件重新占用 %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1（期间磁盘另有改动）</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>另有 %n 组彼此克隆的副本未列出：只有管理员才能查明它们的存储是否还被其他文件占用，无法得知共享它们能释放多少空间。</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 个文件将重新拥有各自的数据，最多占用 %1 磁盘空间，多于这次共享释放的 %2：快照或其他副本仍占着的数据，撤销时也要重新写入。空间不足时会先停下，剩余部分可稍后继续。</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 个文件将重新拥有各自的数据，最多占用 %1 磁盘空间。空间不足时会先停下，剩余部分可稍后继续。</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>另一次共享或撤销正在进行</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法建立存放共享记录的私有文件夹 %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 %2 个</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未共享任何文件</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未共享任何文件：%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未恢复任何文件</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>、</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> 等</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n 个文件已不在共享时的位置（移到了别处或已删除），没有恢复：%1</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>这次共享已经撤销，它的记录已不在，未恢复任何文件</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ZelkorPro::FanBatteryModel</name>
    <message>
        <source>风扇 %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 RPM</source>
        <translation>%1 转/分</translation>
    </message>
</context>
<context>
    <name>ZelkorPro::FullCleanScreenModel</name>
    <message>
        <source>全系统、容器沙盒与开发者深层缓存</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已选中 %1 可清理文件</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>重新扫描</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>开始扫描</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已完成 %1/%2 个分类，其余仍在扫描…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已勾选 %1 项 · %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在运行 %1 清理命令…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在移到废纸篓</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation type="unfinished">%1：%2</translation>
    </message>
    <message numerus="yes">
        <source>正在并行扫描 %n 个分类，已完成 %1 个…</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>共扫描到 %n 个缓存分类</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>确认清理选中的 %n 项文件？</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>选中的缓存文件将被移至废纸篓（CLI 开发缓存将调用工具自带指令安全清除）。可在废纸篓中随时还原。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>选中的缓存文件将被移至废纸篓，可在废纸篓中还原；%1 的缓存由工具自带指令清除，无法还原。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 的缓存将由工具自带指令清除，不经过废纸篓，无法还原。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>完整扫描 ~/.cache 与 conda 软件包缓存；含用户数据的部分保留</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>~/.var/app 中各 Flatpak 应用的缓存文件夹</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>应用组共享缓存：Linux 上没有此类文件夹</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>~/.config、~/.local/share 与 ~/.cache 中应用已不再安装的设置、数据与缓存</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>iOS 模拟器运行时与设备数据：Linux 上没有</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Xcode 设备符号缓存：Linux 上没有</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>由 `brew cleanup` 清除的下载与旧版本（需安装 Homebrew）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>由 `go clean -cache` 清除的 Go 构建与测试缓存（需安装 Go）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>启动服务数据库：仅 macOS 有，只作报告</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ZelkorPro::HardwareTelemetry</name>
    <message>
        <source>CPU performance cores</source>
        <translation>CPU 性能核心</translation>
    </message>
    <message>
        <source>CPU efficiency cores</source>
        <translation>CPU 能效核心</translation>
    </message>
    <message>
        <source>GPU</source>
        <translation>GPU</translation>
    </message>
    <message>
        <source>Storage</source>
        <translation>存储</translation>
    </message>
    <message>
        <source>Battery</source>
        <translation>电池</translation>
    </message>
    <message>
        <source>Memory</source>
        <translation>内存</translation>
    </message>
    <message>
        <source>Wi-Fi</source>
        <translation>Wi-Fi</translation>
    </message>
    <message>
        <source>Other sensors</source>
        <translation>其他传感器</translation>
    </message>
    <message>
        <source>Fan %1</source>
        <translation>风扇 %1</translation>
    </message>
    <message>
        <source>%1 °C avg</source>
        <translation>平均 %1 °C</translation>
    </message>
    <message>
        <source>All sensors (%1)</source>
        <translation>全部传感器（%1）</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1（%2）</translation>
    </message>
    <message>
        <source>Idle</source>
        <translation>空闲</translation>
    </message>
    <message>
        <source>Renderer</source>
        <translation>渲染器</translation>
    </message>
    <message>
        <source>Tiler</source>
        <translation>分块器</translation>
    </message>
    <message>
        <source>Memory in use</source>
        <translation>已用显存</translation>
    </message>
    <message>
        <source>Memory allocated</source>
        <translation>已分配显存</translation>
    </message>
    <message>
        <source>Active AI Clients (%1)</source>
        <translation>活跃的 AI 客户端（%1）</translation>
    </message>
    <message>
        <source>CPU and GPU power aren&apos;t exposed by this computer&apos;s sensor interface.</source>
        <translation>此电脑的传感器接口不提供 CPU 和 GPU 功耗。</translation>
    </message>
</context>
<context>
    <name>ZelkorPro::HealthFormat</name>
    <message>
        <source>OK</source>
        <translation>正常</translation>
    </message>
    <message>
        <source>Notice</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>Critical</source>
        <translation>严重</translation>
    </message>
    <message>
        <source>Everything looks healthy</source>
        <translation>一切正常</translation>
    </message>
    <message>
        <source>A few things worth a look</source>
        <translation>有几项值得看看</translation>
    </message>
    <message>
        <source>Some things need attention</source>
        <translation>有些问题需要注意</translation>
    </message>
    <message>
        <source>Something needs attention now</source>
        <translation>有问题需要立即处理</translation>
    </message>
    <message>
        <source>Storage</source>
        <translation>存储</translation>
    </message>
    <message>
        <source>Battery</source>
        <translation>电池</translation>
    </message>
    <message>
        <source>Thermals</source>
        <translation>散热</translation>
    </message>
    <message>
        <source>Memory</source>
        <translation>内存</translation>
    </message>
    <message>
        <source>System</source>
        <translation>系统</translation>
    </message>
    <message>
        <source>Security</source>
        <translation>安全</translation>
    </message>
    <message>
        <source>Open Deep Clean</source>
        <translation>打开深度清理</translation>
    </message>
    <message>
        <source>Analyze disk</source>
        <translation>分析磁盘</translation>
    </message>
    <message>
        <source>Open Optimize</source>
        <translation>打开一键优化</translation>
    </message>
    <message>
        <source>Open Fan &amp; Battery</source>
        <translation>打开风扇与电池</translation>
    </message>
    <message>
        <source>Open Sensors</source>
        <translation>打开传感器</translation>
    </message>
    <message>
        <source>% busy</source>
        <translation>% 繁忙</translation>
    </message>
    <message>
        <source>% free</source>
        <translation>% 可用</translation>
    </message>
    <message>
        <source>% of a core</source>
        <translation>% 单核</translation>
    </message>
    <message>
        <source>Samples every %1 while a window is open and every %2 otherwise.</source>
        <translation>窗口打开时每 %1 采样一次，否则每 %2 采样一次。</translation>
    </message>
    <message>
        <source>Hardware sensors are read every %1 at most.</source>
        <translation>硬件传感器最多每 %1 读取一次。</translation>
    </message>
</context>
<context>
    <name>ZelkorPro::HealthFormat::DetailVisitor</name>
    <message>
        <source>%1 free of %2 (%3%)</source>
        <translation>%2 中可用 %1（%3%）</translation>
    </message>
    <message>
        <source>Wear %1%</source>
        <translation>磨损 %1%</translation>
    </message>
    <message>
        <source>Spare blocks %1%</source>
        <translation>备用块 %1%</translation>
    </message>
    <message>
        <source>Media errors %1</source>
        <translation>介质错误 %1</translation>
    </message>
    <message>
        <source>SMART status: %1</source>
        <translation>SMART 状态：%1</translation>
    </message>
    <message>
        <source>SMART reports no problems</source>
        <translation>SMART 未报告问题</translation>
    </message>
    <message>
        <source>%1% of original capacity</source>
        <translation>原始容量的 %1%</translation>
    </message>
    <message>
        <source>%1 charge cycles</source>
        <translation>%1 次充电循环</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>正常</translation>
    </message>
    <message>
        <source>Slightly elevated</source>
        <translation>略高</translation>
    </message>
    <message>
        <source>High — the system is slowing the processor down</source>
        <translation>高——系统正在降低处理器速度</translation>
    </message>
    <message>
        <source>Critical — the system is throttling hard</source>
        <translation>严重——系统正在大幅降频</translation>
    </message>
    <message>
        <source>hottest sensor %1 °C</source>
        <translation>最热传感器 %1 °C</translation>
    </message>
    <message>
        <source>Under pressure</source>
        <translation>承受压力</translation>
    </message>
    <message>
        <source>Critical</source>
        <translation>严重</translation>
    </message>
    <message>
        <source>Pressure: %1 · Swap in use: %2</source>
        <translation>压力：%1 · 已用交换空间：%2</translation>
    </message>
    <message>
        <source>%1 on %2 logical cores</source>
        <translation>%2 个逻辑核心上为 %1</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1：%2</translation>
    </message>
    <message>
        <source>On</source>
        <translation>开启</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Couldn&apos;t be determined</source>
        <translation>无法确定</translation>
    </message>
    <message numerus="yes">
        <source>%n days since the last restart</source>
        <translation>
            <numerusform>距上次重启已 %n 天</numerusform>
        </translation>
    </message>
    <message>
        <source>Health unknown: the battery reports neither its capacity nor its charge cycles</source>
        <translation>健康状况未知：电池既不报告容量，也不报告充电循环次数</translation>
    </message>
    <message>
        <source>Pressure: %1</source>
        <translation>压力：%1</translation>
    </message>
</context>
<context>
    <name>ZelkorPro::HealthFormat::TitleVisitor</name>
    <message>
        <source>Startup disk</source>
        <translation>启动磁盘</translation>
    </message>
    <message>
        <source>Battery health</source>
        <translation>电池健康</translation>
    </message>
    <message>
        <source>Thermal state</source>
        <translation>散热状态</translation>
    </message>
    <message>
        <source>Memory</source>
        <translation>内存</translation>
    </message>
    <message>
        <source>System load</source>
        <translation>系统负载</translation>
    </message>
    <message>
        <source>Zombie processes</source>
        <translation>僵尸进程</translation>
    </message>
    <message>
        <source>Long uptime</source>
        <translation>运行时间过长</translation>
    </message>
    <message>
        <source>Secure Boot and kernel lockdown</source>
        <translation>安全启动与内核锁定</translation>
    </message>
    <message>
        <source>Disk encryption</source>
        <translation>磁盘加密</translation>
    </message>
    <message>
        <source>Application control (AppArmor or SELinux)</source>
        <translation>应用程序控制（AppArmor 或 SELinux）</translation>
    </message>
    <message>
        <source>Firewall</source>
        <translation>防火墙</translation>
    </message>
</context>
<context>
    <name>ZelkorPro::HealthViewModel</name>
    <message>
        <source>Checked %1</source>
        <translation>检查于 %1</translation>
    </message>
    <message>
        <source>Checking…</source>
        <translation>正在检查…</translation>
    </message>
    <message>
        <source>%1 — back to normal</source>
        <translation>%1——已恢复正常</translation>
    </message>
    <message>
        <source>Export failed: %1</source>
        <translation>导出失败：%1</translation>
    </message>
    <message>
        <source>Exported.</source>
        <translation>已导出。</translation>
    </message>
</context>
<context>
    <name>ZelkorPro::HelperClient</name>
    <message>
        <source>未能把风扇与电池交还系统托管（%1）。为避免风扇停留在强制状态，已停止移除特权助手。请在问题解决后重试；若确认风扇已恢复自动，也可在终端运行 “sudo %2 uninstall”。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>找不到特权助手安装程序 %1。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>当前账户（%1）已加入 %2 用户组，但这次登录会话还没有获得该组。请注销并重新登录（或重启电脑），然后回到本页面点击“我已批准，重新检查”。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>当前账户（%1）不在 %2 用户组中，无法连接守护进程。请用这个账户重新安装特权助手（安装时会把它加入该组），或请管理员运行 “usermod -a -G %2 %1”，然后注销并重新登录。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Helper not installed</source>
        <translation>特权助手未安装</translation>
    </message>
    <message>
        <source>写入被拒绝（文件只读、被锁定或位于只读挂载上）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>风扇 %1 被强制前的设置已丢失，已交由其驱动程序自动控制。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 在设置充电上限前的充电限制已丢失，已取消充电上限。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 仍停在 %2% 的充电上限；“恢复所有风扇与电池至系统托管”会恢复之前的上限。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 仍停在无法读取的充电上限；“恢复所有风扇与电池至系统托管”会恢复之前的上限。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>风扇 %1 在被强制后已由其他程序重新设置，因此保持原样。</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%1 在设置充电上限后已由其他程序设为其他上限，因此保持原样。</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>控制器中没有它</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法读取</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>写入被拒绝，且无法读取</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>数值超出范围</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>控制器不可用</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>控制器错误 %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>该风扇已不在（%1 驱动的 %2，通道 %3）。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>风扇与电池已交还系统托管，但无法保存恢复记录：%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法保存恢复记录，因此没有做任何更改：%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法恢复：控制器不可用。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法恢复风扇 %1（%2）。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法恢复充电上限（%1）。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法恢复风扇 %1：旧版特权助手只按位置记录了它，无法确定是哪块芯片。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法恢复风扇 %1：找不到它的芯片（%2 驱动的 %3，通道 %4）。</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%1 不在：设置充电上限前的限制会在电池装回时恢复。</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>此风扇的驱动程序没有给出安全的低转速</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>此风扇的驱动程序不提供可设置的转速控制</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法访问它的控制文件</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 现在的充电上限为 %2%。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 现在的充电上限无法读取。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法将风扇 %1 设为“%2”：%3。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法设置“%1”：这台机器的电池没有可设置的充电上限。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法设置“%1”：%2。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法恢复风扇 %1：无法访问它的控制文件。文件恢复后，“恢复所有风扇与电池至系统托管”会把它交还系统。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法恢复风扇 %1：无法访问它的控制文件（%2 驱动的 %3，通道 %4）。文件恢复后，“恢复所有风扇与电池至系统托管”会把它交还系统。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>它原来的设置已丢失，而它的驱动程序没有说明可交还的自动控制模式</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>写入已被接受，但读回的是另一个值：设置没有生效</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>它的转速计在全速时读不到转速，或转速不随占空比变化，因此无法测出它能安全运行的最低转速</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>测量期间温度升高超过限度，风扇已回到全速</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>测量期间有一个温度读数消失了，测量已停止，风扇已交还</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>电池的充电起始阈值高于所选上限，且无法调低</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 不在：它仍受设置的充电上限限制，装回后恢复之前的限制。</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ZelkorPro::HelperInstaller</name>
    <message>
        <source>无法启动 %1：%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>特权助手安装程序长时间没有完成，已被终止。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>管理员授权被取消或未通过，没有做任何更改。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法请求管理员授权：没有可用的 polkit 身份验证代理。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>特权助手安装程序的输出超出上限，已被终止。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>特权助手安装程序被信号 %1 终止。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>特权助手安装程序以退出码 %1 结束。</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ZelkorPro::HelperStatus</name>
    <message>
        <source>特权守护已就绪 · Pro</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>特权守护未安装 · Pro</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>特权守护待批准 · Pro</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>特权守护需更新 · Pro</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>特权守护安装失败 · Pro</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>特权守护已启用，未运行 · Pro</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ZelkorPro::InspectorRows</name>
    <message>
        <source>%1 个</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>底层神经引擎计算服务</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AI 推理 / 计算客户端</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>物理内存</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>应用占用</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>联动 (Wired)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>压缩内存</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未活跃 (可释放)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>下行速率</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>上行速率</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>活动进程</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>开放端口</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>网络接口</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>总体负载</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>性能核</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>能效核</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>逻辑核心</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>GPU 占用</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>渲染器</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>瓦片器</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>统一显存</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ANE 负载</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>实时功耗</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>额定峰值</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>加速架构</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n 线程</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ZelkorPro::LeaderboardComparisonModel</name>
    <message>
        <source>Median of %1 · v%2</source>
        <translation>%1 的中位数 · v%2</translation>
    </message>
    <message>
        <source>Median · v%1</source>
        <translation>中位数 · v%1</translation>
    </message>
</context>
<context>
    <name>ZelkorPro::MenuBarController</name>
    <message>
        <source>系统拒绝了防休眠请求</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ZelkorPro::MenuBarPanelModel</name>
    <message>
        <source>额定峰值</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>结束“%1”？</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>结束“%1”(PID %2)？</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>“%1”(PID %2) 仍在运行，强制退出？未保存的内容会丢失。</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>结束“%1”的 %n 个进程？</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>“%1”仍有 %n 个进程在运行，强制退出？未保存的内容会丢失。</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ZelkorPro::MenuBarTray</name>
    <message>
        <source>显示面板</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>打开主界面</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>退出</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ZelkorPro::OptimizeModel</name>
    <message>
        <source>正在检查</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ZelkorPro::OrphanResidueScreenModel</name>
    <message>
        <source>总占用: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>取消全选</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>全选所有残留</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>预计可释放 %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>选中的 %1 项残留文件将被安全移至系统废纸篓，共释放 %2。可在废纸篓中随时还原。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>可能仍在使用（AppImage）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>孤立残留</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>已定位 %n 处废弃残留目录</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已选 %n 项残留</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已将 %n 处孤立残留安全移至废纸篓，共释放 %1。</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 项位于永不清理名单中，已保留未动。</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>另有 %1 处可能仍在使用（AppImage），共 %2，未计入</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 处无法移至废纸篓，未计入</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未移动任何孤立残留：没有选中可移动的项目。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>清理完成</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未能清理</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>可能属于未搜索到的 AppImage</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AppImage 的搜索读完 %1 项后停在 %2：这里其余的内容和之后的文件夹都未搜索，那里可能还有 AppImage。因此以下残留都不算作已卸载应用的残留，而是单独列为“可能属于未搜索到的 AppImage”，全选不会选中它们。</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>正在重新计算选中的 %n 项残留现在的大小…</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>%1 不会移动：%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>选中的残留现在都不能移动，没有可移动的项目。</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ZelkorPro::OverviewFormat</name>
    <message>
        <source>正常</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>温热</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>偏高</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>过热</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1分</source>
        <translation type="unfinished">%1分</translation>
    </message>
    <message>
        <source>%1小时 %2分</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1天 %2小时</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 核 GPU</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>电源供电</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>电池 %1%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>电池供电</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>充电中 %1%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>电源供电 %1%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>系统</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hardware sensors aren&apos;t available on this platform.</source>
        <translation>此平台上没有可用的硬件传感器。</translation>
    </message>
    <message>
        <source>The App Sandbox blocks access to hardware sensors.</source>
        <translation>应用沙盒阻止访问硬件传感器。</translation>
    </message>
    <message>
        <source>The sensor interface couldn&apos;t be opened on this system.</source>
        <translation>无法在此系统上打开传感器接口。</translation>
    </message>
    <message>
        <source>This computer has no fans.</source>
        <translation>此电脑没有风扇。</translation>
    </message>
    <message>
        <source>This computer doesn&apos;t have these sensors.</source>
        <translation>此电脑没有这些传感器。</translation>
    </message>
    <message>
        <source>This computer doesn&apos;t report GPU usage.</source>
        <translation>此电脑不报告 GPU 使用率。</translation>
    </message>
    <message>
        <source>This computer doesn&apos;t report per-core clock speeds.</source>
        <translation>此电脑不报告每个核心的频率。</translation>
    </message>
    <message>
        <source>This computer doesn&apos;t expose these sensor readings.</source>
        <translation>此电脑不提供这些传感器读数。</translation>
    </message>
    <message numerus="yes">
        <source>%n 核</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ZelkorPro::PrivacyMonitor</name>
    <message>
        <source>使用中</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未使用</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法观测</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>摄像头: %1 · 麦克风: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ZelkorPro::ProcessActionService</name>
    <message>
        <source>辅助程序未安装，无法释放内存</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>释放内存失败</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ZelkorPro::Result</name>
    <message>
        <source>Unknown machine</source>
        <translation>未知机器</translation>
    </message>
</context>
<context>
    <name>ZelkorPro::SpeedtestViewModel</name>
    <message>
        <source>Ready</source>
        <translation>就绪</translation>
    </message>
    <message>
        <source>Pinging</source>
        <translation>测延迟</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>下载中</translation>
    </message>
    <message>
        <source>Uploading</source>
        <translation>上传中</translation>
    </message>
    <message>
        <source>Complete</source>
        <translation>完成</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>失败</translation>
    </message>
    <message>
        <source>Measuring latency…</source>
        <translation>正在测量延迟…</translation>
    </message>
    <message>
        <source>Downloading test data</source>
        <translation>正在下载测试数据</translation>
    </message>
    <message>
        <source>Uploading test data</source>
        <translation>正在上传测试数据</translation>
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
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>退出</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>系统图形渲染客户端</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>结束</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>终止进程 (PID %1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>强制退出 (PID %1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>释放端口 :%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>在访达中显示</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>拷贝 PID</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>拷贝端口 :%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>终止进程</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>强制退出</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>强制退出“%1”？</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>终止“%1”？</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n 个进程将被立即结束，未保存的内容会丢失。</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>将请求 %n 个进程退出，未保存的内容可能会丢失。</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>强制退出“%1”(PID %2)？</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>终止“%1”(PID %2)？</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (PID %2)</source>
        <translation>%1（PID %2）</translation>
    </message>
    <message>
        <source>释放端口 :%1？</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>监听该端口的 %1 将被请求退出，未保存的内容可能会丢失。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>、</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>释放端口</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>性能核 (P)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>能效核 (E)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 cores</source>
        <translation>%1 核</translation>
    </message>
    <message>
        <source>Metal 活动</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apple Neural Engine (ANE)</source>
        <translation>Apple 神经网络引擎 (ANE)</translation>
    </message>
    <message>
        <source>活跃调用</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>待命就绪</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>×%n 线程</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>监听该端口的 %n 个进程将被请求退出：%1。未保存的内容可能会丢失。</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>强制释放端口 :%1？</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>监听该端口的 %1 没有响应退出请求，将被立即结束，未保存的内容会丢失。</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>监听该端口的 %n 个进程没有响应退出请求，将被立即结束：%1。未保存的内容会丢失。</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ZelkorPro::SystemInspectorViewModel</name>
    <message>
        <source>%1；端口 :%2 已空闲，不再有进程监听</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1；端口 :%2 仍被 PID %3 监听</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>终止 %1 失败</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已成功释放未活跃内存</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未能释放未活跃内存</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未能释放未活跃内存：%1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ZelkorPro::SystemOverviewModel</name>
    <message>
        <source>已运行 %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>神经引擎</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>内存</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>空闲</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>占用</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>显存</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>温度</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已用</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>联动</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>压缩</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>下载</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>上传</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>功耗</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 可用</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%1 · %n 核</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ZelkorTextField</name>
    <message>
        <source>Clear</source>
        <translation>清除</translation>
    </message>
</context>
</TS>
