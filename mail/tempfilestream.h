// A scratch file for one message being sent: created new in the TEMP folder with the
// prefix "ms", open for writing and reading, and deleted when the stream is freed.
#pragma once

#include <QTemporaryFile>

class TTempFileStream : public QTemporaryFile
{
public:
    // Creates and opens the file; a file that cannot be created raises Exception
    // with the file system's reason.
    TTempFileStream();
};
