#include "services/zorvweightlist.h"

TZorvWeightList::TZorvWeightList(bool Keyed)
    : m_keyed(Keyed)
{
}

int TZorvWeightList::IndexOf(const QString& Key) const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).Key == Key)
            return int(i);
    }
    return -1;
}

QString TZorvWeightList::MakeKey(const QString& Text, int Type) const
{
    if (!m_keyed)
        return Text.toLower();
    return Text.toLower() + QLatin1Char(':') + QStringLiteral("%1").arg(Type, 6, 10, QLatin1Char('0'));
}

void TZorvWeightList::SplitKey(const QString& Key, QString& Text, int& Type) const
{
    if (!m_keyed) {
        Text = Key;
        Type = 0;
        return;
    }
    Text = Key.left(qMax<qsizetype>(0, Key.size() - 7));
    bool ok = false;
    Type = Key.right(6).toInt(&ok);
    if (!ok)
        Type = 0;
}

void TZorvWeightList::AddWeight(const QString& Text, int Type, int Weight)
{
    const QString key = MakeKey(Text, Type);
    int weight = Weight;
    const int old = IndexOf(key);
    if (old >= 0) {
        weight += m_entries.at(old).Weight;
        m_entries.removeAt(old);
    }
    qsizetype at = 0;
    while (at < m_entries.size() && m_entries.at(at).Weight > weight)
        ++at;
    m_entries.insert(at, Entry{key, weight});
}

void TZorvWeightList::Delete(int Index)
{
    m_entries.removeAt(Index);
}

void TZorvWeightList::Clear()
{
    m_entries.clear();
}
