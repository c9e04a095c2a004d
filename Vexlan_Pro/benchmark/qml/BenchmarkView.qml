import ZelkorPro

ScreenPlaceholder {
    screenName: "硬件跑分"
}
