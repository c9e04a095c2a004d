import ZelkorPro

ScreenPlaceholder {
    screenName: "风扇与电池"
}
