// The message model: one mail message or news article in memory, with its addresses,
// header lines, body lines and attachments. The SMTP client writes it through the MIME
// writer; the MIME reader fills it from a stream.
#pragma once

#include "mail/mimeheaders.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;

enum TMsgEncoding { meMIME = 0, meUU = 1 };
enum TCharSet { csUSASCII = 0, csISO8859 = 1, csISO2022jp = 2 };
enum TPriority { ptLow = 0, ptNormal = 1, ptHigh = 2 };

// Transfer kinds of an attachment.
enum : int { atAsIs = 0, atBase64 = 1, atQuotedPrintable = 2 };

class TmsMailAddress
{
public:
    TmsMailAddress() = default;
    TmsMailAddress(const QString& address, const QString& name) : Name(name), Address(address) {}
    TmsMailAddress(const TmsMailAddress&) = default;
    TmsMailAddress& operator=(const TmsMailAddress&) = default;
    virtual ~TmsMailAddress() = default;
    QString Name;
    QString Address;
    void Assign(const TmsMailAddress& other) { *this = other; }
    // Shows the "Address" dialog on a copy and takes the copy over when the dialog ends
    // with OK; returns whether it did. Without a dialog (no editor set) nothing changes.
    virtual bool Edit();
};

// The "Address" dialog, which lives with the windows.
class IMailAddressEditor
{
public:
    virtual ~IMailAddressEditor() = default;
    // Edits the address and name it is given; true on OK.
    virtual bool EditAddress(TmsMailAddress& Address) = 0;
};

// The program's address dialog; null until the program's wiring sets it at start-up.
IMailAddressEditor* MailAddressEditor();
void SetMailAddressEditor(IMailAddressEditor* Editor);

// An owned, ordered list of addresses.
class TmsAddressList
{
public:
    int Count() const { return int(m_items.size()); }
    TmsMailAddress* GetItem(int index) const { return m_items.at(size_t(index)).get(); }
    // Takes the address over.
    void AddItem(TmsMailAddress* address);
    TmsMailAddress* Add(const QString& address, const QString& name = QString());
    void Clear() { m_items.clear(); }
    void Assign(const TmsAddressList& other);

private:
    std::vector<std::unique_ptr<TmsMailAddress>> m_items;
};

// One attachment: its file name, content type, transfer kind and data.
class TmsAttItem
{
public:
    QString FileName() const { return m_fileName; }
    // A non-empty name also sets the content type (GetContentTypeForFile) and the kind:
    // quoted-printable for text/plain, text/rtf and text/html, as-is for message/rfc822,
    // base64 for anything else.
    void SetFileName(const QString& fileName);
    QString ContentType;
    int Kind = atBase64;
    QByteArray Data;
    void Assign(const TmsAttItem& other) { *this = other; }

private:
    QString m_fileName;
};

// An owned, ordered list of attachments.
class TmsAttList
{
public:
    int Count() const { return int(m_items.size()); }
    TmsAttItem* GetItem(int index) const { return m_items.at(size_t(index)).get(); }
    // Takes the item over.
    void Add(TmsAttItem* item);
    // A new item named after the file, holding the file's data. A file that cannot be
    // read raises Exception with the file system's reason and adds nothing.
    TmsAttItem* AddFile(const QString& fileName);
    void Clear() { m_items.clear(); }
    void Assign(const TmsAttList& other);

private:
    std::vector<std::unique_ptr<TmsAttItem>> m_items;
};

// What the message and article share.
class TmsCustomMessage : public QObject
{
public:
    explicit TmsCustomMessage(QObject* owner = nullptr);

    TmsAttList& Attachments() { return m_attachments; }
    const TmsAttList& Attachments() const { return m_attachments; }

    // The computed content type (see the .cpp); also stored.
    QString ContentType();
    // Stored lower-cased.
    void SetContentType(const QString& value) { m_contentType = value.toLower(); }

    TMsgEncoding Encoding = meMIME;
    TmsMailAddress Sender;
    QString Subject;
    TCharSet CharSet = csUSASCII;
    // Extra header lines, written after the standard ones.
    TmsHeaders Headers;
    QStringList Body;
    int Tag = 0;

    virtual void Assign(TmsCustomMessage& other);
    // Reloads each attachment's data from its file name.
    virtual void Loaded();
    // Raises EMessageError when the message cannot be sent.
    virtual void Validate();
    // Writes the message (MIME or uuencoded text) to the stream, from its start.
    virtual void SaveToStream(QIODevice* stream) = 0;
    // Replaces the message by the one read from the stream (from its current position).
    virtual void LoadFromStream(QIODevice* stream) = 0;
    virtual void Clear();
    virtual void ReadHeaders(const TmsHeaders& headers) = 0;

protected:
    TmsAttList m_attachments;
    QString m_contentType;
};

class TmsMessage : public TmsCustomMessage
{
public:
    explicit TmsMessage(QObject* owner = nullptr) : TmsCustomMessage(owner) {}

    TmsAddressList Recipients;
    TmsAddressList CC;
    TmsAddressList BCC;
    bool ReturnReceipt = false;
    TPriority Priority = ptNormal;

    void Assign(TmsCustomMessage& other) override;
    void Validate() override;
    void SaveToStream(QIODevice* stream) override;
    void LoadFromStream(QIODevice* stream) override;
    void Clear() override;
    void ReadHeaders(const TmsHeaders& headers) override;
};

class TmsArticle : public TmsCustomMessage
{
public:
    explicit TmsArticle(QObject* owner = nullptr) : TmsCustomMessage(owner) {}

    QString NewsGroups;
    // Header values as read.
    QString Path;
    QString MessageID;

    void Assign(TmsCustomMessage& other) override;
    void Validate() override;
    void SaveToStream(QIODevice* stream) override;
    void LoadFromStream(QIODevice* stream) override;
    void Clear() override;
    void ReadHeaders(const TmsHeaders& headers) override;
};
