import ZelkorPro

ScreenPlaceholder {
    screenName: "总览"
}
