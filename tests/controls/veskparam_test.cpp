/*
 * Checks how a command line is split into switches, their values and bare arguments. The parser
 * calls onMatch for each argument it accepts; the handler reads the item index and the text as
 * typed, and may call NextArg to consume the following argument as a value. Problems show up as
 * messages recorded by TDialogSeam, and halts go through the static HaltHook or, without one,
 * through Halted. Both are shared state, so the fixture resets the messages around each test and
 * holds the hook in a scope.
 */
#include "controls/veskparam.h"

#include "platform/ui/dialogseam.h"
#include "valuescope.h"

#include <gtest/gtest.h>

namespace {

// The switches of the main program that matter here; the first three take a value.
const QStringList Switches = {
    QStringLiteral("/P"), QStringLiteral("/F"), QStringLiteral("/T"),
    QStringLiteral("/Trace"), QStringLiteral("/Tracefile"), QStringLiteral("/Sql"),
};

// Index 0 is the program name, so the real arguments start at 1. The empty check matters because
// splitting an empty string would yield one empty argument. Arguments in the test data cannot
// contain spaces.
QStringList CommandLine(const QString& args)
{
    QStringList list{QStringLiteral("vesk")};
    if (!args.isEmpty())
        list += args.split(QLatin1Char(' '));
    return list;
}

// Joins each message as "caption|text", so a whole sequence can be compared in one step.
QStringList ShownMessages()
{
    QStringList shown;
    for (const TShownMessage& m : TDialogSeam::ShownMessages())
        shown << m.Caption + QLatin1Char('|') + m.Text;
    return shown;
}

// Walks a command line the way a start-up form does and describes every match as
// "<item or bare>:<as typed>[=<value>]".
struct Walk {
    // The handler captures this Walk, so the parameter object must get a new onMatch before it is
    // parsed again once the Walk is gone.
    QStringList matches;
    bool result = false;

    explicit Walk(TVeskParam& param, const QString& args)
    {
        param.SetArguments(CommandLine(args));
        param.onMatch = [this](TVeskParam* sender, bool&) {
            const int index = sender->ItemIndex();
            // Index -1 marks a bare argument. The typed text is read before NextArg moves the walk
            // forward.
            QString text = (index < 0 ? QStringLiteral("bare") : sender->Items().at(index))
                + QLatin1Char(':') + sender->GetCurrentArg();
            // Items 0 to 2 are /P, /F and /T, the switches that take a value. The order of
            // Switches therefore matters here and in the tests that compare ItemIndex with a
            // number.
            if (index >= 0 && index <= 2) {
                QString value;
                sender->NextArg(value, QStringLiteral("<default>"), false, QStringLiteral("Missing value for "));
                text += QLatin1Char('=') + value;
            }
            matches << text;
        };
        result = param.Parse();
    }
};

class VeskParam : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TDialogSeam::Reset();
        param.SetItems(Switches);
        param.BadMessage = QStringLiteral("Unknown switch: ");
    }
    void TearDown() override { TDialogSeam::Reset(); }
    // HaltHook is static and outlasts a single test, unlike param, which is built anew for each
    // one.
    vesktest::ValueScope<std::function<void()>> haltHook{TVeskParam::HaltHook};
    TVeskParam param;
};

} // namespace

// The parameter character is kept, the letter after it becomes upper case and the rest lower case.
// Text without that character gets its own first letter raised, as "sql" becomes "Sql".
TEST_F(VeskParam, NormalisedForm)
{
    struct Case {
        const char* text;
        const char* normal;
    };
    const Case cases[] = {
        {"/TRACEFILE", "/Tracefile"}, {"/tracefile", "/Tracefile"}, {"/tf", "/Tf"}, {"/TF", "/Tf"},
        {"sql", "Sql"}, {"SQL", "Sql"}, {"/", "/"}, {"", ""}, {"/3", "/3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(param.Normalize(QString::fromUtf8(c.text)), QString::fromUtf8(c.normal)) << c.text;
    EXPECT_EQ(param.Items(), (QStringList{"/P", "/F", "/T", "/Trace", "/Tracefile", "/Sql"}));

    param.ParameterChar = QLatin1Char('-');
    EXPECT_EQ(param.Normalize(QStringLiteral("-TRACE")), QStringLiteral("-Trace"));
    // With "-" as the parameter character, "/" is an ordinary first character. It takes the place
    // of the capital, so everything after it is lowered.
    EXPECT_EQ(param.Normalize(QStringLiteral("/TRACE")), QStringLiteral("/trace"));
}

TEST_F(VeskParam, WalksCommandLines)
{
    struct Case {
        const char* args;
        QStringList matches;
        QStringList messages;
    };
    // In the first row /p matches item 0 whatever its case and takes /srv/vesk as its value,
    // /TRACE matches item 3, and x matches no item and is bare. Switches match as a whole, so
    // /tracefile is not taken for /Trace.
    const Case cases[] = {
        {"/p /srv/vesk /TRACE x", {"/P:/p=/srv/vesk", "/Trace:/TRACE", "bare:x"}, {}},
        {"/SQL sql", {"/Sql:/SQL", "bare:sql"}, {}},
        {"/tracefile /Trace", {"/Tracefile:/tracefile", "/Trace:/Trace"}, {}},
        {"/F /srv/VeskSys.ini /T 3", {"/F:/F=/srv/VeskSys.ini", "/T:/T=3"}, {}},
        // A value switch does not swallow the switch after it.
        {"/P /Trace", {"/P:/P=<default>", "/Trace:/Trace"},
         {"Required Argument Missing|Missing value for /P"}},
        {"/p /sql", {"/P:/p=<default>", "/Sql:/sql"}, {"Required Argument Missing|Missing value for /P"}},
        // ... but a path that starts with the parameter character is a value.
        {"/P /unknown", {"/P:/P=/unknown"}, {}},
        {"/P", {"/P:/P=<default>"}, {"Required Argument Missing|Missing value for /P"}},
        // Unknown switches are reported and the walk goes on.
        {"/bogus /Sql", {"/Sql:/Sql"}, {"Invalid Argument|Unknown switch: /bogus"}},
        // A bare absolute path names the system INI file; it is no switch.
        {"/srv/vesk x", {"bare:/srv/vesk", "bare:x"}, {}},
        {"/home/u/VeskSys.ini", {"bare:/home/u/VeskSys.ini"}, {}},
        {"/Trace /home/u/VeskSys.ini", {"/Trace:/Trace", "bare:/home/u/VeskSys.ini"}, {}},
        {"", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // The parameter object is shared by all rows, but the messages must be those of one row
        // only.
        TDialogSeam::Reset();
        Walk walk(param, QString::fromUtf8(c.args));
        // An unknown switch or a missing value does not make Parse fail here, as no row asks for a
        // halt.
        EXPECT_TRUE(walk.result);
        EXPECT_EQ(walk.matches, c.matches);
        EXPECT_EQ(ShownMessages(), c.messages);
    }
}

TEST_F(VeskParam, PositionsAndStop)
{
    // Positions are 1 for /P, 2 for /srv, 3 for a and 4 for b. NextArg consumes 2, so the handler
    // sees only 1 and 3.
    param.SetArguments(CommandLine(QStringLiteral("/P /srv a b")));
    QList<int> seen;
    param.onMatch = [&](TVeskParam* sender, bool& cont) {
        seen << sender->ArgIndex();
        if (sender->ItemIndex() == 0) {
            QString value;
            EXPECT_TRUE(sender->NextArg(value, QString(), false, QString()));
            EXPECT_EQ(sender->NextArgIndex(), 3);
        }
        if (sender->GetCurrentArg() == QStringLiteral("a"))
            cont = false;
    };
    EXPECT_FALSE(param.Parse());
    EXPECT_EQ(seen, (QList<int>{1, 3}));
    // After the stop at a, the next position points at b, which was not visited.
    EXPECT_EQ(param.NextArgIndex(), 4);
    EXPECT_TRUE(ShownMessages().isEmpty());
}

TEST_F(VeskParam, MissingHandlerAndHalts)
{
    // No onMatch is set yet, so Parse refuses to walk and shows a message instead.
    param.SetArguments(CommandLine(QStringLiteral("/Sql")));
    EXPECT_FALSE(param.Parse());
    EXPECT_EQ(ShownMessages(),
              QStringList{QStringLiteral("Missing Property|You must specify an onMatch event to parse.")});
    ASSERT_EQ(TDialogSeam::ShownMessages().size(), 1);
    EXPECT_EQ(TDialogSeam::ShownMessages().first().Icon, miStop);

    // An unknown switch with haltOnBadParameter stops the program before the next one.
    TDialogSeam::Reset();
    int halts = 0;
    // The hook only counts, so control returns to the test after the halt and the results can be
    // checked.
    TVeskParam::HaltHook = [&] { ++halts; };
    param.haltOnBadParameter = true;
    param.SetArguments(CommandLine(QStringLiteral("/bogus /Sql")));
    QStringList matched;
    param.onMatch = [&](TVeskParam* sender, bool&) { matched << sender->GetCurrentArg(); };
    EXPECT_FALSE(param.Parse());
    EXPECT_EQ(halts, 1);
    EXPECT_TRUE(matched.isEmpty());
    EXPECT_EQ(ShownMessages(), QStringList{QStringLiteral("Invalid Argument|Unknown switch: /bogus")});

    // A missing value with halt set stops the program; without a message nothing shows.
    TDialogSeam::Reset();
    halts = 0;
    param.SetArguments(CommandLine(QStringLiteral("/t")));
    QString value = QStringLiteral("old");
    param.onMatch = [&](TVeskParam* sender, bool&) {
        // Nothing follows /t, so NextArg returns false and puts the default "1" in place of "old".
        // The third argument asks for the halt, and the empty message suppresses the dialog.
        EXPECT_FALSE(sender->NextArg(value, QStringLiteral("1"), true, QString()));
    };
    // The hook has dealt with the halt and no argument is left, so the walk counts as complete.
    EXPECT_TRUE(param.Parse());
    EXPECT_EQ(value, QStringLiteral("1"));
    EXPECT_EQ(halts, 1);
    EXPECT_TRUE(ShownMessages().isEmpty());
}

// Without a halt handler a bad switch ends the walk and leaves the ending to the program,
// which is still running afterwards; a missing value with halt does the same.
TEST_F(VeskParam, HaltWithoutHandlerLeavesTheExitToTheProgram)
{
    // An empty hook selects the other path: Parse returns false and Halted tells the caller why.
    TVeskParam::HaltHook = {};
    param.haltOnBadParameter = true;
    QStringList matched;
    param.onMatch = [&](TVeskParam* sender, bool&) { matched << sender->GetCurrentArg(); };
    param.SetArguments(CommandLine(QStringLiteral("/Sql /bogus /Trace")));
    EXPECT_FALSE(param.Parse());
    EXPECT_TRUE(param.Halted());
    EXPECT_EQ(matched, QStringList{QStringLiteral("/Sql")});

    param.SetArguments(CommandLine(QStringLiteral("/Sql")));
    EXPECT_TRUE(param.Parse());
    // Each Parse starts with the halt state cleared, so the earlier bad switch has no effect on
    // this run.
    EXPECT_FALSE(param.Halted());

    param.SetArguments(CommandLine(QStringLiteral("/T /Sql")));
    param.onMatch = [&](TVeskParam* sender, bool&) {
        QString value;
        // /Sql is a known switch and cannot be the value of /T, so NextArg halts. The handler
        // still runs to its end and records /T, but the walk stops before /Sql.
        if (sender->ItemIndex() == 2)
            sender->NextArg(value, QString(), true, QString());
        matched << sender->GetCurrentArg();
    };
    // The two runs above added to the same list.
    matched.clear();
    EXPECT_FALSE(param.Parse());
    EXPECT_TRUE(param.Halted());
    EXPECT_EQ(matched, QStringList{QStringLiteral("/T")});
}

