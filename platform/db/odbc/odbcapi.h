// The driver manager's calls the row reader makes, taken from the driver manager's library
// on the first server row reader: that library is the one the Qt ODBC driver has loaded for
// the connection by then, so the reader works on the same instance, and a program that
// opens no server connection starts without the driver manager.
#pragma once

#include <sql.h>
#include <sqlext.h>

struct TOdbcApi
{
    decltype(&::SQLAllocHandle) SQLAllocHandle;
    decltype(&::SQLBindCol) SQLBindCol;
    decltype(&::SQLBindParameter) SQLBindParameter;
    decltype(&::SQLColAttributeW) SQLColAttributeW;
    decltype(&::SQLDescribeColW) SQLDescribeColW;
    decltype(&::SQLExecDirectW) SQLExecDirectW;
    decltype(&::SQLFetch) SQLFetch;
    decltype(&::SQLFreeHandle) SQLFreeHandle;
    decltype(&::SQLGetData) SQLGetData;
    decltype(&::SQLGetDiagRecW) SQLGetDiagRecW;
    decltype(&::SQLNumResultCols) SQLNumResultCols;
    decltype(&::SQLSetPos) SQLSetPos;
    decltype(&::SQLSetStmtAttr) SQLSetStmtAttr;
};

// The calls, the library loaded on the first call; null when it cannot be loaded or lacks
// one of them (the caller then reads through the Qt driver).
const TOdbcApi* OdbcApi();
