// A probe for the translations check: one text lupdate reads, and one it does not, because
// it reaches the translator through a wrapper lambda lupdate does not know.
#include <QCoreApplication>
#include <QString>

QString seen() { return QCoreApplication::translate("Probe", "Seen by everyone"); }

QString hidden(double value) {
    auto tr = [](const char* key) { return QCoreApplication::translate("Probe", key).toUtf8(); };
    return QString::asprintf(tr(QT_TRANSLATE_NOOP("Probe", "Hidden behind a wrapper: %.0f%%")).constData(), value);
}
