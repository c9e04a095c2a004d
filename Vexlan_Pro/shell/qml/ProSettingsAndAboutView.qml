import ZelkorPro

ScreenPlaceholder {
    screenName: "设置与关于"
}
