import ZelkorPro

ScreenPlaceholder {
    screenName: "深度清理"
}
