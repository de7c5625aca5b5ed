// The datasets of a request's notes and attachments: the extra fields they show (the notes
// numbered from the newest, the attachment's kind and short name), and the two queries of one
// request's notes and attachments that the printed detail reads.
#pragma once

#include <QString>

class QObject;
class TDataSet;
class TFilterQuery;
class TQuery;

// The attachment list of a request, on SessionName: adds _Type_Desc and Short_Name_ before
// open and computes them per record.
void BindAttachmentDataSet(TDataSet* DataSet, const QString& SessionName);
// A notes table or query on SessionName (a query also on DatabaseName): adds _Note_ID
// before open, the notes numbered from the last.
void BindNotesDataSet(TDataSet* DataSet, const QString& SessionName, const QString& DatabaseName);
// The notes query (a filter query, parameter :ID) and the attachment query of one request,
// made as children of Owner on its session and database.
void CreateDetailQueries(QObject* Owner, const QString& SessionName, const QString& DatabaseName,
                         TFilterQuery*& Notes, TQuery*& Attachments);
