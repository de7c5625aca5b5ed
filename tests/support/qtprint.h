// Readable test failure output for Qt texts: GoogleTest prints QString and QStringList
// byte by byte otherwise. Carriage returns (the line breaks of SQL and composed texts)
// are shown as "\r" so a failure stays on one line.
#pragma once

#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << QString(text).replace(QLatin1Char('\r'), QLatin1String("\\r")).toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << "{ ";
    for (const QString& text : list) {
        PrintTo(text, os);
        *os << ", ";
    }
    *os << "}";
}
