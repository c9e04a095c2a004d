#include "StringCatalogue.hpp"

#include <QFile>
#include <QXmlStreamReader>

namespace ZelkorPro {

StringCatalogue::StringCatalogue(QObject* parent) : QTranslator(parent) {}

bool StringCatalogue::loadCatalogue(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    QHash<QString, QStringList> texts;
    QString language;
    QXmlStreamReader xml(&file);
    QString source;
    QStringList forms;
    bool inMessage = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto name = xml.name();
            if (name == u"TS") {
                language = xml.attributes().value(QLatin1String("language")).toString();
            } else if (name == u"message") {
                inMessage = true;
                source.clear();
                forms.clear();
            } else if (inMessage && name == u"source") {
                source = xml.readElementText();
            } else if (inMessage && name == u"translation") {
                const auto type = xml.attributes().value(QLatin1String("type"));
                if (type == u"obsolete" || type == u"vanished") {
                    xml.skipCurrentElement();
                    continue;
                }
                // A plural text holds one <numerusform> per form; a plain one holds its text.
                QString text;
                bool plural = false;
                while (!xml.atEnd()) {
                    xml.readNext();
                    if (xml.isCharacters()) text += xml.text();
                    if (xml.isStartElement() && xml.name() == u"numerusform") {
                        plural = true;
                        forms << xml.readElementText();
                    }
                    if (xml.isEndElement() && xml.name() == u"translation") break;
                }
                // An unfinished plural text holds only the layout around its empty forms: it
                // has no translation, and its source shows.
                if (!plural && !text.isEmpty()) forms << text;
            }
        } else if (xml.isEndElement() && xml.name() == u"message") {
            inMessage = false;
            forms.removeAll(QString());
            // The first translation of a source wins; later copies under other contexts agree.
            if (!source.isEmpty() && !forms.isEmpty() && !texts.contains(source)) texts.insert(source, forms);
        }
    }
    if (xml.hasError() || texts.isEmpty()) return false;
    m_texts = std::move(texts);
    m_language = language;
    return true;
}

QString StringCatalogue::translate(const char*, const char* sourceText, const char*, int n) const {
    if (!sourceText) return {};
    const auto it = m_texts.constFind(QString::fromUtf8(sourceText));
    if (it == m_texts.constEnd()) return {};
    // English and the other catalogue languages so far have two forms: one, and the rest.
    if (n >= 0 && it->size() > 1) return n == 1 ? it->first() : it->at(1);
    return it->first();
}

bool StringCatalogue::isEmpty() const { return m_texts.isEmpty(); }

}  // namespace ZelkorPro
