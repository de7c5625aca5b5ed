// A scope that gives a test its own SQL dialect: the server flag, the driver type (with
// everything SetSQLDialect derives from it) and the forced-transactions setting come back
// as they were when it goes, also when the test fails or throws.
#pragma once

#include "data/schema/zorvtables.h"

namespace vesktest {

class DialectScope
{
public:
    // Keeps the dialect in force; the test changes it as it likes.
    DialectScope()
        : m_isSQL(IsSQL), m_driverType(DriverType), m_force(ForceTransactions), m_typeNames(SQLTypeNames) {}
    // Sets the server flag and the driver type (SetSQLDialect) for the test.
    DialectScope(bool SQL, int Driver) : DialectScope()
    {
        IsSQL = SQL;
        SetSQLDialect(Driver);
    }
    ~DialectScope()
    {
        SetSQLDialect(m_driverType);
        SQLTypeNames = m_typeNames;
        IsSQL = m_isSQL;
        ForceTransactions = m_force;
    }
    DialectScope(const DialectScope&) = delete;
    DialectScope& operator=(const DialectScope&) = delete;

private:
    bool m_isSQL;
    int m_driverType;
    bool m_force;
    QMap<TFieldType, QString> m_typeNames;
};

} // namespace vesktest
