import ZelkorPro

ScreenPlaceholder {
    screenName: "底层维护"
}
