import ZelkorPro

ScreenPlaceholder {
    screenName: "磁盘分析"
}
