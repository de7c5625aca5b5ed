// What the data core asks of the work-request form layouts, which live in the services
// layer above it: the record lists and the search filter offer a field only when some
// layout can show it. The layout set registers itself here when it is created.
#pragma once

#include <QString>

class TFormLayoutInfo
{
public:
    virtual ~TFormLayoutInfo() = default;
    // True when Name is a memo or page field or one of its companions ("Date_",
    // "Author_"); Base receives the memo or page name (ignoring case).
    virtual bool IsMemoSubField(const QString& Name, QString& Base) = 0;
    // True when some layout shows the field's memo page.
    virtual bool IsFieldOnAnyTab(const QString& Name) = 0;
    // True when no layout places anything yet, or a layout places the field or its alias.
    virtual bool IsFieldInLayouts(const QString& Name) = 0;
    // True when some layout has a page (or page field) of that name.
    virtual bool IsInTabFields(const QString& Name) = 0;
    // True when the name is one of the standard fields of the request form.
    virtual bool IsStandardField(const QString& Name) = 0;
};

// The program's layout set, or null before it is created (then every test above answers
// as if nothing were placed: IsFieldInLayouts true, the others false).
TFormLayoutInfo* FormLayoutInfo();
void SetFormLayoutInfo(TFormLayoutInfo* Info);
