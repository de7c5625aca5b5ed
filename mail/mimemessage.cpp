/*
 * Holds a message in memory and moves its parts between fields, header lines and streams. The base
 * class carries what mail and articles share; the derived classes extend Assign, Validate and
 * Clear by calling the base version first and then handling their own fields. Saving and loading
 * go through a short-lived encoder or decoder that is given the message itself. ReadHeaders fills
 * the fields through the header routines and keeps the raw lines. Address and attachment lists own
 * their items and copy them deeply, so an Assign leaves no item shared.
 */
#include "mail/mimemessage.h"

#include "mail/largebuffer.h"
#include "mail/mailerrors.h"
#include "mail/mimereader.h"
#include "mail/mimewriter.h"

#include <QFile>
#include <QFileInfo>

namespace {
IMailAddressEditor* addressEditor = nullptr;
}

IMailAddressEditor* MailAddressEditor()
{
    return addressEditor;
}

void SetMailAddressEditor(IMailAddressEditor* Editor)
{
    addressEditor = Editor;
}

bool TmsMailAddress::Edit()
{
    if (!addressEditor)
        return false;
    TmsMailAddress copy(*this);
    if (!addressEditor->EditAddress(copy))
        return false;
    Assign(copy);
    return true;
}

// The list deletes the item from now on. Pointers handed out stay valid while the list grows,
// because the items lie on the heap; Clear and Assign on this list end them.
void TmsAddressList::AddItem(TmsMailAddress* address)
{
    m_items.emplace_back(address);
}

TmsMailAddress* TmsAddressList::Add(const QString& address, const QString& name)
{
    auto* item = new TmsMailAddress(address, name);
    AddItem(item);
    return item;
}

void TmsAddressList::Assign(const TmsAddressList& other)
{
    // Without this test Clear would destroy the source items before they were copied.
    if (&other == this)
        return;
    Clear();
    for (const auto& item : other.m_items)
        AddItem(new TmsMailAddress(*item));
}

void TmsAttItem::SetFileName(const QString& fileName)
{
    m_fileName = fileName;
    if (fileName.isEmpty())
        return;
    ContentType = GetContentTypeForFile(fileName);
    const QString upper = ContentType.toUpper();
    if (upper == QLatin1String("TEXT/PLAIN") || upper == QLatin1String("TEXT/RTF")
        || upper == QLatin1String("TEXT/HTML"))
        Kind = atQuotedPrintable;
    else if (upper == QLatin1String("MESSAGE/RFC822"))
        Kind = atAsIs;
    else
        Kind = atBase64;
}

void TmsAttList::Add(TmsAttItem* item)
{
    m_items.emplace_back(item);
}

TmsAttItem* TmsAttList::AddFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    // The local pointer holds the item until the list has it, so an exception while reading frees
    // it and leaves the list as it was.
    auto item = std::make_unique<TmsAttItem>();
    item->SetFileName(fileName);
    // Sequential files have no usable size, and others may report 0 although they hold data; both
    // are read with readAll.
    const qint64 size = file.isSequential() ? 0 : file.size();
    if (size > 0) {
        item->Data = NewLargeBuffer(size);
        const qint64 got = file.read(item->Data.data(), size);
        if (got < 0)
            throw Exception(QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, file.errorString()));
        // Cuts the buffer to the bytes read, in case the file shrank after its size was taken.
        item->Data.resize(got);
        item->Data += file.readAll(); // a file that grew meanwhile
    } else {
        item->Data = file.readAll();
    }
    Add(item.get());
    return item.release();
}

void TmsAttList::Assign(const TmsAttList& other)
{
    if (&other == this)
        return;
    Clear();
    for (const auto& item : other.m_items)
        Add(new TmsAttItem(*item));
}

TmsCustomMessage::TmsCustomMessage(QObject* owner) : QObject(owner) {}

namespace {

QString baseNameLower(const TmsAttItem* item)
{
    return QFileInfo(item->FileName()).fileName().toLower();
}

} // namespace

// The first matching case wins. Attachments _alt.txt and _alt.htm give multipart/alternative even
// when there is a body; adding a.pdf turns the result into multipart/mixed. With meUU the type is
// empty whatever the message holds.
QString TmsCustomMessage::ContentType()
{
    const int count = m_attachments.Count();
    QString type;
    if (Encoding == meUU) {
        type.clear();
    } else if (count > 0 && [&] {
                   // An empty list would pass this loop, hence the count test before it.
                   for (int i = 0; i < count; ++i) {
                       if (!baseNameLower(m_attachments.GetItem(i)).startsWith(QLatin1String("_alt.")))
                           return false;
                   }
                   return true;
               }()) {
        type = QStringLiteral("multipart/alternative");
    } else if (count == 1 && Body.isEmpty() && baseNameLower(m_attachments.GetItem(0)) == QLatin1String("_rtfbody.rtf")) {
        type = QStringLiteral("text/rtf");
    } else if (count == 1 && Body.isEmpty() && baseNameLower(m_attachments.GetItem(0)) == QLatin1String("_htmbody.htm")) {
        type = QStringLiteral("text/html");
    } else if (!Body.isEmpty()) {
        // The body is empty only when it has no lines; a single blank line already counts. A type
        // given to SetContentType is used only in this case and without attachments.
        if (count > 0)
            type = QStringLiteral("multipart/mixed");
        else
            type = m_contentType.isEmpty() ? QStringLiteral("text/plain") : m_contentType;
    } else if (count == 1) {
        type = m_attachments.GetItem(0)->ContentType;
    } else {
        type = count == 0 ? QStringLiteral("text/plain") : QStringLiteral("multipart/mixed");
    }
    m_contentType = type.toLower();
    return m_contentType;
}

void TmsCustomMessage::Assign(TmsCustomMessage& other)
{
    if (&other == this)
        return;
    Sender = other.Sender;
    Subject = other.Subject;
    Encoding = other.Encoding;
    CharSet = other.CharSet;
    Headers = other.Headers;
    Body = other.Body;
    m_attachments.Assign(other.m_attachments);
    // Takes the computed type, not the stored field. The call also updates the type stored in
    // other, which is why other is not const.
    m_contentType = other.ContentType();
    Tag = other.Tag;
}

void TmsCustomMessage::Loaded()
{
    // Only Data is replaced; type and kind stay. If a file cannot be opened, the items before it
    // are already reloaded.
    for (int i = 0; i < m_attachments.Count(); ++i) {
        TmsAttItem* item = m_attachments.GetItem(i);
        QFile file(item->FileName());
        if (!file.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(item->FileName(), file.errorString()));
        item->Data = file.readAll();
    }
}

void TmsCustomMessage::Validate()
{
    if (Sender.Address.isEmpty())
        throw EMessageError(QString::fromLatin1(msgSenderRequired));
}

void TmsCustomMessage::Clear()
{
    Body.clear();
    m_attachments.Clear();
    Sender = TmsMailAddress();
    Headers.clear();
    Subject.clear();
    m_contentType.clear();
    Encoding = meMIME;
    CharSet = csUSASCII;
}

void TmsMessage::Assign(TmsCustomMessage& other)
{
    TmsCustomMessage::Assign(other);
    // An article as source supplies only the shared part, and the recipients here stay. The self
    // test is repeated because the base version's early return does not end this method.
    if (auto* message = dynamic_cast<TmsMessage*>(&other); message && message != this) {
        Recipients.Assign(message->Recipients);
        CC.Assign(message->CC);
        BCC.Assign(message->BCC);
        ReturnReceipt = message->ReturnReceipt;
        Priority = message->Priority;
    }
}

void TmsMessage::Validate()
{
    TmsCustomMessage::Validate();
    // One filled address in any of the three lists is enough, so a message with only blind copies
    // passes.
    for (const TmsAddressList* list : {&Recipients, &CC, &BCC}) {
        for (int i = 0; i < list->Count(); ++i) {
            if (!list->GetItem(i)->Address.isEmpty())
                return;
        }
    }
    throw EMessageError(QString::fromLatin1(msgRecipientRequired));
}

void TmsMessage::SaveToStream(QIODevice* stream)
{
    TmsMessageEncoder(this).Encode(stream);
}

void TmsMessage::LoadFromStream(QIODevice* stream)
{
    TmsMessageDecoder(stream, this).Decode();
}

void TmsMessage::Clear()
{
    TmsCustomMessage::Clear();
    Recipients.Clear();
    CC.Clear();
    BCC.Clear();
}

void TmsMessage::ReadHeaders(const TmsHeaders& headers)
{
    // Without a From line this parses an empty text and leaves an empty sender, which Validate
    // later refuses.
    ParseMailAddress(GetHeaderAddress(headers, QStringLiteral("FROM")), Sender);
    const std::pair<const char*, TmsAddressList*> lists[] = {{"TO", &Recipients}, {"CC", &CC}, {"BCC", &BCC}};
    QStringList addresses;
    for (const auto& [name, list] : lists) {
        // GetHeaderAddresses empties the string list on each call, but the address lists are only
        // added to, so entries already in them remain.
        GetHeaderAddresses(headers, QString::fromLatin1(name), addresses);
        for (const QString& text : addresses) {
            auto* address = new TmsMailAddress;
            // Added before parsing, so that the list already owns the object if ParseMailAddress
            // raises.
            list->AddItem(address);
            ParseMailAddress(text, *address);
        }
    }
    const QString subject = GetHeaderValue(headers, QStringLiteral("Subject"));
    if (!subject.isEmpty())
        Subject = subject;
    const QString priority = GetHeaderValue(headers, QStringLiteral("X-Priority"));
    Priority = priority == QLatin1String("1") ? ptHigh : priority == QLatin1String("5") ? ptLow : ptNormal;
    for (const QString& line : headers) {
        if (line.startsWith(QLatin1String("Return-receipt-to:"), Qt::CaseInsensitive))
            ReturnReceipt = true;
    }
    // The lines are kept whole, so a header without a field of its own can still be read with
    // GetHeaderValue.
    Headers = headers;
}

void TmsArticle::Assign(TmsCustomMessage& other)
{
    TmsCustomMessage::Assign(other);
    if (auto* article = dynamic_cast<TmsArticle*>(&other); article && article != this) {
        NewsGroups = article->NewsGroups;
        Path = article->Path;
        MessageID = article->MessageID;
    }
}

void TmsArticle::Validate()
{
    TmsCustomMessage::Validate();
    // Sender, newsgroup, subject: the first one missing decides which error is raised.
    if (NewsGroups.isEmpty())
        throw EMessageError(QString::fromLatin1(msgNewsgroupRequired));
    if (Subject.isEmpty())
        throw EMessageError(QString::fromLatin1(msgSubjectRequired));
}

void TmsArticle::SaveToStream(QIODevice* stream)
{
    TmsArticleEncoder(this).Encode(stream);
}

void TmsArticle::LoadFromStream(QIODevice* stream)
{
    TmsArticleDecoder(stream, this).Decode();
}

void TmsArticle::Clear()
{
    TmsCustomMessage::Clear();
    NewsGroups.clear();
}

void TmsArticle::ReadHeaders(const TmsHeaders& headers)
{
    ParseMailAddress(GetHeaderAddress(headers, QStringLiteral("FROM")), Sender);
    // These three fields are overwritten even when their header is missing and then become empty,
    // whereas Subject keeps its old text.
    Path = GetHeaderValue(headers, QStringLiteral("PATH"));
    NewsGroups = GetHeaderValue(headers, QStringLiteral("NEWSGROUPS"));
    MessageID = GetHeaderValue(headers, QStringLiteral("MESSAGE-ID"));
    const QString subject = GetHeaderValue(headers, QStringLiteral("Subject"));
    if (!subject.isEmpty())
        Subject = subject;
    Headers = headers;
}
