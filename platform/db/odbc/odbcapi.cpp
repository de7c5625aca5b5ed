/*
 * Fills one table of ODBC function pointers through dlopen and dlsym, which OdbcApi hands to its
 * callers, so the program needs no link-time dependency on the driver manager.
 */
#include "platform/db/odbc/odbcapi.h"

#include <dlfcn.h>

namespace {

// The driver manager's library by its run-time name (the Qt ODBC driver's, unixODBC).
constexpr const char* DriverManagerLibrary = "libodbc.so.2";

const TOdbcApi* LoadOdbcApi()
{
    // Kept loaded for the rest of the process.
    void* library = dlopen(DriverManagerLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return nullptr;
    // Static because its address is returned and must outlive this call.
    static TOdbcApi api{};
    bool complete = true;
    // The cast takes its type from the member passed in; one symbol not found leaves complete
    // false whatever the later lookups give.
    const auto take = [&](auto& call, const char* name) {
        call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(dlsym(library, name));
        complete = complete && call;
    };
    take(api.SQLAllocHandle, "SQLAllocHandle");
    take(api.SQLBindCol, "SQLBindCol");
    take(api.SQLBindParameter, "SQLBindParameter");
    take(api.SQLColAttributeW, "SQLColAttributeW");
    take(api.SQLDescribeColW, "SQLDescribeColW");
    take(api.SQLExecDirectW, "SQLExecDirectW");
    take(api.SQLFetch, "SQLFetch");
    take(api.SQLFreeHandle, "SQLFreeHandle");
    take(api.SQLGetData, "SQLGetData");
    take(api.SQLGetDiagRecW, "SQLGetDiagRecW");
    take(api.SQLNumResultCols, "SQLNumResultCols");
    take(api.SQLSetPos, "SQLSetPos");
    take(api.SQLSetStmtAttr, "SQLSetStmtAttr");
    return complete ? &api : nullptr;
}

} // namespace

const TOdbcApi* OdbcApi()
{
    // Initialised once, even with several threads calling; a null result is kept too, so a failed
    // load is not tried again.
    static const TOdbcApi* api = LoadOdbcApi();
    return api;
}
