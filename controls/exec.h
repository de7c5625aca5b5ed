// The program runner component: the description of a program to start.
#pragma once

#include <QObject>
#include <QString>

// The program runner's description of a program to start (the run itself belongs to the
// database utility). The constructor clears every property.
enum Tshow { Normal, Minimized, Maximized };

class TExec : public QObject
{
    Q_OBJECT
public:
    explicit TExec(QObject* owner = nullptr) : QObject(owner) {}

    QString ProgName;
    QString ProgParams;
    Tshow Show = Normal;
    bool Wait = false;
    quint16 Timeout = 0;
    quint16 Returncode = 0;
    quint16 Reasoncode = 0;
    quint16 Instance = 0;
    QString Message;
};
