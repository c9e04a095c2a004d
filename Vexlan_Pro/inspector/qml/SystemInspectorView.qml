import ZelkorPro

ScreenPlaceholder {
    screenName: "深度检测台"
}
