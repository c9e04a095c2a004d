/*
 * Checks the table that maps symbol names to icon font ligatures: the workspace catalog's names
 * must resolve, each name may have one row, and each ligature must shape to a single glyph. The
 * shaping test needs the icon font installed; the others compare only strings and rows.
 */
#include "QmlTestSupport.hpp"
#include "SymbolTable.hpp"
#include "Symbols.hpp"
#include "WorkspaceCatalog.hpp"

#include <QFont>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace ZelkorPro;

TEST(Symbols, EveryNameTheShellUsesHasARow) {
    QStringList names{QStringLiteral("shield.lefthalf.filled"), QStringLiteral("hammer"),
                      QStringLiteral("exclamationmark.triangle")};
    // Reading the catalog here means an entry added with an unmapped symbol fails this test
    // without anyone editing it.
    for (const DomainEntry& entry : WorkspaceCatalog::entries()) names.append(QString::fromUtf8(entry.symbol));
    for (const QString& name : names) EXPECT_TRUE(Symbols::lookup(name)) << name.toStdString();
}

TEST(Symbols, EveryLigatureDrawsAsOneGlyphOfTheIconFont) {
    // Stops here because Qt would substitute another family for a missing one, and every check
    // below would then fail for the wrong reason.
    ASSERT_TRUE(QFontDatabase::families().contains(QStringLiteral("Material Icons")))
        << "the Material Icons font (fonts-material-design-icons-iconfont) is not installed";
    QFont font(QStringLiteral("Material Icons"));
    font.setPixelSize(24);
    std::vector<std::string_view> ligatures;
    for (const SymbolRow& row : symbolTable()) ligatures.push_back(row.ligature);
    ligatures.push_back(fallbackLigature);
    for (std::string_view ligature : ligatures) {
        QTextLayout layout(QString::fromUtf8(ligature.data(), static_cast<qsizetype>(ligature.size())), font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        qsizetype glyphs = 0;
        // A ligature the font lacks is drawn letter by letter, so "memory" would count 6 glyphs
        // instead of 1.
        for (const QGlyphRun& run : layout.glyphRuns()) {
            glyphs += run.glyphIndexes().size();
            EXPECT_EQ(run.rawFont().familyName(), QStringLiteral("Material Icons")) << ligature;
        }
        EXPECT_EQ(glyphs, 1) << "\"" << ligature << "\" is not a ligature of the icon font";
    }
}

TEST(Symbols, EachNameHasOneRow) {
    std::set<std::string_view> seen;
    for (const SymbolRow& row : symbolTable()) EXPECT_TRUE(seen.insert(row.sfName).second) << row.sfName;
}

TEST(Symbols, UnknownNameGivesTheFallbackAndIsReportedOnce) {
    Testing::WarningCollector warnings;
    const QString unknown = QStringLiteral("no.such.symbol.for.test");
    EXPECT_EQ(Symbols::icon(unknown), QStringLiteral("help_outline"));
    EXPECT_EQ(Symbols::icon(unknown), QStringLiteral("help_outline"));
    EXPECT_EQ(Symbols::icon(QStringLiteral("cpu")), QStringLiteral("memory"));
    // One message for three calls: the repeat adds none, and neither does the known name "cpu".
    ASSERT_EQ(warnings.messages().size(), 1) << warnings.joined().toStdString();
    EXPECT_TRUE(warnings.messages().first().contains(unknown));
}
