// The lines of a project tree: a request's whole family from its topmost parent down
// through all children (depth first, in key order), each with its status, followed by a
// heading for the request's peers and the peers themselves ("None" when it has none).
//
// The relation rows and the requests are read through a relation service. The walk keeps
// the requests it met, so a loop stored in the relation rows shows each request once.
#pragma once

#include <QList>
#include <QString>

class TZorvRelated;

struct TProjectTreeLine
{
    int Level = 0;
    // The request of the line; 0 for the peers heading and for "None".
    int ID = 0;
    QString Title;
    QString Status;
    // Indentation (one blank per level) + ID + three blanks + title; the heading's text.
    QString Text() const;
};

struct TProjectTree
{
    QList<TProjectTreeLine> Lines;
    // The topmost parent; -1 when a request of the chain has two parents (or the links
    // are corrupted), in which case only the peers are listed.
    int Root = -1;
    // Why there is no family (the relation service's message); empty otherwise.
    QString Message;
    // Index of the line to select (the current request's line in the family, else 0).
    int SelectLine = 0;
    // Index of the peers heading.
    int PeersLine = -1;
};

// The tree of Current; PeersHeading is the text of the peers heading line ("Peers of " +
// the request's title as windows show it).
TProjectTree BuildProjectTree(TZorvRelated& Related, int Current, const QString& PeersHeading);
