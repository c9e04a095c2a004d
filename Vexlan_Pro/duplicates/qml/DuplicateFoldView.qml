import ZelkorPro

ScreenPlaceholder {
    screenName: "重复文件"
}
