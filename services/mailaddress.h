// Turns a recipient entry of a notification or mail into an address.
#pragma once

#include <QString>

class TDataSet;
class TRules;

// Address := Entry when it holds "@". "[field]" takes the value of that field of DataSet
// (Entry := the value): the e-mail field is itself the address; a field whose lookup table
// (from the rules, or People for the people fields) holds people gives the value when it
// holds "@", else that row's e-mail; any other field gives no address. Any other entry is
// a person: the e-mail of that People row. Raises the dataset's error for a bracketed name
// that is not a field.
void ResolveMailAddress(TDataSet* DataSet, TRules* Rules, QString& Entry, QString& Address);
