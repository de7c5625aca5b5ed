/*
 * Adds to the base button a repeating click, popup menus and separator lines. A press is first
 * offered to the drop-down menu, then to the help menu, and only then goes to TWin97Button, which
 * starts the drag that RepeatTick checks through State() and Dragging(). The timer is made on the
 * first repeating press and stopped by the release. The help menu and its context number are
 * shared by every button.
 */
#include "controls/buttons/speedbtn.h"

#include "platform/core/exception.h"
#include "platform/ui/application.h"
#include "platform/ui/componenttag.h"

#include <QCoreApplication>
#include <QFrame>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

std::function<void(QMenu* menu, const QPoint& screenPos)> TSpeedBtn::PopupMenuHook;

namespace {

QMenu* g_whatsThisMenu = nullptr;
int g_whatsThisContext = 0;

void FreeWhatsThisMenu()
{
    delete g_whatsThisMenu;
    g_whatsThisMenu = nullptr;
}

void RunPopup(QMenu* menu, const QPoint& pos)
{
    if (TSpeedBtn::PopupMenuHook)
        TSpeedBtn::PopupMenuHook(menu, pos);
    else
        menu->exec(pos);
}

} // namespace

QMenu* TSpeedBtn::WhatsThisMenu()
{
    if (!g_whatsThisMenu) {
        g_whatsThisMenu = new QMenu();
        QAction* item = g_whatsThisMenu->addAction(QStringLiteral("What's This?"));
        QObject::connect(item, &QAction::triggered, [] { ShowHelpContext(g_whatsThisContext); });
        // The menu lives until the program ends, but never beyond the application object.
        qAddPostRoutine(FreeWhatsThisMenu);
    }
    return g_whatsThisMenu;
}

int TSpeedBtn::WhatsThisHelpContext()
{
    return g_whatsThisContext;
}

TSpeedBtn::TSpeedBtn(QWidget* parent) : TWin97Button(parent)
{
    WhatsThisMenu();
}

TSpeedBtn::~TSpeedBtn()
{
    // The lines sit on the parent but belong to the button.
    delete m_leftBevel;
    delete m_rightBevel;
}

QFrame* TSpeedBtn::MakeBevel()
{
    auto* line = new QFrame(parentWidget());
    line->setFrameStyle(QFrame::VLine | QFrame::Sunken);
    line->setLineWidth(1);
    MarkBevelLine(line);
    // A child made after its parent was shown stays hidden until it is shown itself, so the line
    // takes over the button's visibility.
    line->setVisible(isVisibleTo(parentWidget()) || !parentWidget());
    return line;
}

void TSpeedBtn::SetBevelOptions(SpeedBevelOptions options)
{
    m_bevelOptions = options;
    if (options & bvoLeftBevel) {
        if (!m_leftBevel && parentWidget())
            m_leftBevel = MakeBevel();
    } else {
        delete m_leftBevel;
    }
    if (options & bvoRightBevel) {
        if (!m_rightBevel && parentWidget())
            m_rightBevel = MakeBevel();
    } else {
        delete m_rightBevel;
    }
    PlaceBevels();
}

void TSpeedBtn::PlaceBevels()
{
    if (m_leftBevel)
        m_leftBevel->setGeometry(x() - 2, 3, 2, height() - 6);
    if (m_rightBevel)
        m_rightBevel->setGeometry(x() + width() + 1, 3, 2, height() - 6);
}

void TSpeedBtn::RepeatTick()
{
    if (!m_timer)
        return;
    m_timer->setInterval(m_repeatInterval);
    // Dragging the pointer off the button sets the state to bsUp but leaves the timer running, so
    // the clicks pause and resume when the pointer comes back.
    if (!m_timer->isActive() || State() != bsDown || !Dragging())
        return;
    try {
        Click();
    } catch (const Exception&) {
        m_timer->stop();
        throw;
    }
}

void TSpeedBtn::ShowButtonMenu()
{
    if (!m_popupMenu)
        return;
    const QPoint pos = mapToGlobal(QPoint(0, height()));
    SetDown(true);
    QEvent leave(QEvent::Leave);
    leaveEvent(&leave);
    RunPopup(m_popupMenu, pos);
    SetDown(false);
}

void TSpeedBtn::mousePressEvent(QMouseEvent* event)
{
    if ((event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton) && m_popupMenu) {
        ShowButtonMenu();
        return;
    }
    if (event->button() == Qt::RightButton && m_helpContext != 0) {
        // The shared menu's action reads this when triggered, so it must be set before the menu
        // opens.
        g_whatsThisContext = m_helpContext;
        RunPopup(WhatsThisMenu(), event->globalPosition().toPoint());
        return;
    }
    TWin97Button::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && isEnabled() && m_repeatInterval > 0) {
        if (!m_timer) {
            m_timer = new QTimer(this);
            connect(m_timer, &QTimer::timeout, this, &TSpeedBtn::RepeatTick);
        }
        // RepeatTick may have changed the interval since the last press, so 400 is set again each
        // time.
        m_timer->setInterval(400);
        m_timer->start();
    }
}

void TSpeedBtn::mouseReleaseEvent(QMouseEvent* event)
{
    // Stopped before the base class clicks, so that no tick adds a click while the handler runs.
    if (m_timer)
        m_timer->stop();
    TWin97Button::mouseReleaseEvent(event);
}
