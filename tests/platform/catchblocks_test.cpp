// Guards the one way to go on past an error: a catch block outside a destructor either
// passes the error on (throw), traces it as ignored on purpose (TraceIgnored, or
// DbTraceIgnored below the program's trace), shows it (a message box, the error dialog, the
// error box a window shows for a service, the program's error handler) or hands it to its
// caller (the message or the exception kept in something the caller reads, or returned).
// Anything else loses the error without a word.
#include "sourcetree.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

const QStringList& SourceFolders()
{
    static const QStringList folders{QStringLiteral("platform"), QStringLiteral("data"), QStringLiteral("services"),
                                     QStringLiteral("mail"), QStringLiteral("controls"), QStringLiteral("analysis"),
                                     QStringLiteral("admin"), QStringLiteral("app"), QStringLiteral("dbutil"),
                                     QStringLiteral("programs")};
    return folders;
}

// Catch blocks that may drop an error, each with the reason: the file and a piece of the
// enclosing function's head.
struct Exemption
{
    const char* File;
    const char* Function;
    const char* Reason;
};
const Exemption Exemptions[] = {
    {"data/trace.cpp", "WriteTrace(", "the tracer itself: an error in it has nowhere to go"},
};

// The text with comments, string and character literals blanked (lines kept), so that
// braces and words inside them do not count.
QString Blanked(const QString& text)
{
    QString out = text;
    const int n = int(text.size());
    auto blank = [&](int from, int to) {
        for (int k = from; k < to && k < n; ++k)
            if (out[k] != u'\n')
                out[k] = u' ';
    };
    int i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c == u'/' && i + 1 < n && text[i + 1] == u'/') {
            int end = int(text.indexOf(u'\n', i));
            end = end < 0 ? n : end;
            blank(i, end);
            i = end;
        } else if (c == u'/' && i + 1 < n && text[i + 1] == u'*') {
            int end = int(text.indexOf(QStringLiteral("*/"), i + 2));
            end = end < 0 ? n : end + 2;
            blank(i, end);
            i = end;
        } else if (c == u'"' && i > 0 && text[i - 1] == u'R') {
            // Raw string: R"delim( ... )delim"
            const int open = int(text.indexOf(u'(', i));
            const QString close = u')' + text.mid(i + 1, open - i - 1) + u'"';
            int end = int(text.indexOf(close, open));
            end = end < 0 ? n : end + int(close.size());
            blank(i + 1, end - 1);
            i = end;
        } else if (c == u'"' || (c == u'\'' && !(i > 0 && text[i - 1].isDigit()))) {
            int k = i + 1;
            while (k < n && text[k] != c && text[k] != u'\n') {
                if (text[k] == u'\\')
                    ++k;
                ++k;
            }
            blank(i + 1, k);
            i = k + 1;
        } else {
            ++i;
        }
    }
    return out;
}

// Index of the bracket closing the one at from, or -1.
int Closing(const QString& text, int from, QChar open, QChar close)
{
    int depth = 0;
    for (int i = from; i < text.size(); ++i) {
        if (text[i] == open)
            ++depth;
        else if (text[i] == close && --depth == 0)
            return i;
    }
    return -1;
}

// The handler body without the handlers of catch blocks nested in it: what a nested handler
// does with its own error says nothing about the outer one.
QString WithoutNestedHandlers(QString body)
{
    static const QRegularExpression nested(QStringLiteral("\\bcatch\\s*\\("));
    for (auto m = nested.match(body); m.hasMatch(); m = nested.match(body)) {
        const int close = Closing(body, int(body.indexOf(u'(', m.capturedStart())), u'(', u')');
        const int open = close < 0 ? -1 : int(body.indexOf(u'{', close));
        const int end = open < 0 ? -1 : Closing(body, open, u'{', u'}');
        if (end < 0)
            break;
        body.replace(m.capturedStart(), end + 1 - m.capturedStart(), QString(end + 1 - m.capturedStart(), u' '));
    }
    return body;
}

bool HandlerIsSound(const QString& parameter, const QString& body)
{
    static const QRegularExpression passesOn(QStringLiteral("\\bthrow\\b"));
    static const QRegularExpression traced(QStringLiteral("\\b(Db)?TraceIgnored\\s*\\("));
    static const QRegularExpression shown(
        QStringLiteral("\\b(MessageBoxDlg|ShowErrorDialog|ShowError|HandleApplicationException)\\s*\\("));
    if (body.contains(passesOn) || body.contains(traced) || body.contains(shown))
        return true;
    // Handed to the caller: the exception kept (std::current_exception) or its message put
    // into something that outlives the block (an assignment to a name that is not declared
    // there, or a stream) or returned.
    static const QRegularExpression named(QStringLiteral("&\\s*(\\w+)\\s*$"));
    const auto name = named.match(parameter.trimmed());
    QString error = QStringLiteral("std::current_exception\\s*\\(");
    if (name.hasMatch())
        error += QStringLiteral("|\\b") + name.captured(1) + QStringLiteral("\\s*\\.\\s*Message\\s*\\(");
    const QRegularExpression kept(QStringLiteral("(?:^|[;{}])\\s*[A-Za-z_][\\w.]*(?:->\\w+)*(?:\\[[^\\]]*\\])?\\s*"
                                                 "(?:=(?!=)|<<|\\+=)[^;]*(?:")
                                  + error + QStringLiteral(")"));
    // Returned: the message, or another part of the caught exception (an exit code).
    QString part = error;
    if (name.hasMatch())
        part += QStringLiteral("|\\b") + name.captured(1) + QStringLiteral("\\s*\\.");
    const QRegularExpression returned(QStringLiteral("\\breturn\\b[^;]*(?:") + part + QStringLiteral(")"));
    return body.contains(kept) || body.contains(returned);
}

// Every catch block below Root that drops its error, as "file:line: catch (parameter)".
QStringList CatchViolations(const QString& Root)
{
    static const QRegularExpression destructorOrNoexcept(
        QStringLiteral("~\\s*\\w+\\s*\\(|\\bnoexcept\\b(?!\\s*\\(\\s*false)"));
    static const QRegularExpression silentAbort(QStringLiteral("\\bEAbort\\b"));
    static const QRegularExpression keyword(QStringLiteral("\\bcatch\\s*\\("));
    QStringList violations;
    vesktest::ForEachSourceFile(Root, SourceFolders(), violations, [&](const QString&, const QString& rel,
                                                                       const QString& source) {
        const QString text = Blanked(source);
        // The heads of the open blocks: the text before each open brace since the last
        // statement or block boundary.
        QStringList heads;
        int statement = 0;
        for (int i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c == u'{') {
                heads << text.mid(statement, i - statement);
                statement = i + 1;
            } else if (c == u'}') {
                if (!heads.isEmpty())
                    heads.removeLast();
                statement = i + 1;
            } else if (c == u';') {
                statement = i + 1;
            } else if (c == u'c') {
                const auto m = keyword.match(text, i, QRegularExpression::NormalMatch,
                                             QRegularExpression::AnchorAtOffsetMatchOption);
                if (!m.hasMatch() || (i > 0 && (text[i - 1].isLetterOrNumber() || text[i - 1] == u'_')))
                    continue;
                const int open = int(m.capturedEnd()) - 1;
                const int close = Closing(text, open, u'(', u')');
                const int bodyOpen = close < 0 ? -1 : int(text.indexOf(u'{', close));
                const int bodyClose = bodyOpen < 0 ? -1 : Closing(text, bodyOpen, u'{', u'}');
                if (bodyClose < 0)
                    break;
                const QString parameter = text.mid(open + 1, close - open - 1);
                const QString body = WithoutNestedHandlers(text.mid(bodyOpen + 1, bodyClose - bodyOpen - 1));
                bool exempt = parameter.contains(silentAbort);
                for (const QString& head : std::as_const(heads)) {
                    exempt = exempt || head.contains(destructorOrNoexcept);
                    for (const Exemption& e : Exemptions)
                        exempt = exempt || (rel == QLatin1String(e.File) && head.contains(QLatin1String(e.Function)));
                }
                if (!exempt && !HandlerIsSound(parameter, body)) {
                    const int line = int(text.left(i).count(u'\n')) + 1;
                    violations << QStringLiteral("%1:%2: catch (%3)").arg(rel).arg(line).arg(parameter.simplified());
                }
            }
        }
    });
    violations.sort();
    return violations;
}

} // namespace

// The check itself: one function per kind of handler, each in its own file, and whether the
// check must name it.
TEST(CatchBlocks, CheckFindsHandlersThatDropTheError)
{
    struct Case
    {
        const char* Source;
        bool Flagged;
    } cases[] = {
        // Dropped: nothing, a plain trace line, a comment, a string that names the helper.
        {"void F() { try { G(); } catch (const Exception& e) {} }", true},
        {"void F() {\n  try { G(); }\n  catch (const Exception& e) { WriteTrace(\"F\", e.Message()); }\n}", true},
        {"void F() { try { G(); } catch (...) { // throw; TraceIgnored(\n } }", true},
        {"void F() { try { G(); } catch (const Exception&) { WriteTrace(\"TraceIgnored(\", \"throw\"); } }", true},
        {"int F() { try { return G(); } catch (const Exception& e) { QString m = e.Message(); return 0; } }", true},
        // The outer error is dropped even though the nested handler traces its own.
        {"void F() { try { G(); } catch (const Exception&) { try { H(); } catch (const Exception& e) "
         "{ TraceIgnored(\"F\", e); } } }",
         true},
        // Sound: passed on, traced as ignored, shown, handed to the caller.
        {"void F() { try { G(); } catch (const Exception&) { Undo(); throw; } }", false},
        {"void F() { try { G(); } catch (const Exception&) { throw Exception(\"F failed\"); } }", false},
        {"void F() { try { G(); } catch (const Exception& e) { TraceIgnored(\"F\", e); } }", false},
        {"void F() { try { G(); } catch (const Exception& e) { DbTraceIgnored(\"F\", e); } }", false},
        {"void F() { try { G(); } catch (const Exception& e) { MessageBoxDlg(\"F\", e.Message(), mtError, mbOK); } }", false},
        {"void F() { try { G(); } catch (const Exception& e) { HandleApplicationException(e); } }", false},
        {"void F() { try { G(); } catch (const Exception& e) { m_window->ShowError(\"F\", e.Message()); } }", false},
        {"bool F() { try { G(); } catch (const Exception& e) { m_error = e.Message(); return false; } return true; }",
         false},
        {"void F() { try { G(); } catch (const Exception&) { failure = std::current_exception(); } }", false},
        {"QString F() { try { G(); } catch (const Exception& e) { return e.Message(); } return {}; }", false},
        {"int F() { try { G(); } catch (const EStop& stop) { return stop.Code; } return 0; }", false},
        // Where nothing may leave: destructors, noexcept functions and lambdas; the silent abort.
        {"T::~T() { try { Close(); } catch (...) {} }", false},
        {"struct T { ~T() { try { Close(); } catch (...) {} } };", false},
        {"void F() { Post([]() noexcept { try { G(); } catch (...) {} }); }", false},
        {"void F() noexcept(false) { try { G(); } catch (...) {} }", true},
        {"void F() { try { G(); } catch (const EAbort&) {} }", false},
    };
    const QString root = vesktest::newTempDir(QStringLiteral("catches"));
    QStringList expected;
    int index = 0;
    for (const Case& c : cases) {
        const QString name = QStringLiteral("services/case%1.cpp").arg(index++, 2, 10, QLatin1Char('0'));
        vesktest::WriteSource(root, name, QByteArray(c.Source) + '\n');
        if (c.Flagged) {
            const QString text = QString::fromLatin1(c.Source);
            const int line = int(text.left(int(text.indexOf(QStringLiteral("catch (")))).count(u'\n')) + 1;
            const int open = int(text.indexOf(QStringLiteral("catch ("))) + 7;
            expected << QStringLiteral("%1:%2: catch (%3)").arg(name).arg(line).arg(text.mid(open, text.indexOf(u')', open) - open));
        }
    }
    // The tracer may drop what it cannot write, nothing else in its file may.
    vesktest::WriteSource(root, QStringLiteral("data/trace.cpp"),
                "void WriteTrace(const QString& c, const QString& t)\n{ try { Add(t); } catch (const Exception&) {} }\n"
                "void Other()\n{ try { Add(); } catch (const Exception&) {} }\n");
    expected << QStringLiteral("data/trace.cpp:4: catch (const Exception&)");
    expected.sort();
    EXPECT_EQ(CatchViolations(root), expected);
}

TEST(CatchBlocks, SourceTreeDropsNoError)
{
    const QString root = QDir(QStringLiteral(VESK_SOURCE_DIR)).canonicalPath();
    ASSERT_TRUE(QFileInfo::exists(root + QStringLiteral("/platform/core/exception.h"))) << root.toStdString();
    const QStringList violations = CatchViolations(root);
    EXPECT_EQ(violations, QStringList()) << violations.join(u'\n').toStdString();
}
