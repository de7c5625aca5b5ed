// Source-tree checks: every .h and .cpp file below some top folders of a tree, and small trees
// written by a test to show that a check finds what it should.
#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>

namespace vesktest {

// Hands each source file below Root/Folder to Visit with its path relative to Root and its
// text, for every folder of Folders that exists; a file that cannot be read goes into
// Violations as "path: cannot be read".
inline void ForEachSourceFile(const QString& Root, const QStringList& Folders, QStringList& Violations,
                              const std::function<void(const QString& Folder, const QString& Rel, const QString& Text)>& Visit)
{
    const QDir root(Root);
    for (const QString& folder : Folders) {
        if (!root.exists(folder))
            continue;
        QDirIterator files(root.filePath(folder), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            const QString rel = root.relativeFilePath(path);
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
                Violations << rel + QStringLiteral(": cannot be read");
                continue;
            }
            Visit(folder, rel, QString::fromUtf8(file.readAll()));
        }
    }
}

// Writes Text to Root/Path, making its folders.
inline void WriteSource(const QString& Root, const QString& Path, const QByteArray& Text)
{
    const QString full = Root + u'/' + Path;
    QDir().mkpath(QFileInfo(full).path());
    QFile file(full);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Text);
}

} // namespace vesktest
