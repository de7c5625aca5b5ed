// Scopes that pin the program-wide format settings and clock for a test and put back
// what was there before. Use them as fixture members (they act before SetUp and undo
// after TearDown) or as locals.
#pragma once

#include "platform/core/datetime.h"
#include "platform/core/formatting.h"

namespace vesktest {

// The US format settings (m/d/yyyy, "." decimals, 12-hour times) while it lives; the
// settings in force before come back when it goes.
class USFormatScope
{
public:
    USFormatScope();
    ~USFormatScope();
    USFormatScope(const USFormatScope&) = delete;
    USFormatScope& operator=(const USFormatScope&) = delete;

private:
    TFormatSettings m_saved;
};

// Now(), Date() and Time() read the given moment while it lives; the system clock comes
// back when it goes.
class FixedNowScope
{
public:
    explicit FixedNowScope(TDateTime moment);
    ~FixedNowScope();
    FixedNowScope(const FixedNowScope&) = delete;
    FixedNowScope& operator=(const FixedNowScope&) = delete;
};

} // namespace vesktest
