import ZelkorPro

ScreenPlaceholder {
    screenName: "健康体检"
}
