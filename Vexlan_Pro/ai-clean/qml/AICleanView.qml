import ZelkorPro

ScreenPlaceholder {
    screenName: "AI 专清"
}
