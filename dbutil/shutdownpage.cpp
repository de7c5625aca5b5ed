// The shutdown page of the utility's window: the manual and the scheduled shutdown of
// every running Vesk through [Database Admin] of the shared system INI file, the users
// still connected and the traffic light.
#include "dbutil/backupform.h"

#include "controls/data/zorvinccombo.h"
#include "controls/buttons/zorvframe.h"
#include "data/inimemo.h"
#include "data/messagebox.h"
#include "data/shell/appglobals.h"
#include "dbutil/netconnections.h"
#include "dbutil/utilitypictures.h"
#include "platform/core/datetime.h"
#include "platform/core/exception.h"
#include "platform/core/formatting.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "platform/ui/colors.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QString AdminSection = QStringLiteral("Database Admin");

// The page's texts separate lines with carriage returns, while a label breaks at line feeds. The
// replacement works on a copy, so the caller's text stays as it was.
QString Lines(const QString& Text)
{
    return QString(Text).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

TZorvIncCombo* NewList(QWidget* parent, const char* name, const QStringList& items, int width)
{
    auto* combo = new TZorvIncCombo(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->SetItems(items);
    combo->SetItemIndex(0);
    combo->setFixedWidth(width);
    return combo;
}
} // namespace

void TBackupForm::BuildShutdownPage()
{
    // Created without a parent; adding it to Notebook at the end of this method gives it its
    // owner.
    ShutPage = new QWidget;
    ShutPage->setObjectName(QStringLiteral("ShutPage"));
    auto* page = new QVBoxLayout(ShutPage);
    page->setContentsMargins(4, 4, 4, 4);

    // The light and the state text.
    auto* top = new QHBoxLayout;
    auto* trafFrame = new QFrame(ShutPage);
    trafFrame->setObjectName(QStringLiteral("TrafFrame"));
    trafFrame->setFrameShape(QFrame::Panel);
    trafFrame->setFrameShadow(QFrame::Sunken);
    auto* trafLayout = new QVBoxLayout(trafFrame);
    trafLayout->setContentsMargins(3, 3, 3, 3);
    GIFImage = new QLabel(trafFrame);
    GIFImage->setObjectName(QStringLiteral("GIFImage"));
    GIFImage->setFixedSize(35, 53);
    trafLayout->addWidget(GIFImage);
    StateLabel = new QLabel(ShutPage);
    StateLabel->setObjectName(QStringLiteral("StateLabel"));
    StateLabel->setWordWrap(true);
    StateLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The state text varies in its number of lines; the minimum height keeps short texts from
    // pulling up the controls below.
    StateLabel->setMinimumHeight(80);
    top->addWidget(trafFrame, 0, Qt::AlignTop);
    top->addWidget(StateLabel, 1);
    page->addLayout(top);

    ManualShutdown = new QCheckBox(QStringLiteral(" &Manual Shutdown"), ShutPage);
    ManualShutdown->setObjectName(QStringLiteral("ManualShutdown"));
    page->addWidget(ManualShutdown);
    auto* noteRow = new QHBoxLayout;
    auto* noteLabel = new QLabel(QStringLiteral("Note:"), ShutPage);
    noteLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ShutNoteLabel = new QLabel(
        Lines(QStringLiteral("Checking Manual Shutdown disables Vesk indefinitely.\rUncheck the Manual Shutdown button to enable Vesk.")),
        ShutPage);
    ShutNoteLabel->setObjectName(QStringLiteral("ShutNoteLabel"));
    noteRow->addSpacing(20);
    noteRow->addWidget(noteLabel, 0, Qt::AlignTop);
    noteRow->addWidget(ShutNoteLabel, 1);
    page->addLayout(noteRow);

    auto* line = new QFrame(ShutPage);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    page->addWidget(line);

    ShutActiveCheckBox = new QCheckBox(QStringLiteral(" &Scheduled Shutdown"), ShutPage);
    ShutActiveCheckBox->setObjectName(QStringLiteral("ShutActiveCheckBox"));
    page->addWidget(ShutActiveCheckBox);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(20, 0, 0, 0);
    auto* dayLabel = new QLabel(QStringLiteral("Da&y:"), ShutPage);
    // The lists are created empty here and get their entries from FillShutdownLists.
    DayComboBox = NewList(ShutPage, "DayComboBox", {}, 130);
    dayLabel->setBuddy(DayComboBox);
    auto* shutLabel = new QLabel(QStringLiteral("&Disable at:"), ShutPage);
    ShutHourBox = NewList(ShutPage, "ShutHourBox", {}, 44);
    shutLabel->setBuddy(ShutHourBox);
    ShutMinBox = NewList(ShutPage, "ShutMinBox", {}, 44);
    AP1 = NewList(ShutPage, "AP1", {}, 50);
    auto* startLabel = new QLabel(QStringLiteral("&Resume at:"), ShutPage);
    StartHourBox = NewList(ShutPage, "StartHourBox", {}, 44);
    startLabel->setBuddy(StartHourBox);
    StartMinBox = NewList(ShutPage, "StartMinBox", {}, 44);
    AP2 = NewList(ShutPage, "AP2", {}, 50);
    auto* durationLabel = new QLabel(QStringLiteral("Duration:"), ShutPage);
    DurationPanel = new QLabel(ShutPage);
    DurationPanel->setObjectName(QStringLiteral("DurationPanel"));
    DurationPanel->setFrameShape(QFrame::Panel);
    DurationPanel->setFrameShadow(QFrame::Sunken);
    DurationPanel->setMinimumWidth(220);
    auto* colon1 = new QLabel(QStringLiteral(":"), ShutPage);
    auto* colon2 = new QLabel(QStringLiteral(":"), ShutPage);
    grid->addWidget(dayLabel, 0, 0);
    grid->addWidget(DayComboBox, 0, 1, 1, 4, Qt::AlignLeft);
    grid->addWidget(shutLabel, 1, 0);
    grid->addWidget(ShutHourBox, 1, 1);
    grid->addWidget(colon1, 1, 2);
    grid->addWidget(ShutMinBox, 1, 3);
    grid->addWidget(AP1, 1, 4, Qt::AlignLeft);
    grid->addWidget(startLabel, 2, 0);
    grid->addWidget(StartHourBox, 2, 1);
    grid->addWidget(colon2, 2, 2);
    grid->addWidget(StartMinBox, 2, 3);
    grid->addWidget(AP2, 2, 4, Qt::AlignLeft);
    grid->addWidget(durationLabel, 3, 0);
    grid->addWidget(DurationPanel, 3, 1, 1, 5, Qt::AlignLeft);
    // The empty space goes to the last column, which keeps the hour, colon, minute and AM/PM lists
    // close together.
    grid->setColumnStretch(5, 1);
    page->addLayout(grid);
    page->addStretch(1);
    // Everything that is greyed out while the schedule is off, captions and colons included. A
    // control added to the schedule has to be listed here too, or it stays enabled.
    ScheduleControls = {dayLabel, DayComboBox, shutLabel, ShutHourBox, colon1, ShutMinBox, AP1, startLabel,
                        StartHourBox, colon2, StartMinBox, AP2, durationLabel, DurationPanel};

    // The clicked signal is sent for the user's clicks and not for setChecked, so reloading or
    // refreshing the page can set both boxes without starting these handlers.
    connect(ManualShutdown, &QCheckBox::clicked, this, [this] { ManualShutdownClick(); });
    connect(ShutActiveCheckBox, &QCheckBox::clicked, this, [this] { ShutActiveClick(); });
    DayComboBox->OnChange = [this](TCustomIncCombo*) { DayComboBoxChange(); };
    // One handler serves all six lists, because an hour can be worked out only together with its
    // AM/PM list. The handlers are attached after the lists have been created, so the first
    // selection made in NewList does not reach them.
    for (TZorvIncCombo* box : {ShutHourBox, ShutMinBox, AP1, StartHourBox, StartMinBox, AP2})
        box->OnChange = [this](TCustomIncCombo*) { SetTime(); };
    Notebook->addWidget(ShutPage);
}

void TBackupForm::FillShutdownLists()
{
    // While this flag is set the change handlers return at once; otherwise filling the lists would
    // be taken for the user's edits and overwrite m_edited.
    m_filling = true;
    QStringList hours, minutes, days;
    for (int h = 1; h <= 12; ++h)
        hours << QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0'));
    // Twelve entries in steps of five, so an index times five is the minute: index 7 is "35".
    for (int m = 0; m < 60; m += 5)
        minutes << QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0'));
    // Eight entries whose index is the day number stored in the schedule.
    for (int d = 0; d <= 7; ++d)
        days << GetDisableDayText(d);
    // Some locales have no AM and PM texts. The lists still need two readable entries, since
    // ShowHour and ComboHour tell morning from afternoon by index 0 and 1.
    const QString am = FormatSettings.TimeAMString.trimmed().isEmpty() ? QStringLiteral("AM") : FormatSettings.TimeAMString;
    const QString pm = FormatSettings.TimePMString.trimmed().isEmpty() ? QStringLiteral("PM") : FormatSettings.TimePMString;
    for (TZorvIncCombo* box : {ShutHourBox, StartHourBox})
        box->SetItems(hours);
    for (TZorvIncCombo* box : {ShutMinBox, StartMinBox})
        box->SetItems(minutes);
    for (TZorvIncCombo* box : {AP1, AP2})
        box->SetItems({am, pm});
    DayComboBox->SetItems(days);
    for (TZorvIncCombo* box : {DayComboBox, ShutHourBox, ShutMinBox, AP1, StartHourBox, StartMinBox, AP2}) {
        box->SetItemIndex(-1);
        box->SetItemIndex(0);
    }
    m_filling = false;
}

// Reads the stored schedule into m_edited and copies it to m_applied, so nothing is pending
// afterwards. Edits not yet applied are lost, which is why the timer that calls this is stopped
// while there are any. It does not update the lists or the light; RefreshShutdownPage has to
// follow for that.
void TBackupForm::ReloadShutdownSchedule()
{
    if (!m_host->SystemIni())
        return;
    ReadShutdownSchedule(m_edited, *m_host->SystemIni(), AdminSection);
    ShutActiveCheckBox->setChecked(m_edited.Active);
    for (QWidget* control : ScheduleControls)
        control->setEnabled(m_edited.Active);
    m_applied = m_edited;
}

// True while the page holds edits that have not been applied. ShutDownTime is left out because the
// user does not choose it: ApplyShutdown takes it from the clock.
bool TBackupForm::ScheduleChanged() const
{
    return m_edited.Active != m_applied.Active || m_edited.ShutDown != m_applied.ShutDown
        || m_edited.DisableDay != m_applied.DisableDay || m_edited.DisableHour != m_applied.DisableHour
        || m_edited.DisableMin != m_applied.DisableMin || m_edited.EnableHour != m_applied.EnableHour
        || m_edited.EnableMin != m_applied.EnableMin;
}

// Turns an hour of 0 to 23 into the two lists' selections: 0 becomes 12 AM, 12 becomes 12 PM and
// 13 becomes 01 PM. ComboHour is the reverse, and the two must be changed together.
void TBackupForm::ShowHour(int Hour, TZorvIncCombo* HourBox, TZorvIncCombo* AmPm)
{
    AmPm->SetItemIndex(Hour >= 12 ? 1 : 0);
    int twelve = Hour % 12;
    if (twelve == 0)
        twelve = 12;
    // The hour list starts at "01", so its index is one less than the hour shown.
    HourBox->SetItemIndex(twelve - 1);
}

int TBackupForm::ComboHour(TZorvIncCombo* HourBox, TZorvIncCombo* AmPm) const
{
    // Index 11 is twelve o'clock: with AM it becomes 0, with PM it stays 12. Index 0 with PM
    // becomes 13.
    int hour = HourBox->ItemIndex() + 1;
    if (AmPm->ItemIndex() == 1 && hour < 12)
        hour += 12;
    else if (AmPm->ItemIndex() == 0 && hour == 12)
        hour = 0;
    return hour;
}

void TBackupForm::ShowLight(int Light, bool Lit)
{
    // The refreshes and the timer ask for the same light again and again; the picture is made only
    // when the light or its lit state differs from the one shown.
    if (Light == m_light && Lit == m_lampLit)
        return;
    m_light = Light;
    m_lampLit = Lit;
    GIFImage->setPixmap(TrafficLightPicture(Light, Lit));
}

void TBackupForm::CountNetworkConnections(int& Count, QString& Text)
{
    QStringList users;
    try {
        users = OtherDatabaseUsers(m_host->Paths());
        // A success arms the message again, so a later failure is reported once more.
        m_countFailureShown = false;
    } catch (const Exception& e) {
        // Shown once: the page reloads every ten seconds and would ask again and again.
        if (!m_countFailureShown) {
            // Set before the message opens, and also in an automatic run, which shows no message.
            m_countFailureShown = true;
            if (!m_host->Autorun())
                MessageBoxDlg(QStringLiteral("Database Utility"), e.Message(), -1, mbOK);
        }
    }
    Count = int(users.size());
    Text = NetworkConnectionsText(users);
}

// Brings the whole page in line with m_edited and m_applied: the apply button, the timers, the
// lists, the state text and the light. Each handler that changes m_edited ends by calling it, so
// the rules for what is pending and what is in force stand in one place.
void TBackupForm::RefreshShutdownPage()
{
    const bool pending = ScheduleChanged();
    DoitButton->setEnabled(pending);
    // The timer's reload would replace m_edited, so it rests while edits are pending. Once there
    // are none it is started again, but only when idle, since starting a running timer would begin
    // its interval anew.
    if (pending)
        ShutTimer->stop();
    else if (!ShutTimer->isActive() && CurrentPage() == 2)
        ShutTimer->start();

    int count = 0;
    QString n;
    CountNetworkConnections(count, n);

    // Setting the lists below calls their change handlers; the flag keeps those from writing back
    // to m_edited and calling this method again.
    m_filling = true;
    DayComboBox->SetItemIndex(qBound(0, m_edited.DisableDay, 7));
    ShowHour(m_edited.DisableHour, ShutHourBox, AP1);
    // The minute is rounded down to a list entry: 37 shows as 35. m_edited keeps 37 until one of
    // the time lists is changed, when SetTime stores 35.
    ShutMinBox->SetItemIndex(qBound(0, m_edited.DisableMin / 5, 11));
    ShowHour(m_edited.EnableHour, StartHourBox, AP2);
    StartMinBox->SetItemIndex(qBound(0, m_edited.EnableMin / 5, 11));
    if (m_edited.Active) {
        DurationPanel->setText(FormatShutdownWindowLength(m_edited));
        DurationPanel->setStyleSheet(QStringLiteral("color: %1").arg(ColorToQColor(clBtnText).name()));
    } else {
        DurationPanel->setText(QStringLiteral(" Disabled"));
        DurationPanel->setStyleSheet(QStringLiteral("color: %1").arg(ColorToQColor(clGrayText).name()));
    }
    ManualShutdown->setChecked(m_edited.ShutDown);
    // A refresh can come from the timer while the user is in a list, so the list with the focus
    // keeps its text selection.
    for (TZorvIncCombo* box : {DayComboBox, ShutHourBox, ShutMinBox, AP1, StartHourBox, StartMinBox, AP2})
        if (!box->hasFocus())
            box->deselect();
    m_filling = false;

    m_flashing = false;
    // Light 3 stands for a shutdown in force, 2 for a change that waits to be applied and 1 for
    // normal use. The order of the tests matters: the manual shutdown comes before the schedule,
    // and the applied state alone is looked at only when the edits no longer ask for any shutdown.
    int light = 1;
    QString text;
    if (m_edited.ShutDown && m_applied.ShutDown) {
        // The light flashes only while a shutdown is in force and others are still connected.
        m_flashing = count > 0;
        light = 3;
        // The connection text already ends in a carriage return, so this sentence starts on the
        // next line. The branches that add another one leave a blank line between.
        text = n + QStringLiteral("Vesk is shutdown.");
        if (m_edited.ShutDownTime != 0)
            text += QStringLiteral("\r") + QStringLiteral("Vesk was disabled at ")
                + FormatDateTime(QStringLiteral("c"), m_edited.ShutDownTime) + QStringLiteral(".");
        text += QStringLiteral("\r") + QStringLiteral("Uncheck the Manual Shutdown button to enable Vesk.");
    } else if (m_edited.ShutDown) {
        light = 2;
        text = n + QStringLiteral("\r") + QStringLiteral("Vesk will be disabled when the changes are applied.");
    } else if (IsInShutdownWindow(m_edited)) {
        // The edited schedule covers the present moment; whether the shutdown is in force or still
        // waits depends on the applied schedule covering it as well.
        if (IsInShutdownWindow(m_applied)) {
            m_flashing = count > 0;
            light = 3;
            text = n + GetScheduledShutdownText();
        } else {
            light = 2;
            text = n + QStringLiteral("\r") + QStringLiteral("Vesk will be disabled when the changes are applied.");
        }
    } else if (m_applied.ShutDown || IsInShutdownWindow(m_applied)) {
        light = 2;
        text = n + QStringLiteral("\r") + QStringLiteral("Vesk will be enabled when the changes are applied.");
    } else {
        light = 1;
        text = n + QStringLiteral("\r") + QStringLiteral("Vesk is enabled and accessible by users.");
    }
    StateLabel->setText(Lines(text));
    ShowLight(light, true);
    // A running flash timer is left alone, because starting it again at each refresh would restart
    // its interval.
    if (m_flashing && !FlashTimer->isActive())
        FlashTimer->start();
    else if (!m_flashing)
        FlashTimer->stop();
}

void TBackupForm::ShutActiveClick()
{
    if (m_filling)
        return;
    m_edited.Active = ShutActiveCheckBox->isChecked();
    for (QWidget* control : ScheduleControls)
        control->setEnabled(m_edited.Active);
    RefreshShutdownPage();
}

void TBackupForm::DayComboBoxChange()
{
    if (m_filling)
        return;
    // With nothing selected the index is -1, which is stored as day 0.
    m_edited.DisableDay = qMax(0, DayComboBox->ItemIndex());
    RefreshShutdownPage();
}

// Takes all six time lists into m_edited at once, whichever of them changed: 01, 30 and PM are
// stored as hour 13 and minute 30. The refresh then works out the duration, the pending state and
// the light.
void TBackupForm::SetTime()
{
    if (m_filling)
        return;
    m_edited.DisableHour = ComboHour(ShutHourBox, AP1);
    m_edited.DisableMin = qMax(0, ShutMinBox->ItemIndex()) * 5;
    m_edited.EnableHour = ComboHour(StartHourBox, AP2);
    if (StartMinBox->ItemIndex() >= 0)
        m_edited.EnableMin = StartMinBox->ItemIndex() * 5;
    RefreshShutdownPage();
}

// The box has already changed when this runs, so its new state tells what the user wants. The
// refresh at the end of either method sets the box again from m_edited.
void TBackupForm::ManualShutdownClick()
{
    if (m_filling)
        return;
    if (ManualShutdown->isChecked())
        DisableButtonClick();
    else
        EnableButtonClick();
}

void TBackupForm::DisableButtonClick()
{
    // The timer must not run while the message is open: a reload in that time would put the stored
    // value back over the edit. RefreshShutdownPage starts it again if nothing is left pending.
    ShutTimer->stop();
    if (m_edited.ShutDown && m_applied.ShutDown) {
        MessageBoxDlg(QStringLiteral("Vesk Is Disabled"), QStringLiteral("Vesk is already shutdown."), mtInformation, mbOK);
    } else {
        // Ticking the box again after unticking it, with the shutdown still applied, only takes
        // back the edit, so no message appears.
        m_edited.ShutDown = true;
        // The note tells what applying will do: only when Vesk is not disabled yet.
        if (!m_applied.ShutDown)
            MessageBoxDlg(QStringLiteral("Confirm Vesk Shutdown"), QStringLiteral("Vesk will be disabled when you apply this change."),
                          mtInformation, mbOK);
    }
    RefreshShutdownPage();
}

void TBackupForm::EnableButtonClick()
{
    ShutTimer->stop();
    if (!m_edited.ShutDown && !m_applied.ShutDown) {
        MessageBoxDlg(QStringLiteral("Vesk Is Enabled"), QStringLiteral("Vesk is currently enabled"), mtInformation, mbOK);
    } else {
        m_edited.ShutDown = false;
        // Ending the manual shutdown does not enable the program while the schedule still covers
        // the present moment; the message then gives the scheduled shutdown's text instead.
        if (m_applied.ShutDown)
            MessageBoxDlg(QStringLiteral("Confirm Vesk Enable"),
                          IsInShutdownWindow(m_edited) ? GetScheduledShutdownText()
                                                       : QStringLiteral("Vesk will be enabled when you apply this change."),
                          mtInformation, mbOK);
    }
    RefreshShutdownPage();
}

void TBackupForm::ShutTimerTimer()
{
    if (CurrentPage() != 2)
        return;
    ++m_shutTicks;
    if (m_flashing) {
        if (!FlashTimer->isActive())
            FlashTimer->start();
    } else {
        FlashTimer->stop();
        // The last flash may have left the lamp dark, so it is lit again once flashing ends.
        ShowLight(m_light, true);
    }
    // Every tenth tick reads the settings again, which picks up changes made elsewhere, and then
    // refreshes the page. The refresh is needed even with unchanged settings, since the connected
    // users change and the clock moves into and out of the shutdown window.
    if (m_shutTicks % 10 == 0) {
        ReloadShutdownSchedule();
        RefreshShutdownPage();
    }
}

// Decides whether applying needs a confirmation: either the manual shutdown is newly set, or the
// edited schedule covers the present moment and the applied one does not. Moving a window that
// covers the present in both versions does not ask.
bool TBackupForm::NewlyShutsDown() const
{
    return (m_edited.ShutDown && !m_applied.ShutDown) || (IsInShutdownWindow(m_edited) && !IsInShutdownWindow(m_applied));
}

// Stores the edits in the shared INI file. Answering anything but yes writes nothing and leaves
// the edits pending, with the timer still stopped so that no reload discards them.
void TBackupForm::ApplyShutdown()
{
    ShutTimer->stop();
    if (NewlyShutsDown()
        && MessageBoxDlg(QStringLiteral("Confirm Vesk Shutdown"),
                         QStringLiteral("Shutdown Vesk?\r\rActive copies of vesk will be terminated within 2 minutes."),
                         mtConfirmation, mbYesNo)
            != mrYes)
        return;
    m_host->SystemIni()->WriteBool(AdminSection, QStringLiteral("Shutdown"), m_edited.ShutDown);
    // The time is stored with a manual shutdown for the state text, which says since when the
    // program was disabled; without one it is emptied.
    if (m_edited.ShutDown)
        m_host->SystemIni()->WriteFloat(AdminSection, QStringLiteral("ShutDownTime"), Now());
    else
        m_host->SystemIni()->WriteString(AdminSection, QStringLiteral("ShutDownTime"), QString());
    m_host->SystemIni()->WriteBool(AdminSection, QStringLiteral("ShutdownActive"), m_edited.Active);
    // With the schedule off, the day and times already in the file are left untouched.
    if (m_edited.Active) {
        m_host->SystemIni()->WriteInteger(AdminSection, QStringLiteral("DisableDay"), m_edited.DisableDay);
        m_host->SystemIni()->WriteInteger(AdminSection, QStringLiteral("DisableHour"), m_edited.DisableHour);
        m_host->SystemIni()->WriteInteger(AdminSection, QStringLiteral("DisableMin"), m_edited.DisableMin);
        m_host->SystemIni()->WriteInteger(AdminSection, QStringLiteral("EnableHour"), m_edited.EnableHour);
        m_host->SystemIni()->WriteInteger(AdminSection, QStringLiteral("EnableMin"), m_edited.EnableMin);
    }
    // Reading the file back makes m_applied match what was stored. Only then does the refresh find
    // nothing pending, disable the button and let the timer run again.
    ReloadShutdownSchedule();
    RefreshShutdownPage();
}
