// Seeded random input for parser tests: a picker and damage done to a text that a parser
// wrote, so a failing seed can be run again.
#pragma once

#include <QString>
#include <vector>
#include <random>

namespace vesktest {

using Rng = std::mt19937;

// A number from 0 to n - 1.
inline int Pick(Rng& rng, int n) { return int(rng() % unsigned(n)); }

struct Damage
{
    std::vector<const char*> Inserts;           // pieces of the format that parsers trip on
    int MaxEdits = 4;                           // 1 to MaxEdits edits in all
    int MaxRemove = 10;                         // characters one edit removes, at most
    int MaxCopy = 60;                           // characters one edit copies elsewhere, at most
    bool Overwrite = false;                     // also put a printable character in place of one
};

// Text with a few random edits: a piece inserted, characters removed, a part of the text
// copied to another place, or (Overwrite) one character replaced.
inline QString Mutate(Rng& rng, QString text, const Damage& damage)
{
    const int inserts = int(damage.Inserts.size());
    for (int m = 1 + Pick(rng, damage.MaxEdits); m > 0; --m) {
        const qsizetype at = text.isEmpty() ? 0 : Pick(rng, int(text.size()) + 1);
        switch (Pick(rng, damage.Overwrite ? 4 : 3)) {
        case 0:
            text.insert(at, QString::fromLatin1(damage.Inserts[size_t(Pick(rng, inserts))]));
            break;
        case 1:
            text.remove(at, Pick(rng, damage.MaxRemove));
            break;
        case 2:
            text.insert(at, text.mid(Pick(rng, int(text.size()) + 1), Pick(rng, damage.MaxCopy)));
            break;
        default:
            if (at < text.size())
                text[at] = QChar(u' ' + Pick(rng, 96));
        }
    }
    return text;
}

} // namespace vesktest
