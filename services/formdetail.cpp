/*
 * Builds a block of label and value placeholders for a dataset's fields, as plain text, RTF or
 * HTML. ReadOptions parses the option lines and must run before BuildBlock, which relies on the
 * column count, the blank-line switch and the parsed options it leaves behind. BuildBlock then
 * collects field lists per source column, places the names that the dataset knows into a grid, and
 * writes that grid row by row. OutputFormat 0 gives text, 1 gives RTF, and other values take the
 * HTML path in FieldEntry.
 */
#include "services/formdetail.h"

#include "data/filter/filterlist.h"
#include "data/inimemo.h"
#include "data/schema/schemanames.h"
#include "data/trace.h"
#include "platform/db/dataset.h"

TZorvHTMLFieldSpec::TZorvHTMLFieldSpec(QObject* Owner, const QString& Prefix) : QObject(Owner), Prefix(Prefix) {}

// The current values serve as defaults, so a missing key leaves its setting as it was before the
// call.
void TZorvHTMLFieldSpec::ReadSpec(TIniMemo& Ini)
{
    Size = Ini.ReadString(Section, Prefix + QStringLiteral("size"), Size);
    Color = Ini.ReadString(Section, Prefix + QStringLiteral("color"), Color);
    Face = Ini.ReadString(Section, Prefix + QStringLiteral("face"), Face);
    for (int i = 0; i < 4; ++i)
        ColSizes[size_t(i)] = Ini.ReadString(Section, Prefix + QStringLiteral("ColSize%1").arg(i), ColSizes[size_t(i)]);
}

// Blank settings yield no attribute: color "red" and size "2" without a face give "color=red
// size=2".
QString TZorvHTMLFieldSpec::GetFontAttributes() const
{
    QString text;
    if (!Color.trimmed().isEmpty())
        text += QStringLiteral(" color=") + Color;
    if (!Size.trimmed().isEmpty())
        text += QStringLiteral(" size=") + Size;
    if (!Face.trimmed().isEmpty())
        text += QStringLiteral(" face=") + Face;
    return text.trimmed();
}

TZorvFormDetail::TZorvFormDetail(QObject* Owner)
    : QObject(Owner),
      LabelSpec(new TZorvHTMLFieldSpec(this, QStringLiteral("Label."))),
      ValueSpec(new TZorvHTMLFieldSpec(this, QStringLiteral("Value."))),
      m_options(std::make_unique<TIniMemo>())
{
    m_options->TextOnly = true;
}

// Defaulted here, where TIniMemo is a complete type, because the unique_ptr has to delete it.
TZorvFormDetail::~TZorvFormDetail() = default;

void TZorvFormDetail::ReadOptions()
{
    // The option lines are put under a section header so that they can be read as INI keys.
    m_options->Lines = QStringList{QStringLiteral("[Options]")} + OptionsText;
    BlankLines = m_options->ReadBool(QStringLiteral("Options"), QStringLiteral("BlankLines"), true);
    const int defaultCount = OutputFormat == 0 ? 1 : 2;
    const int maxCount = OutputFormat == 0 ? 1 : OutputFormat == 1 ? 2 : 4;
    ColCount = m_options->ReadInteger(QStringLiteral("Options"), QStringLiteral("ColCount"), defaultCount);
    // An out-of-range count falls back to the default, not to the nearest limit: 5 in HTML becomes
    // 2, not 4.
    if (ColCount < 1 || ColCount > maxCount)
        ColCount = defaultCount;
    LabelSpec->ReadSpec(*m_options);
    ValueSpec->ReadSpec(*m_options);
}

// Explicit Col1, Col2 and so on replace the layout completely; the layout's columns are used only
// when Col1 is missing.
void TZorvFormDetail::BuildSourceColumns()
{
    SourceColumns.clear();
    for (int k = 1; k <= MaxColumns; ++k) {
        const QString key = QStringLiteral("Col%1").arg(k);
        // The marker is the default for an absent key, which tells it apart from a stored value.
        // The first gap ends the list, so Col3 is ignored without Col2.
        const QString marker = QStringLiteral("\x01");
        const QString value = m_options->ReadString(QStringLiteral("Options"), key, marker);
        if (value == marker)
            break;
        SourceColumns.append(value);
    }
    if (!SourceColumns.isEmpty() || !Layout)
        return;
    for (const QString& column : Layout->Columns) {
        QStringList names;
        for (const QString& name : column.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            names.append(name);
            for (const QString& pair : Layout->AliasMap) {
                const qsizetype eq = pair.indexOf(QLatin1Char('='));
                if (eq <= 0 || pair.left(eq).compare(name.trimmed(), Qt::CaseInsensitive) != 0)
                    continue;
                const QString alias = pair.mid(eq + 1);
                // An alias the dataset has goes right after its name and so takes the next row.
                // Only the first matching map line counts, even if its alias is not in the
                // dataset.
                if (DataSet && DataSet->FindField(alias))
                    names.append(alias);
                break;
            }
        }
        SourceColumns.append(names.join(QLatin1Char(';')));
    }
}

// Source columns are laid out in bands of ColCount. With two output columns and four source
// columns, the third and fourth go below the first and second.
void TZorvFormDetail::PlaceNames()
{
    for (auto& column : m_grid)
        column.fill(QString());
    m_usedRows = 0;
    DroppedNames = 0;
    const int c = ColCount;
    int bandStart = 0;
    for (int band = 0; band * c < SourceColumns.size(); ++band) {
        int height = 0;
        for (int k = band * c; k < qMin<int>((band + 1) * c, SourceColumns.size()); ++k) {
            const QStringList names = SourceColumns.at(k).split(QLatin1Char(';'), Qt::SkipEmptyParts);
            // Height counts names the dataset lacks too; they keep their row as an empty cell, so
            // their neighbours do not move up.
            height = qMax<int>(height, names.size());
            for (int p = 0; p < names.size(); ++p) {
                QString name = names.at(p).trimmed();
                // Must come before the lookup, since it may change the name in place.
                MapLegacyFieldName(name);
                TField* field = DataSet ? DataSet->FindField(name) : nullptr;
                if (!field)
                    continue;
                const int row = bandStart + p;
                // The grid has a fixed number of rows, so a name beyond it is counted and traced
                // instead of written.
                if (row >= MaxRows) {
                    ++DroppedNames;
                    WriteTrace(QStringLiteral("TZorvFormDetail"),
                               QStringLiteral("Field beyond row %1 left out: ").arg(MaxRows) + name);
                    continue;
                }
                m_grid[size_t(k % c)][size_t(row)] = field->FieldName();
                m_usedRows = qMax(m_usedRows, row + 1);
            }
        }
        // The extra row separates bands: if the first is 5 names high, the next starts at row 6
        // and row 5 stays empty.
        bandStart += height + 1;
    }
}

QString TZorvFormDetail::FieldEntry(const QString& Name) const
{
    switch (OutputFormat) {
    case 0:
        return QStringLiteral("[%1!Label]:\t[%1]").arg(Name);
    case 1:
        return QStringLiteral("\\plain\\f2\\fs16\\cf1 [%1!Label]:\\tab \\plain\\f2\\fs16\\cf0 [%1]").arg(Name);
    default: {
        // Label and value widths add up to 100% for one column (30 + 70) and to 50% per pair
        // otherwise (24 + 26), so two pairs fill the row.
        const bool one = ColCount == 1;
        const QString labelWidth = QStringLiteral(" width=%1%").arg(one ? 30 : 24);
        const QString valueWidth = QStringLiteral(" width=%1%").arg(one ? 70 : 26);
        return QStringLiteral("<td valign=\"bottom\"%1><font %2>[%3!Label]:</font></td> "
                              "<td valign=\"bottom\"%4><font %5>[%3]</font></td>")
            .arg(labelWidth, LabelSpec->GetFontAttributes(), Name, valueWidth, ValueSpec->GetFontAttributes());
    }
    }
}

QString TZorvFormDetail::BuildBlock()
{
    BuildSourceColumns();
    PlaceNames();
    // Two cells, because a field also takes two, one for its label and one for its value; later
    // columns stay aligned.
    const QString emptyCells = QStringLiteral("<td height=\"10\"></td> <td height=\"10\"></td>");
    QStringList lines;
    if (BlankLines) {
        if (OutputFormat == 0)
            lines.append(QString());
        else if (OutputFormat == 1)
            lines.append(QStringLiteral("\\par "));
        else
            lines.append(QStringLiteral("<tr><td height=\"10\"></td></tr>"));
    }
    for (int row = 0; row < m_usedRows; ++row) {
        bool filled = false;
        for (int i = 0; i < ColCount; ++i)
            filled = filled || !m_grid[size_t(i)][size_t(row)].isEmpty();
        // Without blank lines, band separators and rows whose names were all unknown disappear.
        if (!BlankLines && !filled)
            continue;
        for (int i = 0; i < ColCount; ++i) {
            const bool first = i == 0;
            const bool last = i == ColCount - 1;
            const QString& name = m_grid[size_t(i)][size_t(row)];
            if (!name.isEmpty()) {
                if (OutputFormat == 1)
                    lines.append((first ? QStringLiteral("\\par ") : QStringLiteral("\\tab ")) + FieldEntry(name));
                else if (OutputFormat == 2) {
                    if (first)
                        lines.append(QStringLiteral("<tr>"));
                    lines.append(FieldEntry(name));
                    if (last)
                        lines.append(QStringLiteral("</tr>"));
                } else {
                    lines.append(FieldEntry(name));
                }
                continue;
            }
            if (OutputFormat == 0) {
                if (first)
                    lines.append(QString());
            } else if (OutputFormat == 1) {
                // A field entry holds one tab between label and value, so an empty first cell
                // supplies that tab itself and the next cell adds its own.
                lines.append(first ? QStringLiteral("\\par \\tab") : QStringLiteral("\\tab "));
            } else {
                if (first)
                    lines.append(QStringLiteral("<tr>"));
                lines.append(emptyCells);
                if (last)
                    lines.append(QStringLiteral("</tr>"));
            }
        }
    }
    QString block;
    for (const QString& line : lines)
        block += line + QStringLiteral("\r\n");
    // Text loses its last line break, so a lone blank line becomes an empty block; RTF and HTML
    // keep theirs.
    if (OutputFormat == 0 && block.endsWith(QLatin1String("\r\n")))
        block.chop(2);
    return block;
}
