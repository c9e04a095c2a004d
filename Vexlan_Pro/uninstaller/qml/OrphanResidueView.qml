import ZelkorPro

ScreenPlaceholder {
    screenName: "孤立残留"
}
