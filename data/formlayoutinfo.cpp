/*
 * Keeps one shared layout pointer without owning it; replacing it deletes nothing.
 */
#include "data/formlayoutinfo.h"

namespace {
TFormLayoutInfo* g_formLayoutInfo = nullptr;
}

TFormLayoutInfo* FormLayoutInfo()
{
    return g_formLayoutInfo;
}

void SetFormLayoutInfo(TFormLayoutInfo* Info)
{
    g_formLayoutInfo = Info;
}
