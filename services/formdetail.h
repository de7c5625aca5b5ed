// The default field block of the detail templates: the fields of the work-request form,
// in the arrangement of a form layout, written as label and value tags in text, RTF or
// HTML. The tags are filled later by the template merge, for each record.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <vector>

class TDataSet;
class TIniMemo;

// What the block needs of a form layout: its columns (each a ";" list of field names, in
// column order) and the alias map of the layout set (name=alias lines; a name whose
// alias is a field of the record is followed by that alias, as "_Est_Effort" by
// "_Act_Effort").
struct TFormDetailLayout
{
    QStringList Columns;
    QStringList AliasMap;
};

// Font and column sizes of the labels or the values of the HTML block, read from the
// keys Prefix + "size", "color", "face" and "ColSize0".."ColSize3" of section Section.
class TZorvHTMLFieldSpec : public QObject
{
public:
    TZorvHTMLFieldSpec(QObject* Owner, const QString& Prefix);

    QString Section = QStringLiteral("Options");
    QString Prefix;
    QString Size = QStringLiteral("1");
    // Black written in full: the viewer's HTML reader takes no one-digit colour.
    QString Color = QStringLiteral("#000000");
    QString Face = QStringLiteral("Arial");
    std::array<QString, 4> ColSizes;

    void ReadSpec(TIniMemo& Ini);
    // "color=.. size=.. face=..", each only when not blank; empty when all are blank.
    QString GetFontAttributes() const;
};

// Builds the block for one producer tag. The engine fills OptionsText with the tag's
// parameters (name=value lines), sets DataSet, OutputFormat and Layout, then calls
// ReadOptions and BuildBlock.
//
// Options ([Options] of the parameters): BlankLines (default true); ColCount (1 for text,
// 2 for RTF and HTML; allowed 1..1, 1..2 and 1..4, else the default); Col1..Col4
// (explicit source columns, read up to the first missing one, replacing the layout's);
// Label./Value. size, color, face and ColSize0..3.
//
// Source column k goes to output column k mod ColCount, in band k div ColCount; bands are
// as high as their longest source column and one empty row apart. An output column holds
// at most MaxRows names: names that would fall below are left out of the block (traced),
// never written past the grid.
class TZorvFormDetail : public QObject
{
public:
    static constexpr int MaxColumns = 4;
    static constexpr int MaxRows = 101;

    explicit TZorvFormDetail(QObject* Owner = nullptr);
    ~TZorvFormDetail() override;

    QStringList OptionsText;
    TDataSet* DataSet = nullptr;
    int OutputFormat = 0; // 0 text, 1 RTF, 2 HTML
    // Not owned; null: no layout (only explicit columns give fields).
    const TFormDetailLayout* Layout = nullptr;

    TZorvHTMLFieldSpec* LabelSpec;
    TZorvHTMLFieldSpec* ValueSpec;
    int ColCount = 1;
    bool BlankLines = true;
    QStringList SourceColumns;
    // Names left out because their column ran past MaxRows in the last BuildBlock.
    int DroppedNames = 0;

    // Reads BlankLines, ColCount and both field specs from OptionsText.
    void ReadOptions();
    // The block: lines joined with CR LF (for text without the final CR LF).
    QString BuildBlock();

private:
    void BuildSourceColumns();
    void PlaceNames();
    QString FieldEntry(const QString& Name) const;

    std::unique_ptr<TIniMemo> m_options;
    std::array<std::array<QString, MaxRows>, MaxColumns> m_grid;
    int m_usedRows = 0;
};
