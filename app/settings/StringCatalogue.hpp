#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QTranslator>

namespace ZelkorPro {

/// The interface texts of one language, keyed by their Simplified Chinese source alone.
/// The same source text means the same thing wherever it is shown, so a text finds its
/// translation whichever screen, model or helper asks for it, under whatever context name.
/// Read from a Qt Linguist catalogue (.ts); unfinished messages with a text count, empty
/// ones do not, so their source is shown.
class StringCatalogue final : public QTranslator {
public:
    explicit StringCatalogue(QObject* parent = nullptr);

    /// Reads the catalogue at `path` (a file or a resource). False when it cannot be read
    /// or holds no translated message.
    bool loadCatalogue(const QString& path);

    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override;
    /// The language the catalogue names ("en").
    QString catalogueLanguage() const { return m_language; }

private:
    // The translated forms of each source: one, or one per plural form for a %n text.
    QHash<QString, QStringList> m_texts;
    QString m_language;
};

}  // namespace ZelkorPro
