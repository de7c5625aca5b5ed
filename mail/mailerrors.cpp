/*
 * Holds the fixed texts of the mail classes and turns an error code into a text to show.
 * SocketErrorText tries the component's own table first, then the system's error numbers, and
 * finally falls back to the bare number.
 */
#include "mail/mailerrors.h"

#include <QHash>
#include <cstring>

// The extern declarations in the header give these constants external linkage; without that
// include they would be private to this unit, as const objects are by default.
const char* const msgSenderRequired = "The address of sender is required";
const char* const msgRecipientRequired = "At least one Recipient, CC or BCC must be entered";
const char* const msgMessageRequired = "MailMessage property must be assigned";
const char* const msgNewsgroupRequired = "Newsgroup header is required";
const char* const msgSubjectRequired = "Subject header is required";

namespace {

// The table is built on the first call, so it is ready even for code that runs during static
// initialisation. Its values point to string literals, which live as long as the program.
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
    };
    return table;
}

} // namespace

// Gives a text for every code: 57007 gives "Invalid URL", while 0 and 57050, which have no entry
// and lie outside the system range, give "Error #0" and "Error #57050".
QString SocketErrorText(int code)
{
    const auto it = texts().constFind(code);
    if (it != texts().constEnd())
        return QString::fromLatin1(it.value());
    // A network error is this system's error number, with the system's own text for it.
    if (code > 0 && code < sckTimedOut)
        return QLatin1Char('[') + QString::number(code) + QStringLiteral("] ") + QString::fromLocal8Bit(std::strerror(code));
    return QStringLiteral("Error #") + QString::number(code);
}
