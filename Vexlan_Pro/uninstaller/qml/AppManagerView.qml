import ZelkorPro

ScreenPlaceholder {
    screenName: "应用卸载"
}
