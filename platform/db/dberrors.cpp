/*
 * Builds engine errors and reads their code back from a caught exception, so a lost connection can
 * be recognised.
 */
#include "platform/db/dberrors.h"

EDBEngineError::EDBEngineError(int errorCode, const QString& message, int nativeError)
    : EDatabaseError(message)
{
    TDBError e;
    e.ErrorCode = errorCode;
    e.NativeError = nativeError;
    e.Message = message;
    // ErrorCode() reads this first entry, so details appended later through AddError leave the
    // code unchanged.
    m_errors.append(e);
}

void DatabaseError(const QString& message)
{
    throw EDatabaseError(message);
}

int EngineErrorCode(const std::exception& e)
{
    if (const auto* engine = dynamic_cast<const EDBEngineError*>(&e))
        return engine->ErrorCode();
    return 0;
}

const char* const ConnectionLostMessage = "The connection to the database server was lost.";

bool IsConnectionLost(const std::exception& e)
{
    return EngineErrorCode(e) == DBIERR_CONNECTIONLOST;
}
