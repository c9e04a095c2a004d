#pragma once

#include <QtQml/qqmlregistration.h>

#include <QAbstractTableModel>
#include <QHash>
#include <QString>
#include <QVariantMap>
#include <vector>

namespace ZelkorPro {

/// One cell of an inspector table: its texts and how they are drawn.
struct InspectorCell {
    QString text;
    QString sub;                    ///< second line (name cells)
    QString color = "primary";      ///< a palette hue, or "primary", "secondary", "tertiary"
    int weight = 0;                 ///< 0 regular, 1 medium, 2 semibold, 3 bold
    QString icon;                   ///< an image source (application icons)
    QString symbol;                 ///< a symbol name, when there is no icon
    QString symbolColor = "secondary";
    bool mono = false;              ///< monospaced digits and design
    bool button = false;            ///< `text` is the title of the row's action button
    QString tip;
    bool operator==(const InspectorCell&) const = default;
};

/// One row: a key that stays the same while the row is the same thing (group id,
/// pid, client id), and one cell per column.
struct InspectorRow {
    QString key;
    std::vector<InspectorCell> cells;
    bool operator==(const InspectorRow&) const = default;
};

/// A column: its title, its width bounds (a maximum of 0: none; such a column also
/// takes up the room the others leave), the text size and alignment of its cells.
struct InspectorColumn {
    QString title;
    double minWidth = 60;
    double idealWidth = 80;
    double maxWidth = 0;
    int fontSize = 11;
    bool alignRight = false;
};

/// The rows of one inspector table, for a QML list of rows whose cells read `cell()`.
/// A new row list is merged into the present one by place: a place whose row or cells
/// now read otherwise is reported by dataChanged (its changed cells, or the whole row
/// when another row took the place) and gets a new `revision`, and only a change in the
/// number of rows inserts or removes rows, at the end. So a tick never resets, relays
/// out or moves rows in the view, which would lay out every row it shows again, and a
/// row whose cells are unchanged is never redrawn. The rows as
/// things are still followed by key: persistent indexes follow their row, and each
/// moved row tells where it was (moveOffset) for the view's slide. Column widths are
/// kept here so the user's resizing survives ticks. GUI thread only.
class InspectorTableModel : public QAbstractTableModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the inspector screen")
    Q_PROPERTY(int columns READ columns CONSTANT)
    Q_PROPERTY(int rows READ rowCountProperty NOTIFY rowsChanged)
    /// Bumped when a column width changes, so width bindings re-read.
    Q_PROPERTY(int widthRevision READ widthRevision NOTIFY widthsChanged)
    /// Bumped by a merge that moved rows, so the view can slide them from where they were.
    Q_PROPERTY(int moveRevision READ moveRevision NOTIFY movesChanged)

  public:
    enum Role {
        TextRole = Qt::DisplayRole,
        SubRole = Qt::UserRole + 1,
        ColorRole,
        WeightRole,
        IconRole,
        SymbolRole,
        SymbolColorRole,
        MonoRole,
        ButtonRole,
        TipRole,
        KeyRole,
        FontSizeRole,
        AlignRightRole,
        /// Of the row: a number no other content of any place had before, new whenever
        /// the place's row or any of its cells changes. A row delegate reads its cells
        /// again when it changes; a delegate reused for another place always sees a new one.
        RevisionRole,
    };

    /// What the last merge did to the rows as things, by key (for tests and the
    /// benchmark); the view is told only by place.
    struct MergeStats {
        int removed = 0;
        int inserted = 0;
        int moved = 0;
        int changedCells = 0;
        bool relaidOut = false;
    };

    explicit InspectorTableModel(std::vector<InspectorColumn> columns, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// Merges `rows` (keys unique) into the table.
    void setRows(std::vector<InspectorRow> rows);
    const std::vector<InspectorRow>& rowList() const { return m_rows; }
    const MergeStats& lastMerge() const { return m_stats; }

    int columns() const { return static_cast<int>(m_columns.size()); }
    int rowCountProperty() const { return static_cast<int>(m_rows.size()); }
    int widthRevision() const { return m_widthRevision; }
    Q_INVOKABLE QString columnTitle(int column) const;
    Q_INVOKABLE bool columnAlignRight(int column) const;
    /// The width of `column` in a view `viewWidth` wide.
    Q_INVOKABLE double columnWidth(int column, double viewWidth) const;
    /// Sets the width the user dragged to, kept within the column's bounds.
    Q_INVOKABLE void resizeColumn(int column, double width);
    /// The width the header needs to show the title of `column` whole, as the view
    /// measured it in the interface's language and font: the column never gets
    /// narrower, whatever its own bounds say (a translation may be longer than the
    /// text they were chosen for). The unbounded column gives up the room.
    Q_INVOKABLE void fitTitle(int column, double width);
    Q_INVOKABLE QString keyAt(int row) const;
    /// How many rows further down the row of `key` was before the last merge that
    /// moved rows (negative: further up); 0 for a row that stayed or is new.
    Q_INVOKABLE int moveOffset(const QString& key) const { return m_moveOffsets.value(key, 0); }
    /// Whether the last merge moved rows: only then does the view start a slide (a merge
    /// that only clears the offsets leaves rows standing where they are).
    Q_INVOKABLE bool movedRows() const { return !m_moveOffsets.isEmpty(); }
    int moveRevision() const { return m_moveRevision; }
    Q_INVOKABLE int rowOfKey(const QString& key) const;
    /// The cell at `row`, `column` as the view draws it: the roles' names and values
    /// (the key, the column's font size and alignment included); empty outside the table.
    Q_INVOKABLE QVariantMap cell(int row, int column) const;

  signals:
    void rowsChanged();
    void widthsChanged();
    void movesChanged();

  private:
    void updateCells(int row, InspectorRow& fresh);
    QVariant roleData(std::size_t row, std::size_t column, int role) const;
    /// Fills the removed, inserted and moved counts of the merge of `rows`.
    void countChanges(const std::vector<InspectorRow>& rows);

    std::vector<InspectorColumn> m_columns;
    double floorOf(std::size_t column) const;

    std::vector<double> m_widths;
    std::vector<double> m_titleWidths;
    std::vector<InspectorRow> m_rows;
    std::vector<int> m_revisions;  ///< one per place
    int m_nextRevision = 0;
    MergeStats m_stats;
    int m_widthRevision = 0;
    QHash<QString, int> m_moveOffsets;
    int m_moveRevision = 0;
};

}  // namespace ZelkorPro
