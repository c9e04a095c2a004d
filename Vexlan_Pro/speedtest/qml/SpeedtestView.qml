import ZelkorPro

ScreenPlaceholder {
    screenName: "网络测速"
}
