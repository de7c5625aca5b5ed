/*
 * Constructors replace the global format settings or the clock, and destructors undo it.
 */
#include "fixedlocale.h"

namespace vesktest {

USFormatScope::USFormatScope()
    : m_saved(FormatSettings)
{
    FormatSettings = USFormatSettings();
}

USFormatScope::~USFormatScope()
{
    FormatSettings = m_saved;
}

FixedNowScope::FixedNowScope(TDateTime moment)
{
    SetNowOverride([moment] { return moment; });
}

FixedNowScope::~FixedNowScope()
{
    // No earlier override is kept, so these scopes do not nest.
    SetNowOverride({});
}

} // namespace vesktest
