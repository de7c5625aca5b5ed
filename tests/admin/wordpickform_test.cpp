// The keyword picker on the shared keyword list of a new server directory: the chosen and
// the offered words, new and deleted words, the text written back, a word with ", ", and
// another administrator adding a word (in another program) while the dialog is open.
#include "admin/wordpickform.h"
#include "data/shared/revinimemo.h"

#include "lookupfixture.h"

#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>

using namespace lookuptest;

namespace {

// Runs the keyword dialog through PickKeywords on a stored shared list that starts as Disk, Mail
// and Printer. Each test hands Pick a script, which is queued as the dialog's handler and works
// the form's lists and buttons directly. Afterwards the test compares the text written back with
// the expected words, and where the shared list matters it reads that again through Master.
// Changes to the shared list are expected there only once OK has closed the dialog.
class WordPickTest : public LookupFixture
{
protected:
    void SetUp() override
    {
        LookupFixture::SetUp();
        SaveMaster({"Disk", "Mail", "Printer"});
    }
    void SaveMaster(const QStringList& words)
    {
        TIniRevisionList list("knowledge", "keywords");
        list.Items = words;
        list.SaveSection();
    }
    // Loads through a new list object, so it sees what was stored and not what a dialog holds.
    // Sorting frees the comparisons from the stored order.
    QStringList Master()
    {
        TIniRevisionList list("knowledge", "keywords");
        list.LoadSection();
        QStringList words = list.Items;
        words.sort(Qt::CaseInsensitive);
        return words;
    }
    static QStringList Items(const QListWidget* list)
    {
        QStringList items;
        for (int i = 0; i < list->count(); ++i)
            items << list->item(i)->text();
        return items;
    }
    // A failed ASSERT leaves only this function; the calling script goes on with whatever was
    // selected before.
    static void Select(QListWidget* list, const QString& word)
    {
        const auto found = list->findItems(word, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << word.toStdString();
        list->setCurrentItem(found.first());
        found.first()->setSelected(true);
    }
    // Runs PickKeywords on Current; Script works the dialog; true when OK closed it.
    bool Pick(const QString& current, QString& result, const std::function<void(TWordPickForm&)>& script)
    {
        // The handler holds references to Pick's arguments, so the dialog has to run before Pick
        // returns.
        TDialogSeam::QueueDialogHandler([&](QDialog& d) {
            auto& form = static_cast<TWordPickForm&>(d);
            script(form);
            // A script that closes the dialog neither way also counts as Cancel.
            return form.result() == QDialog::Accepted ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
        return PickKeywords(nullptr, "Select Keywords", "Keywords", result, current, "Selected Keywords",
                            "Available Keywords",
                            "Select the words from the appropriate list.\rIf the word is not in the list, click 'New Word'.");
    }
};

TEST_F(WordPickTest, ChosenWordsLeaveTheOfferAndComeBackSorted)
{
    QString result;
    ASSERT_TRUE(Pick("Printer, Legacy", result, [&](TWordPickForm& f) {
        EXPECT_EQ(Items(f.Words), (QStringList{"Legacy", "Printer"}));
        // A chosen word that is not in the shared list is never offered.
        EXPECT_EQ(Items(f.AvailWordList), (QStringList{"Disk", "Mail"}));
        EXPECT_FALSE(f.AddWordButton->isEnabled());
        EXPECT_TRUE(f.AllWordButton->isEnabled());
        Select(f.AvailWordList, "Disk");
        // Selecting in code does not move the focus, so the list's enter handler is called by
        // hand; the add button is off before this and on after it.
        f.AvailListEnter(f.AvailWordList);
        EXPECT_TRUE(f.AddWordButton->isEnabled());
        EXPECT_TRUE(f.DeleteBtn->isEnabled());
        f.AddWordButtonClick();
        // Removing the word outside the shared list drops it for good.
        Select(f.Words, "Legacy");
        f.AvailListEnter(f.Words);
        f.RemoveWordButtonClick();
        EXPECT_EQ(Items(f.AvailWordList), QStringList{"Mail"});
        f.OKButtonClick();
    }));
    // Legacy and Printer, plus Disk, minus Legacy, joined with ", ".
    EXPECT_EQ(result, "Disk, Printer");
}

TEST_F(WordPickTest, NewWordsJoinTheSharedListAsItSpellsThem)
{
    QString result;
    // One answer per click below, taken in this order; a fifth prompt would find the list empty.
    QStringList answers = {"  mail ", "Network", "a, b", ""};
    ASSERT_TRUE(Pick("", result, [&](TWordPickForm& f) {
        f.InputHook = [&](const QString& caption, const QString& prompt, QString& word) {
            EXPECT_EQ(caption, "New Keywords");
            EXPECT_EQ(prompt, "Enter Word");
            word = answers.takeFirst();
            // True stands for OK in the prompt, so the last answer is a confirmed empty word and
            // not a cancelled prompt.
            return true;
        };
        f.NewWordBtnClick(); // "mail": the shared list's "Mail"
        f.NewWordBtnClick(); // "Network": new
        f.NewWordBtnClick(); // "a, b": refused
        f.NewWordBtnClick(); // empty: ignored
        EXPECT_EQ(Items(f.Words), (QStringList{"Mail", "Network"}));
        EXPECT_EQ(Items(f.AvailWordList), (QStringList{"Disk", "Printer"}));
        vesktest::KeepPicture(f.grab().toImage(), PictureName("wordpickform-keywords"));
        f.OKButtonClick();
    }));
    EXPECT_EQ(result, "Mail, Network");
    EXPECT_EQ(Master(), (QStringList{"Disk", "Mail", "Network", "Printer"}));
    // Only "a, b" brings a message. The chosen words are joined with ", ", so such a word would
    // read back as two.
    ASSERT_EQ(TDialogSeam::ShownMessages().size(), 1);
    EXPECT_EQ(TDialogSeam::ShownMessages().first().Caption, "Invalid Value");
    EXPECT_EQ(TDialogSeam::ShownMessages().first().Text, "A keyword cannot contain \", \".");
}

TEST_F(WordPickTest, DeletingAChosenWordRemovesItFromTheArticleAndTheSharedListAtOkOnly)
{
    // Both passes take the same steps up to the last button, so any difference in the outcome
    // comes from OK or Cancel.
    const auto script = [&](TWordPickForm& f, bool ok) {
        Select(f.Words, "Mail");
        f.AvailListEnter(f.Words);
        // Has to be queued before the click, which asks its question at once.
        TDialogSeam::QueueMessageAnswer(mrYes);
        f.DeleteBtnClick();
        EXPECT_EQ(TDialogSeam::ShownMessages().last().Caption, "Remove Mail");
        EXPECT_EQ(Items(f.Words), QStringList{"Disk"});
        if (ok)
            f.OKButtonClick();
        else
            f.reject();
    };
    QString result;
    EXPECT_FALSE(Pick("Disk, Mail", result, [&](TWordPickForm& f) { script(f, false); }));
    // Cancel still fills the result, with the text passed in, although it was empty before.
    EXPECT_EQ(result, "Disk, Mail");
    EXPECT_EQ(Master(), (QStringList{"Disk", "Mail", "Printer"}));
    // Starts from the same words again, which works only because the cancelled pass left Mail in
    // the shared list.
    EXPECT_TRUE(Pick("Disk, Mail", result, [&](TWordPickForm& f) { script(f, true); }));
    EXPECT_EQ(result, "Disk");
    EXPECT_EQ(Master(), (QStringList{"Disk", "Printer"}));
}

TEST_F(WordPickTest, AWordAnotherProgramAddsMeanwhileIsKept)
{
    QString result;
    ASSERT_TRUE(Pick("", result, [&](TWordPickForm& f) {
        f.InputHook = [](const QString&, const QString&, QString& word) {
            word = "Scanner";
            return true;
        };
        f.NewWordBtnClick();
        Select(f.AvailWordList, "Printer");
        f.AvailListEnter(f.AvailWordList);
        TDialogSeam::QueueMessageAnswer(mrYes);
        f.DeleteBtnClick();
        QProcess other;
        other.start(vesktest::helperProgram("admin", "lookupadmin"), {"keyword", database, "Router"});
        // The other program must have finished before OK, or Router might not be stored yet when
        // the dialog saves. A failure here leaves the script without OK, so Pick returns false and
        // the test stops.
        ASSERT_TRUE(other.waitForFinished(30000));
        ASSERT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
        f.OKButtonClick();
    }));
    EXPECT_EQ(result, "Scanner");
    // Disk, Mail, Printer, with Scanner added and Printer deleted in the dialog and Router added
    // outside: saving applies the dialog's own changes and does not put back the list as it was at
    // opening.
    EXPECT_EQ(Master(), (QStringList{"Disk", "Mail", "Router", "Scanner"}));
}

} // namespace
