// The table detail editor on a real SQLite lookup table: what it builds for each kind of
// field, label shortening, relayout without recreation, the extra buttons and check boxes,
// and typing, leaving and posting through the editors it made.
#include "controls/data/tabledetail.h"
#include "controls/data/veskcomboedit.h"
#include "controls/data/veskdbcheckbox.h"
#include "controls/data/veskdbedit.h"
#include "controls/data/veskdbmemo.h"
#include "controls/data/vesklabel.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "pictures.h"
#include "testenv.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Each test gets a Codes table with one row and seven fields, a data source on it, and a visible
// editor that is not linked yet. The test makes the link itself with SetDatasource, because that
// call builds the entries; options, colours and callbacks meant for the first build are set before
// it. The editors then show the row and write to it through the source, and IndexOfField leads
// from a field name to the entry number that the label and its control share.
struct DetailFixture : ::testing::Test
{
    std::unique_ptr<TDatabase> db;
    std::unique_ptr<TTable> table;
    TDataSource source;
    std::unique_ptr<TTableDetail> detail;

    void SetUp() override
    {
        // The static counter outlives the fixture object, which is new for each test, so the names
        // run DETAIL1, DETAIL2 and so on and no two tests share one.
        static int counter = 0;
        db = std::make_unique<TDatabase>();
        db->SetDatabaseName(QStringLiteral("DETAIL%1").arg(++counter));
        db->SetDirectory(vesktest::newTempDir(QStringLiteral("detail")));
        db->Open();
        table = std::make_unique<TTable>();
        table->SetDatabaseName(db->DatabaseName());
        table->SetTableName(QStringLiteral("Codes"));
        // The order here is the order of the entries. The sizes matter to the tests: 6 gives an
        // edit of six letters, 200 is too wide for the box, and 1 falls under the smallest edit
        // width.
        table->FieldDefs().Add(QStringLiteral("_ID"), ftInteger, 0, true);
        table->FieldDefs().Add(QStringLiteral("Code"), ftString, 6);
        table->FieldDefs().Add(QStringLiteral("Description"), ftString, 200);
        table->FieldDefs().Add(QStringLiteral("Mark"), ftString, 1);
        table->FieldDefs().Add(QStringLiteral("_Inactive"), ftSmallint);
        table->FieldDefs().Add(QStringLiteral("Notes"), ftMemo);
        table->FieldDefs().Add(QStringLiteral("Started"), ftDate);
        table->IndexDefs().Add(QString(), QStringLiteral("_ID"), ixPrimary | ixUnique);
        table->CreateTable();
        db->Execute(QStringLiteral("INSERT INTO Codes VALUES (1, 'NET', 'Network and cabling', "
                                   "'A', 0, 'Switch room 2', '2026-03-01')"),
                    {});
        table->Open();
        // The labels are set once the table is open and before the editor sees it, so the first
        // build already uses them. This caption has more letters than the Description one, yet
        // must not widen the label column.
        table->FieldByName(QStringLiteral("_Inactive"))
            ->SetDisplayLabel(QStringLiteral("Inactive entry that nobody uses any longer"));
        table->FieldByName(QStringLiteral("Description"))
            ->SetDisplayLabel(QStringLiteral("Description of the code as users see it"));
        source.SetDataSet(table.get());
        detail = std::make_unique<TTableDetail>();
        detail->resize(420, 320);
        detail->show();
    }
    void TearDown() override
    {
        // The editors go first, while the source they are linked to still has its table. The
        // source is a plain member that outlives this method, so it lets go of the table before
        // the table is destroyed; the database the table works in goes last.
        detail.reset();
        source.SetDataSet(nullptr);
        table.reset();
        db.reset();
    }

    // Matches the name exactly, case included, unlike FindFieldControl. Entries without a control,
    // such as added buttons, give a null pointer that the cast passes on, so they are skipped.
    // Returns -1 when no entry shows the field.
    int IndexOfField(const QString& name) const
    {
        for (int i = 0; i < detail->EntryCount(); ++i) {
            auto* data = dynamic_cast<TDataAwareControl*>(detail->GetEntryControl(i));
            if (data && data->DataField() == name)
                return i;
        }
        return -1;
    }
};

} // namespace

TEST_F(DetailFixture, BuildsOnlyWithASourceAndWhenActive)
{
    EXPECT_EQ(detail->EntryCount(), 0);
    EXPECT_EQ(detail->ShownEntryCount(), 0);
    // While inactive, the editor accepts the source but builds nothing. Activating it later must
    // build from the source it was given, without a second SetDatasource.
    detail->SetActive(false);
    detail->SetDatasource(&source);
    EXPECT_EQ(detail->EntryCount(), 0);
    detail->SetActive(true);
    EXPECT_EQ(detail->EntryCount(), 7);
    EXPECT_EQ(detail->ShownEntryCount(), 7);
    EXPECT_EQ(detail->DisplayFields.size(), 7);

    // After clearing, a lookup by name has to give null rather than a pointer to an editor that is
    // gone.
    detail->ClearControls();
    EXPECT_EQ(detail->EntryCount(), 0);
    EXPECT_EQ(detail->FindFieldControl(QStringLiteral("Code")), nullptr);
}

TEST_F(DetailFixture, EditorsFollowTheFieldKinds)
{
    detail->SetDatasource(&source);
    // Expected sizes come from the font, so the test does not depend on one machine's fonts. With
    // a font height of 16 a line is 18, and the second entry starts at 4 + 18 + 6 = 28.
    const QFontMetrics metrics(detail->font());
    const int w = metrics.horizontalAdvance(QLatin1Char('W'));
    const int line = metrics.height() + 2;

    // The lower-case name is deliberate: the field is called Code, and the lookup has to find it
    // whatever the case.
    auto* code = qobject_cast<TVeskDBEdit*>(detail->FindFieldControl(QStringLiteral("code")));
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->text(), QStringLiteral("NET"));
    // The second entry: below the ID's edit and the line spacing.
    EXPECT_EQ(code->geometry(), QRect(detail->FieldLeft(), 4 + line + 6, 6 * w, line));

    // A one-character field still gets two characters.
    auto* mark = detail->FindFieldControl(QStringLiteral("Mark"));
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->width(), 2 * w);

    // A Yes/No field is a check box with the label as its caption; its label is hidden
    // and keeps its full text.
    const int flagIndex = IndexOfField(QStringLiteral("_Inactive"));
    // The number is used below for both the label and the control, so a -1 has to stop the test
    // here.
    ASSERT_GE(flagIndex, 0);
    auto* flag = qobject_cast<TVeskDBCheckBox*>(detail->GetEntryControl(flagIndex));
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(flag->text(), QStringLiteral(" Inactive entry that nobody uses any longer"));
    EXPECT_FALSE(detail->GetEntry(flagIndex)->isVisible());
    EXPECT_FALSE(flag->isChecked());

    auto* notes = qobject_cast<TVeskDBMemo*>(detail->FindFieldControl(QStringLiteral("Notes")));
    ASSERT_NE(notes, nullptr);
    // A memo is five lines high and as wide as the field column allows, whatever its text; the
    // text here would fit on one line.
    EXPECT_EQ(notes->height(), 5 * line);
    EXPECT_EQ(notes->width(), detail->MaxFieldWidth());
    EXPECT_EQ(notes->toPlainText(), QStringLiteral("Switch room 2"));

    // Labels are right-aligned in the label column; the widest label (Yes/No ones left
    // out) sets the column's width.
    const int codeIndex = IndexOfField(QStringLiteral("Code"));
    auto* label = qobject_cast<TVeskLabel*>(detail->GetEntry(codeIndex));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->alignment() & Qt::AlignRight);
    EXPECT_EQ(label->geometry().left(), 4);
    // The column is wide enough for the caption with an asterisk after it, so the expected text
    // carries one.
    EXPECT_EQ(detail->MaxLabelWidth(),
              metrics.horizontalAdvance(QStringLiteral("Description of the code as users see it*")));

    // Entries follow one another with the line spacing.
    const int descIndex = IndexOfField(QStringLiteral("Description"));
    // QRect::bottom() is the last row inside the rectangle, hence the 1 before the spacing of 6.
    // An edit at 28 with height 18 ends at row 45, and the next one starts at 52.
    EXPECT_EQ(detail->GetEntryControl(descIndex)->y(), code->geometry().bottom() + 1 + 6);

    // Double click on a date field reaches the window.
    QWidget* clicked = nullptr;
    // The callback is handed the editor that was clicked, so one handler can serve several date
    // fields.
    detail->OnDateDblClick = [&](QWidget* sender) { clicked = sender; };
    QWidget* started = detail->FindFieldControl(QStringLiteral("Started"));
    QTest::mouseDClick(started, Qt::LeftButton);
    EXPECT_EQ(clicked, started);

    vesktest::KeepPicture(detail->grab().toImage(), QStringLiteral("tabledetail.png"));
}

TEST_F(DetailFixture, LongLabelsEndInDotsExceptYesNoOnes)
{
    // SizeLabels is left out so that the 90 pixels set next stay the limit, instead of the column
    // growing to its widest label. Both calls come before the source, so the first build obeys
    // them.
    detail->SetOptions(SizeFields);
    detail->SetMaxLabelWidth(90);
    detail->SetDatasource(&source);
    const QFontMetrics metrics(detail->LabelFont());
    auto* desc = qobject_cast<TVeskLabel*>(detail->GetEntry(IndexOfField(QStringLiteral("Description"))));
    ASSERT_NE(desc, nullptr);
    EXPECT_TRUE(desc->text().endsWith(QStringLiteral("...")));
    EXPECT_LE(metrics.horizontalAdvance(desc->text()), 90);
    // With the three dots taken off, what remains must be the start of the caption. Comparing with
    // its first 23 letters also shows that the end really was cut away.
    EXPECT_TRUE(QStringLiteral("Description of the code").startsWith(desc->text().chopped(3)));
    auto* flag = qobject_cast<QCheckBox*>(detail->GetEntryControl(IndexOfField(QStringLiteral("_Inactive"))));
    EXPECT_EQ(flag->text(), QStringLiteral(" Inactive entry that nobody uses any longer"));
}

TEST(TableDetailLabels, ShortenLabelStopsWhenNothingFits)
{
    const QFontMetrics metrics(QApplication::font());
    const int dots = metrics.horizontalAdvance(QStringLiteral("..."));
    const QString caption = QStringLiteral("Responsible technician");
    struct Case { int width; bool fullCaption; };
    // If the dots measure 12 pixels, the widths tried are the full caption, 13, 11, 0 and -5. The
    // last three cannot hold even the dots, so shortening has to stop when no letters are left and
    // not wait for a fit.
    for (const Case& c : {Case{metrics.horizontalAdvance(caption), true}, Case{dots + 1, false},
                          Case{dots - 1, false}, Case{0, false}, Case{-5, false}}) {
        const QString shown = TTableDetail::ShortenLabel(caption, metrics, c.width);
        if (c.fullCaption) {
            EXPECT_EQ(shown, caption);
            continue;
        }
        EXPECT_TRUE(shown.endsWith(QStringLiteral("..."))) << c.width;
        // Below the width of the dots the result is the bare dots, wider than asked for; from that
        // width up the limit holds.
        if (c.width >= dots)
            EXPECT_LE(metrics.horizontalAdvance(shown), c.width);
        else
            EXPECT_EQ(shown, QStringLiteral("...")) << c.width;
    }
    // An empty caption already fits a width of 0, so it gets no dots.
    EXPECT_EQ(TTableDetail::ShortenLabel(QString(), metrics, 0), QString());
}

TEST_F(DetailFixture, WideStringBecomesAMemoOnlyWhenAsked)
{
    detail->SetDatasource(&source);
    EXPECT_NE(qobject_cast<TVeskDBEdit*>(detail->FindFieldControl(QStringLiteral("Description"))),
              nullptr);

    // The options have to be in place before the build that uses them, so the source is taken away
    // first and given back last. DisplayFields still lists the seven fields of the first build and
    // is emptied in between.
    detail->SetDatasource(nullptr);
    detail->SetOptions(SizeLabels | SizeFields | UseMemoforEdit);
    detail->DisplayFields.clear();
    detail->SetDatasource(&source);
    auto* memo = qobject_cast<TVeskDBMemo*>(detail->FindFieldControl(QStringLiteral("Description")));
    ASSERT_NE(memo, nullptr);
    // The code field fits and stays an edit.
    EXPECT_NE(qobject_cast<TVeskDBEdit*>(detail->FindFieldControl(QStringLiteral("Code"))), nullptr);
}

TEST_F(DetailFixture, RelayoutMovesEntriesWithoutRecreatingThem)
{
    detail->SetDatasource(&source);
    // A QPointer turns null when its widget is destroyed, so the check after the new spacing
    // proves that these very widgets were moved and not replaced.
    QPointer<QWidget> code = detail->FindFieldControl(QStringLiteral("Code"));
    QPointer<QWidget> desc = detail->FindFieldControl(QStringLiteral("Description"));
    // Both gaps are measured from bottom() and so are one too large alike; only the difference
    // counts. Spacing going from 6 to 20 turns 7 into 21, which is 14 more.
    const int gapBefore = desc->y() - code->geometry().bottom();
    detail->SetLineSpacing(20);
    ASSERT_TRUE(code && desc);
    EXPECT_EQ(code, detail->FindFieldControl(QStringLiteral("Code")));
    EXPECT_EQ(desc->y() - code->geometry().bottom(), gapBefore + 14);
    EXPECT_TRUE(detail->isVisible());

    // A narrower box narrows the memo.
    QWidget* notes = detail->FindFieldControl(QStringLiteral("Notes"));
    const int wide = notes->width();
    // The fixture made the box 420 wide, so it loses 60, and the memo must lose the same. The box
    // is visible, so Qt delivers the resize at once and the new width can be read on the next
    // line.
    detail->resize(360, 320);
    EXPECT_EQ(notes->width(), wide - 60);
}

TEST_F(DetailFixture, ButtonsAndCheckBoxesGoBelowTheFields)
{
    detail->SetDatasource(&source);
    // The position is passed along and changed: each call places its control there and moves the
    // number to the first row below it. That is how the check box lands under the button without
    // the test working out a place.
    int position = detail->Position();
    QPushButton* button = detail->AddButton(QStringLiteral("Add code"), position);
    QCheckBox* box = detail->AddCheckBox(QStringLiteral("Show inactive"), position);
    EXPECT_EQ(detail->EntryCount(), 9);
    // The fields take entries 0 to 6, so the button is entry 7. An added button is itself the
    // entry and has no control beside it.
    EXPECT_EQ(detail->GetEntryControl(7), nullptr);
    EXPECT_EQ(detail->GetEntry(7), button);
    EXPECT_EQ(button->x(), detail->FieldLeft());
    EXPECT_EQ(button->height(), detail->LineHeight() + 8);
    EXPECT_EQ(box->y(), button->geometry().bottom() + 1);
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(position, box->geometry().bottom() + 1);
    vesktest::KeepPicture(detail->grab().toImage(), QStringLiteral("tabledetail-buttons.png"));
}

TEST_F(DetailFixture, TypingLeavingAndPostingWritesTheRecord)
{
    detail->SetDatasource(&source);
    // Focus moves only within an active window, and both the typing and the leaving by Tab depend
    // on real focus.
    QApplication::setActiveWindow(detail.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(detail.get()));
    auto* code = qobject_cast<TVeskDBEdit*>(detail->FindFieldControl(QStringLiteral("Code")));
    code->setFocus();
    // Selecting the old text makes the typed letters replace NET instead of joining it.
    code->selectAll();
    QTest::keyClicks(code, QStringLiteral("LAN"));
    // Typing alone must bring the table into the edit state; the test never calls Edit itself.
    EXPECT_EQ(table->State(), dsEdit);
    QTest::keyClick(code, Qt::Key_Tab);
    table->Post();
    // Reads the record again, so the comparison is with what was stored and not with what the edit
    // left behind.
    table->Refresh();
    EXPECT_EQ(table->FieldByName(QStringLiteral("Code"))->AsString(), QStringLiteral("LAN"));

    auto* flag = qobject_cast<TVeskDBCheckBox*>(detail->FindFieldControl(QStringLiteral("_Inactive")));
    // A check box reacts only on its mark and caption, and the widget may be wider than both.
    // Eight pixels from the left edge hits the mark at any width.
    QTest::mouseClick(flag, Qt::LeftButton, {}, QPoint(8, flag->height() / 2));
    table->Post();
    EXPECT_EQ(table->FieldByName(QStringLiteral("_Inactive"))->AsInteger(), 1);
}

TEST_F(DetailFixture, ReadOnlyDatasetGetsTheButtonFaceColour)
{
    // The table is closed while its read-only setting changes, and opened again before the editor
    // is linked to it.
    table->Close();
    table->SetReadOnly(true);
    table->Open();
    detail->SetFieldColor(QColor(Qt::yellow));
    detail->SetDatasource(&source);
    QWidget* code = detail->FindFieldControl(QStringLiteral("Code"));
    // The yellow set above must give way here: on a table that cannot be edited the button colour
    // wins over the field colour.
    EXPECT_EQ(code->palette().color(QPalette::Base), detail->palette().color(QPalette::Button));

    table->Close();
    table->SetReadOnly(false);
    table->Open();
    detail->SetDatasource(&source);
    // Setting the source may have built new editors, so the control is looked up again rather than
    // used through the earlier pointer.
    code = detail->FindFieldControl(QStringLiteral("Code"));
    EXPECT_EQ(code->palette().color(QPalette::Base), QColor(Qt::yellow));
}

TEST_F(DetailFixture, BeforeFieldCreateChoosesLookupCombos)
{
    // The type arrives by reference holding the editor's own choice, and the callback overwrites
    // it for two fields only. It has to be set before SetDatasource, which creates the editors.
    detail->BeforeFieldCreate = [](TTableDetail*, TField* field, int& type, int&) {
        if (field->FieldName() == QStringLiteral("Code"))
            type = detDataLookupCombo;
        else if (field->FieldName() == QStringLiteral("Mark"))
            type = detLookupComboEdit;
    };
    detail->SetDatasource(&source);
    const int w = QFontMetrics(detail->font()).horizontalAdvance(QLatin1Char('W'));
    auto* code = qobject_cast<TVeskDBComboEdit*>(detail->FindFieldControl(QStringLiteral("Code")));
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->text(), QStringLiteral("NET"));
    EXPECT_EQ(code->ShowComboButton(), scFocused);
    EXPECT_EQ(code->width(), 6 * w);
    EXPECT_EQ(code->height(), detail->LineHeight());
    ASSERT_NE(code->DisplayLabel(), nullptr);
    EXPECT_EQ(code->DisplayLabel()->text(), QStringLiteral("Code"));

    QWidget* mark = detail->FindFieldControl(QStringLiteral("Mark"));
    ASSERT_NE(mark, nullptr);
    // The two lookup types differ in class: the first gives the data-bound combo, the second a
    // TVeskComboEdit that is not one, with its button always shown and three pixels higher than a
    // line.
    EXPECT_EQ(qobject_cast<TVeskDBComboEdit*>(mark), nullptr);
    auto* markCombo = qobject_cast<TVeskComboEdit*>(mark);
    ASSERT_NE(markCombo, nullptr);
    EXPECT_EQ(markCombo->ShowComboButton(), scAlways);
    EXPECT_EQ(mark->height(), detail->LineHeight() + 3);
}
