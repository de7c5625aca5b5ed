// A one-column list of lookup values (the value list of the filter dialog): a lookup list
// floats over the selected cell as its editor, writes what is typed back into the cell,
// and a new empty row appears whenever the last row receives a value.
#pragma once

#include "controls/grid/stringgrid.h"
#include "controls/data/vesklookuplist.h"

class TVeskDBList : public TStringGrid
{
    Q_OBJECT
public:
    explicit TVeskDBList(QWidget* parent = nullptr);
    ~TVeskDBList() override;

    void SetTableCache(TZorvTableCache* cache);
    TZorvTableCache* GetTableCache() const { return m_editor->TableCache(); }
    TVesklookupOptions LookupOptions() const { return m_editor->Options(); }
    void SetLookupOptions(TVesklookupOptions options) { m_editor->SetOptions(options); }
    TVeskLookupList* Editor() const { return m_editor; }

    // Places the editor over the selected cell, or hides it (another control active, no
    // choices to offer, the row out of view).
    void PlaceEditor();

protected:
    void CurrentCellChanged() override;
    void TopLeftChanged() override;
    void focusInEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CellChanged(int row);
    int EditorWidth() const;

    TVeskLookupList* m_editor;
    bool m_noWriteBack = false;
    bool m_placing = false;
};
