import ZelkorPro

ScreenPlaceholder {
    screenName: "系统精简"
}
