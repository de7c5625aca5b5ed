#include "mail/mailerrors.h"

#include <QHash>

const char* const msgSenderRequired = "The address of sender is required";
const char* const msgRecipientRequired = "At least one Recipient, CC or BCC must be entered";
const char* const msgMessageRequired = "MailMessage property must be assigned";
const char* const msgNewsgroupRequired = "Newsgroup header is required";
const char* const msgSubjectRequired = "Subject header is required";

ETimedOutError::ETimedOutError() : ESocketError(SocketErrorText(sckTimedOut), sckTimedOut) {}
ECanceledError::ECanceledError() : ESocketError(SocketErrorText(sckCanceled), sckCanceled) {}

namespace {

const QHash<int, const char*>& texts()
{
    static const QHash<int, const char*> table = {
        {57000, "Operation timed out"},
        {57001, "Operation has been canceled"},
        {57002, "Server property is required"},
        {57003, "Invalid Winsock version"},
        {57004, "Error resolving remote host"},
        {57005, "Service name is required"},
        {57006, "Proxy port is required"},
        {57007, "Invalid URL"},
        {57008, "You have to connect to the server first"},
        {57009, "Server is busy"},
        {57010, "Function %s not found"},
        {57011, "Winsock is not loaded"},
        {57012, "Winsock not found"},
        {57013, "Invalid query format.  @ symbol not present"},
        {57014, "Server returned invalid reply"},
        {57015, "IDs in the query and response are different"},
        {57016, "This is not a response"},
        {57017, "Domain server was unable to interpret a query"},
        {57018, "Domain server failure"},
        {57019, "Domain name does not exist"},
        {57020, "Not implemented"},
        {57021, "Domain server refused to return the information"},
        {10000, "[0] No Error"},
        {10004, "[10004] Interrupted system call"},
        {10009, "[10009] Bad file number"},
        {10013, "[10013] Permission denied"},
        {10014, "[10014] Bad address"},
        {10022, "[10022] Invalid argument"},
        {10024, "[10024] Too many open files"},
        {10035, "[10035] Operation would block"},
        {10036, "[10036] Operation now in progress"},
        {10037, "[10037] Operation already in progress"},
        {10038, "[10038] Socket operation on non-socket"},
        {10039, "[10039] Destination address required"},
        {10040, "[10040] Message too long"},
        {10041, "[10041] Protocol wrong type for socket"},
        {10042, "[10042] Bad protocol option"},
        {10043, "[10043] Protocol not supported"},
        {10044, "[10044] Socket type not supported"},
        {10045, "[10045] Operation not supported on socket"},
        {10046, "[10046] Protocol family not supported"},
        {10047, "[10047] Address family not supported by protocol family"},
        {10048, "[10048] Address already in use"},
        {10049, "[10049] Can't assign requested address"},
        {10050, "[10050] Network is down"},
        {10051, "[10051] Network is unreachable"},
        {10052, "[10052] Net dropped connection or reset"},
        {10053, "[10053] Software caused connection abort"},
        {10054, "[10054] Connection reset by peer"},
        {10055, "[10055] No buffer space available"},
        {10056, "[10056] Socket is already connected"},
        {10057, "[10057] Socket is not connected"},
        {10058, "[10058] Can't send after socket shutdown"},
        {10059, "[10059] Too many references, can't splice"},
        {10060, "[10060] Connection timed out"},
        {10061, "[10061] Connection refused"},
        {10062, "[10062] Too many levels of symbolic links"},
        {10063, "[10063] File name too long"},
        {10064, "[10064] Host is down"},
        {10065, "[10065] No route to host"},
        {10066, "[10066] Directory not empty"},
        {10067, "[10067] Too many processes"},
        {10068, "[10068] Too many users"},
        {10069, "[10069] Disc quota exceeded"},
        {10070, "[10070] Stale NFS file handle"},
        {10071, "[10071] Too many levels of remote in path"},
        {10091, "[10091] Network subsystem is unavailable"},
        {10092, "[10092] Winsock DLL version out of range"},
        {10093, "[10093] Successful WSASTARTUP not yet performed"},
        {10094, "[10094] Graceful shutdown in progress"},
    };
    return table;
}

} // namespace

QString SocketErrorText(int code)
{
    const auto it = texts().constFind(code);
    if (it == texts().constEnd())
        return QStringLiteral("Error #") + QString::number(code);
    return QString::fromLatin1(it.value());
}
