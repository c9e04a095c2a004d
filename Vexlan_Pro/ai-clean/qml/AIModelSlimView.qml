import ZelkorPro

ScreenPlaceholder {
    screenName: "模型瘦身"
}
