// TField: one column of the current record of a dataset, with its display settings.
#pragma once

#include "platform/core/datetime.h"
#include "platform/db/dbtypes.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

class TDataSet;

// A key-to-value list of a lookup field. With a lookup-cached data field (see
// TField::SetLookupCache) the display text of the field is the value listed for its own
// value, so a small integer code shows as its text.
class TLookupList
{
public:
    void Add(const QVariant& key, const QVariant& value);
    void Clear() { m_items.clear(); }
    int Count() const { return int(m_items.size()); }
    // The value listed for the key (compared by value and, for texts, ignoring case); an
    // invalid QVariant when the key is not listed.
    QVariant ValueOfKey(const QVariant& key) const;

private:
    QList<QPair<QVariant, QVariant>> m_items;
};

// One field of a dataset. Data fields read and write the current record (or the record
// being edited or inserted); calculated and lookup fields hold values the dataset computes
// for each record (OnCalcFields, lookup). Fields are owned by their dataset.
//
// Values: null is "no value". AsString of null is "", AsInteger and AsFloat 0, AsBoolean
// false, AsDateTime 0. A field of a closed dataset, or of an empty one, reads as null. Assigning "" to a string field stores null, as the engine does.
// Assigning a value outside edit or insert state raises EDatabaseError ("Dataset not in
// edit or insert mode"); a read-only field refuses assignments ("Field 'X' cannot be
// modified"). Conversions that fail (AsInteger of "abc") raise EDatabaseError
// ("'abc' is not a valid integer value").
class TField
{
public:
    // Creates a field of the dataset (appended to its field list when dataSet is set).
    TField(TDataSet* dataSet, const QString& fieldName, TFieldType dataType, int size = 0,
           TFieldKind kind = fkData);
    virtual ~TField();
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    TDataSet* DataSet() const { return m_dataSet; }
    // Moves the field to another dataset (removed from the old one's list).
    void SetDataSet(TDataSet* dataSet);

    QString FieldName() const { return m_fieldName; }
    void SetFieldName(const QString& name);
    TFieldType DataType() const { return m_dataType; }
    // Characters of a string field; 0 for types without a size.
    int Size() const { return m_size; }
    // Position in the field definitions from 1; 0 for calculated and lookup fields.
    int FieldNo() const { return m_fieldNo; }
    TFieldKind FieldKind() const { return m_fieldKind; }
    bool Calculated() const { return m_fieldKind == fkCalculated || m_fieldKind == fkInternalCalc; }
    void SetCalculated(bool value);
    bool Lookup() const { return m_fieldKind == fkLookup; }
    bool IsBlob() const { return IsBlobType(m_dataType); }

    // Position in the dataset's field list (0-based); setting moves the field.
    int Index() const;
    void SetIndex(int index);

    // The caption; the field name when none was set.
    QString DisplayLabel() const { return m_displayLabel.isEmpty() ? m_fieldName : m_displayLabel; }
    void SetDisplayLabel(const QString& label) { m_displayLabel = label; }
    QString DisplayName() const { return DisplayLabel(); }
    // Width in characters for grids; default by type (string size, 10 for dates, ...).
    int DisplayWidth() const;
    void SetDisplayWidth(int width) { m_displayWidth = width; }
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible) { m_visible = visible; }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool Required() const { return m_required; }
    void SetRequired(bool required) { m_required = required; }
    // Default: right for numbers, left for everything else.
    TAlignment Alignment() const;
    void SetAlignment(TAlignment alignment) { m_alignment = alignment; m_alignmentSet = true; }
    // Significant digits of the display text of float and currency fields (default 15).
    int Precision() const { return m_precision; }
    void SetPrecision(int precision) { m_precision = precision; }
    int Tag() const { return m_tag; }
    void SetTag(int tag) { m_tag = tag; }
    // True when the field may be assigned now: dataset editable, field not read-only,
    // and a data field (or a calculated field while the dataset calculates).
    bool CanModify() const;

    // Lookup fields: the field's value is LookupResultField of the LookupDataSet row whose
    // LookupKeyFields equal this dataset's KeyFields (";"-lists).
    TDataSet* LookupDataSet() const { return m_lookupDataSet; }
    void SetLookupDataSet(TDataSet* dataSet) { m_lookupDataSet = dataSet; }
    QString KeyFields() const { return m_keyFields; }
    void SetKeyFields(const QString& fields) { m_keyFields = fields; }
    QString LookupKeyFields() const { return m_lookupKeyFields; }
    void SetLookupKeyFields(const QString& fields) { m_lookupKeyFields = fields; }
    QString LookupResultField() const { return m_lookupResultField; }
    void SetLookupResultField(const QString& field) { m_lookupResultField = field; }
    // With LookupCache set, a lookup field reads its values from LookupList (filled once
    // from the lookup dataset when empty); a data field with LookupCache set shows the
    // listed text of its value as display text (its stored value is unchanged).
    bool LookupCache() const { return m_lookupCache; }
    void SetLookupCache(bool value) { m_lookupCache = value; }
    TLookupList& LookupList() { return m_lookupList; }
    // Fills LookupList from the lookup dataset (all rows).
    void RefreshLookupList();

    // Value access.
    bool IsNull() const;
    void Clear();
    QVariant Value() const;
    void SetValue(const QVariant& value);
    QVariant AsVariant() const { return Value(); }
    QString AsString() const;
    void SetAsString(const QString& value);
    int AsInteger() const;
    void SetAsInteger(int value);
    qint64 AsLargeInt() const;
    void SetAsLargeInt(qint64 value);
    double AsFloat() const;
    void SetAsFloat(double value);
    TDateTime AsDateTime() const;
    void SetAsDateTime(TDateTime value);
    bool AsBoolean() const;
    void SetAsBoolean(bool value);
    // Raw bytes of a blob, or the UTF-8 text of a memo.
    QByteArray AsBytes() const;
    void SetAsBytes(const QByteArray& value);
    // The value the field had when editing of the record began (null while inserting).
    QVariant OldValue() const;
    QVariant NewValue() const { return Value(); }

    // Text for display: OnGetText when set; else a lookup-cached text; else the value
    // formatted by type (dates by the short date format, booleans "True"/"False",
    // floats with Precision digits or DisplayFormat).
    QString DisplayText() const;
    // Text for editing: OnGetText(DisplayText false) when set, else the value as text.
    QString Text() const;
    // Sets the value from text: OnSetText when set, else by type conversion ("" clears).
    void SetText(const QString& text);

    TFieldGetTextEvent OnGetText;
    // Set by whoever sets OnGetText when the handler only puts the stored value into words
    // (a flag shown as "Yes"/"No") and never hides or changes it: readers that test or
    // order records by the stored value may then pass the handler by. Clear it when the
    // handler is replaced by one that does more.
    bool GetTextShowsValue = false;
    TFieldSetTextEvent OnSetText;
    // After a value was assigned.
    TFieldNotifyEvent OnChange;
    // Before a value is stored; raise to refuse it.
    TFieldNotifyEvent OnValidate;

    // Used by the dataset: where the field's value lives in the record buffers.
    int BufferIndex() const { return m_bufferIndex; }
    void SetBufferIndex(int index) { m_bufferIndex = index; }
    void SetFieldNo(int fieldNo) { m_fieldNo = fieldNo; }
    void SetDataType(TFieldType type) { m_dataType = type; }

private:
    QVariant ConvertIn(const QVariant& value) const;
    // A text as a text field holds it: null when empty, cut to the field's size.
    QVariant TextIn(const QString& text) const;
    QString DefaultText(bool display) const;
    // A plain ASCII text as a QString, written into the storage of the last one made so
    // when nothing else holds that any more.
    QString KeptText(const char* data, int length) const;

    TDataSet* m_dataSet = nullptr;
    QString m_fieldName;
    TFieldType m_dataType = ftUnknown;
    int m_size = 0;
    int m_fieldNo = 0;
    TFieldKind m_fieldKind = fkData;
    QString m_displayLabel;
    int m_displayWidth = -1;
    bool m_visible = true;
    bool m_readOnly = false;
    bool m_required = false;
    TAlignment m_alignment = taLeftJustify;
    bool m_alignmentSet = false;
    int m_precision = 15;
    QString m_displayFormat;
    int m_tag = 0;
    TDataSet* m_lookupDataSet = nullptr;
    QString m_keyFields;
    QString m_lookupKeyFields;
    QString m_lookupResultField;
    bool m_lookupCache = false;
    TLookupList m_lookupList;
    int m_bufferIndex = -1;
    // The last text KeptText made: a walk that reads the field row after row and lets go
    // of each text before the next makes no new string per row.
    mutable QString m_keptText;
};
