import ZelkorPro

ScreenPlaceholder {
    screenName: "硬件遥测"
}
