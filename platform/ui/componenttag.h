// The class library's Tag (an integer every component carries for its owner's use) and
// the mark of etched bevel lines, kept as dynamic properties of the QObject.
#pragma once

#include <QObject>
#include <QVariant>

// The object's Tag, 0 when never set.
inline int ComponentTag(const QObject* object)
{
    return object ? object->property("Tag").toInt() : 0;
}
inline void SetComponentTag(QObject* object, int tag)
{
    if (object)
        object->setProperty("Tag", tag);
}

// Bevel lines (etched separators) are decoration: panels that lay out their children pass
// over them.
inline void MarkBevelLine(QObject* line)
{
    line->setProperty("BevelLine", true);
}
inline bool IsBevelLine(const QObject* object)
{
    return object && object->property("BevelLine").toBool();
}
