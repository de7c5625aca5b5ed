// Whole files put in place at once.
#pragma once

#include <QByteArray>
#include <QString>

// Puts Bytes in place of FileName in one rename, only when every byte reached the disk (the
// buffered rest included, whose failure a plain commit does not see): a write that fails
// part-way (a full disk, a size limit) leaves the earlier file as it was and raises
// "Unable to write to <file>". The INI text files are written through it, and so are the
// pictures kept beside them.
void ReplaceFileContents(const QString& FileName, const QByteArray& Bytes);
